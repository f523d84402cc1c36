/*
 * Keeps two maps by path: what finished passes established and what the running pass has found so
 * far. Found writes only to the second; ending a pass merges it into the first or replaces the
 * first with it, and DropPass discards it. Current copies the first, so readers never see a
 * half-finished pass. One mutex guards both maps.
 */
#include "index/ReadProblems.h"

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/a.wav" gives "/", which is also how WithoutTrailingSlash leaves the root, so the two
    // compare equal.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

const char* ReadProblems::KindText(Kind kind) {
    switch (kind) {
        case Kind::kEncrypted:
            return "encrypted without a pass phrase";
        case Kind::kDamaged:
            return "damaged";
        case Kind::kUnreadable:
            return "unreadable";
        case Kind::kMissingFolder:
            return "missing folder";
        case Kind::kCount:
            break;
    }
    return "";
}

size_t ReadProblems::Snapshot::Total() const {
    size_t total = 0;
    for (size_t count : counts)
        total += count;
    return total;
}

bool ReadProblems::Found(const std::string& path, Kind kind, const std::string& reason,
                         const std::string& stamp) {
    std::lock_guard lock(m_lock);
    const Entry entry{kind, reason, stamp};
    const auto known = m_known.find(path);
    // The stamp counts too: the same damage in a file with a new stamp is news again.
    const bool news = known == m_known.end() || !(known->second == entry);
    const auto [found, added] = m_found.insert_or_assign(path, entry);
    // Seen twice in one pass (a folder scanned again by a change): one line is enough.
    return news && added;
}

bool ReadProblems::EndFolderPass(const std::string& folder) {
    std::lock_guard lock(m_lock);
    const std::string own = WithoutTrailingSlash(folder);
    std::map<std::string, Entry> known = m_known;
    for (auto it = known.begin(); it != known.end();) {
        // For "/calls/", "/calls/a.wav" is dropped but "/calls/x/b.wav" stays. Missing folders
        // stay too, since a pass over one folder's files says nothing about them.
        if (it->second.kind != Kind::kMissingFolder && FolderOf(it->first) == own)
            it = known.erase(it);
        else
            ++it;
    }
    for (auto& [path, entry] : m_found)
        known.insert_or_assign(path, std::move(entry));
    m_found.clear();
    // Compared after the merge, so a problem erased above and found again unchanged does not count
    // as a change.
    const bool changed = known != m_known;
    m_known = std::move(known);
    return changed;
}

bool ReadProblems::EndFullPass() {
    std::lock_guard lock(m_lock);
    const bool changed = m_found != m_known;
    m_known = std::move(m_found);
    // A moved-from map has unspecified contents; clearing it gives the next pass an empty start.
    m_found.clear();
    return changed;
}

void ReadProblems::DropPass() {
    std::lock_guard lock(m_lock);
    m_found.clear();
}

ReadProblems::Snapshot ReadProblems::Current() const {
    std::lock_guard lock(m_lock);
    Snapshot snapshot;
    snapshot.problems.reserve(m_known.size());
    for (const auto& [path, entry] : m_known) {
        snapshot.problems.push_back({path, entry.kind, entry.reason});
        ++snapshot.counts[static_cast<size_t>(entry.kind)];
    }
    return snapshot;
}
