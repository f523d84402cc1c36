#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/WavExportReport.h"

class XMLSettings;

// The export's keys in the user's configuration, as saved (texts compare ignoring case).
struct WavExportSettings {
    static constexpr const char* kCodecKey = "WavExport.Codec";
    static constexpr const char* kLastDirKey = "WavExport.LastDir";
    static constexpr const char* kGenerateReportKey = "WavExport.GenerateReport";
    static constexpr const char* kReportFormatKey = "WavExport.ReportFormat";

    std::string codec = "GSM610";  // "PCM", "ADPCM" or "GSM610"
    std::string lastDir;
    bool generateReport = true;
    std::string reportFormat = "TEXT";  // "TEXT", "CSV" or "CRYSTAL"

    static WavExportSettings Read(const XMLSettings& config);

    // "pcm" 1, "adpcm" 17, anything else 49 (GSM 6.10).
    uint32_t FormatTag() const;
    // The report an export of several calls writes: none when switched off, and none for
    // "CRYSTAL" or a form this program does not know.
    std::optional<wav_report::Format> Report() const;
};
