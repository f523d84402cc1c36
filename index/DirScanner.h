#pragma once

#include <cstdint>
#include <string>

class TwoThreadLoop;

// Recursive directory walker: subfolders are visited depth-first before the files of their
// parent, and everything found is reported to a Reader.
class DirScanner {
public:
    // What the walk knows about one directory entry. Times are 100-nanosecond units since
    // 1601-01-01 UTC.
    struct EntryData {
        bool isDirectory = false;
        uint64_t creationTime = 0;
        uint64_t lastAccessTime = 0;
        uint64_t lastWriteTime = 0;
        uint64_t size = 0;
        std::string name;
    };

    // Why the walk left an entry out. Each is logged with the entry's path as it happens.
    enum class Skip {
        kUnreadableFolder,  // cannot be listed (permissions, gone, path too long)
        kLinkLoop,          // a symbolic link that leads round in a circle
        kDanglingLink,      // a symbolic link to nothing
        kUnreadableFile,    // its data cannot be read
        kNameNotUtf8,       // its name is not UTF-8 text: the index could not keep it whole
        kCount
    };
    static const char* SkipText(Skip reason);

    class Reader {
    public:
        // maxDepth: -1 walks the whole tree, 1 only the root's files, n the root and n-1
        // levels below it.
        Reader(const std::string& root, std::string mask, int maxDepth);
        virtual ~Reader() = default;

        virtual bool OnBegin() { return true; }
        virtual void OnEnd() {}
        // False stops the walk with failure.
        virtual bool ShouldContinue(const std::string& /*path*/) { return true; }
        virtual bool OnFile(const std::string& /*folder*/, const std::string& /*name*/,
                            const EntryData& /*entry*/) {
            return true;
        }
        // False stops the walk with failure.
        virtual bool OnFolder(const std::string& /*path*/, const EntryData& /*entry*/) {
            return true;
        }
        // An entry left out; the walk goes on.
        virtual void OnSkipped(const std::string& /*path*/, Skip /*reason*/) {}

        const std::string& Root() const { return m_root; }
        const std::string& Mask() const { return m_mask; }
        int MaxDepth() const { return m_maxDepth; }
        uint64_t VisitedCount() const { return m_visited; }

    private:
        friend class DirScanner;
        std::string m_root;
        std::string m_mask;
        int m_depth = 0;
        int m_maxDepth;
        uint64_t m_visited = 0;
        TwoThreadLoop* m_loop = nullptr;  // during Scan, where a second thread reads file data
    };

    // OnBegin, the root's folders, the root's files, OnEnd (always). True when the first three
    // succeeded; a root that cannot be listed fails, while a folder or file below it that
    // cannot be read is skipped (OnSkipped) and the walk goes on.
    static bool Scan(Reader& reader);

    // The mask that matches no file, for walks that only want folders.
    static constexpr const char* kNoFilesMask = "__NOFILES__";

    // Reads an entry's data; false when it cannot be read.
    static bool ReadEntryData(const std::string& path, EntryData& entry);
    // The same for a path relative to an open folder (or AT_FDCWD); `name` becomes the entry's
    // name.
    static bool ReadEntryData(int folderFd, const std::string& path, const std::string& name,
                              EntryData& entry);

private:
    static bool ScanFolders(Reader& reader, const std::string& folder);
    static bool ScanFiles(Reader& reader, const std::string& folder);
};
