#pragma once

#include <string>

#include "db/ODBCClient.h"
#include "recording/ZelBuiltInFields.h"

// The report database of one call list: a new SQLite file attached to the index connection
// (for an index on a server, to a local connection of its own) as [report], filled with the list's
// calls, their score cards, the day and hour lookup tables, the view crossing them, and name/value
// facts. Report definitions read it through GetConnectionString once it is built.
class ZelReportData {
public:
    class Table_Report;
    class Table_Comment;

    ZelReportData();
    // Detaches a file still attached.
    ~ZelReportData();
    ZelReportData(const ZelReportData&) = delete;
    ZelReportData& operator=(const ZelReportData&) = delete;

    // Attaches the file (made when missing) and writes the lookup tables and an empty
    // [Comments]. The connection must not be inside a transaction.
    bool AttachReport(ODBCClient::ConnectionPtr connection, const std::string& path);
    bool AddComment(const std::string& name, const std::string& value);
    // The fields whose values FillReport copies; the others' columns are left empty. Every
    // field by default.
    void SetFieldAccess(const ZelFieldAccess& fields) { m_fields = fields; }
    // The calls of the list table (a table of [call_id] values on the same connection).
    bool FillReport(const std::string& listTable);
    void DetachReport();

    // The ODBC connection string of the attached file; empty when none is attached.
    std::string GetConnectionString() const;
    const std::string& GetPath() const { return m_path; }

private:
    bool Run(const std::string& sql);

    ODBCClient::ConnectionPtr m_connection;  // where the file is attached
    // An index on a server: the list's rows come from it into m_connection, a local one.
    ODBCClient::ConnectionPtr m_index;
    std::string m_path;
    ZelFieldAccess m_fields;
};
