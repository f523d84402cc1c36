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
    return ReadCount(connection, "SELECT Count() FROM [calls];", mark.calls) &&
           ReadCount(connection, "SELECT IFNULL(Max([call_id]), 0) FROM [calls];", mark.largestId);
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
    // The list itself may have lost calls (removed, cropped) while the index kept them.
    Mark now;
    int64_t listed = -1;
    return ReadMark(connection, now) && now.calls == kept.calls &&
           now.largestId == kept.largestId &&
           ReadCount(connection, "SELECT Count() FROM [" + table + "];", listed) &&
           listed == kept.calls;
}
