#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/WavExportCall.h"

// The call list written beside the files of an export of several calls, as plain text or
// comma-separated values. Lines end with CR LF.
namespace wav_report {

enum class Format { Text, Csv };

// One line per exported call.
struct Entry {
    std::string fileName;  // the name of the call's exported file
    WavExportCall call;
};

// Hours, minutes and seconds, each of at least two digits, joined by ":".
std::string FormatDuration(uint64_t seconds);

std::string TextReport(const std::string& generatedOn, const std::string& user,
                       const std::vector<Entry>& entries);
std::string CsvReport(const std::vector<Entry>& entries);

// Writes "Call List - <now>.txt" (or ".csv") into the folder, replacing a file of that name,
// with `now` as ExportTimeText gives it. The path written; empty when it cannot be written.
std::string Write(Format format, const std::string& folder, int64_t now, const std::string& user,
                  const std::vector<Entry>& entries);

}  // namespace wav_report
