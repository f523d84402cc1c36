// sonnexctl: the headless companion of the program.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recording/ZelFile.h"
#include "tools/common/PassPhrases.h"
#include "tools/common/ToolLog.h"
#include "tools/sonnexctl/AnnotateCommand.h"
#include "tools/sonnexctl/DatabaseCommand.h"
#include "tools/sonnexctl/DialingPlanCommand.h"
#include "tools/sonnexctl/ExportCommand.h"
#include "tools/sonnexctl/FoldersCommand.h"
#include "tools/sonnexctl/IndexCommand.h"
#include "tools/sonnexctl/ListCommand.h"
#include "tools/sonnexctl/RecordingReport.h"
#include "tools/sonnexctl/ReportDbCommand.h"

namespace {

// Printed to standard output for --help. The commands parse their own arguments, so a changed
// option has to be changed here as well.
const char* kUsage =
    "Usage:\n"
    "  sonnexctl info FILE [--pass P]... [--pass-file F] [--json]\n"
    "      show what a recording holds: generation, chunks, header, comment, bookmarks,\n"
    "      direction, audio, encryption, file log and score pages\n"
    "  sonnexctl audio FILE [--pass P]... [--pass-file F] -o OUT\n"
    "      write the decoded call as raw signed 16-bit little-endian samples, mono, 8000 Hz\n"
    "      ('-o -' writes to standard output), e.g. | play -t raw -r 8000 -e signed -b 16 -c 1 -\n"
    "  sonnexctl index [--folder DIR]... [--rebuild] [--watch] [--pass P]... [--pass-file F]\n"
    "      index the folders (default: the program's watched folders) into the data root's\n"
    "      calls database with one full scan, under the program's dialing plan; --rebuild\n"
    "      builds the index again from nothing first (every call's direction and area code\n"
    "      derived again); --watch keeps following changes until Ctrl+C. The index is the\n"
    "      program's database setting (SQLite unless set), or a shared PostgreSQL index:\n"
    "      [--db-server HOST|SOCKET_DIR] [--db-port N] [--db-name DB] [--db-user U]\n"
    "      [--db-password-file F]; only the instance holding its lease scans it\n"
    "  sonnexctl database [--engine sqlite|postgresql] [--db-server HOST|SOCKET_DIR]\n"
    "                     [--db-port N] [--db-name DB] [--db-user U] [--db-password-file F]\n"
    "      show the program's database setting, or change it: the calls index in the data\n"
    "      root (sqlite, the default) or shared on a PostgreSQL server (database default\n"
    "      sonnex); the password, read from the first line of F, is kept in protected form\n"
    "  sonnexctl dialing-plan [--country C] [--prefix P] [--local-length N]\n"
    "      show the program's dialing plan, or change it: C is United States, Canada,\n"
    "      United Kingdom, Guatemala or (custom) and brings that country's numbers; P the\n"
    "      dial-out prefix (digits, choices separated by commas, '' for none); N the local\n"
    "      number length (a range such as 7-10 builds the rules with 7). 'index --rebuild'\n"
    "      applies a change to the calls already indexed\n"
    "  sonnexctl list [--filter FILE.xml] [--folder DIR] [--from T --to T] [--sort COLUMN]\n"
    "                 [--desc] [--limit N] [--offset N] [--csv]\n"
    "      list calls of the index; T is YYYY-MM-DD[ HH:MM[:SS]] (local) or seconds since 1970;\n"
    "      COLUMN is one of the --csv column names (default date_time)\n"
    "  sonnexctl annotate FILE [--pass P]... [--pass-file F] [--bookmark NAME:START:END]...\n"
    "                     [--comment TEXT] [--log TEXT]... [--important 0|1] [--reencrypt]\n"
    "      change a recording in one crash-safe save: add bookmarks (sample positions), set\n"
    "      the comment or the important flag, add file-log lines; --reencrypt writes it again\n"
    "      under the first --pass (the others may open it)\n"
    "  sonnexctl folders [list] | add DIR... | remove DIR...\n"
    "      show or change the folders the program watches\n"
    "  sonnexctl export FILE... [--filter FILE.xml] -o DIR [--codec pcm|adpcm|gsm610]\n"
    "                   [--report text|csv] [--pass P]... [--pass-file F]\n"
    "      write each call (the files given, then the indexed calls the filter selects, oldest\n"
    "      first) into the existing folder DIR as a WAV file named after the call (default\n"
    "      coding gsm610), never over a file that is there; --report adds the call list. Each\n"
    "      recording's file log notes the export\n"
    "  sonnexctl report-db [--filter FILE.xml] -o FILE.db\n"
    "      build the report database of the calls the filter selects (default: every call)\n"
    "      into a new SQLite file, as the program does for a call list's reports\n"
    "  sonnexctl report DEF.rpt [--filter FILE.xml] [--folder DIR]... -o OUT.pdf\n"
    "      render the report definition over the calls the filter selects (default: every\n"
    "      indexed call; --folder keeps those of DIR and its subfolders) into a PDF file\n"
    "\n"
    "  --pass P       a decryption pass phrase; repeat for several, tried in order\n"
    "  --pass-file F  pass phrases one per line (keeps them out of the process list)\n"
    "  --json         one JSON object instead of text\n"
    "\n"
    "Exit status: 0 done, 1 the work failed (a recording, the index or a filter cannot be\n"
    "read, a call is not exported), 2 bad usage.\n";

// Filled by Parse for "info" and "audio" only; the other commands get the raw argument list.
struct Options {
    std::string command;
    std::string file;
    std::vector<std::string> passes;
    bool json = false;
    std::string out;
};

// Returns the bad-usage status, so callers can write `return Usage(...)`.
int Usage(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
    return 2;
}

// False with a message when the arguments do not make a command.
bool Parse(const std::vector<std::string>& args, Options& o, std::string& message) {
    // args[0] exists because main turns away an empty list first. Since main has already handled
    // the other command names, anything but these two is unknown.
    o.command = args[0];
    if (o.command != "info" && o.command != "audio") {
        message = "unknown command '" + o.command + "'";
        return false;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Pass phrase options are tried before the command's own options, so they work the same
        // for both commands and in any position.
        const PassOption pass = TakePassOption(args, i, o.passes);
        // An unreadable pass phrase file stops the parse, and main then reports it as bad usage
        // with status 2.
        if (pass == PassOption::kUnreadableFile) {
            message = kUnreadablePassFile;
            return false;
        }
        if (pass == PassOption::kTaken)
            continue;
        // Each option is tied to its command. For example, "audio x --json" falls through to the
        // unexpected argument message instead of being ignored.
        if (a == "--json" && o.command == "info") {
            o.json = true;
        } else if (a == "-o" && hasValue && o.command == "audio") {
            o.out = args[++i];
        } else if ((a.size() > 1 && a[0] == '-') || !o.file.empty()) {
            // Reached by an unknown option, an option without its value, or a second file. A lone
            // "-" has length 1 and is not treated as an option, so it would be taken as the file
            // name.
            message = "unexpected argument '" + a + "'";
            return false;
        } else {
            o.file = a;
        }
    }
    if (o.file.empty()) {
        message = "'" + o.command + "' needs a recording file";
        return false;
    }
    // Checked after the loop because -o may come before or after the file.
    if (o.command == "audio" && o.out.empty()) {
        message = "'audio' needs -o OUT";
        return false;
    }
    return true;
}

// Opens the recording, gathers everything into a report, and prints only after the file is closed.
// The exit status is 1 when the recording cannot be opened or the output cannot be flushed.
int Info(const Options& o) {
    ToolLog log;
    ZelFile file;
    int passIndex = -1;
    std::string error;
    if (!OpenRecording(o.file, o.passes, file, log, passIndex, error)) {
        std::fprintf(stderr, "sonnexctl: %s: %s\n", o.file.c_str(), error.c_str());
        return 1;
    }
    // The same log has to serve OpenRecording and MakeReport, because the reasons for unreadable
    // parts are taken from it.
    const RecordingReport report = MakeReport(file, o.file, passIndex, log);
    file.Close(false);
    const std::string text = o.json ? ReportJson(report) : ReportText(report);
    // Written by length, so a percent sign or a zero byte in a recording's text is output
    // unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Problems go to standard error, which keeps the JSON on standard output parseable. They do
    // not change the exit status: a report with gaps still counts as done.
    for (const auto& problem : report.problems)
        std::fprintf(stderr, "sonnexctl: %s: %s\n", o.file.c_str(), problem.c_str());
    // The flush is done here rather than left to program exit, so that its failure, on a full disk
    // for instance, can still become status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Decodes the whole call into memory first. The output is opened only after that has worked, so a
// recording that cannot be decoded leaves an existing output file untouched.
int Audio(const Options& o) {
    ToolLog log;
    ZelFile file;
    int passIndex = -1;
    std::string error;
    if (!OpenRecording(o.file, o.passes, file, log, passIndex, error)) {
        std::fprintf(stderr, "sonnexctl: %s: %s\n", o.file.c_str(), error.c_str());
        return 1;
    }
    std::vector<int16_t> samples;
    if (!file.GetAudio(samples)) {
        std::fprintf(stderr, "sonnexctl: %s: the audio cannot be decoded (%s)\n", o.file.c_str(),
                     log.LastError().c_str());
        return 1;
    }
    file.Close(false);
    // Two bytes per sample: 80000 samples, ten seconds at 8000 Hz, make 160000 bytes.
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The unsigned copy has the same 16 bits, and splitting it by hand gives little-endian
        // output whatever the machine's byte order. For example, -2 becomes 0xFFFE and is stored
        // as FE, then FF.
        const auto v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    const bool toStdout = o.out == "-";
    // "wb" empties a file that already exists. Standard output is used as it is already open.
    std::FILE* out = toStdout ? stdout : std::fopen(o.out.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "sonnexctl: %s: cannot create the file\n", o.out.c_str());
        return 1;
    }
    // A call without samples writes 0 of 0 bytes and counts as written.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered data may fail only when it is flushed, so this result matters as much as the
    // write's. It is computed before either is tested, which closes the file even after a short
    // write. Standard output is flushed but not closed.
    const bool closed = toStdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "sonnexctl: %s: cannot write the samples\n", o.out.c_str());
        return 1;
    }
    return 0;
}

