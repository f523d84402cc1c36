#include "lists/ListCoverage.h"

#include "db/SqlRun.h"

namespace {

// The first column of the first row as a number; false when the query fails.
bool ReadCount(const ODBCClient::ConnectionPtr& connection, const std::string& sql,
               int64_t& number) {
    auto statement = sqlrun::NewStatement(connection);
    std::string text;
    if (!statement || !sqlrun::QueryText(*statement, sql, {}, 32, text))
        return false;
    try {
        number = std::stoll(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool ListCoverage::ReadMark(const ODBCClient::ConnectionPtr& connection, Mark& mark) {
    return ReadCount(connection, "SELECT total_changes();", mark.changes) &&
           ReadCount(connection, "PRAGMA data_version;", mark.version);
}

void ListCoverage::Measure(const ODBCClient::ConnectionPtr& connection, const std::string& table) {
    Forget();
    int64_t listed = -1;
    int64_t calls = -2;
    if (!ReadCount(connection, "SELECT Count() FROM [" + table + "];", listed) ||
        !ReadCount(connection, "SELECT Count() FROM [calls];", calls) || listed != calls)
        return;
    // The list's ids come from the calls table, so equal counts make them the same set. The
    // view's inner joins keep only calls with their folder and extension rows: all of them?
    int64_t joined = -2;
    if (!ReadCount(connection,
                   "SELECT Count() FROM (([calls] INNER JOIN [folders] ON "
                   "[calls].[folder_id]=[folders].[folder_id]) INNER JOIN [extensions] ON "
                   "[calls].[extension_id]=[extensions].[extension_id]);",
                   joined) ||
        joined != calls)
        return;
    Mark mark;
    if (!ReadMark(connection, mark))
        return;
    std::lock_guard guard(m_lock);
    m_table = table;
    m_mark = mark;
}

void ListCoverage::Forget() {
    std::lock_guard guard(m_lock);
    m_table.clear();
    m_mark = {};
}

bool ListCoverage::Whole(const ODBCClient::ConnectionPtr& connection,
                         const std::string& table) const {
    Mark kept;
    {
        std::lock_guard guard(m_lock);
        if (m_table.empty() || m_table != table)
            return false;
        kept = m_mark;
    }
    Mark now;
    return ReadMark(connection, now) && now.changes == kept.changes && now.version == kept.version;
}

void ListCoverage::Remark(const ODBCClient::ConnectionPtr& connection, const std::string& table) {
    Mark now;
    if (!ReadMark(connection, now))
        return Forget();
    std::lock_guard guard(m_lock);
    if (m_table == table)
        m_mark = now;
}
