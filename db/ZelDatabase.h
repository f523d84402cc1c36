#pragma once

#include <string>

#include "db/DatabaseLocation.h"
#include "db/ODBCClient.h"

// One database opened through ODBC, an SQLite file or a database on a server, with a small
// name/value store in its [info] table. Derived classes create their table objects in
// OpenTables.
class ZelDatabase {
public:
    ZelDatabase();
    virtual ~ZelDatabase();
    ZelDatabase(const ZelDatabase&) = delete;
    ZelDatabase& operator=(const ZelDatabase&) = delete;

    // An empty path opens GetDefaultPath. True when connected and the tables are open.
    bool OpenFile(const std::string& path = {});
    // An SQLite location opens its file (OpenFile); a server location connects to it.
    bool OpenLocation(const DatabaseLocation& location);

    // False when the name has no row or the query fails.
    bool GetValue(const std::string& name, std::string& value);
    // Throw std::exception with a fixed text when the statement fails.
    bool InsertValue(const std::string& name, const std::string& value);
    bool UpdateValue(const std::string& name, const std::string& value);
    bool SetValue(const std::string& name, const std::string& value);

    bool IsConnected() const { return m_connection && m_connection->IsConnected(); }
    const ODBCClient::ConnectionPtr& GetConnection() const { return m_connection; }
    // The file URL the database was opened with (for a server, its description); empty when
    // not connected.
    const std::string& GetPath() const { return m_path; }
    // Whether the database lives on a server, shared with other instances, rather than in a
    // file of this one.
    bool IsServer() const { return m_connection && !m_connection->Dialect().IsSQLite(); }
    const SqlDialect& Dialect() const {
        return m_connection ? m_connection->Dialect() : SqlDialect::SQLite();
    }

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
