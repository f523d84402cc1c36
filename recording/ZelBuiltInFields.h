#pragma once

#include <string>
#include <vector>

// The call fields the call lists offer without any configuration. A key is either a header
// path ("Header.<xmlattr>.caller_id", "Comment") or a pseudo-field in angle or square brackets
// that is computed from the file itself ("<FileName>", "<FileSize>", "[N001]", ...).
struct ZelBuiltInField {
    int textId;  // display text in the string table
    std::string key;
    std::string display;  // LoadString(textId)
};

// The table in display order, built on first use (at start-up).
const std::vector<ZelBuiltInField>& BuiltInCallFields();
