/*
 * Holds the user-facing texts in one constant map from number to text, and answers lookups from
 * it. Both public functions go through Table(), which builds the map on first use and hands out
 * the same one afterwards. Nothing changes the map once it is built, so lookups need no lock.
 */
#include "core/StringTable.h"

#include <map>

namespace {

// The numbers are keys, not positions, so gaps between them are harmless and a new text can take
// any free number. A number must appear once: the map keeps the first entry and silently drops a
// later one with the same key. The same text may stand under two numbers, as "Bookmarks" does
// under 118 and 163.
const std::map<int, std::string>& Table() {
    // A function-local static is initialised once even when several threads arrive together, and
    // is ready for callers that run during static initialisation elsewhere. Some texts are printf
    // formats, so an edit must keep their placeholders in number, type and order: 282 takes two
    // integers, 335 two strings. In the file filters, "|" separates each label from its pattern.
    static const std::map<int, std::string> table = {
        {100,
         "OLE initialization failed.  Make sure that the OLE libraries are the correct "
         "version."},
        {101, "Encrypted"},
        {103, "File Name"},
        {104, "Caller ID"},
        {106, "Dialed Number"},
        {109, "Direction"},
        {110, "Duration"},
        {111, "Unanswered"},
        {112, "Ring Time"},
        {113, "Important"},
        {114, "Incomplete"},
        {115, "Call Time"},
        {116, "Terminal ID"},
        {117, "Recording System"},
        {118, "Bookmarks"},
        {120, "Comment"},
        {121, "Score"},
        {124, "Full Path Name"},
        {125, "File Folder"},
        {126, "File Creation Time"},
        {127, "File Modification Date"},
        {131, "File Size"},
        {140, "Access Rights"},
        {141, "Modify and save call files"},
        {142, "Send calls by email"},
        {143, "Manage users and passwords"},
        {144, "Access encrypted calls"},
        {145, "Full data access"},
        {146, "Manage data fields"},
        {147, "Manage encryption options"},
        {148, "Full access"},
        {149, "Configuration for user '%s' has changed.  Save now?"},
        {150, "Data Fields Access"},
        {151, "This will delete user '%s'.  Continue?"},
        {163, "Bookmarks"},
        {164, "Logs"},
        {166, "Notes"},
        {187, "Play\t(space)"},
        {188, "Stop\t(space)"},
        {194, "Loading cached calls..."},
        {201, "Listen to calls"},
        {202, "Erase audio"},
        {203, "Listen to masked portions of a call"},
        {204, "Mask portions of a call"},
        {205, "View security logs"},
        {206, "Manage calls folders"},
        {218, "Bookmark name:"},
        {219, "Bookmark name"},
        {220, "File error.  Could not add bookmark."},
        {221, "You must provide a valid name for the new user."},
        {222, "User '%s' already exists."},
        {223, "Invalid characters in user name. "},
        {224, "The passwords do not match."},
        {225, "The password is empty.  Do you want to use an empty password?"},
        {226, "An error occured while adding the new user."},
        {250, "Could not open Zel file for sending.  Operation aborted."},
        {251, "Audio files (*.wav)|*.wav|All Files (*.*)|*.*|"},
        {252, "The call contains no audio."},
        {253, "Export as wav file failed."},
        {254, "Error opening the file."},
        {258, "You should select at least one bookmark."},
        {259, "There was an error while opening the MAPI session."},
        {261, "ZIP passwords should only contain plain ascii characters."},
        {282, "%d calls total, %d calls selected"},
        {300, "Security"},
        {301, "Log"},
        {304, "Report"},
        {307, "File Log"},
        {317, "Form has changed.  Do you want to save your modifications? "},
        {326, "Previous"},
        {327, "Skip"},
        {328, "Save/Next"},
        {329, "Score Calls"},
        {330, "Call Scoring Forms (*.Form)|*.Form|All Files (*.*)|*.*|"},
        {331, "Error opening file \"%s\"."},
        {332, "Error while opening call file."},
        {334, "Complete"},
        {335, "%s. Score: %s"},
        {336, "Recorded Calls (*.zel)|*.zel|Call Lists (*.zll)|*.zll|Reports (*.rpt)|*.rpt||"},
        {344,
         "You are about to erase audio data from the call file.  This operation cannot be "
         "undone.  Are you sure you want to do this?"},
        {347, "Edit Settings"},
        {357, "You cannot delete the current user."},
        {358, "You must specify a user name."},
        {359, "Silenced"},
        {361, "Full folder access"},
        {362, "Can't delete default user."},
        {363, "Browse folders containing call files"},
        {33035, "View Scores"},
        {33036, "Manage Scores"},
        {33037, "Score Calls"},
    };
    return table;
}

}  // namespace

// Returns a copy, so the caller may change or keep the text without touching the table.
std::string LoadString(int id) {
    const auto& table = Table();
    const auto it = table.find(id);
    // For example, 113 gives "Important", while 102 is not in the table and gives an empty string
    // rather than an error.
    return it == table.end() ? std::string() : it->second;
}

// Tells whether a number is listed without copying its text; count is 0 or 1 because map keys are
// unique.
bool HasString(int id) {
    return Table().count(id) != 0;
}
