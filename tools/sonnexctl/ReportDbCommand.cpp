// Builds the report database of the calls a filter selects, as the program does for a list.

#include "ReportDbCommand.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/AppFolders.h"
#include "db/SqlRun.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelFilterConfig.h"
#include "index/ZelSQLFilter.h"
#include "reports/ListReport.h"
#include "tools/common/ToolLog.h"
#include "tools/sonnexctl/IndexSelection.h"

namespace {

// The table is temporary and so belongs to one connection. The same connection must create it,
// fill it and be handed to list_report::Build along with this name.
constexpr const char* kListTable = "SNX2_report_list";

// Empty when the user id has no entry in the password database, as can happen in a container.
std::string LoginName() {
    if (const passwd* entry = getpwuid(getuid()))
        return entry->pw_name;
    return {};
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Opens the index with the filter, collects the ids of the selected calls in a temporary table,
// then has list_report::Build make the database from that table. Every failure sets `message` and
// returns an empty string.
std::string BuildReportDatabase(const std::string& filterFile,
                                const std::vector<std::string>& folders, const std::string& output,
                                std::string& message) {
    ToolLog log;
    IndexSelection selection;
    if (!selection.Open(filterFile, log, message))
        return {};
    ZelSQLFilter& filter = *selection.filter;
    // Folders given by the caller replace those of the filter rather than adding to them. With
    // none given, the filter's own folders and its recursive setting stay in force.
    if (!folders.empty()) {
        filter.folders.clear();
        for (const std::string& folder : folders)
            filter.folders.push_back(NormalisePath(folder));
        filter.recursive = true;
    }
    const auto connection = selection.db.GetConnection();
    bool listed = false;
    try {
        SQLCondition condition = filter.GetWhere();
        // The inner join leaves out a call without a folder row, while the left join keeps a call
        // that has no extension. The joins also let the filter's condition name columns of both
        // tables.
        std::string sql = std::string("INSERT INTO [") + kListTable +
                          "] ([call_id]) SELECT [calls].[call_id] FROM [calls] INNER JOIN "
                          "[folders] ON [folders].[folder_id]=[calls].[folder_id] LEFT JOIN "
                          "extensions ON extensions.[extension_id]=[calls].[extension_id]";
        // An empty condition must add no WHERE at all; the statement then selects every joined
        // call.
        if (!condition.IsEmpty())
            sql += " WHERE " + condition.Text();
        const auto create = sqlrun::NewStatement(connection);
        const auto insert = sqlrun::NewStatement(connection);
        // The order matters: the table must exist before the insert that names it is prepared, and
        // values are bound between preparing and executing. The chain stops at the first step that
        // fails and leaves `listed` false.
        listed = create && insert &&
                 sqlrun::Exec(*create, std::string("CREATE TEMP TABLE [") + kListTable +
                                           "] ([call_id] INTEGER PRIMARY KEY);") &&
                 ODBCClient::Succeeded(ODBCClient::Prepare(*insert, sql)) &&
                 condition.Bind(*insert) && ODBCClient::Succeeded(ODBCClient::Execute(*insert));
    } catch (const std::exception& e) {
        // An exception while the condition is built or run is reported under the filter file's
        // name.
        message = filterFile + ": " + e.what();
        return {};
    }
    if (!listed) {
        message = "the calls cannot be listed (" + log.LastError() + ")";
        return {};
    }

    // The selection's own name comes first. Without it the title is "All calls" when there is no
    // filter file, or else the file name without folder and extension: "/tmp/sales.xml" gives
    // "sales".
    const std::string listName = !selection.name.empty() ? selection.name
                                 : filterFile.empty()
                                     ? std::string("All calls")
                                     : std::filesystem::path(filterFile).stem().string();
    std::error_code error;
    const auto absolute = std::filesystem::absolute(output, error).string();
    const list_report::Result result =
        list_report::Build(connection, kListTable, {LoginName(), listName, {}}, absolute);
    // The empty connection string is itself the sign of failure, so it is returned as it is, with
    // the message filled in beside it.
    if (result.connectionString.empty())
        message = output + ": the report database cannot be built (" + log.LastError() + ")";
    return result.connectionString;
}

int RunReportDbCommand(const std::vector<std::string>& args) {
    std::string filterFile;
    std::string output;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i + 1 < args.size() && args[i] == "--filter") {
            filterFile = args[++i];
        } else if (i + 1 < args.size() && args[i] == "-o") {
            output = args[++i];
        } else {
            std::fprintf(stderr, "sonnexctl: unexpected argument '%s'\nTry 'sonnexctl --help'.\n",
                         args[i].c_str());
            return 2;
        }
    }
    if (output.empty()) {
        std::fputs("sonnexctl: report-db needs -o FILE.db\nTry 'sonnexctl --help'.\n", stderr);
        return 2;
    }
    // A report database is filled into a new file; an existing one may be somebody's data.
    std::error_code error;
    // A path that cannot be checked is refused just like one that exists.
    if (std::filesystem::exists(output, error) || error)
        return Fail(output + ": the file exists; choose a new name");
    std::string message;
    // No folders are passed here, so the filter alone decides which calls are taken.
    if (BuildReportDatabase(filterFile, {}, output, message).empty())
        return Fail(message);
    std::printf("%s\n", std::filesystem::absolute(output, error).c_str());
    return 0;
}
