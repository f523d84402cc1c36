/*
 * Supplies the folder pane with the query files of one folder and turns a chosen file into a
 * filter. OpenItem loads the file, passes it through the edit hook unless it is to be executed at
 * once, and hands the result to the run hook; NewItem does the same from an empty filter. Without
 * an edit hook, only direct execution does anything.
 */
#include "ui/ShortcutsPane.h"

#include <filesystem>

#include "core/AppFolders.h"
#include "core/StringTable.h"

namespace {

constexpr int kIdsQueries = 238;
constexpr int kIdsQueryFileError = 248;

}  // namespace

ShortcutsPane::ShortcutsPane(QWidget* parent, Hooks hooks, const std::string& root)
    : FolderListPane(
          Kind{QString::fromStdString(LoadString(kIdsQueries)), QStringLiteral("ShortcutsPane"),
               root.empty() ? GetDataFolder() + "/Shortcuts" : root, ".xml", "Shortcuts Pane",
               itemfolder::kLabelForbidden},
          std::move(hooks), parent) {}

// Only the last extension goes: "Missed.old.xml" gives "Missed.old". A name whose only dot comes
// first, such as ".xml", is kept whole.
std::string ShortcutsPane::QueryName(const std::string& path) {
    const std::string fileName = std::filesystem::path(path).filename().string();
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

void ShortcutsPane::OpenItem(const FileInfo& item, bool execute) {
    ZelFilterConfig filter;
    if (!filter.Load(item.path)) {
        Tell(QMessageBox::Warning, QString::fromStdString(LoadString(kIdsQueryFileError)));
        return;
    }
    filter.name = QueryName(item.path);
    if (!execute) {
        if (!m_editQuery)
            return;
        std::optional<ZelFilterConfig> edited = m_editQuery(filter);
        if (!edited)
            return;
        filter = *edited;
        // The edited filter replaces the loaded one entirely, so the name is set from the file
        // again.
        filter.name = QueryName(item.path);
    }
    if (m_runQuery)
        m_runQuery(filter);
}

void ShortcutsPane::NewItem() {
    if (!m_editQuery)
        return;
    if (const std::optional<ZelFilterConfig> filter = m_editQuery(ZelFilterConfig{}))
        if (m_runQuery)
            m_runQuery(*filter);
}
