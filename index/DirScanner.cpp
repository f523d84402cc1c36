#include "DirScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/QmThread.h"
#include "db/Utf16.h"
#include "index/TwoThreadLoop.h"

namespace {

constexpr uint64_t kEpochDifferenceSeconds = 11644473600ULL;

uint64_t ToFileTime(const statx_timestamp& time) {
    return (static_cast<uint64_t>(time.tv_sec) + kEpochDifferenceSeconds) * 10000000ULL +
           time.tv_nsec / 100;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A name in a folder with the kind the folder listing gave for it (DT_UNKNOWN when the file
// system tells nothing), so most entries need no stat to be told apart.
struct Listed {
    std::string name;
    unsigned char type;
    bool operator<(const Listed& other) const { return name < other.name; }
};

// The entries of a folder, sorted so that every walk visits them in the same order. Kept open,
// the folder lets its entries' data be read without walking the whole path again for each; the
// walk keeps no more than one folder open at a time that way, whatever the depth. `error` is 0,
// or the error number when the folder cannot be read.
class FolderListing {
public:
    // Only folders: entries the listing tells apart as anything else are left out (a folder
    // holds far more recordings than folders, and the walk of its folders has no use for them).
    enum class Keep { kAll, kFolders };

    FolderListing(const std::string& folder, bool keepOpen, Keep keep = Keep::kAll)
        : m_dir(opendir(folder.c_str())) {
        if (!m_dir) {
            error = errno;
            return;
        }
        errno = 0;
        while (const dirent* entry = readdir(m_dir)) {
            const bool wanted =
                keep == Keep::kAll || entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
            if (wanted && std::strcmp(entry->d_name, ".") != 0 &&
                std::strcmp(entry->d_name, "..") != 0)
                entries.push_back({entry->d_name, entry->d_type});
            errno = 0;
        }
        error = errno;
        std::sort(entries.begin(), entries.end());
        if (!keepOpen) {
            closedir(m_dir);
            m_dir = nullptr;
        }
    }
    ~FolderListing() {
        if (m_dir)
            closedir(m_dir);
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    int Fd() const { return m_dir ? dirfd(m_dir) : AT_FDCWD; }

    std::vector<Listed> entries;
    int error = 0;

private:
    DIR* m_dir;
};

// One entry left out: a log line naming it and why, and the reader told.
void Skipped(DirScanner::Reader& reader, const std::string& path, DirScanner::Skip reason,
             int error) {
    if (error != 0)
        MainLog()->Log("DirScanner - Skipped '%s': %s (%s).\n", path.c_str(),
                       DirScanner::SkipText(reason), std::strerror(error));
    else
        MainLog()->Log("DirScanner - Skipped '%s': %s.\n", path.c_str(),
                       DirScanner::SkipText(reason));
    reader.OnSkipped(path, reason);
}

// Why an entry whose data could not be read was left out.
DirScanner::Skip ReasonForUnreadable(const std::string& path, int error) {
    if (error == ELOOP)
        return DirScanner::Skip::kLinkLoop;
    struct stat own {};
    if (error == ENOENT && lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
        return DirScanner::Skip::kDanglingLink;
    return DirScanner::Skip::kUnreadableFile;
}

// A folder to walk into: never through a symbolic link, which could lead round in a circle.
bool IsRealFolder(const std::string& path, unsigned char type) {
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
    struct stat own {};
    return lstat(path.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
}

// One level deeper for the life of the scope, whichever way the walk leaves it.
class DepthScope {
public:
    explicit DepthScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthScope() { --m_depth; }

private:
    int& m_depth;
};

// Folders with fewer files are read on one thread: handing half over would cost more than it
// saves.
constexpr size_t kFilesForTwoThreads = 32;

bool MatchesMask(const std::string& mask, const std::string& name) {
    if (mask == DirScanner::kNoFilesMask)
        return false;
    // Recorders name their files in either case; the extension matches regardless.
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

const char* DirScanner::SkipText(Skip reason) {
    switch (reason) {
        case Skip::kUnreadableFolder:
            return "folder cannot be read";
        case Skip::kLinkLoop:
            return "symbolic link loop";
        case Skip::kDanglingLink:
            return "symbolic link to nothing";
        case Skip::kNameNotUtf8:
            return "name is not UTF-8";
        case Skip::kUnreadableFile:
        case Skip::kCount:
            break;
    }
    return "file cannot be read";
}

DirScanner::Reader::Reader(const std::string& root, std::string mask, int maxDepth)
    : m_root(NormalisePath(root)), m_mask(std::move(mask)), m_maxDepth(maxDepth) {}

bool DirScanner::ReadEntryData(const std::string& path, EntryData& entry) {
    const auto slash = path.find_last_of('/');
    return ReadEntryData(AT_FDCWD, path, slash == std::string::npos ? path : path.substr(slash + 1),
                         entry);
}

bool DirScanner::ReadEntryData(int folderFd, const std::string& path, const std::string& name,
                               EntryData& entry) {
    struct statx info {};
    // Links are followed for their data; a link to a folder is never walked into (see below).
    if (statx(folderFd, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return false;
    entry.isDirectory = S_ISDIR(info.stx_mode);
    entry.lastWriteTime = ToFileTime(info.stx_mtime);
    entry.lastAccessTime = ToFileTime(info.stx_atime);
    entry.creationTime =
        (info.stx_mask & STATX_BTIME) ? ToFileTime(info.stx_btime) : entry.lastWriteTime;
    entry.size = info.stx_size;
    entry.name = name;
    return true;
}

bool DirScanner::Scan(Reader& reader) {
    bool ok = reader.OnBegin();
    if (ok && !IsValidUtf8(reader.m_root)) {
        Skipped(reader, reader.m_root, Skip::kNameNotUtf8, 0);
        reader.OnEnd();
        return false;
    }
    // A root that cannot be listed fails the walk: all of it would be missing.
    if (ok) {
        DIR* root = opendir(reader.m_root.c_str());
        if (root) {
            closedir(root);
        } else {
            Skipped(reader, reader.m_root, Skip::kUnreadableFolder, errno);
            ok = false;
        }
    }
    // Most of a walk of files is reading each file's data, and each file's is apart from the
    // others': with a second processor, a second thread reads half of a folder's.
    std::optional<TwoThreadLoop> loop;
    if (ok && reader.m_mask != kNoFilesMask && UsableProcessors() > 1) {
        loop.emplace();
        reader.m_loop = &*loop;
    }
    if (ok)
        ok = ScanFolders(reader, reader.m_root);
    if (ok)
        ok = ScanFiles(reader, reader.m_root);
    reader.m_loop = nullptr;
    reader.OnEnd();
    return ok;
}

bool DirScanner::ScanFolders(Reader& reader, const std::string& folder) {
    const DepthScope scope(reader.m_depth);
    if (reader.m_maxDepth != -1 && reader.m_depth >= reader.m_maxDepth)
        return true;

    // A folder that cannot be listed is reported once, by the files walk below; a walk of
    // folders alone reports it here, as that walk does not list the folder again.
    const FolderListing listing(folder, false, FolderListing::Keep::kFolders);
    if (listing.error != 0) {
        if (reader.m_mask == kNoFilesMask)
            Skipped(reader, folder, Skip::kUnreadableFolder, listing.error);
        return true;
    }
    for (const Listed& listed : listing.entries) {
        const std::string path = Join(folder, listed.name);
        if (!reader.ShouldContinue(path))
            return false;
        if (!IsRealFolder(path, listed.type))
            continue;
        if (!IsValidUtf8(listed.name)) {
            Skipped(reader, path, Skip::kNameNotUtf8, 0);
            continue;
        }
        EntryData entry;
        if (!ReadEntryData(path, entry)) {
            Skipped(reader, path, Skip::kUnreadableFolder, errno);
            continue;
        }
        if (!reader.OnFolder(path, entry))
            return false;
        if (!ScanFolders(reader, path) || !ScanFiles(reader, path))
            return false;
        ++reader.m_visited;
    }
    return true;
}

bool DirScanner::ScanFiles(Reader& reader, const std::string& folder) {
    const DepthScope scope(reader.m_depth);
    if (reader.m_maxDepth != -1 && reader.m_maxDepth < reader.m_depth)
        return true;
    // A walk of folders alone lists a folder for its files only where the walk of its
    // subfolders, which lists it too, stopped for depth.
    if (reader.m_mask == kNoFilesMask &&
        (reader.m_maxDepth == -1 || reader.m_depth < reader.m_maxDepth))
        return true;

    // One folder that cannot be read leaves the rest of the walk standing. A listing cut short
    // counts as none: files missing from it would look deleted.
    const FolderListing listing(folder, true);
    if (listing.error != 0) {
        Skipped(reader, folder, Skip::kUnreadableFolder, listing.error);
        return true;
    }
    // The files the mask takes, their data read first (on two threads where the walk has them),
    // then reported in order.
    struct File {
        const std::string* name;
        bool utf8;
        bool read = false;
        int error = 0;
        EntryData entry;
    };
    std::vector<File> files;
    for (const Listed& listed : listing.entries)
        if (listed.type != DT_DIR && MatchesMask(reader.m_mask, listed.name))
            files.push_back({&listed.name, IsValidUtf8(listed.name), false, 0, {}});
    const auto readData = [&](size_t i) {
        File& file = files[i];
        if (!file.utf8)
            return;
        file.read = ReadEntryData(listing.Fd(), *file.name, *file.name, file.entry);
        file.error = file.read ? 0 : errno;
    };
    if (reader.m_loop && files.size() >= kFilesForTwoThreads) {
        reader.m_loop->Run(files.size(), readData);
    } else {
        for (size_t i = 0; i < files.size(); ++i)
            readData(i);
    }

    for (const File& file : files) {
        const std::string& name = *file.name;
        const std::string path = Join(folder, name);
        if (!reader.ShouldContinue(path))
            return false;
        if (!file.utf8) {
            Skipped(reader, path, Skip::kNameNotUtf8, 0);
            continue;
        }
        if (!file.read) {
            Skipped(reader, path, ReasonForUnreadable(path, file.error), file.error);
            continue;
        }
        if (file.entry.isDirectory)
            continue;
        ++reader.m_visited;
        // A file the reader could not take fails the walk: reporting success would hide it.
        if (!reader.OnFile(folder, name, file.entry))
            return false;
    }
    return true;
}
