#include "index/ZelSQLFilter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/QmLogger.h"
#include "db/ODBCTable.h"
#include "index/SqlTimestamps.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelFilterConfig.h"

namespace {

// Rows per block when filling the file name table.
constexpr size_t kFileNameBlock = 2000;

// A part that no call satisfies: a file list whose table could not be built selects nothing
// rather than every call.
constexpr const char* kNoCall = "(0=1)";

// Numbers the filters so that those sharing a connection don't collide on temporary table names.
// Atomic, because filters may be created on several threads at once.
std::atomic<unsigned> g_nextFilterNumber{1};

std::string Hex(unsigned number) {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", number);
    return text;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: it would be found at every position and the loop would
// not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::string LocalTimeText(int64_t instant) {
    return TimestampText(LocalTimestamp(instant));
}

// "(column BETWEEN 'a' AND 'b')", "(column >= 'a')" or "(column <= 'b')" for the limits that
// are set; empty when neither is.
template <typename T, typename Format>
std::string RangeTest(const char* column, T low, T high, Format format) {
    // Zero counts as a limit and negative means not set. For 5 and 10 the test is BETWEEN '5' AND
    // '10', both ends included; for -1 and 30 it is <= '30'. The formatted text goes straight into
    // the SQL, so `format` must not produce quotes.
    const std::string name = column;
    if (low >= 0 && high >= 0)
        return "(" + name + " BETWEEN '" + format(low) + "' AND '" + format(high) + "')";
    if (low >= 0)
        return "(" + name + " >= '" + format(low) + "')";
    if (high >= 0)
        return "(" + name + " <= '" + format(high) + "')";
    return {};
}

std::string Decimal(int64_t value) {
    return std::to_string(value);
}

// Everything below a folder: its path and a separator begin the path. Paths are compared
// case and all, and no character of the folder's own path acts as a wildcard.
std::string BelowFolderPrefix(const std::string& folder) {
    return folder.empty() || folder.back() != '/' ? folder + "/" : folder;
}

// A user mask as a LIKE pattern: "*" any text, "?" one character or more. Other characters,
// the LIKE wildcards among them, match themselves.
std::string LikePattern(const std::string& mask) {
    // "12?" becomes "12_%", which matches 123 and 1234 but not 12; "50%*" becomes "50\%%". The
    // backslashes work only together with the ESCAPE clause that TextTest adds.
    std::string pattern;
    for (char c : mask) {
        switch (c) {
            case '*':
                pattern += '%';
                break;
            case '?':
                pattern += "_%";
                break;
            case '%':
            case '_':
            case '\\':
                pattern += '\\';
                pattern += c;
                break;
            default:
                pattern += c;
        }
    }
    return pattern;
}

// Equality for a plain text, LIKE for a mask; the text is a bound value.
SQLCondition TextTest(const char* column, const std::string& text) {
    // The column name is pasted into the SQL, so it must be a constant and not user text.
    const std::string name = column;
    if (text.find_first_of("*?") == std::string::npos)
        return SQLCondition("(" + name + " = ?)", {text});
    return SQLCondition("(" + name + " LIKE ? ESCAPE '\\')", {LikePattern(text)});
}

SQLCondition FolderTest(const std::vector<std::string>& folders, bool recursive,
                        const SqlDialect& dialect) {
    SQLCondition condition("(");
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string path = ZelCallsDatabase::NormaliseFolderPath(folders[i]);
        if (i > 0)
            condition.Append(" OR ");
        if (recursive) {
            condition.Append(SQLCondition(
                "([folders].[path] = ? OR " + dialect.StartsWithTest("[folders].[path]") + ")",
                {path, dialect.StartsWithValue(BelowFolderPrefix(path))}));
        } else {
            condition.Append(SQLCondition("([folders].[path] = ?)", {path}));
        }
    }
    condition.Append(")");
    return condition;
}

// The temporary table the listed paths are written into, split into folder and name.
class FileNamesTable : public ODBCTable {
public:
    FileNamesTable(ODBCClient::ConnectionPtr connection, const std::string& name)
        : ODBCTable(name, std::move(connection), true) {
        AddField(folder, "[folder]");
        AddField(file_name, "[file_name]");
    }
    ODBCField<ODBCWideText, ZelCallsDatabase::kPathBytes> folder;
    ODBCField<ODBCWideText, ZelCallsDatabase::kNameBytes> file_name;
};

}  // namespace

ZelSQLFilter::ZelSQLFilter(ODBCClient::ConnectionPtr connection)
    : m_connection(std::move(connection)) {
    // For the 26th filter the number is "1A", giving SQLFilter1A and SQLFilterFileNames1A. The
    // names are kept without brackets; the SQL adds them.
    const std::string number = Hex(g_nextFilterNumber.fetch_add(1));
    m_fileListTable = "SQLFilter" + number;
    m_fileNamesTable = "SQLFilterFileNames" + number;
}

