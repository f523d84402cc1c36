#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Change notifications on a watched folder and every folder below it. Only names are watched:
// files and folders created, deleted or renamed. Content changes are not reported.
//
// A root watch owns one inotify descriptor (its "recursive" notification: readable when a change
// happened anywhere below the root) with one watch per folder. Folders created later are watched
// as they appear. The operations below are for roots; children exist to be reported.
class FolderWatchInfo {
public:
    FolderWatchInfo();
    ~FolderWatchInfo();

    FolderWatchInfo(const FolderWatchInfo&) = delete;
    FolderWatchInfo& operator=(const FolderWatchInfo&) = delete;

    // Starts watching the root and every folder below it. False when the root cannot be watched
    // at all; folders beyond the system's watch limit are only logged (polling still finds them).
    bool Watch(const std::string& root);

    // The descriptor to wait on for changes anywhere below the root; -1 when not watched.
    int RecursiveHandle() const;

    // Takes the pending notifications, so the recursive handle is quiet again, and forgets the
    // root's own changes.
    void Rearm();

    // Appends every folder (the root or below) with a change since the last call.
    void CheckChanges(std::vector<std::string>& changed);

    // Forgets every pending change of the root and all folders below it.
    void ResetChanges();

    // The root followed by every folder below it.
    void CollectFolders(std::vector<std::string>& folders) const;

    const std::string& Path() const { return m_path; }
    uint64_t LastWriteTime() const { return m_lastWriteTime; }

private:
    struct Channel;

    void AddWatch(FolderWatchInfo& info);
    void AddFolderTree(const std::string& folder, bool markChanged);
    void RemoveFolderTree(const std::string& folder);
    void Drain();
    void RefreshLastWriteTime();

    mutable std::recursive_mutex m_lock;
    std::string m_path;
    uint64_t m_lastWriteTime = 0;
    int m_wd = -1;
    bool m_changed = false;
    std::shared_ptr<Channel> m_channel;
    std::vector<std::shared_ptr<FolderWatchInfo>> m_children;
};
