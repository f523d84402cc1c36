/*
 * Replaces "$(name)" tags in a text with values read from one recording. ExpandTags scans the text
 * once from left to right and passes each name to ExpandTag, which first checks that the user may
 * see the field behind the tag and then fetches and formats the value. Problems don't stop the
 * expansion: a readable note takes the place of the value, so callers get a usable text in each
 * case.
 */
#include "email/EmailTags.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/QmLogger.h"
#include "recording/ZelFile.h"

namespace email_tags {

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The call's start, in local time or in UTC; invalid when the header's time has no date.
QDateTime Start(ZelFile& recording, bool utc) {
    const qint64 seconds = recording.GetTime();
    return utc ? QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
               : QDateTime::fromSecsSinceEpoch(seconds);
}

// Uses the short date format of the system's locale, so the same call can read differently on
// another machine.
std::string DateText(ZelFile& recording, bool utc) {
    const QDateTime start = Start(recording, utc);
    const QString text = start.isValid()
                             ? QLocale::system().toString(start.date(), QLocale::ShortFormat)
                             : QString();
    return text.isEmpty() ? "(date error)" : text.toStdString();
}

std::string TimeText(ZelFile& recording, bool utc) {
    const QDateTime start = Start(recording, utc);
    const QString text = start.isValid()
                             ? QLocale::system().toString(start.time(), QLocale::ShortFormat)
                             : QString();
    return text.isEmpty() ? "(time error)" : text.toStdString();
}

}  // namespace

// Fractions are cut off, not rounded. 612800 units are 76 s with 4800 left over, and 4800 / 800
// gives tenth 6: "01:16.6", or "01:16" without tenths. From 3600 s on the hours are added without
// padding, so 3661 s reads "1:01:01".
std::string FormatDuration(uint64_t units, bool tenths) {
    const uint64_t s = units / 8000;
    const unsigned tenth = static_cast<unsigned>((units % 8000) / 800);
    char text[48];
    if (s < 3600) {
        const auto minutes = static_cast<unsigned>(s / 60), seconds = static_cast<unsigned>(s % 60);
        if (tenths)
            std::snprintf(text, sizeof text, "%02u:%02u.%01u", minutes, seconds, tenth);
        else
            std::snprintf(text, sizeof text, "%02u:%02u", minutes, seconds);
    } else {
        const auto hours = static_cast<unsigned long long>(s / 3600);
        const auto minutes = static_cast<unsigned>((s / 60) % 60);
        const auto seconds = static_cast<unsigned>(s % 60);
        if (tenths)
            std::snprintf(text, sizeof text, "%llu:%02u:%02u.%01u", hours, minutes, seconds, tenth);
        else
            std::snprintf(text, sizeof text, "%llu:%02u:%02u", hours, minutes, seconds);
    }
    return text;
}

namespace {

// The field whose value a tag gives; none for tags of no field.
const char* FieldOfTag(const std::string& tag) {
    // Names are compared exactly, so the caller must pass the tag in lower case. A new tag that
    // shows a field's value needs a row here too; without one ExpandTag skips the visibility check
    // for it.
    static const std::pair<const char*, const char*> kTags[] = {
        {"date", zel_field::kCallTime},      {"dategmt", zel_field::kCallTime},
        {"time", zel_field::kCallTime},      {"timegmt", zel_field::kCallTime},
        {"callerid", zel_field::kCallerId},  {"dialledid", zel_field::kDialledNumber},
        {"terminal", zel_field::kExtension}, {"duration", zel_field::kDuration},
        {"filename", zel_field::kFileName},  {"fullpathname", zel_field::kFullPath},
        {"folder", zel_field::kFolder},      {"comment", zel_field::kComment},
    };
    for (const auto& [name, field] : kTags)
        if (tag == name)
            return field;
    return nullptr;
}

}  // namespace

std::string ExpandTag(const std::string& name, ZelFile& recording, const ZelFieldAccess& fields) {
    const std::string tag = Lower(name);
    // Checked before a value is read. A hidden field gives an empty text, with no note that
    // something was left out.
    if (const char* field = FieldOfTag(tag); field && !fields.Sees(field))
        return {};
    if (tag == "date" || tag == "dategmt")
        return DateText(recording, tag == "dategmt");
    if (tag == "time" || tag == "timegmt")
        return TimeText(recording, tag == "timegmt");
    if (tag == "callerid")
        return recording.GetCallerID();
    if (tag == "dialledid")
        return recording.GetCalledParty();
    if (tag == "terminal")
        return recording.GetTerminalID();
    // The duration is scaled to the 1/8000 s units FormatDuration expects; widening to 64 bits
    // first keeps the product from wrapping for long calls.
    if (tag == "duration")
        return FormatDuration(uint64_t{recording.GetDuration()} * 8000, false);
    const std::string path = recording.GetPath();
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the file name.
    if (tag == "filename")
        return path.substr(path.find_last_of('/') + 1);
    if (tag == "fullpathname")
        return path;
    if (tag == "folder") {
        // "/calls/a.zel" gives "/calls", without a trailing slash. A bare file name or a file
        // directly below "/" gives an empty text.
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
    }
    if (tag == "br")
        return "\r\n";
    if (tag == "comment")
        return recording.GetComment();
    if (tag == "filelog") {
        std::string log;
        return recording.GetLog(log) ? log : std::string();
    }
    MainLog()->Log("Email Tags: ### WARNING ### Unrecognized tag: '%s'\n", name.c_str());
    return "(Unknown tag: '" + name + "')";
}

std::string ExpandTags(const std::string& text, ZelFile& recording, const ZelFieldAccess& fields) {
    // Values are appended to result and never scanned again, so a "$(" inside a comment or caller
    // ID stays as it is.
    std::string result;
    size_t next = 0;  // first character not yet consumed
    size_t open = text.find("$(");
    while (open != std::string::npos) {
        result.append(text, next, open - next);
        // A tag ends at the first closing parenthesis, so tags can't be nested. In "Call
        // $(callerid)!" open is 5 and close 15; the name is the 8 characters from 7, and next
        // moves to 16.
        const size_t close = text.find(')', open + 2);
        if (close == std::string::npos) {
            // "Hi $(date" becomes "Hi (missing parenthesis)(date": the dollar sign is dropped and
            // the rest is copied after the loop.
            MainLog()->Log("Email Tags: *** ERROR *** Invalid tag (parenthesis not closed)\n");
            result += "(missing parenthesis)";
            // The tag's text from its opening parenthesis on stays in the message.
            next = open + 1;
            break;
        }
        result += ExpandTag(text.substr(open + 2, close - open - 2), recording, fields);
        next = close + 1;
        open = text.find("$(", next);
    }
    // Copies what follows the last tag, or the whole text when it holds no tag.
    result.append(text, next, std::string::npos);
    return result;
}

}  // namespace email_tags
