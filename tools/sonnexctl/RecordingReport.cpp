/*
 * Opens a recording, gathers what can be told about it into a plain structure, and writes that as
 * text or JSON. OpenRecording has to succeed first, because MakeReport reads from the open file;
 * the two writers need nothing but the structure. The pass phrases travel through the process-wide
 * key store, whose settings OpenRecording overwrites. The shared log is cleared before the steps
 * that quote it, so that its last error belongs to the step that failed. A part that cannot be
 * read becomes an entry in `problems`, and the rest is still reported.
 */
#include "tools/sonnexctl/RecordingReport.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "crypto/ZelKeyStore.h"
#include "direction/DirectionRules.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "tools/common/Json.h"
#include "tools/common/ToolLog.h"

namespace {

// An unknown format still gets a word, so the report can be made for a recording whose audio
// cannot be decoded.
std::string CodecName(uint32_t format) {
    switch (format) {
        case kFormatALaw:
            return "A-law";
        case kFormatMuLaw:
            return "mu-law";
        case kFormatIntelADPCM:
            return "IMA ADPCM";
        case kFormatGSM610:
            return "GSM 06.10";
        default:
            return "unsupported";
    }
}

std::string DirectionName(int direction) {
    switch (direction) {
        case kDirectionIncoming:
            return "incoming";
        case kDirectionOutgoing:
            return "outgoing";
        case kDirectionInternal:
            return "internal";
        default:
            return "undetermined";
    }
}

// The attribute has the compiler check the arguments, from the second on, against the format in
// the first.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Output beyond 511 bytes is cut. Text of unknown length is better joined with +, as
    // ReportText does with the path and the comment.
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Counts 8000 samples to the second: 12000 samples give "1.5 s".
std::string Seconds(int64_t samples) {
    return Format("%.1f s", static_cast<double>(samples) / 8000.0);
}

std::string Utc(int64_t time) {
    const time_t t = static_cast<time_t>(time);
    struct tm utc {};
    // gmtime_r fails when the year does not fit its field, which a damaged time value can bring
    // about.
    if (!gmtime_r(&t, &utc))
        return "?";
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// The time of a "time" attribute in words, when it is a number.
std::string TimeNote(const std::string& value) {
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad. "0" gives "  (1970-01-01 00:00:00 UTC)"; anything that is not wholly
    // a number gives no note.
    errno = 0;
    char* end = nullptr;
    const long long time = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0)
        return {};
    return "  (" + Utc(time) + ")";
}

// Continuation lines of a multi-line text, indented under their label.
std::string Indented(const std::string& text, const std::string& indent) {
    // The first line stands behind its label and gets no indent. With an indent of two spaces,
    // "a\nb\n" grows to "a\n  b\n  " and is trimmed at the end to "a\n  b".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += indent;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    return out;
}

}  // namespace

bool OpenRecording(const std::string& path, const std::vector<std::string>& passes, ZelFile& file,
                   ToolLog& log, int& passIndex, std::string& error) {
    std::error_code ec;
    // Follows symbolic links, so a link to a regular file is accepted. The error_code form reports
    // failures without throwing.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        // A separate code for the link test, so that `ec` still holds the result of status() for
        // the permission test after it.
        std::error_code linkEc;
        if (ec == std::errc::too_many_symbolic_link_levels)
            error = "a symbolic link loop";
        else if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, linkEc)))
            error = "a symbolic link to nothing";
        else if (ec == std::errc::permission_denied)
            error = "permission denied";
        else
            error = "no such file";
        return false;
    }
    // Directories, pipes and devices are turned away before ZelFile tries to read them.
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return false;
    }
    ZelKeyStore& keys = ZelKeyStore::Get();
    // Replaces the key store's whole list, and must come before Open, which looks for its pass
    // phrases there.
    keys.SetDecryptionPassPhrases(passes);
    keys.SetEncryptionPassPhrase("");
    keys.SetPolicyMode(0);
    log.Clear();
    // After a failed Open, IsEncrypted still separates a pass phrase problem from an unreadable
    // file. The rfind from position 0 tests whether the logged error begins with "OpenExisting".
    if (!file.Open(path)) {
        if (file.IsEncrypted())
            error = passes.empty()
                        ? "the recording is encrypted; give its pass phrase with --pass"
                        : "the recording is encrypted and none of the given pass phrases opens "
                          "it: a pass phrase may be wrong, or the recording damaged";
        else if (log.LastError().rfind("OpenExisting", 0) == 0)
            error = "cannot open the file (it must be readable and not being saved)";
        else
            error = "not a readable recording (" + log.LastError() + ")";
        return false;
    }
    passIndex = -1;
    if (file.IsEncrypted()) {
        // A generation-6 file keeps the pass phrase that opened it; for an older one the key
        // store moves the pass phrase that fitted to the front of its list.
        const std::string used = file.GetLoadedGeneration() == 6
                                     ? file.GetReadPassPhrase()
                                     : keys.GetDecryptionPassPhrases().front();
        // With a pass phrase given twice, the first position is reported. One that is not in the
        // list leaves -1, which ReportText shows as encrypted without a number.
        const auto found = std::find(passes.begin(), passes.end(), used);
        passIndex = found == passes.end() ? -1 : static_cast<int>(found - passes.begin());
    }
    return true;
}

