/*
 * Loads a call recording as a header and a map of named chunks, serves its audio and details from
 * them, and saves changes through a journal. OpenLogging opens for reading, deals with an
 * interrupted save, then lets Load choose between the generation-4 and generation-6 readers. Chunk
 * data is read on demand by LoadChunk, and ReadAt decides whether bytes come from a journal, the
 * cached head or the file. Changes to the file run inside RunSave, which puts the memory state
 * back if the save fails early. Helpers that take no lock rely on their caller holding it.
 */
#include "recording/ZelFile.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "codecs/CodecFactory.h"
#include "core/QmLogger.h"
#include "core/TreeNumber.h"
#include "direction/DirectionRules.h"
#include "recording/LargeBuffer.h"
#include "recording/ZelChunkNames.h"

namespace {

constexpr const char* kFormatPath = "Header.<xmlattr>.format";
constexpr const char* kTimePath = "Header.<xmlattr>.time";

}  // namespace

ZelFile::ZelFile() {
    GlobalDirectionRules::InstallDefaultsIfEmpty();
    SelectWritePassPhrase();
}

// Unsaved changes are dropped. The file is closed outright, because letting go of a shared pointer
// would leave it open if another holder remained.
ZelFile::~ZelFile() {
    std::lock_guard lock(m_lock);
    if (m_file)
        m_file->Close();
}

// Turns a failed allocation and a null result alike into this class's Exception, so callers need
// not test the codec for null.
CodecPtr ZelFile::CreateCodec(uint32_t format) {
    CodecPtr codec;
    try {
        codec = CreateCodecForFormat(format);
    } catch (const std::bad_alloc&) {
        throw Exception("CreateCodec - could not create codec");
    }
    if (!codec)
        throw Exception("CreateCodec - unsupported audio format");
    return codec;
}

bool ZelFile::Open(const std::string& path) {
    return OpenLogging(path, true);
}

// A failure is not logged here, but GetOpenFailure and GetOpenError still give the reason.
bool ZelFile::OpenQuietly(const std::string& path) {
    return OpenLogging(path, false);
}

// Describes the latest open. Reset leaves it alone, so it can still be asked after the failed open
// has emptied the object.
ZelFile::OpenFailure ZelFile::GetOpenFailure() const {
    std::lock_guard lock(m_lock);
    return m_openFailure;
}

std::string ZelFile::GetOpenError() const {
    std::lock_guard lock(m_lock);
    return m_openError;
}

bool ZelFile::OpenLogging(const std::string& path, bool logFailure) {
    std::lock_guard lock(m_lock);
    if (m_file)
        m_file->Close();  // a second open replaces the first file, unsaved
    Reset();
    m_openFailure = OpenFailure::kNone;
    m_openError.clear();
    // The reason is stored after Reset, once the object is empty again. The text belongs to the
    // exception being handled, so it is copied into m_openError before the handler ends.
    auto fail = [&](OpenFailure failure, const char* text) {
        if (logFailure)
            MainLog()->Log("*** ERROR *** ZelFile: Can't open file %s. Error: %s\n", path.c_str(),
                           text);
        if (m_file)
            m_file->Close();
        Reset();
        m_openFailure = failure;
        m_openError = text;
        return false;
    };
    try {
        // Reading needs no more than read access; the first save asks for write access.
        auto file = std::make_shared<QmFile>();
        file->OpenExisting(path, QmFile::Access::kRead);
        m_file = file;
        // Has to come before Load, which must see the recording as the interrupted save made it,
        // either finished in the file or through the pending journal.
        RecoverInterruptedSave();
        SelectWritePassPhrase();
        Load();
        SelectWritePassPhrase();
        return true;
    } catch (const QmFile::NotFoundException& e) {
        return fail(OpenFailure::kMissing, e.what());
    } catch (const QmFile::AccessDeniedException& e) {
        return fail(OpenFailure::kNoAccess, e.what());
    } catch (const DecryptionException& e) {
        return fail(OpenFailure::kEncrypted, e.what());
    } catch (const ZelFileV6::DecryptionException& e) {
        return fail(OpenFailure::kEncrypted, e.what());
    } catch (const std::exception& e) {
        // The handlers above must stand before this one, which would catch their exceptions too
        // and lose the reason.
        return fail(OpenFailure::kDamaged, e.what());
    }
}

