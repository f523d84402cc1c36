// Annotations kept in the recording itself: bookmarks in the header tree and the file log.
#include <boost/algorithm/string/predicate.hpp>
#include <cstdarg>
#include <cstdio>

#include "core/QmLogger.h"
#include "core/TreeNumber.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "recording/ZelPayload.h"

namespace {

constexpr const char* kBookmarks = "Bookmarks";
constexpr const char* kBookmark = "Bookmark";

}  // namespace

bool ZelFile::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_file && m_file->IsOpen();
}

bool ZelFile::GetBookmarks(std::vector<Bookmark>& list) const {
    std::lock_guard lock(m_lock);
    list.clear();
    if (m_headerView) {
        const ZelHeaderView& view = *m_headerView;
        const uint32_t marks = view.Find(kBookmarks);
        if (marks == ZelHeaderView::kNone)
            return true;
        for (uint32_t node = view.FirstChild(marks); node != ZelHeaderView::kNone;
             node = view.NextSibling(node)) {
            if (!boost::algorithm::iequals(view.Key(node), kBookmark))
                continue;
            Bookmark mark;
            const uint32_t name = view.Find("<xmlattr>.name", node);
            mark.name = name == ZelHeaderView::kNone ? "Bookmark" : view.Data(name);
            mark.start = view.Number<int64_t>("<xmlattr>.start", -1, node);
            mark.end = view.Number<int64_t>("<xmlattr>.end", -1, node);
            if (mark.start != mark.end)
                list.push_back(std::move(mark));
        }
        return true;
    }
    try {
        const auto marks = m_header.get_child_optional(kBookmarks);
        if (!marks)
            return true;
        for (const auto& [name, node] : *marks) {
            if (!boost::algorithm::iequals(name, kBookmark))
                continue;
            Bookmark mark;
            mark.name = node.get<std::string>("<xmlattr>.name", "Bookmark");
            mark.start = tree_number::Get<int64_t>(node, "<xmlattr>.start", -1);
            mark.end = tree_number::Get<int64_t>(node, "<xmlattr>.end", -1);
            if (mark.start != mark.end)
                list.push_back(std::move(mark));
        }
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

bool ZelFile::AddLogEntry(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool result = AddLogEntryV(format, args);
    va_end(args);
    return result;
}

bool ZelFile::AddLogEntryV(const char* format, va_list args) {
    std::lock_guard lock(m_lock);
    if (!IsOpen())
        return false;
    char* formatted = nullptr;
    if (vasprintf(&formatted, format, args) < 0)
        return false;
    std::string entry = FileLogTimestamp() + " " + formatted;
    std::free(formatted);
    if (entry.back() != '\n')
        entry += '\n';
    try {
        std::string log;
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
        if (log.size() + entry.size() > zelpayload::kMaxTextBytes)
            throw Exception("the file log is full: " +
                            zelpayload::TooLongText(log.size() + entry.size()));
        log += entry;
        const std::vector<uint8_t> payload = zelpayload::Compress(log);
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
        text.clear();
        return false;
    }
}
