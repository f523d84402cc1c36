// The call header text of a recording: parsed, read through the accessors a viewer uses, and
// written back. A header that reads but cannot be read again after a save would lose the
// recording, so that is checked too. The header as read (what the indexer looks values up in)
// must hold what the tree holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "recording/ZelFile.h"
#include "recording/ZelHeaderView.h"
#include "recording/ZelHeaderXml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

namespace {

void ExpectViewLikeTree(const ZelHeaderView& view, const ZelHeaderTree& tree) {
    static const char* const kPaths[] = {
        "Header.<xmlattr>.format",
        "Header.<xmlattr>.time",
        "Header.<xmlattr>.duration",
        "Header.<xmlattr>.ring_time",
        "Header.<xmlattr>.call_type",
        "Header.<xmlattr>.important",
        "Header.<xmlattr>.caller_id",
        "Header.<xmlattr>.terminal_id",
        "Header.<xmlattr>.system",
        "Header.<xmlattr>.complete",
        "Header.<xmlattr>.silenced",
        "Comment",
        "Bookmarks",
        "Header",
        "",
    };
    for (const char* path : kPaths) {
        const auto node = tree.get_child_optional(path);
        const uint32_t found = view.Find(path);
        if (bool(node) != (found != ZelHeaderView::kNone) ||
            (node && node->data() != view.Data(found)))
            std::abort();
    }
    const auto marks = tree.get_child_optional("Bookmarks");
    if (!marks)
        return;
    uint32_t child = view.FirstChild(view.Find("Bookmarks"));
    for (const auto& [key, node] : *marks) {
        if (child == ZelHeaderView::kNone || view.Key(child) != key ||
            view.Data(child) != node.data())
            std::abort();
        child = view.NextSibling(child);
    }
    if (child != ZelHeaderView::kNone)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes the text up to its first zero byte, as the container does.
    const char* chars = reinterpret_cast<const char*>(data);
    const std::string text(chars, strnlen(chars, size));
    ZelHeaderTree tree;
    ZelHeaderView view;
    const bool read = zelheader::FromXml(text, tree);
    if (view.Parse(text) != read)
        std::abort();
    if (!read)
        return 0;
    ExpectViewLikeTree(view, tree);

    ZelFile file;
    file.SetHeaderTree(tree);
    (void)file.GetFormat();
    (void)file.GetTime();
    (void)file.GetDuration();
    (void)file.GetRingTime();
    (void)file.GetCallType();
    (void)file.GetImportant();
    (void)file.GetCallerID();
    (void)file.GetCalledParty();
    (void)file.GetTerminalID();
    (void)file.GetSystem();
    (void)file.IsIncoming();
    (void)file.IsOutgoing();
    (void)file.IsIncomplete();
    (void)file.IsSilenced();
    (void)file.GetComment();
    std::vector<Bookmark> bookmarks;
    file.GetBookmarks(bookmarks);
    // What the program writes when a header changes: it must stay readable.
    file.SetBookmarks(bookmarks);

    const std::string written = zelheader::ToXml(file.GetHeaderTree());
    ZelHeaderTree again;
    if (!zelheader::FromXml(written, again))
        std::abort();
    return 0;
}