bool ZelFile::IsEncrypted() const {
    std::lock_guard lock(m_lock);
    return m_encrypted || m_chunks.count(zelchunk::kEncryption) != 0;
}

// Lets go of m_file without closing it: a caller that wants the file closed does that first, and
// one that wants to keep it holds a copy, as FinishInterruptedSave does. The observers and the
// last open failure are kept.
void ZelFile::Reset() {
    m_header.clear();
    m_headerView.reset();
    m_chunks.clear();
    m_headerDirty = false;
    m_loadedGeneration = 0;
    m_file.reset();
    m_codec.reset();
    m_v4.Clear();
    m_v4PrefixValid = false;
    m_v4KeyChars.clear();
    m_v4KeyType = -1;
    m_v4PassPhrase.clear();
    m_cutChunk.clear();
    m_readPassPhrase.clear();
    m_readKeyType = 2;
    m_saveInterrupted = false;
    m_pending.reset();
    SelectWritePassPhrase();
}

// The file is closed and the state dropped even when the save failed, so false means that the
// changes are gone.
bool ZelFile::Close(bool save) {
    std::lock_guard lock(m_lock);
    bool result = true;
    if (save && std::any_of(m_chunks.begin(), m_chunks.end(),
                            [](const auto& item) { return item.second.dirty; }))
        result = Save();
    if (m_file)
        m_file->Close();
    Reset();
    return result;
}

bool ZelFile::Save() {
    std::lock_guard lock(m_lock);
    try {
        // Tested here because RunSave uses m_file without a check of its own.
        if (!m_file || !m_file->IsOpen())
            throw QmFile::Exception("Write - File is not opened");
        // The steps run as one save, so a throw from any of them, before the journal is durable,
        // undoes what the earlier ones changed in memory.
        RunSave([this] {
            if (m_writePassPhrase.empty())
                ApplyPolicyStep();
            // Needed when an encrypted recording is about to be written with another pass phrase
            // or key type than it was read with.
            if (IsEncrypted() &&
                (m_writePassPhrase != m_readPassPhrase || m_writeKeyType != m_readKeyType))
                ApplyOneKeyRule();
            SaveBufferedAudio();
            if (m_writeGeneration != 6)
                throw Exception("No file version");
            SaveV6();
        });
        const int64_t time = GetTime();
        // GetTime gives 0 for a header without a readable time, and there is nothing to set then.
        // Otherwise the seconds are moved from the 1970 epoch to 1601 and scaled to 100 ns units.
        if (time != 0)
            m_file->SetFileTime(static_cast<uint64_t>(time + 11644473600LL) * 10000000ULL);
        return true;
    } catch (const std::exception& e) {
        MainLog()->Log("*** ERROR *** ZelFile: Can't save file %s. Error: %s\n", GetPath().c_str(),
                       e.what());
        return false;
    }
}

// Writes nothing itself. It makes sure that there is audio and that a codec exists for the
// header's format, so that a save lacking either stops before SaveV6.
void ZelFile::SaveBufferedAudio() {
    if (!Find(zelchunk::kAudio))
        throw Exception("SaveBufferedAudio - no WAVE chunk");
    GetCodec();
}

ZelFile::ChunkInfo* ZelFile::Find(const std::string& name) {
    auto found = m_chunks.find(name);
    return found == m_chunks.end() ? nullptr : &found->second;
}

