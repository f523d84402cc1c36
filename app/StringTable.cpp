/*
 * Keeps the program's fixed texts in one read-only map and looks them up by number.
 */
#include "StringTable.h"

#include <map>

namespace {

const std::map<int, std::string>& Table() {
    // Built on the first call and shared by later ones, so a lookup also works while other static
    // objects are still being set up.
    static const std::map<int, std::string> table = {
        {100,
         "OLE initialization failed.  Make sure that the OLE libraries are the correct "
         "version."},
        {194, "Loading cached calls..."},
        {282, "%d calls total, %d calls selected"},
        {300, "Security"},
        {301, "Log"},
        {307, "File Log"},
        {336, "Recorded Calls (*.zel)|*.zel|Call Lists (*.zll)|*.zll|Reports (*.rpt)|*.rpt||"},
    };
    return table;
}

}  // namespace

// An unknown id, such as 101, gives an empty string rather than an error; HasString tells the two
// cases apart.
std::string LoadString(int id) {
    const auto& table = Table();
    const auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

bool HasString(int id) {
    return Table().count(id) != 0;
}
