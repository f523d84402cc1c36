#pragma once

#include <cstdint>
#include <string>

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
    };

    // OnBegin, the root's folders, the root's files, OnEnd (always). True when the first three
    // succeeded.
    static bool Scan(Reader& reader);

    // The mask that matches no file, for walks that only want folders.
    static constexpr const char* kNoFilesMask = "__NOFILES__";

    // Reads an entry's data; false when it cannot be read.
    static bool ReadEntryData(const std::string& path, EntryData& entry);

private:
    static bool ScanFolders(Reader& reader, const std::string& folder);
    static bool ScanFiles(Reader& reader, const std::string& folder);
};