// Adds the chunk's label unless the message names the chunk already: "GetRawAudio - no WAVE chunk"
// stays as it is for WAVE, while "Chunk does not exist" becomes "Chunk does not exist (LOG1)" for
// LOG1.
ZelFile::ChunkInfo& ZelFile::Require(const std::string& name, const char* message) {
    ChunkInfo* entry = Find(name);
    if (!entry)
        throw Exception(std::string(message).find(name) != std::string::npos
                            ? std::string(message)
                            : std::string(message) + " (" + ChunkLabel(name) + ")");
    return *entry;
}

std::string ZelFile::ChunkLabel(const std::string& name) {
    // Tags come from files: anything but printable ASCII is shown by its value.
    std::string label;
    for (const char c : name) {
        // Made unsigned first: where char is signed, a byte such as 0xFF would turn into a
        // negative number and print as more than two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            label += c;
        } else {
            // Exactly a backslash, an x, two digits and the terminator.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            label += hex;
        }
    }
    return label;
}

// An existing chunk is not replaced but reported, so its data cannot be lost by creating it twice.
ZelFile::ChunkInfo& ZelFile::CreateChunk(const std::string& name) {
    std::lock_guard lock(m_lock);
    if (name.size() != 4)
        throw Exception("Chunk name must be 4 bytes long");
    if (m_chunks.count(name))
        throw Exception("Chunk already exists (" + ChunkLabel(name) + ")");
    ChunkInfo& entry = m_chunks[name];
    entry.name = name;
    return entry;
}

// The pointer leads into m_chunks and outlives the lock taken here; it must not be used after the
// chunk is removed or the recording closed. The data may not be loaded yet, which is what
// LoadChunk is for.
const ZelFile::ChunkInfo* ZelFile::FindChunk(const std::string& name) const {
    std::lock_guard lock(m_lock);
    auto found = m_chunks.find(name);
    return found == m_chunks.end() ? nullptr : &found->second;
}

void ZelFile::LoadChunk(const std::string& name) {
    std::lock_guard lock(m_lock);
    ChunkInfo& entry = Require(name, "Chunk does not exist");
    // Offset 0 marks a chunk that is not stored in the file, so there is nothing to read. A dirty
    // chunk holds newer data than the file, and reading would overwrite it.
    if (entry.offset == 0 || entry.dirty || entry.IsLoaded())
        return;
    if (m_loadedGeneration == 4)
        LoadChunkV4(entry);
    else
        LoadChunkV6(entry);
}

void ZelFile::GetChunkData(const std::string& name, std::vector<uint8_t>& out) {
    std::lock_guard lock(m_lock);
    // Emptied first, so that a throw below does not leave the bytes of an earlier chunk with the
    // caller.
    out.clear();
    Require(name, "GetChunkData - chunk does not exist");
    LoadChunk(name);
    out = m_chunks[name].data;
}

// Changes memory only. The dirty mark keeps LoadChunk from bringing the stored data back and makes
// Close save when asked to. A chunk that does not exist is created, so a new name must have four
// bytes.
void ZelFile::SetChunkData(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(m_lock);
    ChunkInfo* entry = Find(name);
    if (!entry)
        entry = &CreateChunk(name);
    // The size stays that of the stored chunk until the new data is written.
    entry->data = bytes;
    entry->dirty = true;
}

// Without an open file the chunk only leaves memory. With one, the removal is a save of its own,
// or joins the one already running, and a failure reaches the caller as an exception.
void ZelFile::RemoveChunk(const std::string& name) {
    std::lock_guard lock(m_lock);
    if (name == zelchunk::kHeader)
        throw Exception("Can't remove header");
    if (!m_file || !m_file->IsOpen()) {
        DeleteChunk(name);
        return;
    }
    RunSave([&] { DeleteChunk(name); });
}

