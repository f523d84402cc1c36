// Lists calls of the index through the same filter code the call lists use.

#include "ListCommand.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "db/ODBCClient.h"
#include "db/Utf16.h"
#include "index/ZelSQLFilter.h"
#include "tools/common/ToolLog.h"
#include "tools/sonnexctl/IndexSelection.h"

namespace {

// Column name, its SQL expression.
struct Column {
    const char* name;
    const char* sql;
};

// The order is part of the output and of the code: Flags and the plain listing in RunListCommand
// pick columns by position, such as row[16] for full_path. A column inserted in the middle shifts
// those numbers, while one added at the end does not. The names serve as the CSV header and as the
// values of --sort.
const Column kColumns[] = {
    {"call_id", "[calls].[call_id]"},
    {"date_time", "[calls].[date_time]"},
    {"direction", "[calls].[direction]"},
    {"callerid", "[calls].[callerid]"},
    {"dialledid", "[calls].[dialledid]"},
    {"area_code", "[calls].[area_code]"},
    {"terminal", "extensions.[name]"},
    {"duration", "[calls].[duration]"},
    {"ring_duration", "[calls].[ring_duration]"},
    {"important", "[calls].[important]"},
    {"encrypted", "[calls].[encrypted]"},
    {"silenced", "[calls].[silenced]"},
    {"bookmarks", "[calls].[bookmarks]"},
    {"has_score", "[calls].[has_score]"},
    {"score", "[calls].[score]"},
    {"comment", "[calls].[comment]"},
    {"full_path", "([folders].[path] || '/' || [calls].[file_name])"},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

struct ListOptions {
    std::string filterFile;
    std::vector<std::string> folders;
    // In from, to and limit, -1 means not given, so 0 remains a usable value.
    int64_t from = -1;
    int64_t to = -1;
    std::string sort = "date_time";
    bool descending = false;
    long long limit = -1;
    long long offset = 0;
    bool csv = false;
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" in local time, or seconds since 1970.
bool ParseTime(const std::string& text, int64_t& seconds) {
    char* end = nullptr;
    const long long plain = std::strtoll(text.c_str(), &end, 10);
    // A plain number counts only if strtoll used up the whole text. "1700000000" is taken here,
    // while "2024-05-01" stops at the first '-' and goes on to the formats.
    if (!text.empty() && *end == '\0') {
        seconds = plain;
        return true;
    }
    std::tm tm{};
    for (const char* format :
         {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d"}) {
        // Cleared for each format, because a failed attempt may already have filled in some
        // fields. A part the format lacks stays 0, so a date alone means midnight.
        tm = {};
        const char* rest = strptime(text.c_str(), format, &tm);
        // The format has to match to the end of the text. "2024-05-01 10:30" fails the first
        // format for want of seconds and matches the second.
        if (rest && *rest == '\0') {
            // Lets mktime find out whether daylight saving applies on that date. A 0 would declare
            // standard time and put summer times off by the daylight saving shift.
            tm.tm_isdst = -1;
            seconds = static_cast<int64_t>(mktime(&tm));
            return true;
        }
    }
    return false;
}

// Refuses empty text, trailing characters as in "10x", and negative numbers. A number too large
// for long long is accepted as the largest one, which is what strtoll returns for it.
bool ParseCount(const std::string& text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= 0;
}

bool ParseList(const std::vector<std::string>& args, ListOptions& o, std::string& message) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        if (a == "--csv") {
            o.csv = true;
        } else if (a == "--desc") {
            // The options without a value are dealt with above, so whatever is still unmatched
            // needs one. This branch therefore refuses any other last argument, and the branches
            // below can rely on args[i + 1].
            o.descending = true;
        } else if (!hasValue) {
            message = "unexpected argument '" + a + "'";
            return false;
        } else if (a == "--filter") {
            o.filterFile = args[++i];
        } else if (a == "--folder") {
            o.folders.push_back(NormalisePath(args[++i]));
        } else if (a == "--from" || a == "--to") {
            // One branch serves both options; the conditional picks the field to fill. The index
            // moves past the value only once it has been read.
            if (!ParseTime(value, a == "--from" ? o.from : o.to)) {
                message = "cannot read the time '" + value + "' (YYYY-MM-DD[ HH:MM[:SS]])";
                return false;
            }
            ++i;
        } else if (a == "--sort") {
            o.sort = args[++i];
        } else if (a == "--limit" || a == "--offset") {
            if (!ParseCount(value, a == "--limit" ? o.limit : o.offset)) {
                message = "'" + a + "' needs a whole number, not '" + value + "'";
                return false;
            }
            ++i;
        } else {
            message = "unexpected argument '" + a + "'";
            return false;
        }
    }
    return true;
}

// Column `number` of the current row as UTF-8; `isNull` tells NULL from empty.
std::string ColumnText(ODBCClient::Statement& statement, SQLUSMALLINT number, bool& isNull) {
    std::u16string text;
    SQLWCHAR buffer[1024];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement.Handle(), number, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA || !ODBCClient::Succeeded(rc))
            break;
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return {};
        }
        // The indicator gives the bytes that were left before this call, not those delivered. If
        // they do not fit, the buffer holds 1023 units and a terminator. With 2-byte units, a text
        // of 1500 units reports 3000 bytes, which is over 2048, so 1023 units are taken; the next
        // call reports 954 bytes and gives the other 477.
        const size_t units =
            indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)
                ? sizeof buffer / sizeof buffer[0] - 1
                : static_cast<size_t>(indicator) / sizeof buffer[0];
        text.append(reinterpret_cast<const char16_t*>(buffer), units);
        // SQL_SUCCESS marks the last piece; a cut one comes with SQL_SUCCESS_WITH_INFO and needs
        // another round.
        if (rc == SQL_SUCCESS)
            break;
    }
    isNull = false;
    return Utf16ToUtf8(text);
}

