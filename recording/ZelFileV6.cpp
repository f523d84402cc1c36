// The generation-6 chunk container: scan, header, chunk reads and in-place writes.
#include <algorithm>
#include <cstring>

#include "crypto/CQmAESCipher.h"
#include "crypto/ZelCryptoConstants.h"
#include "crypto/ZelKeyStore.h"
#include "recording/LargeBuffer.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"

namespace {

constexpr uint8_t kMagic[8] = {'Z', 'E', 'L', '6', 0, 0, 0, 0};

// Rounds up to whole 16-byte blocks: 0 stays 0, 1 and 16 give 16, 17 gives 32. The 64-bit type
// keeps sizes near 4 GiB from wrapping.
uint64_t Pad16(uint64_t size) {
    return (size + 15) / 16 * 16;
}

bool IsTagByte(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

}  // namespace

// Builds the chunk table from the chunk headers alone; apart from the key record and call header,
// payloads are left for later. After the 8-byte magic, each chunk is a 4-byte tag, a 4-byte size
// and a payload padded to 16 bytes.
void ZelFile::LoadChunkInfo() {
    m_encrypted = false;
    uint8_t head[8];
    if (ReadAt(0, head, 8) != 8 || std::memcmp(head, kMagic, 8) != 0)
        throw ZelFileV6::Exception("LoadChunkInfo - not a zel v6 file");
    const uint64_t fileSize = FileSize();
    uint64_t pos = 8;
    ChunkInfo* last = nullptr;
    // A chunk header that ends exactly at the end of the file is an empty chunk, not a
    // remnant: it is kept.
    while (pos + 8 <= fileSize) {
        if (ReadAt(pos, head, 8) != 8)
            break;
        if (!std::all_of(head, head + 4, IsTagByte))
            throw ZelFileV6::Exception("LoadChunkInfo - invalid tag");
        ChunkInfo& entry = CreateChunk(std::string(reinterpret_cast<char*>(head), 4));
        entry.offset = pos;
        entry.size = zelpayload::ReadU32(head + 4);
        last = &entry;
        // A chunk at 8 with size 20 takes 8 + 32 bytes, so the next is at 48. An oversized claim
        // moves pos past the end of the file, which ends the loop and is dealt with below.
        pos += 8 + Pad16(entry.size);
    }
    // A writer that crashed may have left the last chunk shorter than its header says. Keep
    // what is there (whole cipher blocks when encrypted) rather than lose the chunk.
    if (last) {
        // Asks the table because m_encrypted is not set until LoadHeader. The key record itself is
        // stored in plain, so it needs no whole cipher blocks.
        const bool encrypted = Find(zelchunk::kEncryption) && last->name != zelchunk::kEncryption;
        const uint64_t needed = encrypted ? Pad16(last->size) : last->size;
        const uint64_t available = fileSize - last->offset - 8;
        if (available < needed) {
            // With 70 bytes left of an encrypted 100-byte chunk, which needs 112, the size becomes
            // 64; in plain it becomes 70. m_cutChunk records that the size on disk is still the
            // old one.
            last->size = static_cast<uint32_t>(encrypted ? available / 16 * 16 : available);
            m_cutChunk = last->name;
        }
    }
    LoadHeader();
}

void ZelFile::LoadHeader() {
    // The call header and the key record are read whole before anything can be checked: sizes
    // far past any real one are refused first, so that a damaged file cannot make us take
    // gigabytes.
    constexpr uint32_t kMaxKeyRecord = 4096;
    ChunkInfo* enc = Find(zelchunk::kEncryption);
    if (enc) {
        if (enc->size > kMaxKeyRecord)
            throw ZelFileV6::Exception("LoadHeader - Can't read ENC header.");
        // LoadChunkV6 does not decrypt this chunk, so it can be read before a pass phrase is
        // known.
        LoadChunkV6(*enc);
        if (enc->data.size() < 8)
            throw ZelFileV6::Exception("LoadHeader - Can't read ENC header.");
        m_readKeyType = static_cast<int32_t>(zelpayload::ReadU32(enc->data.data()));
        m_encrypted = true;
    }
    ChunkInfo* hdr = Find(zelchunk::kHeader);
    if (!hdr)
        throw ZelFileV6::Exception("LoadChunk - chunk does not exist (" +
                                   ChunkLabel(zelchunk::kHeader) + ")");
    if (hdr->size > zelpayload::kMaxTextBytes)
        throw ZelFileV6::Exception("LoadHeader - the XML header is " + std::to_string(hdr->size) +
                                   " bytes, more than the " +
                                   std::to_string(zelpayload::kMaxTextBytes >> 20) +
                                   " MiB allowed.");

    auto readWith = [&](const std::string& passPhrase) {
        // Works on a copy so that a failed attempt leaves the real entry unloaded; otherwise
        // LoadChunkV6 could return early for the next pass phrase with the wrong bytes.
        ChunkInfo probe = *hdr;
        probe.data.clear();
        const std::string saved = m_readPassPhrase;
        m_readPassPhrase = passPhrase;
        try {
            LoadChunkV6(probe);
        } catch (...) {
            m_readPassPhrase = saved;
            throw;
        }
        if (probe.data.empty())
            throw ZelFileV6::Exception("LoadHeader - XML header is empty");
        // The text ends at the first zero byte, or at the end of the data if there is none.
        const std::string text(
            reinterpret_cast<const char*>(probe.data.data()),
            strnlen(reinterpret_cast<const char*>(probe.data.data()), probe.data.size()));
        if (text.empty())
            throw ZelFileV6::DecryptionException("LoadHeader - Can't decrypt XML header.");
        auto view = std::make_unique<ZelHeaderView>();
        // Parsing is what tells a fitting pass phrase from a wrong one, so in an encrypted file a
        // failure here counts as a decryption error.
        if (!view->Parse(text)) {
            if (enc)
                throw ZelFileV6::DecryptionException("LoadHeader - Can't decrypt XML header.");
            throw ZelFileV6::Exception("LoadHeader - Can't read XML header.");
        }
        // State changes only once the text has parsed. m_readPassPhrase keeps the pass phrase that
        // worked, and later chunk reads use it.
        m_header.clear();
        m_headerView = std::move(view);
        hdr->data = std::move(probe.data);
    };

    if (!m_encrypted) {
        readWith(std::string());
        return;
    }
    // The pass phrase already held is tried first, then those of the key store in their order.
    std::vector<std::string> candidates;
    if (!m_readPassPhrase.empty())
        candidates.push_back(m_readPassPhrase);
    for (auto& p : ZelKeyStore::Get().Copy().decryptionPassPhrases)
        candidates.push_back(p);
    for (const auto& candidate : candidates) {
        try {
            readWith(candidate);
            return;
        } catch (const std::exception&) {
            // the next pass phrase may fit
        }
    }
    // Forgets the last pass phrase tried, which did not fit.
    m_readPassPhrase.clear();
    throw ZelFileV6::DecryptionException("Decryption error");
}

void ZelFile::LoadChunkV6(ChunkInfo& entry) {
    // A dirty entry holds data newer than the file, so reading it again would lose the change.
    if (entry.dirty || entry.IsLoaded())
        return;
    try {
        const bool encrypted = m_encrypted && entry.name != zelchunk::kEncryption;
        std::vector<uint8_t> stored =
            MakeLargeBuffer<uint8_t>(encrypted ? Pad16(entry.size) : entry.size);
        // A short read leaves zeros: only a cut last chunk can be short, and it is cut to the
        // bytes present.
        ReadAt(entry.offset + 8, stored.data(), static_cast<uint32_t>(stored.size()));
        // Decryption needs whole blocks: a 20-byte chunk is read as 32 bytes, decrypted and then
        // cut back to 20 below.
        if (encrypted)
            stored = CQmAESCipher().DecryptChunkPayload(std::move(stored), m_readPassPhrase,
                                                        m_readKeyType);
        stored.resize(entry.size);
        entry.data = std::move(stored);
    } catch (const std::exception& e) {
        entry.data.clear();
        throw ZelFileV6::Exception(e.what());
    }
}

uint64_t ZelFile::ChunksEnd() const {
    uint64_t end = 8;
    // Offset 0 means not stored yet. No stored chunk can be there, because the magic takes up the
    // first 8 bytes.
    for (const auto& [name, entry] : m_chunks)
        if (entry.offset)
            end = std::max(end, entry.offset + 8 + Pad16(entry.size));
    return end;
}

// Adds up sizes instead of looking for the furthest end, so it is right only when the chunks lie
// without gaps. With a gap left open it would cut into the last chunk.
void ZelFile::TruncateToChunks() {
    uint64_t total = 8;
    for (const auto& [name, entry] : m_chunks)
        if (entry.offset)
            total += 8 + Pad16(entry.size);
    SetEndAt(total);
}

void ZelFile::RepairCutChunk() {
    if (m_cutChunk.empty())
        return;
    ChunkInfo* entry = Find(m_cutChunk);
    m_cutChunk.clear();
    if (!entry || !entry->offset)
        return;
    // Until the size on disk is corrected, a chunk appended after this one would be missed, since
    // the next scan would step over it by the old size.
    uint8_t size[4];
    zelpayload::WriteU32(size, entry->size);
    WriteAt(entry->offset + 4, size, 4);
}

// Moves every chunk that starts after from down, so that they follow one another from that
// position, and cuts the file behind them. The entry at from itself is overwritten but keeps its
// old offset, so the caller must erase it or give it a new place.
uint64_t ZelFile::FitChunk(uint64_t from) {
    std::vector<ChunkInfo*> later;
    for (auto& [name, entry] : m_chunks)
        if (entry.offset > from)
            later.push_back(&entry);
    // Ascending order is essential: each chunk moves towards the start, so its new place never
    // covers one not yet read.
    std::sort(later.begin(), later.end(),
              [](const ChunkInfo* a, const ChunkInfo* b) { return a->offset < b->offset; });
    uint64_t cursor = from;
    for (ChunkInfo* entry : later) {
        const uint64_t stored = Pad16(entry->size);
        std::vector<uint8_t> bytes(8 + stored, 0);
        // Checks the tag before this chunk is moved, so a wrong offset is caught before unrelated
        // bytes are copied over others.
        if (ReadAt(entry->offset, bytes.data(), 8) != 8 ||
            std::memcmp(bytes.data(), entry->name.data(), 4) != 0)
            throw ZelFileV6::Exception("FitChunk - chunk offset error");
        // The entry's size, which for a cut last chunk corrects the one on disk.
        zelpayload::WriteU32(bytes.data() + 4, entry->size);
        ReadAt(entry->offset + 8, bytes.data() + 8, static_cast<uint32_t>(stored));
        const uint64_t length = bytes.size();
        WriteAt(cursor, std::move(bytes));
        if (entry->name == m_cutChunk)
            m_cutChunk.clear();
        entry->offset = cursor;
        cursor += length;
    }
    SetEndAt(cursor);
    return cursor;
}

// Returns where the chunk is to be written: position 8 in an empty file, the end for a new chunk,
// its old place if it is last or its padded size is unchanged, and otherwise the end after closing
// the gap. Going from 20 to 30 bytes stays in place, as both pad to 32; 20 to 40 moves.
uint64_t ZelFile::FindChunkPlace(ChunkInfo& entry, uint32_t newSize) {
    if (FileSize() == 0) {
        WriteAt(0, kMagic, 8);
        return 8;
    }
    if (!entry.offset)
        return ChunksEnd();
    const bool isLast = std::none_of(m_chunks.begin(), m_chunks.end(), [&](const auto& item) {
        return item.second.offset > entry.offset;
    });
    if (isLast || Pad16(newSize) == Pad16(entry.size))
        return entry.offset;
    // Close the gap, then keep the old bytes at the new end until the new ones replace them.
    std::vector<uint8_t> old(8 + Pad16(entry.size), 0);
    ReadAt(entry.offset, old.data(), static_cast<uint32_t>(old.size()));
    const uint64_t end = FitChunk(entry.offset);
    const uint64_t length = old.size();
    WriteAt(end, std::move(old));
    SetEndAt(end + length);
    return end;
}

void ZelFile::WriteChunk(ChunkInfo& entry) {
    const uint32_t size = static_cast<uint32_t>(entry.data.size());
    // Called while entry.size still holds the old size, which it compares with the new one.
    const uint64_t place = FindChunkPlace(entry, size);
    // Encrypts a copy, so entry.data stays readable in memory.
    std::vector<uint8_t> stored = entry.data;
    if (entry.name != zelchunk::kEncryption && m_encrypted && !m_writePassPhrase.empty())
        stored = CQmAESCipher().EncryptChunkPayload(std::move(stored), m_writePassPhrase,
                                                    m_writeKeyType);
    std::vector<uint8_t> bytes(entry.name.begin(), entry.name.end());
    // The size recorded is that of the plain data, without padding; LoadChunkV6 cuts the decrypted
    // bytes back to it.
    zelpayload::AppendU32(bytes, size);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    bytes.resize(8 + Pad16(size), 0);
    WriteAt(place, std::move(bytes));
    entry.offset = place;
    entry.size = size;
    entry.dirty = false;
    // Needs the new offset and size set above. It removes the tail left over when the last chunk
    // has shrunk.
    TruncateToChunks();
}

void ZelFile::SaveV6() {
    if (m_loadedGeneration != 6) {
        m_headerDirty = true;
        // An older recording is rewritten in the same file, so every chunk must be in memory
        // before SetEndAt below cuts the file to 8 bytes.
        for (auto& [name, entry] : m_chunks)
            LoadChunk(name);
        if (!m_writePassPhrase.empty()) {
            std::vector<uint8_t> enc;
            zelpayload::AppendU32(enc, static_cast<uint32_t>(m_writeKeyType));
            zelpayload::AppendU32(enc, zelcrypto::kChunkSegment);
            SetChunkData(zelchunk::kEncryption, enc);
        }
        for (auto& [name, entry] : m_chunks) {
            // With offset 0 each chunk counts as new, so FindChunkPlace appends it instead of
            // using a position from the old layout.
            entry.offset = 0;
            entry.dirty = true;
        }
        m_cutChunk.clear();
        WriteAt(0, kMagic, 8);
        SetEndAt(8);
        m_loadedGeneration = 6;
    }
    RepairCutChunk();
    if (m_headerDirty) {
        const std::string xml = zelheader::ToXml(HeaderTree());
        ChunkInfo* hdr = Find(zelchunk::kHeader);
        if (!hdr)
            hdr = &CreateChunk(zelchunk::kHeader);
        hdr->data.assign(xml.begin(), xml.end());
        // WriteChunk clears the entry's dirty flag, so the loop below does not write the header
        // twice. In a converted file this makes it the first chunk after the magic.
        WriteChunk(*hdr);
        m_headerDirty = false;
    }
    for (auto& [name, entry] : m_chunks)
        if (entry.dirty)
            WriteChunk(entry);
}

void ZelFile::DeleteChunk(const std::string& name) {
    ChunkInfo* entry = Find(name);
    if (!entry)
        throw ZelFileV6::Exception("zel6.DeleteChunk - Chunk not found (" + ChunkLabel(name) + ")");
    // A chunk that was never stored only has to leave the table; the file is not touched.
    if (!entry->offset) {
        m_chunks.erase(name);
        return;
    }
    // The older layout has no separate chunks to take out, so the file is saved again without this
    // entry.
    if (m_loadedGeneration == 4) {
        m_chunks.erase(name);
        Save();
        return;
    }
    if (name != m_cutChunk)
        RepairCutChunk();
    // Copied because entry is no longer valid once the chunk is erased from the table.
    const uint64_t offset = entry->offset;
    const bool isLast = std::none_of(m_chunks.begin(), m_chunks.end(),
                                     [&](const auto& item) { return item.second.offset > offset; });
    if (name == m_cutChunk)
        m_cutChunk.clear();
    if (isLast) {
        // Erased first so that the sum in TruncateToChunks leaves it out and the file ends where
        // this chunk began.
        m_chunks.erase(name);
        TruncateToChunks();
    } else {
        // Only chunks with a higher offset are moved, so the entry still in the table is
        // overwritten, not copied along.
        FitChunk(offset);
        m_chunks.erase(name);
    }
}