std::vector<std::string> ZelFile::GetChunkNames() const {
    std::lock_guard lock(m_lock);
    std::vector<const ChunkInfo*> entries;
    for (const auto& [name, entry] : m_chunks)
        entries.push_back(&entry);
    // Puts the chunks in file order. Those not stored yet have offset 0 and count as the largest,
    // so offsets 5000, 0 and 1440 come out as 1440, 5000, 0; the stable sort keeps several
    // unstored ones in map order.
    std::stable_sort(entries.begin(), entries.end(), [](const ChunkInfo* a, const ChunkInfo* b) {
        const uint64_t x = a->offset ? a->offset : UINT64_MAX;
        const uint64_t y = b->offset ? b->offset : UINT64_MAX;
        return x < y;
    });
    std::vector<std::string> names;
    for (const ChunkInfo* entry : entries)
        names.push_back(entry->name);
    return names;
}

void ZelFile::GetRawAudio(std::vector<uint8_t>& out) {
    std::lock_guard lock(m_lock);
    out.clear();
    out = LoadedAudio();
}

// Spares the copy that GetRawAudio makes. The reference points into m_chunks, so a caller must
// hold the lock for as long as it uses it, as GetAudio does.
const std::vector<uint8_t>& ZelFile::LoadedAudio() {
    std::lock_guard lock(m_lock);
    Require(zelchunk::kAudio, "GetRawAudio - no WAVE chunk");
    LoadChunk(zelchunk::kAudio);
    return m_chunks[zelchunk::kAudio].data;
}

// Made on first use from the header's format and kept until SetFormat replaces it, or
// SetHeaderTree or Reset drops it.
CodecPtr ZelFile::GetCodec() {
    std::lock_guard lock(m_lock);
    if (!m_codec)
        m_codec = CreateCodec(GetFormat());
    return m_codec;
}

bool ZelFile::GetAudio(std::vector<int16_t>& out) {
    std::lock_guard lock(m_lock);
    out.clear();
    try {
        // Decoded straight from the loaded chunk: an hour of audio is tens of megabytes.
        const std::vector<uint8_t>& raw = LoadedAudio();
        CodecPtr codec = GetCodec();
        // Whole blocks only: for a codec with 33 bytes and 160 samples a block, 1000 bytes make 30
        // blocks, so 990 bytes become 4800 samples and the last 10 bytes are left out.
        const size_t blocks = raw.size() / codec->BytesPerBlock();
        // Audio shorter than one block is a success with no samples, not an error.
        if (blocks == 0)
            return true;
        out = MakeLargeBuffer<int16_t>(blocks * codec->SamplesPerBlock());
        uint32_t bytes = static_cast<uint32_t>(blocks * codec->BytesPerBlock());
        uint32_t samples = static_cast<uint32_t>(out.size());
        if (!codec->Decode(bytes, raw.data(), samples, out.data()))
            throw Exception("GetAudio - decoding failed");
        out.resize(samples);
        return true;
    } catch (const std::exception& e) {
        out.clear();
        MainLog()->Log("*** ERROR *** ZelFile: Can't get audio from file %s. Error: %s\n",
                       GetPath().c_str(), e.what());
        return false;
    }
}

// Works from sizes alone, without loading or decoding the audio. Unlike GetAudio it throws when
// the recording has no audio chunk.
uint64_t ZelFile::GetSampleCount() {
    std::lock_guard lock(m_lock);
    const ChunkInfo& audio = Require(zelchunk::kAudio, "GetSampleCount - no WAVE chunk");
    CodecPtr codec = GetCodec();
    // After SetChunkData the size field still describes the stored chunk, so new audio is measured
    // by its data.
    const uint64_t bytes = audio.dirty ? audio.data.size() : audio.size;
    // Dividing first drops an incomplete last block, which keeps the count in line with what
    // GetAudio decodes.
    return bytes / codec->BytesPerBlock() * codec->SamplesPerBlock();
}

