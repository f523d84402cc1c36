#pragma once

#include <string>

#include "db/ODBCClient.h"

// One SQLite database file opened through ODBC, with a small name/value store in its [info]
// table. Derived classes create their table objects in OpenTables.
class ZelDatabase {
public:
    ZelDatabase();
    virtual ~ZelDatabase();
    ZelDatabase(const ZelDatabase&) = delete;
    ZelDatabase& operator=(const ZelDatabase&) = delete;

    // An empty path opens GetDefaultPath. True when connected and the tables are open.
    bool OpenFile(const std::string& path = {});

    // False when the name has no row or the query fails.
    bool GetValue(const std::string& name, std::string& value);
    // Throw std::exception with a fixed text when the statement fails.
    bool InsertValue(const std::string& name, const std::string& value);
    bool UpdateValue(const std::string& name, const std::string& value);
    bool SetValue(const std::string& name, const std::string& value);

    bool IsConnected() const { return m_connection && m_connection->IsConnected(); }
    const ODBCClient::ConnectionPtr& GetConnection() const { return m_connection; }
    // The file URL the database was opened with; empty when not connected.
    const std::string& GetPath() const { return m_path; }

    virtual std::string GetDefaultPath() const = 0;

    static std::string MakeConnectionString(const std::string& url);

protected:
    virtual bool OpenTables() = 0;
    // Releases the table objects before the connection goes.
    virtual void CloseTables() {}
    void Disconnect();

private:
    ODBCClient m_client;
    ODBCClient::ConnectionPtr m_connection;
    std::string m_path;
};
