/*
 * Wraps one POSIX file descriptor behind calls that report failure by throwing. Opening takes a
 * non-blocking flock along with the descriptor, shared for a reader and exclusive for a writer,
 * and MakeWritable trades the first for the second on the same inode. Read and Write go on from
 * the file pointer that Seek sets, while ReadAt leaves it alone. The public methods take the
 * object's lock, which is re-entrant so that SetEOF can call Seek and GetPos while holding it.
 */
#include "recording/QmFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ULL;

// Shifts the seconds to the 1601 epoch before scaling them, so a time before 1970 is still
// positive when the sum turns unsigned. Second 1 with 250 ns gives 11644473601 * 10000000 + 2;
// what is left below 100 ns is dropped.
uint64_t ToFileTime(int64_t seconds, uint32_t nanoseconds) {
    return static_cast<uint64_t>(seconds + static_cast<int64_t>(kEpochDifference)) * 10000000ULL +
           nanoseconds / 100;
}

}  // namespace

QmFile::~QmFile() {
    Close();
}

namespace {

// Repeats an open that a signal interrupted; other failures come back as -1 with errno intact for
// the caller to sort. O_CLOEXEC keeps the descriptor, and the flock tied to it, out of programs
// this process starts.
int OpenRetrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

// ETXTBSY is what an open for writing gets on a program file that is being run: like the other
// three, it refuses the writing and not the reading.
bool IsReadOnlyError(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

}  // namespace

// The members are set after both the open and the lock have succeeded, so a throw leaves the
// object closed and ready for another try. A missing file is an error and is not created.
void QmFile::OpenExisting(const std::string& path, Access access) {
    std::lock_guard lock(m_lock);
    if (m_handle != -1)
        throw Exception("OpenExisting - File is already opened");
    const bool readOnly = access == Access::kRead;
    const int fd = OpenRetrying(path, readOnly ? O_RDONLY : O_RDWR);
    if (fd == -1) {
        // ENOTDIR means that a parent in the path is not a directory, so no file can be there
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            throw NotFoundException("OpenExisting - CreateFile error");
        if (errno == EACCES || errno == EPERM)
            throw AccessDeniedException("OpenExisting - CreateFile error");
        throw Exception("OpenExisting - CreateFile error");
    }
    // A lock on the open file description stands for the sharing mode: exclusive for a writer,
    // so that a second open from this or another process fails while it is held; shared for
    // readers, which may read side by side but not beside a writer.
    if (::flock(fd, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        ::close(fd);
        throw Exception("OpenExisting - CreateFile error");
    }
    m_handle = fd;
    m_fileName = path;
    m_readOnly = readOnly;
}

// A descriptor's access mode cannot be changed, so the file is opened a second time for writing.
// The old descriptor stays in m_handle until the new one holds the exclusive lock; a failure
// leaves m_handle and m_readOnly as they were.
void QmFile::MakeWritable() {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("MakeWritable - File is not opened");
    if (!m_readOnly)
        return;
    const int fd = OpenRetrying(m_fileName, O_RDWR);
    if (fd == -1) {
        // Kept apart from the other failures because a caller can still go on reading such a file.
        if (IsReadOnlyError(errno))
            throw ReadOnlyException("MakeWritable - the file is read-only");
        throw Exception("MakeWritable - CreateFile error");
    }
    struct stat held {
    }, opened{};
    // The path may name another file by now, for instance after a rename over it. Writing there
    // would change a file other than the one that was read.
    if (::fstat(m_handle, &held) != 0 || ::fstat(fd, &opened) != 0 ||
        held.st_dev != opened.st_dev || held.st_ino != opened.st_ino) {
        ::close(fd);
        throw Exception("MakeWritable - the file was replaced");
    }
    // Our own shared lock would stand in the way of the exclusive one; other readers (a scan
    // reading the header) hold theirs for milliseconds.
    bool locked = false;
    // The first try is made at once and the other 19 after 50 ms each, so the sleeps add up to 950
    // ms at most.
    for (int attempt = 0; attempt < 20 && !locked; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::flock(m_handle, LOCK_UN);
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // While another reader blocks the exclusive lock, the shared one is taken back before the
        // pause, so that no writer gets in during the sleep. If that is refused, a writer came in
        // between the two calls.
        if (!locked && ::flock(m_handle, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            throw Exception("MakeWritable - the file was taken by a writer");
        }
    }
    if (!locked) {
        ::close(fd);
        throw Exception("MakeWritable - File is in use");
    }
    // The new descriptor starts with its own file pointer at 0; without this the next Read would
    // begin at the start of the file.
    const off_t position = ::lseek(m_handle, 0, SEEK_CUR);
    if (position >= 0)
        ::lseek(fd, position, SEEK_SET);
    ::close(m_handle);
    m_handle = fd;
    m_readOnly = false;
}

void QmFile::Close() noexcept {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        return;
    ::close(m_handle);
    m_handle = -1;
    m_fileName.clear();
    m_readOnly = false;
}

bool QmFile::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_handle != -1;
}

// False for a closed object too, since Close resets the flag.
bool QmFile::IsReadOnly() const {
    std::lock_guard lock(m_lock);
    return m_readOnly;
}

// Returned by value, so the caller's copy outlasts a Close, which clears the member.
std::string QmFile::GetFileName() const {
    std::lock_guard lock(m_lock);
    return m_fileName;
}

// A target before the start of the file throws and leaves the pointer where it was. One beyond the
// end is accepted and does not lengthen the file by itself.
uint64_t QmFile::Seek(int64_t distance, Origin origin) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("Seek - File is not opened");
    const int whence =
        origin == Origin::Begin ? SEEK_SET : (origin == Origin::Current ? SEEK_CUR : SEEK_END);
    const off_t result = ::lseek(m_handle, static_cast<off_t>(distance), whence);
    if (result < 0)
        throw Exception("Seek - SetFilePointerEx error");
    return static_cast<uint64_t>(result);
}

uint64_t QmFile::GetPos() {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("GetPos - File is not opened");
    const off_t result = ::lseek(m_handle, 0, SEEK_CUR);
    if (result < 0)
        throw Exception("getPos - SetFilePointerEx error");
    return static_cast<uint64_t>(result);
}

namespace {

// Reads until the count is met or the file ends; `next` makes one system call at a given
// distance from the start of the read.
template <typename ReadOnce>
uint32_t ReadFully(void* buffer, uint32_t count, ReadOnce next) {
    // Also handed to the callback, because pread has to advance its own offset while read can
    // ignore it.
    uint32_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = next(out + done, count - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw QmFile::Exception("Read - ReadFile error");
        }
        // The end of the file is no error: asking for 4096 bytes of a 1440-byte file returns 1440,
        // so callers must compare the count.
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

}  // namespace

uint32_t QmFile::Read(void* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("Read - File is not opened");
    return ReadFully(buffer, count, [this](char* out, uint32_t size, uint32_t) {
        return ::read(m_handle, out, size);
    });
}

uint32_t QmFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("Read - File is not opened");
    // Each repeat moves on by what has arrived: after 1000 of 4096 bytes at offset 48, the next
    // call asks for 3096 bytes at 1048.
    return ReadFully(buffer, count, [this, offset](char* out, uint32_t size, uint32_t done) {
        return ::pread(m_handle, out, size, static_cast<off_t>(offset + done));
    });
}

// Gives no short count: it writes all the bytes or throws. After a throw the leading bytes may
// already be in the file, with the pointer behind them.
uint32_t QmFile::Write(const void* buffer, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("Write - File is not opened");
    uint32_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(m_handle, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Exception("Write - WriteFile error");
        }
        // Taking nothing without an error would otherwise keep this loop running for ever.
        if (n == 0)
            throw Exception("Write - WriteFile error");
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint64_t QmFile::GetFileSize() {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("GetFileSize - File is not opened");
    struct stat st {};
    if (::fstat(m_handle, &st) != 0)
        throw Exception("GetFileSize - GetFileSizeEx error");
    return static_cast<uint64_t>(st.st_size);
}

void QmFile::Flush() {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("Flush - File is not opened");
    // The data and the size; times need not last.
    if (::fdatasync(m_handle) != 0)
        throw Exception("Flush - FlushFileBuffers error");
}

// Taken from the descriptor and not from the path, so it still names the held file after a rename.
QmFile::Identity QmFile::GetIdentity() {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("GetIdentity - File is not opened");
    struct stat st {};
    if (::fstat(m_handle, &st) != 0)
        throw Exception("GetIdentity - GetFileInformationByHandle error");
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Lengthens the file as well as cutting it; the added part reads as zeros.
void QmFile::SetEOF(uint64_t position) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("SetEOF - File is not opened");
    if (position == kCurrentPosition) {
        const off_t here = ::lseek(m_handle, 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(m_handle, here) != 0)
            throw Exception("SetEOF - SetEndOfFile error");
        return;
    }
    const uint64_t previous = GetPos();
    // A position above the signed range turns negative here, and the seek throws before the file
    // is touched.
    Seek(static_cast<int64_t>(position), Origin::Begin);
    const bool cut = ::ftruncate(m_handle, static_cast<off_t>(position)) == 0;
    // Put back before the result is checked, so that the pointer is the same whether or not the
    // cut worked.
    Seek(static_cast<int64_t>(previous), Origin::Begin);
    if (!cut)
        throw Exception("SetEOF - SetEndOfFile error");
}

void QmFile::GetFileTime(uint64_t& creationTime, uint64_t& lastWriteTime) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("GetFileTime - File is not opened");
    struct statx st {};
    if (::statx(m_handle, "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME, &st) != 0)
        throw Exception("GetFileTime - GetFileTime error");
    lastWriteTime = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    // The mask tells which times the file system filled in; without its bit the birth time has no
    // meaning.
    creationTime = (st.stx_mask & STATX_BTIME)
                       ? ToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                       : lastWriteTime;
}

void QmFile::SetFileTime(uint64_t /*creationTime*/) {
    std::lock_guard lock(m_lock);
    if (m_handle == -1)
        throw Exception("SetFileTime - File is not opened");
}