RecordingReport MakeReport(ZelFile& file, const std::string& path, int passIndex, ToolLog& log) {
    RecordingReport r;
    r.path = path;
    r.generation = file.GetLoadedGeneration();
    r.encrypted = file.IsEncrypted();
    r.passIndex = passIndex;
    for (const std::string& tag : file.GetChunkNames()) {
        // A name without a matching chunk is still listed, with offset and size 0.
        const ZelFile::ChunkInfo* chunk = file.FindChunk(tag);
        r.chunks.push_back({tag, chunk ? chunk->offset : 0, chunk ? chunk->size : 0});
    }
    const ZelHeaderTree tree = file.GetHeaderTree();
    if (const auto attributes = tree.get_child_optional("Header.<xmlattr>")) {
        for (const auto& [name, node] : *attributes) {
            // Names that differ only in case count as one and the first is kept: after "Time", a
            // later "time" is skipped. The attributes keep their order in the file.
            const bool seen = std::any_of(r.header.begin(), r.header.end(), [&](const auto& item) {
                return boost::iequals(item.first, name);
            });
            if (!seen)
                r.header.emplace_back(name, node.data());
        }
    }
    r.comment = file.GetComment();
    r.bookmarks = annotations::ReadBookmarks(file);
    // Worked out from the caller ID and call type with the default rules.
    r.direction = ClassifyDirection(DefaultDirectionRules(), file.GetCallerID(),
                                    static_cast<int>(file.GetCallType()));
    r.duration = file.GetDuration();
    r.format = file.GetFormat();
    r.codec = CodecName(r.format);
    // Counted from the audio's size: a long recording is not decoded for a figure.
    try {
        r.samples = file.GetSampleCount();
    } catch (const std::exception& e) {
        // `samples` keeps its 0 in this case, and the report goes on with the other parts.
        r.problems.push_back(std::string("the audio cannot be decoded (") + e.what() + ")");
    }
    log.Clear();
    if (!annotations::ReadLog(file, r.log))
        r.problems.push_back("the file log cannot be read (" + log.LastError() + ")");
    std::vector<annotations::ScorePage> pages;
    log.Clear();
    // A recording need not have score pages, so a failed read counts as a problem only when their
    // chunk is present.
    if (annotations::ReadScorePages(file, pages)) {
        for (const auto& page : pages)
            r.scorePages.push_back({page.title, annotations::ScorePercent(page)});
    } else if (file.FindChunk(zelchunk::kScorePages)) {
        r.problems.push_back("the score pages cannot be read (" + log.LastError() + ")");
    }
    return r;
}

