#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/QmException.h"
#include "recording/QmFile.h"

// The redo journal that makes a recording's save all-or-nothing while the recording keeps its
// inode, its lock and its creation time.
//
// A save collects its writes and truncations here instead of changing the file; reads during
// the save see the file as the save has changed it so far. Commit then writes every change to a
// hidden journal file next to the recording (".<name>.sonnex-journal"), flushes it and its folder,
// applies the changes in place, flushes the recording and removes the journal. A stop before the
// journal is whole leaves the recording untouched (the incomplete journal is discarded); a stop
// after it finishes the save at the next open (Recover).
class ZelSaveJournal {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    // Called after each write or truncation, and after each flush; a throwing hook ends the
    // commit there, as a crash would. For fault-injection runs.
    struct Hooks {
        std::function<void()> afterWrite;
        std::function<void()> afterFlush;
    };

    enum class Recovery { kNothing, kFinished, kDiscarded };

    static std::string PathFor(const std::string& recordingPath);
    // Whether a file name is that of a save journal (so folder scans can tell them apart).
    static bool IsJournalName(const std::string& fileName);
    // Whether something by the journal's name lies next to the recording.
    static bool Exists(const std::string& recordingPath);

    // Starts collecting changes to the open file, as it is now.
    explicit ZelSaveJournal(QmFile& file);

    uint32_t Read(uint64_t offset, void* buffer, uint32_t count);
    void Write(uint64_t offset, const void* data, uint32_t count);
    void Write(uint64_t offset, std::vector<uint8_t>&& bytes);
    void SetEnd(uint64_t size);
    uint64_t Size() const { return m_size; }

    // Makes the collected changes current. Throws ZelSaveJournal::Exception or QmFile::Exception;
    // after a throw, Durable() tells whether the journal was whole on disk (the next Recover then
    // finishes the save) or not (the recording is as it was).
    void Commit(const Hooks& hooks);
    bool Durable() const { return m_durable; }

    // Finishes or discards what an interrupted save left next to the open recording.
    static Recovery Recover(QmFile& file);
    // For a recording that may only be read: the whole journal an interrupted save left next to
    // it, as a view whose Read and Size show the recording as the save made it; null when there
    // is none. The journal stays for the next writer to finish.
    static std::unique_ptr<ZelSaveJournal> Pending(QmFile& file);

private:
    struct Change {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    struct Whole {
        uint64_t keep = 0;
        uint64_t size = 0;
        std::vector<Change> changes;
    };
    enum class Found { kNone, kBroken, kWhole };
    static Found ReadJournal(QmFile& file, Whole& whole);
    // Writes the journal to the open descriptor; false on a write error.
    bool WriteTo(int fd, const QmFile::Identity& identity) const;
    static void Apply(QmFile& file, uint64_t keep, uint64_t size,
                      const std::vector<Change>& changes, const std::function<void()>& afterWrite);

    QmFile& m_file;
    std::vector<Change> m_changes;
    uint64_t m_original;  // file size when the save began
    uint64_t m_keep;      // bytes of the original file that may still show through
    uint64_t m_size;      // file size as the save has made it
    bool m_truncated = false;
    bool m_durable = false;
};
