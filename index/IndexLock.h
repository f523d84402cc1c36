#pragma once

#include <string>

#include "core/QmException.h"

// One indexer per calls database: whoever keeps the index holds an exclusive lock on a file
// beside the database, which also names the holder (process id and program) for anyone who
// finds it taken. The lock goes with the object, or with the process however it ends.
class IndexLock {
public:
    // How the text of a HeldException begins.
    static constexpr const char* kKeptElsewhere = "the index is kept by another indexer";

    class Exception : public QmException {
    public:
        using QmException::QmException;
    };
    class HeldException : public Exception {
    public:
        using Exception::Exception;
    };

    static std::string PathFor(const std::string& databasePath);

    IndexLock() = default;
    ~IndexLock();
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

    // Takes the lock for the database, or throws HeldException naming the holder (Exception
    // when the lock file cannot be made). Taking it again is a no-op.
    void Acquire(const std::string& databasePath);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};