std::string ReportText(const RecordingReport& r) {
    std::string out;
    out += "File:        " + r.path + "\n";
    out += Format("Generation:  %d\n", r.generation);
    // Pass phrases are numbered from 1 for the reader: passIndex 0 prints as "pass phrase 1". The
    // JSON keeps the index from 0.
    if (!r.encrypted)
        out += "Encrypted:   no\n";
    else if (r.passIndex >= 0)
        out += Format("Encrypted:   yes, opened by pass phrase %d\n", r.passIndex + 1);
    else
        out += "Encrypted:   yes\n";
    out += "Chunks:\n";
    for (const auto& c : r.chunks)
        out += Format("  %-4s  offset %10" PRIu64 "  size %10u\n", c.tag.c_str(), c.offset, c.size);
    out += "Header:\n";
    for (const auto& [name, value] : r.header) {
        // Pads the name to 13 characters so that the values line up: "time" gets 9 spaces. A name
        // of 13 or more gets a single space, so it never runs into its value.
        out += "  " + name + std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') + value;
        if (boost::iequals(name, "time"))
            out += TimeNote(value);
        out += "\n";
    }
    // The indent is 13 spaces, the width of the label, which puts later lines of the comment under
    // the first.
    out += "Comment:     " + Indented(r.comment, "             ") + "\n";
    out += "Bookmarks:";
    if (r.bookmarks.empty())
        out += "   none\n";
    else
        out += "\n";
    // Start and end are sample positions; the brackets repeat them in seconds.
    for (const auto& b : r.bookmarks)
        out += Format("  %-20s %10" PRId64 " - %10" PRId64 "  (%s - %s)\n", b.name.c_str(), b.start,
                      b.end, Seconds(b.start).c_str(), Seconds(b.end).c_str());
    out += Format("Direction:   %s (%d)\n", DirectionName(r.direction).c_str(), r.direction);
    out += Format("Duration:    %u s\n", r.duration);
    out += Format("Format:      %u (%s)\n", r.format, r.codec.c_str());
    out += Format("Samples:     %" PRIu64 " (%s)\n", r.samples,
                  Seconds(static_cast<int64_t>(r.samples)).c_str());
    out += "Score pages:";
    if (r.scorePages.empty())
        out += " none\n";
    else
        out += "\n";
    for (const auto& s : r.scorePages)
        out += Format("  %-20s %5.1f %%\n", s.title.c_str(), s.percent);
    out += "File log:";
    if (r.log.empty())
        out += "    empty\n";
    else
        out += "\n  " + Indented(r.log, "  ") + "\n";
    return out;
}

// Writes one object on a single line, ended by a newline. JsonString supplies the quotes around
// its text, so none are added here. The duration is left out, and so are the problems, which
// ReportText does not print either.
std::string ReportJson(const RecordingReport& r) {
    std::string out = "{";
    out += "\"path\":" + JsonString(r.path);
    out += Format(",\"generation\":%d", r.generation);
    out += std::string(",\"encrypted\":") + (r.encrypted ? "true" : "false");
    out += Format(",\"pass_index\":%d", r.passIndex);
    out += ",\"chunks\":[";
    for (size_t i = 0; i < r.chunks.size(); ++i)
        out += (i ? "," : "") + Format("{\"tag\":%s,\"offset\":%" PRIu64 ",\"size\":%u}",
                                       JsonString(r.chunks[i].tag).c_str(), r.chunks[i].offset,
                                       r.chunks[i].size);
    out += "],\"header\":{";
    // The names become keys of an object; MakeReport has already dropped repeated ones, so no key
    // comes twice.
    for (size_t i = 0; i < r.header.size(); ++i)
        out +=
            (i ? "," : "") + JsonString(r.header[i].first) + ":" + JsonString(r.header[i].second);
    out += "},\"comment\":" + JsonString(r.comment);
    out += ",\"bookmarks\":[";
    // The inner parentheses join the literal to a std::string first. Without them two plain
    // character pointers would be added, which does not compile.
    for (size_t i = 0; i < r.bookmarks.size(); ++i)
        out += (i ? "," : "") + ("{\"name\":" + JsonString(r.bookmarks[i].name)) +
               Format(",\"start\":%" PRId64 ",\"end\":%" PRId64 "}", r.bookmarks[i].start,
                      r.bookmarks[i].end);
    out += Format("],\"direction\":%d", r.direction);
    out += Format(",\"format\":%u", r.format);
    out += ",\"codec\":" + JsonString(r.codec);
    out += Format(",\"samples\":%" PRIu64, r.samples);
    out += ",\"log\":" + JsonString(r.log);
    out += ",\"score_pages\":[";
    for (size_t i = 0; i < r.scorePages.size(); ++i)
        out += (i ? "," : "") + ("{\"title\":" + JsonString(r.scorePages[i].title)) +
               Format(",\"percent\":%.1f}", r.scorePages[i].percent);
    out += "]}\n";
    return out;
}
