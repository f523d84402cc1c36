#include "audio/WavExportCall.h"

#include <ctime>

#include "direction/DirectionRules.h"
#include "recording/ZelFile.h"

WavExportCall WavExportCall::FromRecording(const ZelFile& file) {
    WavExportCall call;
    call.terminalId = file.GetTerminalID();
    call.callerId = file.GetCallerID();
    call.startTime = file.GetTime();
    call.duration = file.GetDuration();
    const int direction = GlobalDirectionRules::IndexedDirection(
        file.GetCallerID(), static_cast<int>(file.GetCallType()), file.GetRingTime());
    call.outgoing = direction == kDirectionOutgoing;
    call.incoming = direction == kDirectionIncoming;
    call.silenced = file.IsSilenced();
    return call;
}

void WavExportCall::Withhold(const ZelFieldAccess& fields) {
    if (!fields.Sees(zel_field::kExtension))
        terminalId.clear();
    if (!fields.Sees(zel_field::kCallerId))
        callerId.clear();
    if (!fields.Sees(zel_field::kDirection))
        outgoing = incoming = false;
    if (!fields.Sees(zel_field::kDuration)) {
        duration = 0;
        durationShown = false;
    }
}

namespace {

// Runs over the whole finished name. The cast keeps bytes from 0x80 up, such as UTF-8 letters,
// from comparing as negative where char is signed, so they stay unchanged.
std::string FileNamePart(std::string text) {
    for (char& c : text)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return text;
}

}  // namespace

std::string ExportTimeText(int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%Y-%b-%d-%H.%M.%S", &local);
    return std::string(text, length);
}

std::string SuggestedWavName(const WavExportCall& call) {
    const std::string caller = call.callerId.empty() ? "unknown caller" : call.callerId;
    return FileNamePart("Ext" + call.terminalId + " - " + caller + " - " +
                        ExportTimeText(call.startTime) + ".wav");
}
