// Annotations kept in the recording itself: bookmarks in the header tree and the file log.
#include <boost/algorithm/string/predicate.hpp>
#include <cstdarg>
#include <cstdio>

#include "core/QmLogger.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "recording/ZelHeaderNode.h"
#include "recording/ZelPayload.h"

namespace {

constexpr const char* kBookmarks = "Bookmarks";
constexpr const char* kBookmark = "Bookmark";

}  // namespace

// Takes m_lock even though AddLogEntryV calls it with the lock already held, so m_lock must be a
// mutex that the same thread can lock again.
bool ZelFile::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_file && m_file->IsOpen();
}

bool ZelFile::GetBookmarks(std::vector<Bookmark>& list) const {
    std::lock_guard lock(m_lock);
    list.clear();
    // From the header as read while there is no tree; the same reading either way.
    auto read = [&](const auto& header) {
        header.ForEachChild(kBookmarks, [&](const std::string& key, const auto& node) {
            if (!boost::algorithm::iequals(key, kBookmark))
                return;
            Bookmark mark;
            mark.name = node.Text("<xmlattr>.name", "Bookmark");
            mark.start = node.template Number<int64_t>("<xmlattr>.start", -1);
            mark.end = node.template Number<int64_t>("<xmlattr>.end", -1);
            if (mark.start != mark.end)
                list.push_back(std::move(mark));
        });
    };
    try {
        if (m_headerView)
            read(zelheader::ViewNode{*m_headerView});
        else
            read(zelheader::TreeNode{m_header});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ZelFile::SetBookmarks(const std::vector<Bookmark>& list) {
    std::lock_guard lock(m_lock);
    try {
        ZelHeaderTree marks;
        for (const Bookmark& mark : list) {
            if (mark.start >= mark.end)
                continue;
            ZelHeaderTree& node = marks.add_child(kBookmark, ZelHeaderTree());
            node.put("<xmlattr>.name", mark.name);
            node.put("<xmlattr>.start", std::to_string(mark.start));
            node.put("<xmlattr>.end", std::to_string(mark.end));
        }
        // Replace the node where it stands, so the header keeps its order, and drop any second
        // spelling of it.
        HeaderTree();
        auto first = m_header.end();
        for (auto it = m_header.begin(); it != m_header.end();) {
            if (!boost::algorithm::iequals(it->first, kBookmarks)) {
                ++it;
            } else if (first == m_header.end()) {
                first = it++;
            } else {
                it = m_header.erase(it);
            }
        }
        if (first == m_header.end())
            m_header.push_back({kBookmarks, std::move(marks)});
        else
            first->second = std::move(marks);
        m_headerDirty = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The result is held in a variable because va_end has to run before the function returns.
bool ZelFile::AddLogEntry(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool result = AddLogEntryV(format, args);
    va_end(args);
    return result;
}

// Adding a line means reading the whole log, appending to it and storing it again. The lock is
// held from start to end, otherwise two threads could read the same old log and one entry would be
// lost.
bool ZelFile::AddLogEntryV(const char* format, va_list args) {
    std::lock_guard lock(m_lock);
    if (!IsOpen())
        return false;
    char* formatted = nullptr;
    // On failure the pointer's content is undefined, so it is freed only on the path where the
    // text was made.
    if (vasprintf(&formatted, format, args) < 0)
        return false;
    std::string entry = FileLogTimestamp() + " " + formatted;
    std::free(formatted);
    // The timestamp and space come first, so the entry has a last character even when the
    // formatted text is empty.
    if (entry.back() != '\n')
        entry += '\n';
    try {
        std::string log;
        // No chunk yet means an empty log that this entry starts. The stored size is checked
        // before the payload is fetched, so an oversized chunk is refused without being loaded.
        if (const ChunkInfo* chunk = Find(zelchunk::kFileLog)) {
            if (chunk->size > zelpayload::kMaxStoredBytes)
                throw Exception("the file log cannot be read: " +
                                zelpayload::TooLongText(chunk->size));
            std::vector<uint8_t> payload;
            GetChunkData(zelchunk::kFileLog, payload);
            // A log we cannot read is left exactly as it is rather than replaced.
            std::string why;
            if (!payload.empty() && !zelpayload::Decompress(payload, log, &why))
                throw Exception("the file log cannot be read: " + why);
        }
        // An entry that would pass the limit is refused whole; older lines are not trimmed to make
        // room.
        if (log.size() + entry.size() > zelpayload::kMaxTextBytes)
            throw Exception("the file log is full: " +
                            zelpayload::TooLongText(log.size() + entry.size()));
        log += entry;
        const std::vector<uint8_t> payload = zelpayload::Compress(log);
        // An empty result counts as a failed compression, and returning here keeps it from
        // replacing the stored log.
        if (payload.empty())
            return false;
        SetChunkData(zelchunk::kFileLog, payload);
    } catch (const std::exception& e) {
        MainLog()->Log("*** ERROR *** ZelFile: Can't add a log entry to file %s. Error: %s\n",
                       GetPath().c_str(), e.what());
        return false;
    }
    return Save();
}

// A missing chunk and an empty payload both give true with empty text; false is kept for a log
// that exists but cannot be read.
bool ZelFile::GetLog(std::string& text) {
    std::lock_guard lock(m_lock);
    text.clear();
    try {
        if (!Find(zelchunk::kFileLog))
            return true;
        if (Find(zelchunk::kFileLog)->size > zelpayload::kMaxStoredBytes)
            throw Exception(zelpayload::TooLongText(Find(zelchunk::kFileLog)->size));
        std::vector<uint8_t> payload;
        GetChunkData(zelchunk::kFileLog, payload);
        if (payload.empty())
            return true;
        std::string why;
        if (!zelpayload::Decompress(payload, text, &why))
            throw Exception(why);
        return true;
    } catch (const std::exception& e) {
        MainLog()->Log("*** ERROR *** ZelFile: Can't read the file log of %s. Error: %s\n",
                       GetPath().c_str(), e.what());
        // Drops anything Decompress put into the text before it failed.
        text.clear();
        return false;
    }
}
