/*
 * Lists, renames, copies, creates and deletes the files and folders a user sees as items. Names
 * are compared without regard to case, although the file system may tell them apart, so changes
 * first look through the folder with NameTaken. That look and the change are separate steps, so
 * the change itself (a rename that never replaces, or mkdir) also refuses an existing target.
 * Renames, copies and new folders end with a flush of the parent folder.
 */
#include "core/ItemFolder.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/DurableFiles.h"
#include "core/QmLogger.h"

namespace fs = std::filesystem;

namespace itemfolder {

namespace {

constexpr size_t kNameMax = 255;  // bytes in one name, as the file systems allow
constexpr int kMostCopies = 10000;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

bool HasExtension(const fs::path& path, const std::string& extension) {
    return SameIgnoringCase(path.extension().string(), extension);
}

std::string FolderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// Moves `from` to `to` unless `to` exists; errno tells why not.
bool MoveNoReplace(const std::string& from, const std::string& to) {
    // The kernel tests and renames in one step, so a file that another program creates at the last
    // moment is not overwritten.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool CopyFileFlushed(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL makes this fail when the target exists, so the caller must pass a free name.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!durable::WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    // The calls stand before "&& ok" so that flush and close run even after a failed copy.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// Copies the folder's forms and subfolders into the existing folder `to`; links and other
// kinds of entries are left behind.
bool CopyTree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(from, error)) {
        const fs::path target = to / entry.path().filename();
        // Links are tested first because is_directory follows them: a link to a parent folder
        // would otherwise make the copy descend without end.
        if (entry.is_symlink(error))
            continue;
        if (entry.is_directory(error)) {
            // A failure stops the whole copy and leaves what was made so far; Copy removes it from
            // the top.
            if (::mkdir(target.c_str(), 0700) != 0 || !CopyTree(entry.path(), target))
                return false;
        } else if (entry.is_regular_file(error)) {
            if (!CopyFileFlushed(entry.path().string(), target.string()))
                return false;
        }
    }
    // SyncFolderOf flushes the folder that holds the given path, so a name below `to` is added to
    // have `to` itself flushed. No entry of that name is needed.
    return !error && durable::SyncFolderOf((to / "x").string());
}

}  // namespace

std::vector<FileInfoPtr> ListFolder(const std::string& folder, const std::string& extension,
                                    const char* component) {
    std::vector<FileInfoPtr> list;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string fileName = entry.path().filename().string();
        // Skipping dot names also hides the ".copy-" temporaries that Copy makes in the same
        // folder.
        if (fileName.empty() || fileName[0] == '.')
            continue;
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            list.push_back(
                std::make_shared<FileInfo>(FileInfo{entry.path().string(), fileName, true}));
        } else if (HasExtension(entry.path(), extension)) {
            // Files are shown without their last extension, so "a.b.ext" is listed as "a.b" when
            // ".ext" is asked for, while folders above keep their full name.
            list.push_back(std::make_shared<FileInfo>(
                FileInfo{entry.path().string(), entry.path().stem().string(), false}));
        }
    }
    if (error)
        MainLog()->Log("%s - *** ERROR *** Can't list folder '%s': %s\n", component, folder.c_str(),
                       error.message().c_str());
    // Folders come before files, each group by name without regard to case. Names equal in that
    // sense keep the order in which the folder gave them.
    std::stable_sort(list.begin(), list.end(), [](const FileInfoPtr& a, const FileInfoPtr& b) {
        if (a->isFolder != b->isFolder)
            return a->isFolder;
        return QString::fromStdString(a->name).compare(QString::fromStdString(b->name),
                                                       Qt::CaseInsensitive) < 0;
    });
    return list;
}

bool IsValidName(const std::string& name, const char* forbidden, const std::string& extension) {
    // The limit counts bytes, not characters, and includes the extension: with a four-byte
    // extension, 251 bytes are left for the name. A leading dot is refused, as ListFolder would
    // not show such an item.
    if (name.empty() || name[0] == '.' || name.size() + extension.size() > kNameMax)
        return false;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    return name.find_first_of(forbidden) == std::string::npos;
}

bool NameTaken(const std::string& folder, const std::string& fileName, const std::string& except) {
    // Throws filesystem_error when the folder can't be read, which callers have to catch. `except`
    // is compared as a path, so it must be spelled with the same folder text as `folder`.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!except.empty() && entry.path() == fs::path(except))
            continue;
        if (SameIgnoringCase(entry.path().filename().string(), fileName))
            return true;
    }
    return false;
}

