/*
 * Lets a save that is interrupted be finished later. Writes and truncations collect in memory, and
 * Read shows the recording as they will leave it. Commit first puts them in a journal file beside
 * the recording and flushes it, and only then changes the recording, flushes that and removes the
 * journal. This order means that either the recording is untouched or a whole journal exists to
 * complete it. After an interruption, Recover replays a whole journal through the same Apply or
 * discards a broken one, while Pending only offers a view of the finished state.
 */
#include "recording/ZelSaveJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/DurableFiles.h"
#include "recording/ZelPayload.h"

namespace {

constexpr char kMagic[8] = {'S', 'N', 'X', 'J', 'R', 'N', 'L', '1'};
constexpr char kTrailer[8] = {'S', 'N', 'X', 'J', 'E', 'N', 'D', '1'};
constexpr const char* kSuffix = ".sonnex-journal";
// magic, device, inode, keep, size, change count
constexpr size_t kHeadSize = 8 + 8 + 8 + 8 + 8 + 4;

void AppendU64(std::vector<uint8_t>& out, uint64_t value) {
    zelpayload::AppendU32(out, static_cast<uint32_t>(value));
    zelpayload::AppendU32(out, static_cast<uint32_t>(value >> 32));
}

uint64_t ReadU64(const uint8_t* at) {
    return zelpayload::ReadU32(at) | static_cast<uint64_t>(zelpayload::ReadU32(at + 4)) << 32;
}

uint32_t Checksum(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, size));
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    // O_NOFOLLOW makes the open fail when the journal's name is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bytes.clear();
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

void Call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

}  // namespace

// "calls/a.zel" gives "calls/.a.zel.sonnex-journal", and a bare "a.zel" gives
// ".a.zel.sonnex-journal". The journal stays in the recording's own folder.
std::string ZelSaveJournal::PathFor(const std::string& recordingPath) {
    const auto slash = recordingPath.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : recordingPath.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? recordingPath : recordingPath.substr(slash + 1);
    return folder + "." + name + kSuffix;
}

