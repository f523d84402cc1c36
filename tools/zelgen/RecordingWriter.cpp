/*
 * Writes a CallPlan to disk as a recording of either generation. WriteRecording clears the target
 * path, picks WriteV4 or WriteV6 and removes what is left after a failure. WriteV4 lays out
 * header, optional key prefix and audio byte by byte, while WriteV6 sets up the shared key store
 * and fills a ZelFile. The audio is synthesized from the plan's seed, so the same plan gives the
 * same speech.
 */
#include "tools/zelgen/RecordingWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "codecs/ImaAdpcmEncoder.h"
#include "crypto/CQmAESCipher.h"
#include "crypto/ZelCryptoConstants.h"
#include "crypto/ZelKeyStore.h"
#include "recording/CQmRecordFileHdr.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"
#include "tools/zelgen/SpeechSynth.h"

namespace {

using Hdr = CQmRecordFileHdr;

const std::string kAttributes = "Header.<xmlattr>.";

// Text that does not start with a number, such as "true", gives 0 instead of an error, as does a
// number too big for 64 bits. Larger values than 32 bits keep their low 32 bits.
uint32_t ToU32(const std::string& text) {
    try {
        return static_cast<uint32_t>(std::stoull(text));
    } catch (const std::exception&) {
        return 0;
    }
}

// The comment of an older recorder: the user's text, then the recorder's own section with the
// first bookmark and the silence note.
std::string V4Comment(const CallPlan& plan) {
    std::string comment = plan.comment;
    const bool silenced = plan.Get("silenced") == "true" || plan.Get("silenced") == "1";
    // The section is added only when there is something to put in it; otherwise the comment stays
    // exactly the user's text.
    if (!plan.bookmarks.empty() || silenced) {
        comment += "\r\n### System information do no edit! ###\r\n";
        if (!plan.bookmarks.empty())
            comment += "<bookmark><bstart>" + std::to_string(plan.bookmarks[0].start) + "<bend>" +
                       std::to_string(plan.bookmarks[0].end) + "</bookmark>";
        if (silenced)
            comment += "Call contains inserted silence";
    }
    return comment;
}

bool WriteV4(const std::string& path, const CallPlan& plan, std::string& error) {
    // Zero-filled at full size, so fields that are not set read as 0 or as empty text.
    std::string header(Hdr::kHeaderSize, '\0');
    auto putU32 = [&](uint32_t at, uint32_t value) {
        std::vector<uint8_t> bytes;
        zelpayload::AppendU32(bytes, value);
        std::copy(bytes.begin(), bytes.end(), header.begin() + at);
    };
    // Replaces as many characters as it inserts, so the header keeps its length and later offsets
    // stay right. At most size - 1 characters are taken, which leaves a closing zero: a 128-byte
    // field holds 127.
    auto putText = [&](uint32_t at, uint32_t size, const std::string& text) {
        header.replace(at, std::min<size_t>(text.size(), size - 1), text, 0, size - 1);
    };
    const uint32_t headerLength = plan.headerFormat == 1 ? 1176 : Hdr::kHeaderSize;
    putU32(Hdr::kHeaderFormat, plan.headerFormat);
    putU32(Hdr::kHeaderLength, headerLength);
    putU32(Hdr::kAudioFormat, plan.format);
    putU32(Hdr::kImportant, ToU32(plan.Get("important", "0")));
    putText(Hdr::kCallerId, 128, plan.Get("caller_id"));
    putText(Hdr::kComment, 1024, V4Comment(plan));
    putU32(Hdr::kStartTime, ToU32(plan.Get("time", "0")));
    putU32(Hdr::kDuration, ToU32(plan.Get("duration", "0")));
    // The header stores the opposite of the attribute: only complete="0" marks the call
    // incomplete, and a missing attribute counts as complete.
    putU32(Hdr::kIncomplete, plan.Get("complete", "1") == "0" ? 1 : 0);
    putText(Hdr::kTerminalId, 128, plan.Get("terminal_id"));
    putU32(Hdr::kCallType, ToU32(plan.Get("call_type", "0")));
    putText(Hdr::kSystem, 120, plan.Get("system"));
    putU32(Hdr::kRingTime, ToU32(plan.Get("ring_time", "0")));

    std::vector<uint8_t> audio = CodedAudio(plan);
    std::string bytes;
    if (plan.passPhrase.empty()) {
        // Header format 1 is shorter, so a plain file gets only the first 1176 bytes before its
        // audio.
        bytes = header.substr(0, headerLength);
    } else {
        // The prefix keeps the file's key characters, each through the fixed substitution; the
        // header is one segment and the audio is padded with zeros to whole cipher blocks, as
        // recorders wrote it: the last coded frame survives.
        const int32_t keyType = plan.keyType;
        CQmAESCipher cipher;
        // The key text is derived from the pass phrase and cut to the length this key type uses.
        // Both the header and the audio are encrypted with it.
        const std::string keyChars =
            cipher.KeyString(plan.passPhrase).substr(0, zelcrypto::KeyLength(keyType));
        std::string prefix(Hdr::kPrefixSize, '\0');
        std::vector<uint8_t> head;
        zelpayload::AppendU32(head, Hdr::kPrefixKind);
        zelpayload::AppendU32(head, static_cast<uint32_t>(keyType));
        std::copy(head.begin(), head.end(), prefix.begin());
        // The key characters follow the two 32-bit values, hence offset 8. Only this stored copy
        // is substituted; the cipher calls below use keyChars unchanged.
        for (size_t i = 0; i < keyChars.size(); ++i)
            prefix[8 + i] =
                static_cast<char>(zelcrypto::SubstituteKeyChar(static_cast<uint8_t>(keyChars[i])));
        std::vector<uint8_t> image(header.begin(), header.end());
        cipher.Encrypt(keyChars, keyType, image.data(), image.size());
        // Rounds up to a multiple of 16: 33 bytes become 48, and 48 stay 48.
        audio.resize((audio.size() + 15) / 16 * 16, 0);
        cipher.EncryptSegments(keyChars, keyType, audio, zelcrypto::kLegacySegment);
        bytes = prefix + std::string(image.begin(), image.end());
    }
    bytes.append(audio.begin(), audio.end());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot create the file";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first in the condition so that it runs even when the write fell short.
    if (std::fclose(out) != 0 || !written) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

bool WriteV6(const std::string& path, const CallPlan& plan, ToolLog& log, std::string& error) {
    // The encryption policy decides how a new recording is written: "encrypt everything with
    // the current pass phrase" when one is given, plain otherwise.
    ZelKeyStore& keys = ZelKeyStore::Get();
    // The key store is shared by the whole process, so phrases and policy are set for every
    // recording, also when the phrase is empty; otherwise a plain recording would inherit the
    // phrase of the one before.
    keys.SetDecryptionPassPhrases(plan.passPhrase.empty()
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{plan.passPhrase});
    keys.SetEncryptionPassPhrase(plan.passPhrase);
    keys.SetPolicyMode(3);

    // Cleared so that LastError below speaks of this recording and not of an earlier one.
    log.Clear();
    ZelFile file;
    if (!file.Create(path)) {
        error = log.LastError();
        return false;
    }
    try {
        file.SetFormat(plan.format);
        for (const auto& [name, value] : plan.attributes) {
            if (name == "format")
                continue;
            file.SetHeaderText(kAttributes + name, value);
            // Reading the value back catches a name the header did not store as given, which would
            // otherwise lose the attribute silently.
            if (file.GetHeaderText(kAttributes + name) != value) {
                error = "invalid header attribute name '" + name + "'";
                return false;
            }
        }
        file.SetComment(plan.comment);
        if (!plan.bookmarks.empty())
            annotations::WriteBookmarks(file, plan.bookmarks);
        // Format 17 is encoded here and stored straight into the audio chunk; for the other
        // formats SetAudio receives the samples.
        if (plan.format == 17) {
            file.SetChunkData(zelchunk::kAudio, CodedAudio(plan));
        } else if (!file.SetAudio(SynthesizeCall(plan.audioSeed, plan.samples))) {
            error = log.LastError();
            return false;
        }
        if (!plan.logEntries.empty()) {
            std::string text;
            for (const auto& [time, entry] : plan.logEntries)
                text += annotations::LogLine(time, entry);
            annotations::WriteLog(file, text);
        }
        if (!plan.scorePages.empty() && !annotations::WriteScorePages(file, plan.scorePages)) {
            error = "score pages could not be compressed";
            return false;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // Comes last, after every part is in place; each failure above returns without saving.
    if (!file.Save()) {
        error = log.LastError();
        return false;
    }
    file.Close(false);
    return true;
}

}  // namespace

std::vector<uint8_t> CodedAudio(const CallPlan& plan) {
    const std::vector<int16_t> samples = SynthesizeCall(plan.audioSeed, plan.samples);
    if (plan.format == 17)
        return ima_adpcm::EncodeBlocks(samples.data(), samples.size());
    CodecPtr codec = ZelFile::CreateCodec(plan.format);
    // Only whole blocks are encoded and the remainder is dropped: with 320-sample blocks, 1000
    // samples give 3 blocks and lose the last 40.
    const size_t blocks = samples.size() / codec->SamplesPerBlock();
    std::vector<uint8_t> coded(blocks * codec->BytesPerBlock());
    uint32_t sampleCount = static_cast<uint32_t>(blocks * codec->SamplesPerBlock());
    uint32_t byteCount = static_cast<uint32_t>(coded.size());
    // byteCount goes in as the buffer's size, and the result is cut to it afterwards. A failing
    // encoder yields empty audio.
    if (!codec->Encode(sampleCount, samples.data(), byteCount, coded.data()))
        return {};
    coded.resize(byteCount);
    return coded;
}

bool WriteRecording(const std::string& path, const CallPlan& plan, ToolLog& log,
                    std::string& error) {
    std::error_code ignored;
    // The error is ignored because having no file at this path is the normal case.
    std::filesystem::remove(path, ignored);
    try {
        const bool ok =
            plan.generation == 4 ? WriteV4(path, plan, error) : WriteV6(path, plan, log, error);
        if (!ok) {
            // Callers can rely on a reason whenever the result is false.
            if (error.empty())
                error = "unknown failure";
            std::filesystem::remove(path, ignored);  // no half-written recording stays behind
        }
        return ok;
    } catch (const std::exception& e) {
        error = e.what();
        std::filesystem::remove(path, ignored);
        return false;
    }
}
