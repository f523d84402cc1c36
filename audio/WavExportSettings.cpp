/*
 * Loads the export's choices as the texts found in the configuration and interprets them only when
 * asked, so a text unknown here stays in its field unchanged.
 */
#include "audio/WavExportSettings.h"

#include <boost/algorithm/string/predicate.hpp>

#include "audio/WavWriter.h"
#include "codecs/Codec.h"
#include "settings/XMLSettings.h"

WavExportSettings WavExportSettings::Read(const XMLSettings& config) {
    WavExportSettings settings;
    // The member's initial value goes in as the default, which keeps the defaults in the struct
    // alone.
    settings.codec = config.GetString(kCodecKey, settings.codec);
    settings.lastDir = config.GetString(kLastDirKey);
    settings.generateReport = config.GetBool(kGenerateReportKey, settings.generateReport);
    settings.reportFormat = config.GetString(kReportFormatKey, settings.reportFormat);
    return settings;
}

uint32_t WavExportSettings::FormatTag() const {
    if (boost::iequals(codec, "pcm"))
        return kWavFormatPcm;
    if (boost::iequals(codec, "adpcm"))
        return kFormatIntelADPCM;
    // An unknown codec still exports, while an unknown report form yields no report.
    return kFormatGSM610;
}

std::optional<wav_report::Format> WavExportSettings::Report() const {
    if (!generateReport)
        return std::nullopt;
    if (boost::iequals(reportFormat, "text"))
        return wav_report::Format::Text;
    if (boost::iequals(reportFormat, "csv"))
        return wav_report::Format::Csv;
    return std::nullopt;
}
