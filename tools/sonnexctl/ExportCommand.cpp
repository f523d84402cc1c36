// Exports calls to WAV files through the program's own exporter, as "Convert to .wav..." does
// for several calls of a list.
#include "tools/sonnexctl/ExportCommand.h"

#include <pwd.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "audio/WavExport.h"
#include "audio/WavExportSettings.h"
#include "core/AppFolders.h"
#include "crypto/ZelKeyStore.h"
#include "db/ODBCClient.h"
#include "tools/common/PassPhrases.h"
#include "tools/common/ToolLog.h"
#include "tools/sonnexctl/IndexSelection.h"

namespace {

// Longest path read from a row of the index. FilteredPaths asks for one character more, because
// the direction's letter travels in front of the path.
constexpr size_t kMaxPathChars = 4096 + 256;

struct ExportOptions {
    std::vector<std::string> files;
    std::string filterFile;
    bool useFilter = false;
    std::string folder;
    std::string codec = "GSM610";
    std::string report;  // empty: none
    std::vector<std::string> passes;
};

// Gives the exit status for a wrong command line, 2, so that a script can tell it from an export
// that ran into trouble, which ends with 1.
int Usage(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
    return 2;
}

// The person running the tool, named in the report and in the recordings' file logs.
std::string SystemUserName() {
    // getpwuid_r keeps the strings of entry in buffer, so the name has to be copied into the
    // returned string before both leave scope.
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result)
        return result->pw_name;
    // getpwuid_r also returns 0 when the user has no entry and then leaves result null. The number
    // stands in for the name in that case, for example "1000", and so it does when the lookup
    // fails.
    return std::to_string(getuid());
}

// Reads the arguments after args[0] in one pass and checks what must be present only at the end,
// so options and files may come in any order. On false the message holds the text for Usage.
bool Parse(const std::vector<std::string>& args, ExportOptions& o, std::string& message) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that ends the line has no value and matches none of the branches that need
        // one. With "export a.wav -o" the "-o" falls through to the test for a leading '-' and is
        // reported as unexpected, not taken for a file.
        const bool hasValue = i + 1 < args.size();
        if (a == "-o" && hasValue) {
            o.folder = args[++i];
        } else if (a == "--filter" && hasValue) {
            o.filterFile = args[++i];
            // Kept apart from filterFile because an empty file name is a valid choice:
            // IndexSelection::Open then selects every call, so --filter "" is not the same as no
            // --filter.
            o.useFilter = true;
        } else if (a == "--codec" && hasValue) {
            o.codec = args[++i];
            if (o.codec != "pcm" && o.codec != "adpcm" && o.codec != "gsm610") {
                message = "--codec takes pcm, adpcm or gsm610";
                return false;
            }
        } else if (a == "--report" && hasValue) {
            o.report = args[++i];
            if (o.report != "text" && o.report != "csv") {
                message = "--report takes text or csv";
                return false;
            }
        } else if (const PassOption pass = TakePassOption(args, i, o.passes);
                   pass != PassOption::kNone) {
            if (pass == PassOption::kUnreadableFile) {
                message = kUnreadablePassFile;
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            message = "unexpected argument '" + a + "'";
            return false;
        } else {
            // A lone "-" also lands here, as the test above asks for more than one character.
            o.files.push_back(a);
        }
    }
    if (o.files.empty() && !o.useFilter) {
        message = "'export' needs recording files or --filter";
        return false;
    }
    if (o.folder.empty()) {
        message = "'export' needs -o DIR";
        return false;
    }
    return true;
}

