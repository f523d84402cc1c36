// Reading the older fixed-header recordings (generation 4) and converting their header.
#include <algorithm>
#include <ctime>

#include "crypto/CQmAESCipher.h"
#include "crypto/ZelCryptoConstants.h"
#include "crypto/ZelKeyStore.h"
#include "direction/DirectionRules.h"
#include "recording/LargeBuffer.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"

namespace {

using Hdr = CQmRecordFileHdr;

// The first decimal number after position `from`, if any digits follow directly.
bool NumberAfter(const std::string& text, size_t from, uint32_t& value) {
    // Characters before the first digit are skipped, however many, so white space after a tag does
    // no harm.
    size_t i = from;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
        ++i;
    if (i == text.size())
        return false;
    uint64_t v = 0;
    // Clamping at each step keeps v * 10 + 9 well inside 64 bits, however long the digit run is:
    // "99999999999" gives 4294967295.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<uint64_t>(v * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    value = static_cast<uint32_t>(v);
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\v';
}

}  // namespace

// Handles two layouts: an encrypted recording has a prefix, then the header, then audio; a plain
// one starts with the header. LoadEncryptHeader must run first because it sets m_v4PrefixValid,
// which picks the branch.
void ZelFile::LoadV4() {
    LoadEncryptHeader();
    uint32_t headerLength;
    uint64_t base = 0;
    if (m_v4PrefixValid) {
        // Comes before the header is decrypted, so a recording whose pass phrase is not in the key
        // store is refused at this point.
        CheckPassword();
        LoadHeaderFromFile();
        Hdr::FixHeaderLength(m_v4.U32(Hdr::kHeaderFormat), Hdr::kHeaderSize);
        headerLength = Hdr::kHeaderSize;
        base = Hdr::kPrefixSize;
    } else {
        m_v4.header.fill(0);
        // The first 8 bytes are read alone because the format and stored length in them decide how
        // much header follows.
        ReadAt(0, m_v4.header.data(), 8);
        headerLength =
            Hdr::FixHeaderLength(m_v4.U32(Hdr::kHeaderFormat), m_v4.U32(Hdr::kHeaderLength));
        // A short header fills only its own part of the structure and the rest stays zero. A
        // longer one is read up to 8 + 1432 = 1440 bytes, but the audio still starts after its
        // full headerLength.
        const uint32_t rest = headerLength < Hdr::kHeaderSize ? headerLength - 8 : 1432;
        const uint64_t fileSize = FileSize();
        if (fileSize < 8 + rest)
            throw TruncatedException("LoadV4 - the file ends inside its call header (" +
                                     std::to_string(fileSize) + " of " + std::to_string(8 + rest) +
                                     " bytes)");
        ReadAt(8, m_v4.header.data() + 8, rest);
    }
    // The converted fields live in the header tree, so the header entry made below needs no bytes
    // of its own. The entries let an older recording be handled through the same chunk table as
    // generation 6.
    ConvertV4Header();
    CreateChunk(zelchunk::kHeader);
    if (m_encrypted)
        CreateChunk(zelchunk::kEncryption);
    ChunkInfo& wave = CreateChunk(zelchunk::kAudio);
    // Points straight at the audio bytes. A generation 6 entry points at an 8-byte chunk header
    // instead, so the two kinds of offset must not be mixed.
    wave.offset = base + headerLength;
    const uint64_t fileSize = FileSize();
    // A header that claims more than the file holds leaves no audio, not a huge one.
    wave.size = fileSize > wave.offset
                    ? static_cast<uint32_t>(std::min<uint64_t>(fileSize - wave.offset, UINT32_MAX))
                    : 0;
}

