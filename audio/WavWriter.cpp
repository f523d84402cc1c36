/*
 * Turns 16-bit mono samples into a WAV file in two steps: EncodeWavData codes them in memory, then
 * WriteWavData puts a header before the result and hands both to export_file::Replace. A caller
 * may run the steps apart, for instance to free the samples in between, while WriteWav does both.
 * Both steps must get the same format tag, because the header describes the data by that tag
 * alone.
 */
#include "audio/WavWriter.h"

#include <limits>
#include <new>
#include <string_view>

#include "audio/ExportFile.h"
#include "codecs/Codec.h"
#include "codecs/GsmWav49.h"
#include "codecs/ImaAdpcmEncoder.h"

namespace {

constexpr uint32_t kSampleRate = 8000;

// What the "fmt " chunk says of each coding.
struct Layout {
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t samplesPerBlock;  // 0: no extra part (PCM)
};

bool LayoutOf(uint32_t formatTag, Layout& layout) {
    switch (formatTag) {
        case kWavFormatPcm:
            layout = {kSampleRate * 2, 2, 16, 0};
            return true;
        // 8000 * 256 / 505 is 4055.4, cut to 4055 bytes a second.
        case kFormatIntelADPCM:
            // 8000 samples a second in blocks of 505 samples and 256 bytes.
            layout = {4055, static_cast<uint16_t>(ima_adpcm::kBlockBytes), 4,
                      static_cast<uint16_t>(ima_adpcm::kWavBlockSamples)};
            return true;
        case kFormatGSM610:
            // A block of 320 samples takes 65 bytes, so 8000 * 65 / 320 gives 1625 bytes a second.
            // The bits per sample are 0 because this coding has no whole number of them.
            layout = {1625, static_cast<uint16_t>(gsm_wav49::kBlockBytes), 0,
                      static_cast<uint16_t>(gsm_wav49::kBlockSamples)};
            return true;
        default:
            return false;
    }
}

// Low byte first, as RIFF wants it, whatever the byte order of the machine.
void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The largest data chunk whose RIFF size still fits 32 bits.
constexpr uint64_t kMaxDataSize = std::numeric_limits<uint32_t>::max() - 40;

}  // namespace

std::string WavHeader(uint32_t formatTag, uint32_t dataSize) {
    Layout layout{};
    if (!LayoutOf(formatTag, layout))
        return {};
    const bool extra = layout.samplesPerBlock != 0;
    // The 4 more bytes are the two 16-bit values written after the bits per sample.
    const uint32_t fmtSize = extra ? 20 : 16;
    std::string out;
    out.reserve(48);
    out += "RIFF";
    // Counts all that follows this field: 36 + dataSize for PCM, 40 + dataSize with the extra
    // part. The larger one sets the 40 held back in kMaxDataSize.
    Put32(out, 4 + (8 + fmtSize) + 8 + dataSize);
    out += "WAVE";
    out += "fmt ";
    Put32(out, fmtSize);
    Put16(out, formatTag);
    Put16(out, 1);  // mono
    Put32(out, kSampleRate);
    Put32(out, layout.bytesPerSecond);
    Put16(out, layout.blockAlign);
    Put16(out, layout.bitsPerSample);
    if (extra) {
        Put16(out, 2);  // size of what follows
        Put16(out, layout.samplesPerBlock);
    }
    out += "data";
    Put32(out, dataSize);
    return out;
}

bool EncodeWavData(const int16_t* samples, size_t count, uint32_t formatTag,
                   std::vector<uint8_t>& data) {
    data.clear();
    switch (formatTag) {
        case kWavFormatPcm:
            // Tested before count is doubled, so that the product cannot overflow.
            if (count > kMaxDataSize / 2)
                return false;
            data.resize(count * 2);
            for (size_t i = 0; i < count; ++i) {
                const auto value = static_cast<uint16_t>(samples[i]);
                data[2 * i] = static_cast<uint8_t>(value & 0xFF);
                data[2 * i + 1] = static_cast<uint8_t>(value >> 8);
            }
            break;
        case kFormatIntelADPCM:
            data = ima_adpcm::EncodeWavBlocks(samples, count);
            // Empty output counts as failure here, whereas PCM with no samples succeeds with empty
            // data.
            if (data.empty())
                return false;
            break;
        case kFormatGSM610:
            data = gsm_wav49::Encode(samples, count);
            break;
        default:
            return false;
    }
    return data.size() <= kMaxDataSize;
}

bool WriteWavData(uint32_t formatTag, const std::vector<uint8_t>& data, const std::string& path) {
    // The cast would cut a size beyond 32 bits, but the size test below then stops before the file
    // is replaced, so such a header is never written.
    const std::string header = WavHeader(formatTag, static_cast<uint32_t>(data.size()));
    return !header.empty() && data.size() <= kMaxDataSize &&
           export_file::Replace(
               path, header,
               std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool WriteWav(const int16_t* samples, size_t count, uint32_t formatTag, const std::string& path) {
    std::vector<uint8_t> data;
    try {
        if (!EncodeWavData(samples, count, formatTag, data))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return WriteWavData(formatTag, data, path);
}