std::string UniquePath(const std::string& folder, const std::string& base,
                       const std::string& extension, const char* component) {
    try {
        std::string fileName = base + extension;
        // For base "A" the names tried are "A", "A (1)", "A (2)" and so on up to "A (10000)", each
        // with the extension. If that one is taken too, the empty result tells the caller there is
        // no name.
        for (int number = 1; NameTaken(folder, fileName); ++number) {
            if (number > kMostCopies)
                return {};
            fileName = base + " (" + std::to_string(number) + ")" + extension;
        }
        return folder + "/" + fileName;
    } catch (const fs::filesystem_error& error) {
        MainLog()->Log("%s - *** ERROR *** Can't read folder '%s': %s\n", component, folder.c_str(),
                       error.what());
        return {};
    }
}

Outcome Rename(const FileInfo& item, const std::string& label, std::string& newPath,
               const char* forbidden, const char* component) {
    // The label comes without an extension, and a file keeps its own: label "B" for "/d/A.ext"
    // gives "/d/B.ext".
    const std::string extension =
        item.isFolder ? std::string() : fs::path(item.path).extension().string();
    const std::string folder = FolderOf(item.path);
    if (label.empty())
        return Outcome::Unchanged;
    if (!IsValidName(label, forbidden, extension))
        return Outcome::BadName;
    const std::string target = folder + "/" + label + extension;
    if (target == item.path)
        return Outcome::Unchanged;
    try {
        // The item's own entry is left out of the search, so changing only the case, as from
        // "form" to "Form", is not taken for a clash.
        if (NameTaken(folder, label + extension, item.path))
            return Outcome::Exists;
    } catch (const fs::filesystem_error&) {
        return Outcome::Failed;
    }
    if (!MoveNoReplace(item.path, target)) {
        // Saved at once, because logging may change errno before it is examined.
        const int why = errno;
        MainLog()->Log("%s - *** ERROR *** Can't rename '%s' to '%s': %s\n", component,
                       item.path.c_str(), target.c_str(), std::strerror(why));
        return why == EEXIST ? Outcome::Exists : Outcome::Failed;
    }
    durable::SyncFolderOf(target);
    newPath = target;
    return Outcome::Done;
}

std::string Copy(const FileInfo& item, const char* component) {
    const std::string folder = FolderOf(item.path);
    // The copy is built under a hidden name in the same folder and moved to its visible name only
    // when complete. Being in the same folder, the move is a plain rename.
    std::string temporary = folder + "/.copy-XXXXXX";
    bool copied = false;
    if (item.isFolder) {
        copied = ::mkdtemp(temporary.data()) && CopyTree(item.path, temporary);
    } else {
        // Only the unique name is wanted here. The file is removed again because CopyFileFlushed
        // insists on creating its target itself.
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            copied = CopyFileFlushed(item.path, temporary);
        }
    }
    const std::string extension =
        item.isFolder ? std::string() : fs::path(item.path).extension().string();
    // Another program may take the free name first: then the next one is tried.
    for (int attempt = 0; copied && attempt < 10; ++attempt) {
        // The folder is read afresh in each round, so a name lost to another program is passed
        // over the next time.
        const std::string target = UniquePath(folder, item.name, extension, component);
        if (target.empty())
            break;
        if (MoveNoReplace(temporary, target)) {
            durable::SyncFolderOf(target);
            return target;
        }
        // Only a name taken in the meantime is worth another round; other errors would come again.
        if (errno != EEXIST)
            break;
    }
    MainLog()->Log("%s - *** ERROR *** Can't copy '%s'.\n", component, item.path.c_str());
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    return {};
}

Outcome CreateFolder(const std::string& parent, const std::string& name, const char* component) {
    if (name.empty())
        return Outcome::Unchanged;
    if (!IsValidName(name, kFolderForbidden, {}))
        return Outcome::BadName;
    try {
        // Finds names that differ only in case, which mkdir would accept on a file system that
        // tells them apart.
        if (NameTaken(parent, name))
            return Outcome::Exists;
    } catch (const fs::filesystem_error&) {
        return Outcome::Failed;
    }
    const std::string path = parent + "/" + name;
    if (::mkdir(path.c_str(), 0700) != 0) {
        const int why = errno;
        MainLog()->Log("%s - *** ERROR *** Can't create folder '%s': %s\n", component, path.c_str(),
                       std::strerror(why));
        return why == EEXIST ? Outcome::Exists : Outcome::Failed;
    }
    durable::SyncFolderOf(path);
    return Outcome::Done;
}

bool RemoveForGood(const std::string& path, const char* component) {
    std::error_code error;
    // A path that doesn't exist is no error and gives true. Links are removed themselves, not what
    // they point to.
    fs::remove_all(path, error);
    if (error)
        MainLog()->Log("%s - *** ERROR *** Can't delete '%s': %s\n", component, path.c_str(),
                       error.message().c_str());
    return !error;
}

}  // namespace itemfolder
