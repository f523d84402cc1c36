#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "core/QmException.h"

// One existing file, opened for reading and writing with no sharing (while this object holds it,
// no other open of the same file, from this process or another, succeeds) or for reading only,
// shared with other readers but with no writer. Every operation is serialised by the object's own
// re-entrant lock; every failure throws QmFile::Exception with a fixed text naming the operation.
class QmFile {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };
    // The file may be read but not written by this process (permissions, a read-only mount).
    class ReadOnlyException : public Exception {
    public:
        using Exception::Exception;
    };
    // An open that found no file at the path.
    class NotFoundException : public Exception {
    public:
        using Exception::Exception;
    };
    // An open that the file's permissions refused.
    class AccessDeniedException : public Exception {
    public:
        using Exception::Exception;
    };

    enum class Access { kReadWrite, kRead };

    enum class Origin { Begin, Current, End };

    // SetEOF at the current position.
    static constexpr uint64_t kCurrentPosition = ~uint64_t{0};

    QmFile() = default;
    virtual ~QmFile();

    QmFile(const QmFile&) = delete;
    QmFile& operator=(const QmFile&) = delete;

    void OpenExisting(const std::string& path, Access access = Access::kReadWrite);
    void Close() noexcept;
    bool IsOpen() const;
    bool IsReadOnly() const;
    // Turns a read-only open into a read-write one without sharing, on the same file and at the
    // same position. A reader that holds the file for a moment is waited for, briefly.
    void MakeWritable();

    uint64_t Seek(int64_t distance, Origin origin);
    uint64_t GetPos();
    uint32_t Read(void* buffer, uint32_t count);
    // Reads at an offset from the start without moving the file pointer (one system call where
    // Seek and Read take two). Fails as Read does.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    uint64_t GetFileSize();
    void SetEOF(uint64_t position = kCurrentPosition);

    // Times in 100-nanosecond units since 1601-01-01 UTC. The creation time is the file system's
    // birth time where it keeps one, else the last-write time.
    void GetFileTime(uint64_t& creationTime, uint64_t& lastWriteTime);
    // Linux keeps no settable creation time: only the open state is checked.
    void SetFileTime(uint64_t creationTime);

    std::string GetFileName() const;

    // Makes every write so far, and the file's size, last through a crash or power cut.
    void Flush();
    // Device and inode: which file this is, whatever its name.
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    Identity GetIdentity();

private:
    mutable std::recursive_mutex m_lock;
    std::string m_fileName;
    int m_handle = -1;
    bool m_readOnly = false;
};
