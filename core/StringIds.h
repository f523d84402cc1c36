#pragma once

// Numbers of the string-table texts that the program names in code (see core/StringTable.cpp
// for the texts).
enum StringId : int {
    kIdsLoadingCachedCalls = 194,  // "Loading cached calls..."
    kIdsWavFileFilter = 251,       // "Audio files (*.wav)|*.wav|All Files (*.*)|*.*|"
    kIdsWavNoAudio = 252,          // "The call contains no audio."
    kIdsWavExportFailed = 253,     // "Export as wav file failed."
    kIdsWavOpenFailed = 254,       // "Error opening the file."
    kIdsCallsTotalSelected = 282,  // "%d calls total, %d calls selected"
};