bool ZelSaveJournal::IsJournalName(const std::string& fileName) {
    const std::string suffix = kSuffix;
    // The length test asks for at least one character between the leading dot and the suffix.
    return fileName.size() > suffix.size() + 1 && fileName[0] == '.' &&
           fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ZelSaveJournal::Exists(const std::string& recordingPath) {
    struct stat st {};
    return ::lstat(PathFor(recordingPath).c_str(), &st) == 0;
}

// m_original is the size at the start, m_keep how much of the original content still counts, and
// m_size the size after the save. The last two start from the first, so m_original must be
// declared before them in the class.
ZelSaveJournal::ZelSaveJournal(QmFile& file)
    : m_file(file), m_original(file.GetFileSize()), m_keep(m_original), m_size(m_original) {}

// Builds the bytes in layers: the file up to m_keep, zeros beyond it, then the changes from oldest
// to newest, so that a later write wins where two overlap. Returns fewer bytes than asked at the
// end, and 0 past it.
uint32_t ZelSaveJournal::Read(uint64_t offset, void* buffer, uint32_t count) {
    if (offset >= m_size)
        return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, m_size - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t fromFile = 0;
    if (offset < m_keep) {
        fromFile = m_file.ReadAt(offset, out,
                                 static_cast<uint32_t>(std::min<uint64_t>(n, m_keep - offset)));
    }
    std::memset(out + fromFile, 0, n - fromFile);  // past what the file still holds
    for (const Change& change : m_changes) {
        // A read of 40 bytes at 120 meets a change of 50 bytes at 100 in the range 120 to 150, so
        // 30 bytes are copied, starting at byte 20 of the change.
        const uint64_t from = std::max(offset, change.offset);
        const uint64_t to = std::min(offset + n, change.offset + change.bytes.size());
        if (from < to)
            std::memcpy(out + (from - offset), change.bytes.data() + (from - change.offset),
                        to - from);
    }
    return n;
}

void ZelSaveJournal::Write(uint64_t offset, const void* data, uint32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    Write(offset, std::vector<uint8_t>(bytes, bytes + count));
}

void ZelSaveJournal::Write(uint64_t offset, std::vector<uint8_t>&& bytes) {
    m_size = std::max(m_size, offset + bytes.size());
    m_changes.push_back({offset, std::move(bytes)});
}

void ZelSaveJournal::SetEnd(uint64_t size) {
    // What lies past the new end is gone, even if the file grows again later.
    for (Change& change : m_changes)
        if (change.offset + change.bytes.size() > size)
            change.bytes.resize(change.offset >= size ? 0 : size - change.offset);
    m_changes.erase(std::remove_if(m_changes.begin(), m_changes.end(),
                                   [](const Change& change) { return change.bytes.empty(); }),
                    m_changes.end());
    // Only ever goes down. If a file of 1000 bytes is cut to 400 and then set to 1000 again, bytes
    // 400 to 999 read as zeros and not as the old content.
    m_keep = std::min(m_keep, size);
    m_size = size;
    // Needed for the case where the size is back at its original value and no change is left:
    // without it Commit would see nothing to do.
    m_truncated = true;
}

bool ZelSaveJournal::WriteTo(int fd, const QmFile::Identity& identity) const {
    // Small parts are gathered; the changed bytes go out from where they are, with the checksum
    // running over everything in file order.
    std::vector<uint8_t> part(kMagic, kMagic + 8);
    AppendU64(part, identity.device);
    AppendU64(part, identity.inode);
    AppendU64(part, m_keep);
    AppendU64(part, m_size);
    zelpayload::AppendU32(part, static_cast<uint32_t>(m_changes.size()));
    uLong crc = crc32(0L, Z_NULL, 0);
    auto put = [&](const uint8_t* data, size_t size) {
        crc = crc32_z(crc, data, size);
        return durable::WriteAll(fd, {reinterpret_cast<const char*>(data), size});
    };
    for (const Change& change : m_changes) {
        AppendU64(part, change.offset);
        zelpayload::AppendU32(part, static_cast<uint32_t>(change.bytes.size()));
        // The first round sends the file head together with the first change's offset and length,
        // since both are still gathered in `part`.
        if (!put(part.data(), part.size()) || !put(change.bytes.data(), change.bytes.size()))
            return false;
        part.clear();
    }
    // Without changes, `part` still holds the head, which enters the checksum here; otherwise it
    // is empty and the sum stays as it is. The checksum covers neither itself nor the trailer,
    // which is why ReadJournal leaves out the last 12 bytes.
    zelpayload::AppendU32(part, static_cast<uint32_t>(crc32_z(crc, part.data(), part.size())));
    part.insert(part.end(), kTrailer, kTrailer + 8);
    return durable::WriteAll(fd, {reinterpret_cast<const char*>(part.data()), part.size()});
}

// Can be run again after an interruption with the same result: it cuts to `keep`, writes fixed
// bytes at fixed offsets in their order, then sets the final size. Cutting first removes old bytes
// that would otherwise show between the changes.
void ZelSaveJournal::Apply(QmFile& file, uint64_t keep, uint64_t size,
                           const std::vector<Change>& changes,
                           const std::function<void()>& afterWrite) {
    if (file.GetFileSize() > keep) {
        file.SetEOF(keep);
        Call(afterWrite);
    }
    for (const Change& change : changes) {
        file.Seek(static_cast<int64_t>(change.offset), QmFile::Origin::Begin);
        file.Write(change.bytes.data(), static_cast<uint32_t>(change.bytes.size()));
        Call(afterWrite);
    }
    if (file.GetFileSize() != size) {
        file.SetEOF(size);
        Call(afterWrite);
    }
}

void ZelSaveJournal::Commit(const Hooks& hooks) {
    if (m_changes.empty() && m_size == m_original && !m_truncated)
        return;
    const std::string path = PathFor(m_file.GetFileName());
    const QmFile::Identity identity = m_file.GetIdentity();

    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Exception("Commit - can't create the save journal");
    // The journal holds the recording's bytes: whoever may read the recording may read it, so
    // that a reader without write access sees the save it finishes.
    struct stat recording {};
    if (::stat(m_file.GetFileName().c_str(), &recording) == 0)
        ::fchmod(fd, recording.st_mode & 0666);
    const bool written = WriteTo(fd, identity);
    if (!written) {
        ::close(fd);
        ::unlink(path.c_str());
        throw Exception("Commit - can't write the save journal");
    }
    try {
        Call(hooks.afterWrite);
    } catch (...) {
        ::close(fd);
        // The journal file stays in place when the hook throws; only the descriptor is closed.
        throw;
    }
    const bool flushed = ::fdatasync(fd) == 0;
    ::close(fd);
    // Both the journal's contents and its folder entry must be on disk before the recording is
    // touched, or a crash could leave a half-changed recording without a journal. On failure the
    // recording has not been changed yet.
    if (!flushed || !durable::SyncFolderOf(path)) {
        ::unlink(path.c_str());
        throw Exception("Commit - can't flush the save journal");
    }
    // From here the journal is enough to finish the save. If Apply throws, it stays on disk for
    // Recover.
    m_durable = true;
    Call(hooks.afterFlush);

    Apply(m_file, m_keep, m_size, m_changes, hooks.afterWrite);
    // The recording must be flushed before the journal goes, or a crash could lose both.
    m_file.Flush();
    Call(hooks.afterFlush);

    ::unlink(path.c_str());
    Call(hooks.afterWrite);
    // Makes the removal itself last: a journal that came back after a crash would be replayed over
    // the recording.
    durable::SyncFolderOf(path);
    Call(hooks.afterFlush);
}

ZelSaveJournal::Found ZelSaveJournal::ReadJournal(QmFile& file, Whole& whole) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(PathFor(file.GetFileName()), bytes))
        return Found::kNone;
    // Whole journals only: a journal cut short was never applied, so the recording is intact.
    if (bytes.size() < kHeadSize + 12 || std::memcmp(bytes.data(), kMagic, 8) != 0 ||
        std::memcmp(bytes.data() + bytes.size() - 8, kTrailer, 8) != 0 ||
        Checksum(bytes.data(), bytes.size() - 12) != zelpayload::ReadU32(&bytes[bytes.size() - 12]))
        return Found::kBroken;
    const QmFile::Identity identity{ReadU64(&bytes[8]), ReadU64(&bytes[16])};
    if (!(identity == file.GetIdentity()))
        return Found::kBroken;  // left by another file that had this name
    whole.keep = ReadU64(&bytes[24]);
    whole.size = ReadU64(&bytes[32]);
    const uint32_t count = zelpayload::ReadU32(&bytes[40]);
    whole.changes.clear();
    size_t at = kHeadSize;
    const size_t end = bytes.size() - 12;
    for (uint32_t i = 0; i < count; ++i) {
        // Each check keeps `at` no greater than `end`, so the unsigned subtraction cannot wrap,
        // and a count or length that is too large ends as broken.
        if (end - at < 12)
            return Found::kBroken;
        const uint64_t offset = ReadU64(&bytes[at]);
        const uint32_t length = zelpayload::ReadU32(&bytes[at + 8]);
        at += 12;
        if (end - at < length)
            return Found::kBroken;
        whole.changes.push_back(
            {offset, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + length)});
        at += length;
    }
    return Found::kWhole;
}

