#pragma once

#include <cstdint>
#include <string>

class ZelFile;

// Tags such as "$(callerid)" in the subject and body of a message about one call, replaced by
// values of the call's recording. Unknown tags and an unclosed one are reported in the text
// itself and in the log; the message still goes out.
namespace email_tags {

std::string ExpandTags(const std::string& text, ZelFile& recording);
// The value of one tag; the name is compared without regard to case.
std::string ExpandTag(const std::string& name, ZelFile& recording);

// A duration in 1/8000 s as "mm:ss" or "h:mm:ss", with a tenths digit when asked.
std::string FormatDuration(uint64_t units, bool tenths);

}  // namespace email_tags
