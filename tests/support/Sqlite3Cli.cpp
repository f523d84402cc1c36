/*
 * Runs the sqlite3 program through the shell and gathers its output and errors as one text,
 * without the line breaks at its end.
 */
#include "tests/support/Sqlite3Cli.h"

#include <cstdio>
#include <memory>

namespace {

// One shell word, whatever the text holds.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A quote closes the word, adds an escaped quote and opens the word again: it's becomes
    // 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string Sqlite3(const std::string& file, const std::string& sql) {
    const std::string command =
        "sqlite3 -batch " + ShellQuoted(file) + " " + ShellQuoted(sql) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    size_t got = 0;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, got);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}
