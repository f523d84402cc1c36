#pragma once

#include <cstdint>
#include <string>

#include "recording/ZelBuiltInFields.h"

class ZelFile;

// Tags such as "$(callerid)" in the subject and body of a message about one call, replaced by
// values of the call's recording. Unknown tags and an unclosed one are reported in the text
// itself and in the log; the message still goes out.
namespace email_tags {

// A tag of a field the user may not see gives an empty text.
std::string ExpandTags(const std::string& text, ZelFile& recording,
                       const ZelFieldAccess& fields = {});
// The value of one tag; the name is compared without regard to case.
std::string ExpandTag(const std::string& name, ZelFile& recording,
                      const ZelFieldAccess& fields = {});

// A duration in 1/8000 s as "mm:ss" or "h:mm:ss", with a tenths digit when asked.
std::string FormatDuration(uint64_t units, bool tenths);

}  // namespace email_tags