ZelSQLFilter::ZelSQLFilter(const ZelFilterConfig& config, ODBCClient::ConnectionPtr connection)
    : ZelSQLFilter(std::move(connection)) {
    // A relative time frame becomes fixed instants here. A filter that is kept for long doesn't
    // move along with the clock.
    const TimeFrame frame =
        ComputeTimeFrame(config.timeFrameType, config.timeFrameFrom, config.timeFrameTo);
    from = frame.from;
    to = frame.to;
    durationMin = config.durationMin;
    durationMax = config.durationMax;
    ringMin = config.ringTimeMin;
    ringMax = config.ringTimeMax;
    callDirection = config.callDirection;
    important = config.important;
    encrypted = config.encrypted;
    silenced = config.silenced;
    extensionMask = config.extensionMask;
    // One member carries either form, the match text taking precedence; TextTest later picks
    // equality or LIKE.
    callerId = config.callerIdMatch.empty() ? config.callerIdMask : config.callerIdMatch;
    dialledId = config.dialledIdMatch.empty() ? config.dialledIdMask : config.dialledIdMatch;
    fileMask = config.fileMask;
    folders = config.folders;
    recursive = config.recursive;
    fileList = config.fileList;
    std::sort(fileList.begin(), fileList.end());
}

// Drops the list table if a build was ever started. Exceptions are caught because one leaving a
// destructor would end the program.
ZelSQLFilter::~ZelSQLFilter() {
    if (!m_fileListBuilt)
        return;
    try {
        Exec("DROP TABLE IF EXISTS [" + m_fileListTable + "];");
    } catch (const std::exception& e) {
        MainLog()->Log("ZelSQLFilter - *** ERROR *** Exception '%s' dropping the file list.\n",
                       e.what());
    }
}

// Packs IDs into ranges to keep the SQL short: {7,3,4,5,3} is sorted and reduced to 3,4,5,7,
// giving BETWEEN '3' AND '5' OR =7. An empty list gives an empty text, meaning no restriction,
// which the caller has to handle.
std::string ZelSQLFilter::GetIdListCondition(std::vector<uint64_t> ids) {
    if (ids.empty())
        return {};
    std::sort(ids.begin(), ids.end());
    // Duplicates would break a run, since the loop below looks for a step of exactly one.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string condition = "(";
    for (size_t first = 0; first < ids.size();) {
        size_t last = first;
        // Extends the run while the next ID follows directly. The bounds test comes first, which
        // also keeps the largest possible ID from wrapping to 0, as it can only be last.
        while (last + 1 < ids.size() && ids[last + 1] == ids[last] + 1)
            ++last;
        if (first > 0)
            condition += " OR ";
        if (last > first) {
            condition += "([calls].[call_id] BETWEEN '" + std::to_string(ids[first]) + "' AND '" +
                         std::to_string(ids[last]) + "')";
        } else {
            condition += "([calls].[call_id]=" + std::to_string(ids[first]) + ")";
        }
        first = last + 1;
    }
    return condition + ")";
}

// Exclusion beats inclusion: including 1 to 3 and excluding 2 leaves 1 and 3. The criteria then
// narrow the IDs further. With no IDs and no criteria the result is empty, and the caller must
// leave out the WHERE.
SQLCondition ZelSQLFilter::GetWhere() {
    std::string idPart = GetIdListCondition(includeIds);
    if (!excludeIds.empty()) {
        const std::string excluded = GetIdListCondition(excludeIds);
        // Without included ids the part is the exclusion alone, still valid SQL.
        idPart =
            idPart.empty() ? "(NOT " + excluded + ")" : "(" + idPart + " AND NOT " + excluded + ")";
    }
    SQLCondition criteria = GetCondition();
    if (criteria.IsEmpty())
        return SQLCondition(idPart);
    if (idPart.empty())
        return criteria;
    SQLCondition where("(" + idPart + " AND (");
    where.Append(criteria);
    where.Append("))");
    return where;
}

