/*
 * Turns inotify events into a list of folders in which names changed. Watch scans the tree, makes
 * one child object per folder and maps each watch number to its object; children hold only a path,
 * a write time, a watch number and a flag, while the root does the work through its channel. Drain
 * reads what the kernel has queued, sets the flags and adds or drops children as folders come and
 * go. CheckChanges, Rearm and ResetChanges all drain first and then clear flags. These calls hold
 * the root's lock, and the private helpers rely on their caller holding it.
 */
#include "FolderWatchInfo.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "DirScanner.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "recording/ZelSaveJournal.h"

namespace {

constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// The slash test keeps siblings apart: "/rec/a" is below "/rec" because its character 4 is '/',
// but "/rec2" is not, as it has '2' there.
bool IsSameOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

// Collects every folder below a root, at any depth.
class FolderCollector : public DirScanner::Reader {
public:
    explicit FolderCollector(const std::string& root)
        : Reader(root, DirScanner::kNoFilesMask, -1) {}
    bool OnFolder(const std::string& path, const DirScanner::EntryData& entry) override {
        folders.emplace_back(path, entry.lastWriteTime);
        return true;
    }
    std::vector<std::pair<std::string, uint64_t>> folders;
};

}  // namespace

struct FolderWatchInfo::Channel {
    int fd = -1;
    bool limitLogged = false;
    // Raw pointers to the root and to objects owned by m_children; an entry must be erased before
    // its child is released.
    std::unordered_map<int, FolderWatchInfo*> byWatch;
    ~Channel() {
        if (fd >= 0)
            close(fd);
    }
};

FolderWatchInfo::FolderWatchInfo() = default;

FolderWatchInfo::~FolderWatchInfo() = default;

bool FolderWatchInfo::Watch(const std::string& root) {
    std::lock_guard lock(m_lock);
    m_children.clear();
    // On a second call this destroys the old channel, whose destructor closes the descriptor and
    // so ends all its watches.
    m_channel = std::make_shared<Channel>();
    m_channel->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_path = NormalisePath(root);
    m_changed = false;
    RefreshLastWriteTime();
    if (m_channel->fd < 0) {
        MainLog()->Log("ZelDBCache - *** ERROR *** Cannot watch folder '%s' (%d).\n",
                       m_path.c_str(), errno);
        return false;
    }
    AddFolderTree(m_path, false);
    AddWatch(*this);
    return m_wd >= 0;
}

void FolderWatchInfo::AddWatch(FolderWatchInfo& info) {
    info.m_wd = inotify_add_watch(m_channel->fd, info.m_path.c_str(),
                                  kNameChanges | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (info.m_wd >= 0) {
        m_channel->byWatch[info.m_wd] = &info;
        return;
    }
    // A child over the limit keeps m_wd at -1 but stays in m_children, so CollectFolders still
    // lists it. The warning comes once per channel.
    if (errno == ENOSPC) {
        if (!m_channel->limitLogged)
            MainLog()->Log(
                "ZelDBCache - ### WARNING ### The system's limit of folder watches is "
                "reached at '%s'; further folders are found by polling only.\n",
                info.m_path.c_str());
        m_channel->limitLogged = true;
    } else if (&info == this) {
        MainLog()->Log("ZelDBCache - *** ERROR *** Cannot watch folder '%s' (%d).\n",
                       info.m_path.c_str(), errno);
    }
}

void FolderWatchInfo::AddFolderTree(const std::string& folder, bool markChanged) {
    std::vector<std::pair<std::string, uint64_t>> folders;
    // The root is this object and gets no child. A new folder needs an entry of its own, since the
    // collector gives only what lies below it; if it has vanished again, nothing is added.
    if (folder != m_path) {
        DirScanner::EntryData entry;
        if (!DirScanner::ReadEntryData(folder, entry) || !entry.isDirectory)
            return;
        folders.emplace_back(folder, entry.lastWriteTime);
    }
    FolderCollector collector(folder);
    DirScanner::Scan(collector);
    folders.insert(folders.end(), collector.folders.begin(), collector.folders.end());
    for (const auto& [path, lastWrite] : folders) {
        auto child = std::make_shared<FolderWatchInfo>();
        child->m_path = path;
        child->m_lastWriteTime = lastWrite;
        // Files may have arrived before the watch existed: a new folder counts as changed.
        child->m_changed = markChanged;
        AddWatch(*child);
        m_children.push_back(std::move(child));
    }
}

void FolderWatchInfo::RemoveFolderTree(const std::string& folder) {
    auto gone = [&](const std::shared_ptr<FolderWatchInfo>& child) {
        if (!IsSameOrBelow(child->m_path, folder))
            return false;
        // The kernel's watch follows a renamed folder, so it must be removed or it would go on
        // reporting under the old path. With the map entry gone, the IN_IGNORED event that this
        // removal causes finds no owner in Drain and is skipped.
        if (child->m_wd >= 0) {
            m_channel->byWatch.erase(child->m_wd);
            inotify_rm_watch(m_channel->fd, child->m_wd);
        }
        return true;
    };
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(), gone), m_children.end());
}

