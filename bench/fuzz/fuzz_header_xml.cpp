// The call header text of a recording: parsed, read through the accessors a viewer uses, and
// written back. A header that reads but cannot be read again after a save would lose the
// recording, so that is checked too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "recording/ZelFile.h"
#include "recording/ZelHeaderXml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes the text up to its first zero byte, as the container does.
    const char* chars = reinterpret_cast<const char*>(data);
    const std::string text(chars, strnlen(chars, size));
    ZelHeaderTree tree;
    if (!zelheader::FromXml(text, tree))
        return 0;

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
