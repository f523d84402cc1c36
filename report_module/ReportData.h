#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

#include "db/ODBCClient.h"
#include "report_module/ReportDefinition.h"

namespace report {

// One query's answer, every value as text. A NULL is an empty text with its flag set.
struct ResultSet {
    QStringList columns;
    std::vector<QStringList> rows;
    std::vector<std::vector<bool>> nulls;

    int ColumnOf(const QString& field) const;  // -1 when the query gives no such column
};

// A read-only connection to a report database. Writing is refused twice: the database is set
// to answer queries only, and a query text must be one SELECT (or WITH ... SELECT) statement.
class ReportData {
public:
    ReportData() = default;
    ReportData(const ReportData&) = delete;
    ReportData& operator=(const ReportData&) = delete;

    bool Connect(const QString& connectionString, QString& error);
    bool Run(const Query& query, ResultSet& result, QString& error);
    // The name/value facts of [Comments]; none when the table is missing.
    std::map<QString, QString> Facts();

    // Empty when the text is one statement that reads; otherwise why it is refused.
    static QString CheckReadOnly(const QString& sql);

private:
    ODBCClient::ConnectionPtr m_connection;
};

}  // namespace report