// "report" runs in sonnexctl-report, next to this program, with the same arguments.
int RunReportTool(char** argv) {
    std::error_code error;
    // The link leads to the real program file, so the neighbour is found even when sonnexctl was
    // started through PATH or a symbolic link.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string tool = (self.parent_path() / "sonnexctl-report").string();
    // Only the program name is replaced. argv[1] is still "report", which the other program
    // accepts as its command word. The string must stay alive until execv has been called.
    argv[0] = const_cast<char*>(tool.c_str());
    // On success execv does not return: the report program takes over this process, and its exit
    // status is what the caller sees. The lines below therefore run only on failure, while errno
    // still holds the reason.
    execv(tool.c_str(), argv);
    std::fprintf(stderr, "sonnexctl: %s cannot be run: %s\n", tool.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Only character handling is switched to UTF-8. Number formatting stays in the "C" locale, so
    // decimals keep their point.
    setlocale(LC_CTYPE, "C.UTF-8");
    // The program's own name is dropped, which makes args[0] the command word for every command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    // Help is looked for in every position and before any command runs, so "-h" wins even where it
    // was meant as the value of another option.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // Each of these commands parses the full list itself and returns the exit status. Names must
    // match exactly; whatever is left over goes to Parse below.
    if (args[0] == "index")
        return RunIndexCommand(args);
    if (args[0] == "list")
        return RunListCommand(args);
    if (args[0] == "folders")
        return RunFoldersCommand(args);
    if (args[0] == "database")
        return RunDatabaseCommand(args);
    if (args[0] == "dialing-plan")
        return RunDialingPlanCommand(args);
    if (args[0] == "annotate")
        return RunAnnotateCommand(args);
    if (args[0] == "export")
        return RunExportCommand(args);
    if (args[0] == "report-db")
        return RunReportDbCommand(args);
    // Takes the raw argv instead of the copied list, because execv needs a null-terminated array
    // of C strings.
    if (args[0] == "report")
        return RunReportTool(argv);
    Options options;
    std::string message;
    if (!Parse(args, options, message))
        return Usage(message);
    // Parse lets through only "info" and "audio", so anything that is not "info" here is "audio".
    // An exception from either becomes a message and status 1 instead of ending the program
    // abnormally.
    try {
        return options.command == "info" ? Info(options) : Audio(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonnexctl: %s: %s\n", options.file.c_str(), e.what());
        return 1;
    }
}