void ZelFile::LoadEncryptHeader() {
    m_v4.prefix.fill(0);
    ReadAt(0, m_v4.prefix.data(), Hdr::kPrefixSize);
    const uint32_t kind = zelpayload::ReadU32(m_v4.prefix.data());
    const uint32_t keyType = zelpayload::ReadU32(m_v4.prefix.data() + 4);
    if (kind != Hdr::kPrefixKind || keyType > 2)
        return;  // not encrypted: read as plain
    const uint32_t n = zelcrypto::KeyLength(static_cast<int32_t>(keyType));
    std::string keyChars;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t stored = m_v4.prefix[8 + i];
        // Each stored key character must have its top bit set; a single one without it rejects the
        // file.
        if (!(stored & 0x80))
            throw Exception("LoadEncryptHeader - not an ecrypted zel file");
        keyChars += static_cast<char>(zelcrypto::RestoreKeyChar(stored));
    }
    // Assigned only after the whole key has passed, so a throw in the loop leaves the key fields
    // and m_encrypted as they were.
    m_v4KeyChars = keyChars;
    m_v4KeyType = static_cast<int32_t>(keyType);
    m_v4PrefixValid = true;
    m_encrypted = true;
}

void ZelFile::CheckPassword() {
    CQmAESCipher cipher;
    for (const auto& passPhrase : ZelKeyStore::Get().GetDecryptionPassPhrases()) {
        // The derived key string is compared only over the length of the key kept in the file. The
        // pass phrase that matches is remembered, as SelectWritePassPhrase may need it when the
        // file is saved.
        if (cipher.KeyString(passPhrase).compare(0, m_v4KeyChars.size(), m_v4KeyChars) == 0) {
            ZelKeyStore::Get().PromoteDecryptionPassPhrase(passPhrase);
            m_v4PassPhrase = passPhrase;
            return;
        }
    }
    throw DecryptionException("CheckPassword - no matching password");
}

void ZelFile::LoadHeaderFromFile() {
    m_v4.header.fill(0);
    const uint32_t got = ReadAt(Hdr::kPrefixSize, m_v4.header.data(), Hdr::kHeaderSize);
    const size_t decrypted =
        CQmAESCipher().Decrypt(m_v4KeyChars, m_v4KeyType, m_v4.header.data(), got);
    // The header's own length field serves as the check on decryption: it has to equal the number
    // of bytes decrypted. On a mismatch the buffer is zeroed so that no garbage fields stay
    // behind.
    if (decrypted != m_v4.U32(Hdr::kHeaderLength)) {
        m_v4.header.fill(0);
        throw Exception("LoadHeaderFromFile - could not load encrypted header");
    }
}

void ZelFile::LoadChunkV4(ChunkInfo& entry) {
    // Only audio has bytes to fetch here; the other entries made by LoadV4 are placeholders.
    if (entry.name != zelchunk::kAudio)
        return;
    std::vector<uint8_t> bytes = MakeLargeBuffer<uint8_t>(entry.size);
    ReadAt(entry.offset, bytes.data(), entry.size);
    if (m_v4PrefixValid)
        CQmAESCipher().DecryptSegments(m_v4KeyChars, m_v4KeyType, bytes.data(), bytes.size(),
                                       zelcrypto::kLegacySegment);
    // Handed over only after decryption, so a throw above leaves the entry without encrypted bytes
    // posing as audio.
    entry.data = std::move(bytes);
}