// Codes with the header's present format, so a change of format has to come first. The old chunk
// is replaced once the encoding has worked, and the file changes only with the next save.
bool ZelFile::SetAudio(const std::vector<int16_t>& samples) {
    std::lock_guard lock(m_lock);
    try {
        CodecPtr codec = GetCodec();
        // A tail shorter than a block is dropped: 1000 samples at 160 a block are coded as 6
        // blocks, or 960 samples.
        const size_t blocks = samples.size() / codec->SamplesPerBlock();
        std::vector<uint8_t> coded(blocks * codec->BytesPerBlock());
        uint32_t sampleCount = static_cast<uint32_t>(blocks * codec->SamplesPerBlock());
        uint32_t byteCount = static_cast<uint32_t>(coded.size());
        if (!codec->Encode(sampleCount, samples.data(), byteCount, coded.data()))
            return false;
        coded.resize(byteCount);
        SetChunkData(zelchunk::kAudio, coded);
        return true;
    } catch (const std::exception& e) {
        MainLog()->Log("*** ERROR *** ZelFile: Can't set file audio. File: %s. Error: %s\n",
                       GetPath().c_str(), e.what());
        return false;
    }
}

// The header is held as a view of its text until someone needs the tree; then the view is parsed
// once and dropped. The tree is built aside and swapped in, so a parse error leaves the view in
// place. The returned reference is to m_header itself and needs the lock.
ZelHeaderTree& ZelFile::HeaderTree() const {
    if (m_headerView) {
        ZelHeaderTree tree;
        zelheader::FromXml(m_headerView->Text(), tree);
        m_header.swap(tree);
        m_headerView.reset();
    }
    return m_header;
}

ZelHeaderTree ZelFile::GetHeaderTree() const {
    std::lock_guard lock(m_lock);
    return HeaderTree();
}

void ZelFile::SetHeaderTree(const ZelHeaderTree& tree) {
    std::lock_guard lock(m_lock);
    // GetFormat and GetTime ask the view first, so one left here would hide the new tree.
    m_headerView.reset();
    m_header = tree;
    m_headerDirty = true;
    // The new header may name another format; the next GetCodec makes a codec to match.
    m_codec.reset();
}

bool ZelFile::IsHeaderDirty() const {
    std::lock_guard lock(m_lock);
    return m_headerDirty;
}

uint32_t ZelFile::GetFormat() const {
    std::lock_guard lock(m_lock);
    try {
        // Answered from the view where there is one, which spares building the tree just to read a
        // number. A missing or unreadable format gives 0.
        if (m_headerView)
            return m_headerView->Number<uint32_t>(kFormatPath, 0);
        return tree_number::Get<uint32_t>(m_header, kFormatPath, 0);
    } catch (const std::exception&) {
        return 0;
    }
}

void ZelFile::SetFormat(uint32_t format) {
    std::lock_guard lock(m_lock);
    // Compared as text, so setting the format it already has does not mark the header as changed.
    // The call also turns a view into the tree, and m_header can then be written directly.
    if (HeaderTree().get_optional<std::string>(kFormatPath) != std::to_string(format)) {
        m_header.put(kFormatPath, std::to_string(format));
        m_headerDirty = true;
    }
    m_codec = CreateCodec(format);
}

int64_t ZelFile::GetTime() const {
    std::lock_guard lock(m_lock);
    try {
        if (m_headerView)
            return m_headerView->Number<int64_t>(kTimePath, 0);
        return tree_number::Get<int64_t>(m_header, kTimePath, 0);
    } catch (const std::exception&) {
        return 0;
    }
}

void ZelFile::SetTime(int64_t time) {
    std::lock_guard lock(m_lock);
    if (HeaderTree().get_optional<std::string>(kTimePath) == std::to_string(time))
        return;
    m_header.put(kTimePath, std::to_string(time));
    m_headerDirty = true;
}

int ZelFile::GetLoadedGeneration() const {
    std::lock_guard lock(m_lock);
    return m_loadedGeneration;
}

std::string ZelFile::GetPath() const {
    std::lock_guard lock(m_lock);
    return m_file ? m_file->GetFileName() : std::string();
}