void FolderWatchInfo::Drain() {
    if (!m_channel || m_channel->fd < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(m_channel->fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Advanced before any continue below, which would otherwise loop on the same record;
            // len includes the padding after the name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder may have changed.
                m_changed = true;
                for (auto& child : m_children)
                    child->m_changed = true;
                continue;
            }
            const auto found = m_channel->byWatch.find(event->wd);
            if (found == m_channel->byWatch.end())
                continue;
            FolderWatchInfo* info = found->second;
            // A recording's save journal comes and goes with every save: no change of calls.
            if (!(event->mask & IN_ISDIR) && event->len > 0 &&
                ZelSaveJournal::IsJournalName(event->name))
                continue;
            // The kernel has dropped this watch, as it does when the folder is deleted. A child
            // stays listed until its parent's event removes it.
            if (event->mask & IN_IGNORED) {
                m_channel->byWatch.erase(found);
                info->m_wd = -1;
                if (info == this)
                    MainLog()->Log(
                        "ZelDBCache - ### WARNING ### Folder '%s' is no longer "
                        "watched.\n",
                        m_path.c_str());
                continue;
            }
            info->m_changed = true;
            if (!(event->mask & IN_ISDIR) || event->len == 0)
                continue;
            // For the root "/" the prefix is empty, so a folder "a" gives "/a" and not "//a".
            const std::string sub =
                (info->m_path == "/" ? "" : info->m_path) + "/" + std::string(event->name);
            // A rename within the tree arrives as IN_MOVED_FROM and then IN_MOVED_TO, so the old
            // subtree is dropped and then scanned again under its new path.
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                AddFolderTree(sub, true);
            } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                RemoveFolderTree(sub);
            }
        }
    }
}

int FolderWatchInfo::RecursiveHandle() const {
    std::lock_guard lock(m_lock);
    return m_channel && m_wd >= 0 ? m_channel->fd : -1;
}

void FolderWatchInfo::Rearm() {
    std::lock_guard lock(m_lock);
    Drain();
    // Children keep their flags, so the next CheckChanges still reports what was drained here.
    m_changed = false;
}

void FolderWatchInfo::RefreshLastWriteTime() {
    DirScanner::EntryData entry;
    if (DirScanner::ReadEntryData(m_path, entry))
        m_lastWriteTime = entry.lastWriteTime;
}

void FolderWatchInfo::CheckChanges(std::vector<std::string>& changed) {
    std::lock_guard lock(m_lock);
    Drain();
    auto report = [&](FolderWatchInfo& info) {
        if (!info.m_changed)
            return;
        info.m_changed = false;
        changed.push_back(info.m_path);
        info.RefreshLastWriteTime();
    };
    report(*this);
    for (auto& child : m_children)
        report(*child);
}

void FolderWatchInfo::ResetChanges() {
    std::lock_guard lock(m_lock);
    Drain();
    m_changed = false;
    for (auto& child : m_children)
        child->m_changed = false;
}

void FolderWatchInfo::CollectFolders(std::vector<std::string>& folders) const {
    std::lock_guard lock(m_lock);
    folders.push_back(m_path);
    for (const auto& child : m_children)
        folders.push_back(child->m_path);
}
