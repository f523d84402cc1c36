#pragma once

// Numbers of the string-table texts that the program names in code (see core/StringTable.cpp
// for the texts).
enum StringId : int {
    kIdsLoadingCachedCalls = 194,   // "Loading cached calls..."
    kIdsMailCannotOpen = 250,       // "Could not open Zel file for sending.  Operation aborted."
    kIdsWavFileFilter = 251,        // "Audio files (*.wav)|*.wav|All Files (*.*)|*.*|"
    kIdsWavNoAudio = 252,           // "The call contains no audio."
    kIdsWavExportFailed = 253,      // "Export as wav file failed."
    kIdsWavOpenFailed = 254,        // "Error opening the file."
    kIdsMailNoBookmark = 258,       // "You should select at least one bookmark."
    kIdsMailSessionFailed = 259,    // "There was an error while opening the MAPI session."
    kIdsMailZipPassword = 261,      // "ZIP passwords should only contain plain ascii characters."
    kIdsCallsTotalSelected = 282,   // "%d calls total, %d calls selected"
    kIdsFixingCallDirection = 355,  // "Fixing call direction..."
};
