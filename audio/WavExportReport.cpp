#include "audio/WavExportReport.h"

#include <cstdio>

#include "audio/ExportFile.h"

namespace wav_report {

namespace {

constexpr const char* kEol = "\r\n";

// Summed in 64 bits, since the 32-bit durations of a long list could together pass the range of
// one.
uint64_t TotalDuration(const std::vector<Entry>& entries) {
    uint64_t total = 0;
    for (const Entry& entry : entries)
        total += entry.call.duration;
    return total;
}

// The total, or nothing when a call's duration is not the user's to see.
std::string TotalDurationText(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries)
        if (!entry.call.durationShown)
            return {};
    return FormatDuration(TotalDuration(entries));
}

// A CSV field as it stands, or quoted when a comma, a quote or a line break would cut it.
std::string CsvField(const std::string& field, bool quote) {
    if (!quote)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        // A quote inside a quoted field is written twice: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool NeedsQuotes(const std::string& text) {
    return text.find_first_of(",\"\r\n") != std::string::npos;
}

// ="<id>", so that spreadsheets keep leading zeros. A quote inside the id is doubled, so that it
// stays text inside the formula's string and never becomes part of the formula.
std::string IdField(const std::string& id) {
    // An id 007 gives ="007". With a comma in it, 1,2 is quoted once more as a field and gives
    // "=""1,2""".
    std::string formula = "=\"";
    for (const char c : id) {
        if (c == '"')
            formula += '"';
        formula += c;
    }
    formula += '"';
    // The id is tested and not the formula, which always holds quotes and would make every id
    // field a quoted one.
    return CsvField(formula, NeedsQuotes(id));
}

}  // namespace

// Hours are not wrapped into days: 90061 seconds give 25:01:01.
std::string FormatDuration(uint64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string TextReport(const std::string& generatedOn, const std::string& user,
                       const std::vector<Entry>& entries) {
    std::string text = "Call files generated on: " + generatedOn + kEol;
    text += "List compiled by:        " + user + kEol;
    text += kEol;
    for (const Entry& entry : entries)
        text += entry.fileName + kEol;
    text += kEol;
    text += "Total Calls:    " + std::to_string(entries.size()) + kEol;
    if (const std::string total = TotalDurationText(entries); !total.empty())
        text += "Total Duration: " + total + kEol;
    return text;
}

std::string CsvReport(const std::vector<Entry>& entries) {
    std::string text =
        "\"File Name\",\"Extension\",\"Caller ID\",\"Direction\",\"Silenced\",\"Duration\"";
    text += kEol;
    for (const Entry& entry : entries) {
        const WavExportCall& call = entry.call;
        text += CsvField(entry.fileName, NeedsQuotes(entry.fileName)) + ",";
        text += IdField(call.terminalId) + ",";
        text += IdField(call.callerId) + ",";
        text += call.outgoing ? "O," : call.incoming ? "I," : ",";
        text += call.silenced ? "S," : ",";
        text += (call.durationShown ? FormatDuration(call.duration) : std::string()) + kEol;
    }
    text += "Total," + std::to_string(entries.size()) + ",,,," + TotalDurationText(entries) + kEol;
    return text;
}

std::string Write(Format format, const std::string& folder, int64_t now, const std::string& user,
                  const std::vector<Entry>& entries) {
    // Formatted once, so the time in the file name and the one inside the text report agree.
    const std::string generatedOn = ExportTimeText(now);
    const std::string path =
        folder + "/Call List - " + generatedOn + (format == Format::Text ? ".txt" : ".csv");
    const std::string text =
        format == Format::Text ? TextReport(generatedOn, user, entries) : CsvReport(entries);
    return export_file::Replace(path, text) ? path : std::string();
}

}  // namespace wav_report
