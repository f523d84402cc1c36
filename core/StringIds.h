#pragma once

// Numbers of the string-table texts that the program names in code (see core/StringTable.cpp
// for the texts).
enum StringId : int {
    kIdsLoadingCachedCalls = 194,  // "Loading cached calls..."
    kIdsCallsTotalSelected = 282,  // "%d calls total, %d calls selected"
};
