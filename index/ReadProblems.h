#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What the index service could not read, and why. Each pass notes what it finds; when it ends,
// its findings replace what was known of the files it went over, so a file mended or removed
// leaves the list at the next pass. A file that stays as it was is not news: Found tells the
// caller whether to log it. Any thread may read the list.
class ReadProblems {
public:
    enum class Kind {
        kEncrypted,      // no pass phrase set opens it
        kDamaged,        // the recording layer refused it
        kUnreadable,     // the system refused to open it (permissions)
        kMissingFolder,  // a watched folder that is not there
        kCount
    };
    static const char* KindText(Kind kind);

    struct Problem {
        std::string path;
        Kind kind = Kind::kDamaged;
        std::string reason;  // what the recording layer or the system said
    };
    struct Snapshot {
        std::vector<Problem> problems;  // by path
        std::array<size_t, static_cast<size_t>(Kind::kCount)> counts{};
        size_t Count(Kind kind) const { return counts[static_cast<size_t>(kind)]; }
        size_t Total() const;
    };

    // Notes what the running pass found at `path`; `stamp` tells a file's versions apart (its
    // modified time). True when it is not what was known of that path: a line for the log.
    bool Found(const std::string& path, Kind kind, const std::string& reason,
               const std::string& stamp = {});
    // The pass went over the files of `folder` itself (not those below): what it found there
    // replaces what was known there. False when nothing known changed.
    bool EndFolderPass(const std::string& folder);
    // The pass went over every watched folder: what it found replaces all.
    bool EndFullPass();
    // A pass cut short: what it found is dropped, what was known stays.
    void DropPass();

    Snapshot Current() const;

private:
    struct Entry {
        Kind kind;
        std::string reason;
        std::string stamp;
        bool operator==(const Entry&) const = default;
    };

    mutable std::mutex m_lock;
    std::map<std::string, Entry> m_known;
    std::map<std::string, Entry> m_found;  // by the running pass
};