// Quotes a value only if it holds a comma, a quote or a line break, and doubles the quotes inside
// it: a,"b becomes "a,""b".
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Builds five characters in fixed places from columns 9 to 13 of kColumns. An important call with
// bookmarks equal to 1 and nothing else gives "I--B-". Anything but "1", an empty NULL column
// included, gives '-'.
std::string Flags(const std::vector<std::string>& row) {
    std::string flags;
    flags += row[9] == "1" ? 'I' : '-';
    flags += row[10] == "1" ? 'E' : '-';
    flags += row[11] == "1" ? 'S' : '-';
    flags += row[12] == "1" ? 'B' : '-';
    flags += row[13] == "1" ? 'C' : '-';
    return flags;
}

}  // namespace

int RunListCommand(const std::vector<std::string>& args) {
    ListOptions options;
    std::string message;
    if (!ParseList(args, options, message)) {
        std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
        return 2;
    }
    // The text given with --sort is only compared with the column names. What goes into the SQL is
    // the expression from kColumns.
    const Column* sort = nullptr;
    for (const Column& column : kColumns)
        if (options.sort == column.name)
            sort = &column;
    if (!sort) {
        std::fprintf(stderr, "sonnexctl: unknown column '%s'\n", options.sort.c_str());
        return 1;
    }

    ToolLog log;
    IndexSelection selection;
    std::string error;
    if (!selection.Open(options.filterFile, log, error)) {
        std::fprintf(stderr, "sonnexctl: %s\n", error.c_str());
        return 1;
    }
    const std::unique_ptr<ZelSQLFilter>& filter = selection.filter;
    // Folders from the command line replace those of the filter file and include their subfolders.
    if (!options.folders.empty()) {
        filter->folders = options.folders;
        filter->recursive = true;
    }
    // Without --from or --to, the bound from the filter file stays in force.
    if (options.from >= 0)
        filter->from = options.from;
    if (options.to >= 0)
        filter->to = options.to;

    // Has to follow the changes above, as the condition is made from the filter's fields.
    SQLCondition condition = filter->GetWhere();
    std::string sql = "SELECT ";
    for (size_t i = 0; i < kColumnCount; ++i)
        sql += (i ? "," : "") + std::string(kColumns[i].sql);
    // The LEFT JOIN keeps calls that have no matching extension; their terminal column is then
    // empty. An inner join would leave them out of the list.
    sql +=
        " FROM [calls] INNER JOIN [folders] ON [calls].[folder_id]=[folders].[folder_id] LEFT "
        "JOIN extensions ON extensions.[extension_id]=[calls].[extension_id]";
    if (!condition.IsEmpty())
        sql += " WHERE " + condition.Text();
    // The call_id settles the order of calls that are equal in the sort column. Without it, two
    // calls of the same second could change places between runs, and paging with --limit and
    // --offset could show one twice and miss the other.
    sql += std::string(" ORDER BY ") + sort->sql + (options.descending ? " DESC" : "") +
           ",[calls].[call_id]" + (options.descending ? " DESC" : "");
    // No limit given: the largest there is. PostgreSQL refuses the negative limit SQLite reads
    // as none, and SQLite takes no OFFSET without a LIMIT.
    const long long limit = options.limit >= 0 ? options.limit : INT64_MAX;
    sql += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(options.offset) + ";";

    auto statement = ODBCClient::AllocStatement(selection.db.GetConnection());
    // Binding needs the prepared statement and has to be done before it runs; condition stays
    // alive throughout.
    if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, sql)) ||
        !condition.Bind(*statement) || !ODBCClient::Succeeded(ODBCClient::Execute(*statement))) {
        std::fprintf(stderr, "sonnexctl: the calls cannot be listed (%s)\n",
                     log.LastError().c_str());
        return 1;
    }
    if (options.csv) {
        // The header is written even if no call matches, so a CSV reader still finds the columns.
        for (size_t i = 0; i < kColumnCount; ++i)
            std::printf("%s%s", i ? "," : "", kColumns[i].name);
        std::printf("\r\n");
    }
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
        std::vector<std::string> row(kColumnCount);
        for (size_t i = 0; i < kColumnCount; ++i) {
            bool isNull = false;
            // ODBC counts columns from 1. They are read in rising order, which some drivers
            // require of SQLGetData. NULL and empty text both end up as an empty field.
            row[i] = ColumnText(*statement, static_cast<SQLUSMALLINT>(i + 1), isNull);
        }
        if (options.csv) {
            for (size_t i = 0; i < kColumnCount; ++i)
                std::printf("%s%s", i ? "," : "", CsvField(row[i]).c_str());
            std::printf("\r\n");
        } else {
            // 19 characters are the length of "YYYY-MM-DD HH:MM:SS"; anything after that would
            // push the following columns out of line.
            const std::string when = row[1].substr(0, 19);
            std::printf("%8s  %-19s  %-1s  %-16s  %-10s  %6ss  %s  %s\n", row[0].c_str(),
                        when.c_str(), row[2].empty() ? "-" : row[2].c_str(), row[3].c_str(),
                        row[6].c_str(), row[7].c_str(), Flags(row).c_str(), row[16].c_str());
        }
    }
    // The rows may still be in the buffer, so a full disk or a closed pipe can show only here and
    // then gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