// Reports a missing or failing file by false where QmFile throws; the two times are of use only
// after true.
bool ZelFile::GetFileTime(uint64_t& creationTime, uint64_t& lastWriteTime) const {
    std::lock_guard lock(m_lock);
    if (!m_file)
        return false;
    try {
        m_file->GetFileTime(creationTime, lastWriteTime);
        return true;
    } catch (const QmFile::Exception&) {
        return false;
    }
}

std::string ZelFile::GetReadPassPhrase() const {
    std::lock_guard lock(m_lock);
    return m_readPassPhrase;
}

void ZelFile::SetWriteObserver(WriteObserver observer) {
    std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

void ZelFile::SetFlushObserver(WriteObserver observer) {
    std::lock_guard lock(m_lock);
    m_flushObserver = std::move(observer);
}

// Calling an empty std::function would throw, and inside a commit that would make the save fail.
void ZelFile::Notify() {
    if (m_observer)
        m_observer();
}

// The order of the sources matters. During a save the journal is asked first, since it stands for
// the file being written; a pending journal stands before the file of a recording that may only be
// read; the cached head serves a running Load.
uint32_t ZelFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
    if (m_journal)
        return m_journal->Read(offset, buffer, count);
    if (m_pending)
        return m_pending->Read(offset, buffer, count);
    const std::vector<uint8_t>& head = m_loadView.head;
    // Subtracting after the first test avoids offset + count, which could overflow with values
    // from a damaged file. With a head of 4096 bytes, 96 bytes at offset 4000 are served here,
    // while 97 go to the file.
    if (m_loadView.active && offset <= head.size() && count <= head.size() - offset) {
        std::copy_n(head.data() + offset, count, static_cast<uint8_t*>(buffer));
        return count;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX)) {  // refused by the seek, as it always was
        m_file->Seek(static_cast<int64_t>(offset), QmFile::Origin::Begin);
        return m_file->Read(buffer, count);
    }
    return m_file->ReadAt(offset, buffer, count);
}

// Writes go to the journal and not to the file, so without a running save there is nowhere to put
// them.
void ZelFile::WriteAt(uint64_t offset, const void* buffer, uint32_t count) {
    if (!m_journal)
        throw Exception("Write - outside a save");
    m_journal->Write(offset, buffer, count);
}

void ZelFile::WriteAt(uint64_t offset, std::vector<uint8_t>&& bytes) {
    if (!m_journal)
        throw Exception("Write - outside a save");
    m_journal->Write(offset, std::move(bytes));
}

void ZelFile::SetEndAt(uint64_t offset) {
    if (!m_journal)
        throw Exception("SetEOF - outside a save");
    m_journal->SetEnd(offset);
}

// Asks the same sources in the same order as ReadAt, so that the size and the bytes describe the
// same state of the recording. During a Load the file is asked at most once.
uint64_t ZelFile::FileSize() {
    if (m_journal)
        return m_journal->Size();
    if (m_pending)
        return m_pending->Size();
    if (!m_loadView.active)
        return m_file->GetFileSize();
    if (!m_loadView.sizeKnown) {
        m_loadView.size = m_file->GetFileSize();
        m_loadView.sizeKnown = true;
    }
    return m_loadView.size;
}

