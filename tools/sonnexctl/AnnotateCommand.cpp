/*
 * Parses the whole command line first, then opens one recording, applies the requested changes in
 * memory and saves once at the end. A usage mistake therefore returns 2 before the recording is
 * touched, and a failure while working on it returns 1. Re-encryption opens the recording a second
 * time under new key settings, ahead of the other changes. The ToolLog lives through all of this,
 * so its last error can explain a failed step.
 */
#include "tools/sonnexctl/AnnotateCommand.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"
#include "tools/common/Annotations.h"
#include "tools/common/PassPhrases.h"
#include "tools/common/ToolLog.h"
#include "tools/sonnexctl/RecordingReport.h"

namespace {

// The optional members tell "not given" from a given but empty or zero value: --comment '' sets an
// empty comment, while leaving the option out keeps the present one.
struct AnnotateOptions {
    std::string file;
    std::vector<std::string> passes;
    std::vector<Bookmark> bookmarks;
    std::optional<std::string> comment;
    std::vector<std::string> logLines;
    std::optional<bool> important;
    bool reencrypt = false;
};

// NAME:START:END with sample positions; the name may hold colons of its own.
bool ParseBookmark(const std::string& text, Bookmark& mark) {
    // Searching from the right keeps colons in the name: "a:b:100:200" gives the name "a:b", start
    // 100 and end 200.
    const auto second = text.rfind(':');
    // A colon at position 0 leaves no room for a second one, and second - 1 below would wrap
    // around.
    if (second == std::string::npos || second == 0)
        return false;
    const auto first = text.rfind(':', second - 1);
    if (first == std::string::npos)
        return false;
    try {
        size_t used = 0;
        const std::string start = text.substr(first + 1, second - first - 1);
        const std::string end = text.substr(second + 1);
        // stoll stops quietly at the first character that is no digit, so "12x" yields 12 with
        // used = 2 of 3 and is refused. Text without a number, or with one too large, throws and
        // ends in the catch.
        mark.start = std::stoll(start, &used);
        if (used != start.size())
            return false;
        mark.end = std::stoll(end, &used);
        if (used != end.size())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    mark.name = text.substr(0, first);
    return mark.start >= 0 && mark.start < mark.end;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int RunAnnotateCommand(const std::vector<std::string>& args) {
    AnnotateOptions o;
    // Starts at 1 because args[0] is the command's own name.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Tried first because it may move i onto the option's value; the reference a still names
        // the option itself.
        if (const PassOption pass = TakePassOption(args, i, o.passes); pass != PassOption::kNone) {
            if (pass == PassOption::kUnreadableFile)
                return Usage(kUnreadablePassFile);
        } else if (a == "--bookmark" && hasValue) {
            Bookmark mark;
            if (!ParseBookmark(args[++i], mark))
                return Usage("a bookmark is NAME:START:END with START below END");
            o.bookmarks.push_back(mark);
        } else if (a == "--comment" && hasValue) {
            o.comment = args[++i];
        } else if (a == "--log" && hasValue) {
            o.logLines.push_back(args[++i]);
        } else if (a == "--important" && hasValue) {
            const std::string value = args[++i];
            if (value != "0" && value != "1")
                return Usage("--important takes 0 or 1");
            o.important = value == "1";
        } else if (a == "--reencrypt") {
            o.reencrypt = true;
        } else if ((a.size() > 1 && a[0] == '-') || !o.file.empty()) {
            // Catches unknown options, options that lack their value, and a second file name. A
            // lone "-" counts as a file name.
            return Usage("unexpected argument '" + a + "'");
        } else {
            o.file = a;
        }
    }
    if (o.file.empty())
        return Usage("'annotate' needs a recording file");
    if (o.reencrypt && o.passes.empty())
        return Usage("--reencrypt needs the new pass phrase as the first --pass");

    ToolLog log;
    ZelFile file;
    int passIndex = -1;
    std::string error;
    if (!OpenRecording(o.file, o.passes, file, log, passIndex, error)) {
        std::fprintf(stderr, "sonnexctl: %s: %s\n", o.file.c_str(), error.c_str());
        return 1;
    }
    if (o.reencrypt) {
        // Every chunk is written again under the first pass phrase.
        ZelKeyStore::Get().SetEncryptionPassPhrase(o.passes.front());
        ZelKeyStore::Get().SetPolicyMode(2);
        // Kept ahead of the edits below, so they are made on the recording as reopened.
        if (!file.Open(o.file)) {
            std::fprintf(stderr, "sonnexctl: %s: cannot open it again to re-encrypt (%s)\n",
                         o.file.c_str(), log.LastError().c_str());
            return 1;
        }
    }
    if (!o.bookmarks.empty()) {
        // The new marks go behind the present ones, and the joined list is written back; writing
        // o.bookmarks alone would drop those already there.
        std::vector<Bookmark> marks = annotations::ReadBookmarks(file);
        marks.insert(marks.end(), o.bookmarks.begin(), o.bookmarks.end());
        annotations::WriteBookmarks(file, marks);
    }
    if (o.comment)
        file.SetComment(*o.comment);
    if (o.important)
        file.SetImportant(*o.important ? 1 : 0);
    if (!o.logLines.empty()) {
        std::string text;
        // WriteLog takes the whole text, so the present log must be read before lines are added.
        // If that fails, the command ends without reaching Save, and the changes made above are
        // not saved either.
        if (!annotations::ReadLog(file, text)) {
            std::fprintf(stderr, "sonnexctl: %s: the file log cannot be read\n", o.file.c_str());
            return 1;
        }
        for (const std::string& line : o.logLines)
            text += annotations::LogLine(std::time(nullptr), line);
        annotations::WriteLog(file, text);
    }
    if (!file.Save()) {
        std::fprintf(stderr, "sonnexctl: %s: the recording cannot be saved (%s)\n", o.file.c_str(),
                     log.LastError().c_str());
        return 1;
    }
    file.Close(false);
    return 0;
}
