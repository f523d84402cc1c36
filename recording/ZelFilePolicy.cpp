// Which pass phrase a recording is written with, and what a save does to its encryption.
#include "crypto/ZelCryptoConstants.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"

namespace {

std::vector<uint8_t> EncPayload(int32_t keyType) {
    std::vector<uint8_t> payload;
    zelpayload::AppendU32(payload, static_cast<uint32_t>(keyType));
    zelpayload::AppendU32(payload, zelcrypto::kChunkSegment);
    return payload;
}

}  // namespace

void ZelFile::SelectWritePassPhrase() {
    const ZelKeyStore::Snapshot keys = ZelKeyStore::Get().Copy();
    // The pass phrase the modes that keep existing encryption keep. An encrypted older file has
    // none of the newer kind: it is encrypted under the current pass phrase, or without one
    // under the pass phrase that opened it, never written in plain.
    std::string existing = m_readPassPhrase;
    if (existing.empty() && !m_v4PassPhrase.empty())
        existing = keys.encryptionPassPhrase.empty() ? m_v4PassPhrase : keys.encryptionPassPhrase;
    switch (keys.policyMode) {
        case 1:
            m_writePassPhrase = existing.empty() ? keys.encryptionPassPhrase : existing;
            break;
        case 2:
            m_writePassPhrase = keys.encryptionPassPhrase;
            break;
        case 3:
            m_writePassPhrase.clear();
            break;
        default:
            m_writePassPhrase = existing;
            break;
    }
    m_writeKeyType = zelcrypto::kWriteKeyType;
}

void ZelFile::LoadAndMarkAll() {
    for (auto& [name, entry] : m_chunks) {
        LoadChunk(name);
        entry.dirty = true;
    }
    m_headerDirty = true;
}

void ZelFile::ApplyPolicyStep() {
    const std::string current = ZelKeyStore::Get().Copy().encryptionPassPhrase;
    const bool open = m_file && m_file->IsOpen();
    if (!current.empty()) {
        if (open)
            LoadAndMarkAll();
        m_readPassPhrase = m_writePassPhrase = current;
        m_readKeyType = m_writeKeyType = zelcrypto::kWriteKeyType;
        SetChunkData(zelchunk::kEncryption, EncPayload(zelcrypto::kWriteKeyType));
        m_encrypted = true;
        return;
    }
    if (open && !m_readPassPhrase.empty())
        LoadAndMarkAll();
    if (Find(zelchunk::kEncryption))
        DeleteChunk(zelchunk::kEncryption);
    m_encrypted = false;
    m_readPassPhrase.clear();
    m_writePassPhrase.clear();
}

void ZelFile::ApplyOneKeyRule() {
    LoadAndMarkAll();
    SetChunkData(zelchunk::kEncryption, EncPayload(m_writeKeyType));
    m_readPassPhrase = m_writePassPhrase;
    m_readKeyType = m_writeKeyType;
}