// Reads the head of the file for one Load and forgets it afterwards. A failed read leaves no
// head: every read then goes to the file and fails there as it always did.
class ZelFile::LoadViewScope {
public:
    explicit LoadViewScope(ZelFile& file) : m_owner(file) {
        std::vector<uint8_t> head = std::move(t_spareHead);
        head.resize(kHeadBytes);
        try {
            // The view is not active yet, so this read goes past the cache to the pending journal
            // or the file.
            head.resize(file.ReadAt(0, head.data(), kHeadBytes));
        } catch (const std::exception&) {
            return;
        }
        // A short read ended at the end of the file: that is its size.
        if (head.size() < kHeadBytes && !file.m_journal && !file.m_pending) {
            // Holds for the plain file only; with a journal, FileSize asks that instead of the
            // view.
            file.m_loadView.size = head.size();
            file.m_loadView.sizeKnown = true;
        }
        file.m_loadView.head = std::move(head);
        file.m_loadView.active = true;
    }
    // Runs on each way out of Load, exceptions included. A head kept longer could serve bytes that
    // a later save has replaced.
    ~LoadViewScope() {
        std::vector<uint8_t> head = std::move(m_owner.m_loadView.head);
        m_owner.m_loadView = LoadView();
        // Kept at its length: the next open overwrites it, and need not zero it first.
        t_spareHead = std::move(head);
    }
    LoadViewScope(const LoadViewScope&) = delete;
    LoadViewScope& operator=(const LoadViewScope&) = delete;

private:
    // Takes in the 48-byte prefix and the 1440-byte header of a generation-4 recording with one
    // read, and leaves 2608 bytes for what follows.
    static constexpr uint32_t kHeadBytes = 4096;
    // One buffer per thread, used open after open: a new one of this size each time makes the
    // allocator gather up its small free blocks, a cost the indexer paid on every recording.
    static thread_local std::vector<uint8_t> t_spareHead;
    ZelFile& m_owner;
};

thread_local std::vector<uint8_t> ZelFile::LoadViewScope::t_spareHead;

bool ZelFile::StartsAsGeneration6() const {
    // A generation-4 file begins with its header format (1 to 4) or the encryption prefix kind
    // (5); "ZEL6" read as that number is neither, so the older reader would only fail on it.
    static constexpr char kMagic[4] = {'Z', 'E', 'L', '6'};
    const std::vector<uint8_t>& head = m_loadView.head;
    // The size is tested first because the file may be shorter than the mark, or its head may not
    // have been read at all; the answer is then false and the older reader is tried first.
    return head.size() >= sizeof kMagic && std::equal(kMagic, kMagic + sizeof kMagic, head.begin());
}

void ZelFile::RecoverInterruptedSave() {
    // A save that stopped part-way is finished (or, when it never began, discarded) first. A
    // recording that may only be read is read as that save made it, through its journal.
    if (!ZelSaveJournal::Exists(m_file->GetFileName()))
        return;
    // Asked of the file directly, because a read-only recording is a case to handle here and not
    // yet an error. Other failures, such as a file in use, pass on and end the open.
    try {
        m_file->MakeWritable();
    } catch (const QmFile::ReadOnlyException&) {
        m_pending = ZelSaveJournal::Pending(*m_file);
        // Without a pending journal the file is read as it stands and no save is left to finish.
        m_saveInterrupted = m_pending != nullptr;
        return;
    }
    if (ZelSaveJournal::Recover(*m_file) == ZelSaveJournal::Recovery::kFinished)
        MainLog()->Log("ZelFile - Finished an interrupted save of file %s.\n",
                       m_file->GetFileName().c_str());
}

void ZelFile::MakeWritable() {
    try {
        m_file->MakeWritable();
    } catch (const QmFile::ReadOnlyException&) {
        throw ReadOnlyException("read-only recording");
    }
}

// Called by RunSave once the file is writable, for a recording whose save could not be finished
// when it was opened or broke off after its journal became durable.
void ZelFile::FinishInterruptedSave() {
    if (!m_saveInterrupted)
        return;
    // The file on disk is the new one once the journal is finished; read it again.
    m_pending.reset();
    ZelSaveJournal::Recover(*m_file);
    m_saveInterrupted = false;
    // Reset lets go of m_file; the copy keeps the same open handle, and its lock, for the reload.
    auto file = m_file;
    Reset();
    m_file = file;
    SelectWritePassPhrase();
    Load();
    SelectWritePassPhrase();
}

