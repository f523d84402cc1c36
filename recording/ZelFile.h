#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/Codec.h"
#include "core/QmException.h"
#include "recording/Bookmark.h"
#include "recording/CQmRecordFileHdr.h"
#include "recording/QmFile.h"
#include "recording/ZelHeaderView.h"
#include "recording/ZelHeaderXml.h"
#include "recording/ZelSaveJournal.h"

// Exceptions of the generation-6 reader and writer.
struct ZelFileV6 {
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };
    class DecryptionException : public Exception {
    public:
        using Exception::Exception;
    };
};

// One open call recording: its header tree, its chunk table, its codec and its encryption
// state. Generation-6 files ("ZEL6" chunk container) are read and written in place;
// generation-4 files are read and become generation 6 on their first save. Every operation holds
// the object's own re-entrant lock, so one object may serve several threads.
class ZelFile {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };
    class DecryptionException : public Exception {
    public:
        using Exception::Exception;
    };
    // A save refused because the recording may only be read.
    class ReadOnlyException : public Exception {
    public:
        using Exception::Exception;
    };
    // An older recording whose file ends before its call header does.
    class TruncatedException : public Exception {
    public:
        using Exception::Exception;
    };

    struct ChunkInfo {
        std::string name;
        uint64_t offset = 0;        // of the chunk's 8-byte header; 0 = not in the file yet
        uint32_t size = 0;          // plain payload size, as stored in the file
        bool dirty = false;         // data is newer than the file (and may differ in size)
        std::vector<uint8_t> data;  // plain payload, loaded when its length equals size
        bool IsLoaded() const { return data.size() == size; }
    };

    // Called after every write and truncation of the file or its save journal, and (the flush
    // observer) after every flush; a throwing observer ends the save there, as a crash would.
    // For fault-injection runs.
    using WriteObserver = std::function<void()>;

    // Installs the default call direction rules when the process has none yet.
    ZelFile();
    virtual ~ZelFile();
    ZelFile(const ZelFile&) = delete;
    ZelFile& operator=(const ZelFile&) = delete;

    // Opens for reading only; the first save asks for write access, and a recording that may
    // only be read refuses it ("read-only recording").
    bool Open(const std::string& path);
    // The same without the log line of a failure, for callers that tell of it themselves.
    bool OpenQuietly(const std::string& path);

    // Why the last Open failed, so that a caller can tell the person.
    enum class OpenFailure {
        kNone,
        kMissing,    // no file at the path
        kNoAccess,   // the file's permissions refuse reading
        kEncrypted,  // no pass phrase set opens it
        kDamaged,    // anything else: the text is what was thrown
    };
    OpenFailure GetOpenFailure() const;
    // The text of what the last failed Open threw; empty after one that succeeded.
    std::string GetOpenError() const;
    bool IsEncrypted() const;
    bool Close(bool save);
    bool Save();

    ChunkInfo& CreateChunk(const std::string& name);
    const ChunkInfo* FindChunk(const std::string& name) const;
    void LoadChunk(const std::string& name);
    // The coded audio, loaded (and decrypted) in place; throws when there is none.
    const std::vector<uint8_t>& LoadedAudio();
    void GetChunkData(const std::string& name, std::vector<uint8_t>& out);
    void SetChunkData(const std::string& name, const std::vector<uint8_t>& bytes);
    void RemoveChunk(const std::string& name);
    // Tags in file order (entries not yet written last).
    std::vector<std::string> GetChunkNames() const;

    void GetRawAudio(std::vector<uint8_t>& out);
    bool GetAudio(std::vector<int16_t>& out);
    // The samples GetAudio would give, counted from the audio's size without reading it. Throws
    // when there is no audio or its format is unknown.
    uint64_t GetSampleCount();
    bool SetAudio(const std::vector<int16_t>& samples);
    CodecPtr GetCodec();

    // ---- Annotations kept in the recording (ZelFileAnnotations.cpp) ----

    bool IsOpen() const;
    // The "Bookmarks" of the header, in order; entries whose start equals their end are
    // skipped. False on a tree error, with what was read so far.
    bool GetBookmarks(std::vector<Bookmark>& list) const;
    // Replaces the "Bookmarks" node by the entries whose start is below their end and marks the
    // header dirty; the file changes at the next `Save`.
    bool SetBookmarks(const std::vector<Bookmark>& list);
    // Appends one time-stamped line to the file log ("LOG1") and saves the file at once. A log
    // that does not decompress is left untouched and nothing is saved (false).
    bool AddLogEntry(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool AddLogEntryV(const char* format, va_list args);
    // The file log text; empty and true without a log, empty and false when it cannot be read.
    bool GetLog(std::string& text);

    // The header tree and the two attributes the container itself needs.
    ZelHeaderTree GetHeaderTree() const;
    void SetHeaderTree(const ZelHeaderTree& tree);
    bool IsHeaderDirty() const;
    uint32_t GetFormat() const;
    void SetFormat(uint32_t format);
    int64_t GetTime() const;
    void SetTime(int64_t time);

    int GetLoadedGeneration() const;
    std::string GetPath() const;
    // The open file's times, as QmFile gives them; false when no file is open or they cannot be
    // read.
    bool GetFileTime(uint64_t& creationTime, uint64_t& lastWriteTime) const;
    // The pass phrase that decrypted the header; empty for plain and generation-4 files.
    std::string GetReadPassPhrase() const;

    void SetWriteObserver(WriteObserver observer);
    void SetFlushObserver(WriteObserver observer);

    static CodecPtr CreateCodec(uint32_t format);
    // A chunk tag as error texts show it.
    static std::string ChunkLabel(const std::string& name);

    // ---- New recordings and the call header (ZelFileCreate.cpp, ZelFileHeader.cpp) ----

    // Makes a new empty generation-6 recording at `path`, which must not exist yet, and holds
    // it open. Nothing but the empty file is written before `Save`, which needs a "WAVE" chunk
    // (`SetAudio`). Failures are logged and give false.
    bool Create(const std::string& path);

    // Header attributes by path ("Header.<xmlattr>.duration"). Getters never throw: a missing or
    // unreadable value gives the default. Setters write only a value that differs from the
    // current one, and then mark the header dirty; the file changes at the next `Save`.
    std::string GetHeaderText(const std::string& path, const std::string& def = {}) const;
    uint32_t GetHeaderU32(const std::string& path, uint32_t def = 0) const;
    int64_t GetHeaderI64(const std::string& path, int64_t def = 0) const;
    bool GetHeaderBool(const std::string& path, bool def = false) const;
    void SetHeaderText(const std::string& path, const std::string& value);
    void SetHeaderU32(const std::string& path, uint32_t value);
    void SetHeaderI64(const std::string& path, int64_t value);
    void SetHeaderBool(const std::string& path, bool value);

    uint32_t GetDuration() const;
    void SetDuration(uint32_t seconds);
    uint32_t GetRingTime() const;
    void SetRingTime(uint32_t seconds);
    uint32_t GetCallType() const;
    void SetCallType(uint32_t callType);
    uint32_t GetImportant() const;
    void SetImportant(uint32_t important);
    std::string GetCallerID() const;
    void SetCallerID(const std::string& callerId);
    std::string GetCalledParty() const;
    void SetCalledParty(const std::string& calledParty);
    std::string GetTerminalID() const;
    void SetTerminalID(const std::string& terminalId);
    std::string GetSystem() const;
    void SetSystem(const std::string& system);
    bool IsIncoming() const;
    bool IsOutgoing() const;
    void SetIncoming();
    void SetOutgoing();
    // True when "complete" is 0 or missing.
    bool IsIncomplete() const;
    void SetIncomplete(bool incomplete);
    bool IsSilenced() const;
    void SetSilenced(bool silenced);
    std::string GetComment() const;
    void SetComment(const std::string& comment);

private:
    // Open and save. Every change to the file runs inside RunSave, which collects it in a save
    // journal and makes it current all at once (ZelSaveJournal).
    void RunSave(const std::function<void()>& body);
    void RecoverInterruptedSave();
    void MakeWritable();
    void FinishInterruptedSave();
    uint64_t FileSize();
    void Load();
    // The generation-6 magic opens the file: the older layout need not be tried first.
    bool StartsAsGeneration6() const;
    // Tries the older layout; on failure (other than a cut-short older file) the object is as
    // before, ready for the generation-6 reader.
    void LoadOlderOrFallBack();
    void Reset();
    bool OpenLogging(const std::string& path, bool logFailure);
    void SaveBufferedAudio();
    void SaveV6();

    // Generation 4.
    void LoadV4();
    void LoadEncryptHeader();
    void CheckPassword();
    void LoadHeaderFromFile();
    void ConvertV4Header();
    void LoadChunkV4(ChunkInfo& entry);

    // Generation 6.
    void LoadChunkInfo();
    void LoadHeader();
    void LoadChunkV6(ChunkInfo& entry);
    void WriteChunk(ChunkInfo& entry);
    uint64_t FindChunkPlace(ChunkInfo& entry, uint32_t newSize);
    uint64_t FitChunk(uint64_t from);
    uint64_t ChunksEnd() const;
    void TruncateToChunks();
    void DeleteChunk(const std::string& name);
    void RepairCutChunk();

    // Encryption policy.
    void SelectWritePassPhrase();
    void ApplyPolicyStep();
    void ApplyOneKeyRule();
    void LoadAndMarkAll();

    // File access under the observer.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
    void WriteAt(uint64_t offset, const void* buffer, uint32_t count);
    void WriteAt(uint64_t offset, std::vector<uint8_t>&& bytes);  // takes the bytes over
    void SetEndAt(uint64_t offset);
    void Notify();

    ChunkInfo* Find(const std::string& name);
    ChunkInfo& Require(const std::string& name, const char* message);

    // The header tree, made from the header view when first needed.
    ZelHeaderTree& HeaderTree() const;

    mutable std::recursive_mutex m_lock;
    mutable ZelHeaderTree m_header;
    // The header as read, while nothing has needed its tree: values are looked up in it.
    mutable std::unique_ptr<ZelHeaderView> m_headerView;
    std::map<std::string, ChunkInfo> m_chunks;
    bool m_headerDirty = false;
    int m_writeGeneration = 6;
    int m_loadedGeneration = 0;
    std::shared_ptr<QmFile> m_file;
    CodecPtr m_codec;
    bool m_encrypted = false;
    std::string m_writePassPhrase;
    int32_t m_writeKeyType = 2;
    std::string m_readPassPhrase;
    int32_t m_readKeyType = 2;
    CQmRecordFileHdr m_v4;
    // Generation 4: key characters and key type from the encryption prefix, when valid.
    bool m_v4PrefixValid = false;
    std::string m_v4KeyChars;
    int32_t m_v4KeyType = -1;
    // The decryption pass phrase whose key opened an encrypted generation-4 file.
    std::string m_v4PassPhrase;
    // A last chunk whose stored bytes run past the end of the file (a crashed writer): its size
    // was cut to what is there, and its header is corrected before anything is written.
    std::string m_cutChunk;
    WriteObserver m_observer;
    WriteObserver m_flushObserver;
    // Kept through Reset: the failed open resets the object before it tells.
    OpenFailure m_openFailure = OpenFailure::kNone;
    std::string m_openError;
    std::unique_ptr<ZelSaveJournal> m_journal;  // while a save runs
    // A save stopped after its journal was whole: the file changes when the journal is finished.
    bool m_saveInterrupted = false;
    // The journal of an interrupted save that this process may not finish (a read-only
    // recording): reads go through it.
    std::unique_ptr<ZelSaveJournal> m_pending;
    // While Load runs (nothing writes then): the file's first bytes and its size, each asked of
    // the system once. The chunk table and the call header of a short recording lie in its first
    // few KiB, so most loads read the file once.
    struct LoadView {
        bool active = false;
        std::vector<uint8_t> head;
        bool sizeKnown = false;
        uint64_t size = 0;
    };
    LoadView m_loadView;
    class LoadViewScope;
};