ZelSaveJournal::Recovery ZelSaveJournal::Recover(QmFile& file) {
    const std::string path = PathFor(file.GetFileName());
    Whole whole;
    switch (ReadJournal(file, whole)) {
        case Found::kNone:
            return Recovery::kNothing;
        case Found::kBroken:
            ::unlink(path.c_str());
            durable::SyncFolderOf(path);
            return Recovery::kDiscarded;
        case Found::kWhole:
            break;
    }
    // If this throws, the journal is still there and the next Recover starts again from the
    // beginning.
    Apply(file, whole.keep, whole.size, whole.changes, nullptr);
    file.Flush();
    ::unlink(path.c_str());
    durable::SyncFolderOf(path);
    return Recovery::kFinished;
}

// Shows the state the journal would produce without writing to the recording. It does not matter
// how far an interrupted apply got, as the same changes are laid over the file again. Null when
// there is no whole journal.
std::unique_ptr<ZelSaveJournal> ZelSaveJournal::Pending(QmFile& file) {
    Whole whole;
    if (ReadJournal(file, whole) != Found::kWhole)
        return nullptr;
    auto view = std::make_unique<ZelSaveJournal>(file);
    // The original bytes the save left in place lie below both the kept length and the size the
    // file has now (an apply may have cut it).
    view->m_keep = std::min(whole.keep, view->m_original);
    view->m_size = whole.size;
    view->m_changes = std::move(whole.changes);
    return view;
}