void ZelFile::RunSave(const std::function<void()>& body) {
    if (m_journal) {  // part of a save already running
        body();
        return;
    }
    // Write access comes first, since finishing the earlier save already writes to the file.
    MakeWritable();
    FinishInterruptedSave();
    // What the save changes in memory, to put back when it fails before the file changed.
    auto chunks = m_chunks;
    // Copied after FinishInterruptedSave, which reloads the recording: earlier copies would bring
    // back the state of the old file.
    const bool headerDirty = m_headerDirty;
    const int loadedGeneration = m_loadedGeneration;
    const std::string cutChunk = m_cutChunk;
    const bool encrypted = m_encrypted;
    const std::string readPassPhrase = m_readPassPhrase, writePassPhrase = m_writePassPhrase;
    const int32_t readKeyType = m_readKeyType, writeKeyType = m_writeKeyType;

    // While this is set, ReadAt, FileSize and the write helpers use the journal, and a nested
    // RunSave joins this save instead of starting another.
    m_journal = std::make_unique<ZelSaveJournal>(*m_file);
    try {
        body();
        m_journal->Commit({[this] { Notify(); },
                           [this] {
                               if (m_flushObserver)
                                   m_flushObserver();
                           }});
        m_journal.reset();
    } catch (...) {
        // Asked before the journal is destroyed. A durable journal can still be finished, so
        // memory keeps the new state and the next save completes it first. Otherwise the file
        // still has its old contents, and memory goes back to match them.
        const bool durable = m_journal->Durable();
        m_journal.reset();
        if (durable) {
            m_saveInterrupted = true;
        } else {
            m_chunks = std::move(chunks);
            m_headerDirty = headerDirty;
            m_loadedGeneration = loadedGeneration;
            m_cutChunk = cutChunk;
            m_encrypted = encrypted;
            m_readPassPhrase = readPassPhrase;
            m_writePassPhrase = writePassPhrase;
            m_readKeyType = readKeyType;
            m_writeKeyType = writeKeyType;
        }
        // Save logs this and returns false; RemoveChunk lets it through to its caller.
        throw;
    }
}

void ZelFile::Load() {
    m_loadedGeneration = 0;
    LoadViewScope view(*this);
    if (!StartsAsGeneration6()) {
        LoadOlderOrFallBack();
        // LoadOlderOrFallBack returns normally in two cases: a generation-4 recording was loaded,
        // or the file is no such recording and generation 6 is to be tried. The generation tells
        // them apart.
        if (m_loadedGeneration == 4)
            return;
    }
    try {
        LoadChunkInfo();
        m_loadedGeneration = 6;
        m_headerDirty = false;
    } catch (const ZelFileV6::DecryptionException& e) {
        throw DecryptionException(e.what());  // the caller tells the person about pass phrases
    } catch (const std::exception& e) {
        // Reduced to a plain runtime_error with the same text, which OpenLogging reports as
        // damage.
        throw std::runtime_error(e.what());
    }
}

void ZelFile::LoadOlderOrFallBack() {
    try {
        LoadV4();
        m_loadedGeneration = 4;
        return;
    } catch (const TruncatedException&) {
        throw;  // an older recording, cut short: not worth trying as generation 6
    } catch (const std::exception&) {
        // Reset must clear what the failed attempt left in the header and chunks, but it would
        // also take the open file, the pending journal and the interrupted mark, which the
        // generation-6 attempt needs. They are set aside and put back.
        const bool prefixValid = m_v4PrefixValid;
        const bool encrypted = m_encrypted;
        auto file = m_file;
        auto pending = std::move(m_pending);
        const bool saveInterrupted = m_saveInterrupted;
        Reset();
        m_file = file;
        m_pending = std::move(pending);
        m_saveInterrupted = saveInterrupted;
        m_encrypted = encrypted;
        // A valid prefix marks an encrypted generation-4 recording, so the failure is reported as
        // one of decryption and generation 6 is not tried.
        if (prefixValid)
            throw DecryptionException("decryption error");
    }
}