// Fills the tree under the same attribute names that the typed accessors read; renaming one here
// means renaming it there.
void ZelFile::ConvertV4Header() {
    const Hdr& h = m_v4;
    auto put = [&](const char* name, const std::string& value) {
        HeaderTree().put(std::string("Header.<xmlattr>.") + name, value);
    };
    const uint32_t format = h.U32(Hdr::kAudioFormat);
    put("format", std::to_string(format));
    m_codec = CreateCodec(format);
    put("important", std::to_string(h.U32(Hdr::kImportant)));

    std::string callerId = h.Text(Hdr::kCallerId, 128);
    const uint32_t callType = h.U32(Hdr::kCallType);
    const int direction = GlobalDirectionRules::Classify(callerId, static_cast<int>(callType));
    if (IsIncomingCallType(direction))
        put("direction", "incoming");
    if (IsOutgoingCallType(direction))
        put("direction", "outgoing");
    // Removed only after Classify has been given the full text. Just one leading angle bracket is
    // dropped.
    if (!callerId.empty() && (callerId[0] == '<' || callerId[0] == '>'))
        callerId.erase(0, 1);
    put("caller_id", callerId);

    const uint32_t ringTime = h.U32(Hdr::kRingTime);
    // Only 1 to 359 is kept. For 0, or 360 and up, no attribute is written.
    if (ringTime > 0 && ringTime < 360)
        put("ring_time", std::to_string(ringTime));
    put("terminal_id", h.Text(Hdr::kTerminalId, 128));
    std::string comment = h.Text(Hdr::kComment, 1024);

    const std::string system = h.Text(Hdr::kSystem, 120);
    int64_t time = h.U32(Hdr::kStartTime);
    // timezone holds the seconds west of UTC and is set by tzset. One hour east of UTC it is
    // -3600, so a stored 36000 (10:00 local) becomes 32400 (09:00 UTC).
    if (system == "RDQA" || system == "TBwQA" || system == "Pulse Ledger") {
        // These recorders stored local time.
        tzset();
        time += timezone;
    }
    put("time", std::to_string(time));
    put("call_type", std::to_string(callType));

    uint32_t duration = h.U32(Hdr::kDuration);
    if (h.U32(Hdr::kHeaderFormat) == 4 && duration == 0) {
        const uint64_t fileSize = FileSize();
        // The audio starts where the header length rule puts it, not at the stored length.
        const uint64_t headerEnd = uint64_t(Hdr::FixHeaderLength(4, h.U32(Hdr::kHeaderLength))) +
                                   (m_v4PrefixValid ? Hdr::kPrefixSize : 0);
        // Estimates the length from the audio size at 8000 samples a second: 80000 bytes of A-law
        // give 10 s, 256000 bytes of ADPCM are 1000 blocks of 504 samples or 63 s, and 33000 bytes
        // of GSM are 1000 frames of 160 samples or 20 s. Incomplete blocks are dropped, and other
        // formats keep 0.
        const uint64_t length = fileSize > headerEnd ? fileSize - headerEnd : 0;
        if (format == kFormatALaw || format == kFormatMuLaw)
            duration = uint32_t(length / 8000);
        if (format == kFormatIntelADPCM)
            duration = uint32_t(((length / 256) * 504) / 8000);
        if (format == kFormatGSM610)
            duration = uint32_t((length / 33) * 160 / 8000);
    }
    put("duration", std::to_string(duration));
    put("complete", h.U32(Hdr::kIncomplete) == 0 ? "1" : "0");
    // One character other than an ASCII letter or digit blanks the whole name: "Pulse Ledger" is
    // stored as empty because of its space. The local time test above therefore has to use the raw
    // name.
    const bool plainName = std::all_of(system.begin(), system.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    put("system", plainName ? system : std::string());

    const size_t open = comment.find("<bookmark>");
    if (open != std::string::npos && comment.find("</bookmark>", open) != std::string::npos) {
        const size_t startTag = comment.find("<bstart>", open);
        const size_t endTag = comment.find("<bend>", open);
        uint32_t start = 0, end = 0;
        // The 8 and 6 are the lengths of the two opening tags, so each search begins just behind
        // its tag.
        if (startTag != std::string::npos && endTag != std::string::npos &&
            NumberAfter(comment, startTag + 8, start) && NumberAfter(comment, endTag + 6, end)) {
            HeaderTree().erase("Bookmarks");
            // An empty or reversed range adds no bookmark, though the old Bookmarks node is
            // already gone.
            if (start < end) {
                ZelHeaderTree& mark = HeaderTree().add("Bookmarks.Bookmark", "");
                mark.put("<xmlattr>.name", "Bookmark");
                mark.put("<xmlattr>.start", std::to_string(start));
                mark.put("<xmlattr>.end", std::to_string(end));
            }
        }
    }
    // Has to look at the comment before the system block is cut off below, since the phrase may
    // stand inside that block.
    put("silenced",
        comment.find("Call contains inserted silence") != std::string::npos ? "true" : "false");
    const size_t marker = comment.find("### System information do no edit! ###");
    if (marker != std::string::npos) {
        // Drops everything from the marker to the end, then the white space before it, leaving
        // only the text ahead of the block.
        comment.erase(marker);
        while (!comment.empty() && IsSpace(comment.back()))
            comment.pop_back();
    }
    HeaderTree().put("Comment", comment);
    // Conversion alone is not a change to be saved; SaveV6 marks the header itself when it
    // rewrites an older recording.
    m_headerDirty = false;
}