// The recordings of the index's calls that the filter selects, oldest first, and the
// directions the index keeps for them.
bool FilteredPaths(const std::string& filterFile, const ToolLog& log,
                   std::vector<std::string>& paths,
                   std::unordered_map<std::string, char>& directions, std::string& message) {
    // Declared before the statement below, so it is destroyed after it and the connection outlives
    // the statement that uses it.
    IndexSelection selection;
    if (!selection.Open(filterFile, log, message))
        return false;
    SQLCondition condition = selection.filter->GetWhere();
    // One text a row: the direction's letter ('-' for none), then the path.
    std::string sql = std::string(
                          "SELECT (COALESCE([calls].[direction],'-') || [folders].[path] || '/' || "
                          "[calls].[file_name]) FROM ") +
                      ZelSQLFilter::kJoinedCalls;
    if (!condition.IsEmpty())
        sql += " WHERE " + condition.Text();
    sql += " ORDER BY [calls].[date_time],[calls].[call_id];";
    auto statement = ODBCClient::AllocStatement(selection.db.GetConnection());
    // The order matters: the text is prepared, the condition's values are bound to its
    // placeholders, then it runs. condition has to stay alive until Execute is done.
    if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, sql)) ||
        !condition.Bind(*statement) || !ODBCClient::Succeeded(ODBCClient::Execute(*statement))) {
        message = "the calls cannot be listed (" + log.LastError() + ")";
        return false;
    }
    std::string text;
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
        // A row without a readable path is passed over and does not end the listing. Less than two
        // characters means there is at most a direction letter.
        if (!ODBCClient::GetText(*statement, kMaxPathChars + 1, text) || text.size() < 2)
            continue;
        paths.push_back(text.substr(1));
        directions[paths.back()] = text[0] == 'I' || text[0] == 'O' ? text[0] : 0;
    }
    return true;
}

}  // namespace

// Returns 2 for a wrong command line, 1 when something could not be exported or written, and 0
// otherwise. Messages and progress go to stderr, and only the result lines go to stdout.
int RunExportCommand(const std::vector<std::string>& args) {
    // File and report names carry the month in the user's language, as the program writes them.
    std::setlocale(LC_TIME, "");
    ExportOptions o;
    std::string message;
    if (!Parse(args, o, message))
        return Usage(message);
    std::error_code ec;
    // With an error code the test does not throw, and a folder that is missing or cannot be
    // examined counts as no folder. It comes before the index is opened, so a wrong -o fails
    // early.
    if (!std::filesystem::is_directory(o.folder, ec)) {
        std::fprintf(stderr, "sonnexctl: %s: not a folder\n", o.folder.c_str());
        return 1;
    }
    ToolLog log;
    // Files named on the command line come first, and FilteredPaths appends the filter's calls
    // behind them. Only the latter get an entry in directions.
    std::vector<std::string> paths = o.files;
    std::unordered_map<std::string, char> directions;
    if (o.useFilter && !FilteredPaths(o.filterFile, log, paths, directions, message)) {
        std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
        return 1;
    }

    ZelKeyStore& keys = ZelKeyStore::Get();
    // The key store is set up before the exporter runs. The list is handed over as given, whereas
    // the index command first merges it with the phrases already in the store.
    keys.SetDecryptionPassPhrases(o.passes);
    keys.SetEncryptionPassPhrase("");
    keys.SetPolicyMode(0);  // a recording keeps its encryption when its file log is saved
    SetLoggedInUserName(SystemUserName());

    WavExportSettings settings;
    settings.codec = o.codec;
    settings.generateReport = !o.report.empty();
    settings.reportFormat = o.report;
    WavExport::Options options;
    // FormatTag and Report are asked only after codec, generateReport and reportFormat have been
    // set on settings.
    options.formatTag = settings.FormatTag();
    options.report = settings.Report();
    options.user = SystemUserName();
    options.indexedDirections = std::move(directions);
    WavExport exporter(options);
    const bool terminal = isatty(STDERR_FILENO);
    const WavExport::Result result = exporter.ExportCalls(
        paths, NormalisePath(o.folder), [terminal](size_t current, size_t total) {
            if (terminal)
                std::fprintf(stderr, "\rsonnexctl: exporting call %zu of %zu", current, total);
        });
    // The progress line ends without a newline, so this one keeps the messages below from being
    // written over it.
    if (terminal && !paths.empty())
        std::fputc('\n', stderr);

    for (const WavExport::Failure& failure : result.failures)
        std::fprintf(stderr, "sonnexctl: %s: %s\n", failure.path.c_str(), failure.reason.c_str());
    if (result.reportFailed)
        std::fprintf(stderr, "sonnexctl: %s: the call list cannot be written\n", o.folder.c_str());
    std::printf("%zu of %zu calls exported\n", result.exported, result.total);
    if (!result.reportPath.empty())
        std::printf("call list: %s\n", result.reportPath.c_str());
    const bool complete = result.failures.empty() && !result.reportFailed;
    // stdout is buffered, so a failed write may show only at the flush. It counts as a failure
    // even if all the calls were exported.
    return std::fflush(stdout) == 0 && complete ? 0 : 1;
}