SQLCondition ZelSQLFilter::GetCondition() {
    std::vector<SQLCondition> parts;
    if (!folders.empty())
        parts.push_back(FolderTest(folders, recursive,
                                   m_connection ? m_connection->Dialect() : SqlDialect::SQLite()));
    // Call times are stored with milliseconds ("... 12:00:00.000"): the literals carry them too,
    // or a call at exactly the upper bound would compare greater and be left out.
    parts.emplace_back(RangeTest("[calls].[date_time]", from, to,
                                 [](int64_t instant) { return LocalTimeText(instant) + ".000"; }));
    parts.emplace_back(RangeTest("[calls].[duration]", durationMin, durationMax, Decimal));
    parts.emplace_back(RangeTest("[calls].[ring_duration]", ringMin, ringMax, Decimal));
    if (callDirection == 1 || callDirection == 2) {
        parts.emplace_back(std::string("([calls].[direction] = '") +
                           (callDirection == 1 ? "I" : "O") + "')");
    }
    const std::pair<const char*, int> flags[] = {
        {"[calls].[important]", important},
        {"[calls].[encrypted]", encrypted},
        {"[calls].[silenced]", silenced},
    };
    for (const auto& [column, value] : flags) {
        if (value == 0 || value == 1)
            parts.emplace_back("(" + std::string(column) + (value ? " <> " : " = ") + "'0')");
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"[extensions].[name]", &extensionMask},
        {"[calls].[callerid]", &callerId},
        {"[calls].[dialledid]", &dialledId},
        {"[calls].[file_name]", &fileMask},
    };
    for (const auto& [column, text] : texts) {
        if (!text->empty())
            parts.push_back(TextTest(column, *text));
    }
    if (!fileList.empty())
        parts.emplace_back(GetFileListCondition());

    SQLCondition condition;
    for (const SQLCondition& part : parts) {
        if (part.IsEmpty())
            continue;
        condition.Append(condition.IsEmpty() ? "(" : " AND ");
        condition.Append(part);
    }
    if (!condition.IsEmpty())
        condition.Append(")");
    return condition;
}

std::string ZelSQLFilter::GetFileListCondition() {
    if (!BuildFileList())
        return kNoCall;
    // IN may name a table directly when it has a single column, so the list table must hold
    // nothing but [call_id].
    std::string part = "([calls].[call_id] IN [{{file_list}}])";
    ReplaceAll(part, "{{file_list}}", m_fileListTable);
    return part;
}

// Gives false without a connection or when the statement fails. It can also throw, which the
// callers here catch.
bool ZelSQLFilter::Exec(const std::string& sql) {
    if (!m_connection)
        return false;
    auto statement = ODBCClient::AllocStatement(m_connection);
    return ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement));
}

bool ZelSQLFilter::FillFileNames() {
    FileNamesTable table(m_connection, "[" + m_fileNamesTable + "]");
    // Five paths need a block of five rows; 4500 paths go out as 2000, 2000 and a last 500 through
    // the flush. The list must not be empty, which GetCondition makes sure of.
    if (!table.PrepareInsertOrUpdateBulk(std::min(fileList.size(), kFileNameBlock)))
        return false;
    for (const std::string& path : fileList) {
        const std::string normal = ZelCallsDatabase::NormaliseFolderPath(path);
        const size_t slash = normal.rfind('/');
        // "/rec/a/x.zel" splits into "/rec/a" and "x.zel". A file in the root has its slash at 0,
        // where the cut would give an empty folder, so "/" is used.
        const std::string folder = slash == 0 ? "/" : normal.substr(0, slash);
        table.folder.Set(folder);
        table.file_name.Set(normal.substr(slash + 1));
        if (!table.InsertRow())
            return false;
    }
    return table.InsertFlushBulk();
}

// Writes the paths to a names table, joins that with [calls] and [folders] into the list of call
// IDs, and drops the names table whatever the outcome. True only if the list table was created.
bool ZelSQLFilter::BuildFileList() {
    auto expand = [this](std::string sql) {
        ReplaceAll(sql, "{{file_list}}", m_fileListTable);
        ReplaceAll(sql, "{{file_names}}", m_fileNamesTable);
        return sql;
    };
    const std::string dropNames = expand("DROP TABLE IF EXISTS [{{file_names}}];");
    const std::string createNames = expand(
        "CREATE TEMP TABLE [{{file_names}}] ([folder] VARCHAR(1024), [file_name] VARCHAR(256));");
    // Paths are matched by exact folder and name. A listed path that is not in the index yields no
    // row and is no error.
    const std::string createList = expand(
        "CREATE TEMP TABLE [{{file_list}}] AS SELECT [calls].[call_id] FROM "
        "[{{file_names}}],[calls] INNER JOIN [folders] ON "
        "[folders].[folder_id]=[calls].[folder_id] WHERE [folders].[path]=[{{file_names}}]."
        "[folder] AND [calls].[file_name]=[{{file_names}}].[file_name];");
    // The step being run: named in the log line when it fails.
    std::string step = createNames;
    // Set before the first statement, so the destructor also cleans up after a build that failed
    // or threw midway.
    m_fileListBuilt = true;
    bool built = false;
    try {
        // A list from an earlier GetCondition call would otherwise make the CREATE fail.
        Exec(expand("DROP TABLE IF EXISTS [{{file_list}}];"));
        if (Exec(createNames)) {
            step = "INSERT INTO [" + m_fileNamesTable + "]";
            if (FillFileNames()) {
                step = createList;
                built = Exec(createList);
            }
        }
    } catch (const std::exception&) {
        built = false;
    }
    if (!built)
        MainLog()->Log("ZelSQLFilter - Failed to create file list. SQL: %s\n", step.c_str());
    // Has its own try block: a names table that can't be dropped doesn't spoil a list that was
    // built.
    try {
        Exec(dropNames);
    } catch (const std::exception&) {
    }
    return built;
}
