/*
 * Adds to FolderListPane what is special about saved call lists: opening one, making an empty one,
 * dragging lists out as files and appending dropped calls to a list. SetOpenList and SetIndex have
 * to be called first: without them opening reports a failure and drops are refused.
 */
#include "lists/panes/CallListsPane.h"

#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListClipboard.h"

namespace {

constexpr int kIdsCallLists = 293;
constexpr int kIdsOpenListFailed = 294;
constexpr int kIdsNewCallList = 295;
constexpr int kIdsNewListFailed = 296;
constexpr int kIdsCallsAdded = 297;
// Characters refused in a renamed list's label.
constexpr const char* kListLabelForbidden = "\"\\{}:?*";

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

}  // namespace

CallListsPane::CallListsPane(QWidget* parent, Hooks hooks, const std::string& root)
    : FolderListPane(Kind{Text(kIdsCallLists), QStringLiteral("CallListsPane"),
                          root.empty() ? GetDataFolder() + "/Lists" : root, kFileListExtension,
                          "FileListPane", kListLabelForbidden},
                     std::move(hooks), parent) {
    // Drag events of an item view arrive at its viewport, so that is the widget that must accept
    // drops.
    List()->viewport()->setAcceptDrops(true);
}

void CallListsPane::OpenItem(const FileInfo& item, bool) {
    if (!m_openList || !m_openList(QString::fromStdString(item.path)))
        Tell(QMessageBox::Critical, Text(kIdsOpenListFailed));
}

void CallListsPane::NewItem() {
    const std::string path = itemfolder::UniquePath(CurrentFolder(), LoadString(kIdsNewCallList),
                                                    kFileListExtension, GetKind().component);
    // The new list is written as an empty file; having no free path counts as the same failure as
    // not being able to write.
    if (path.empty() || !SaveFileList({}, path)) {
        Tell(QMessageBox::Critical, Text(kIdsNewListFailed));
        return;
    }
    // The pane must be read again before the search, since the new file's row number comes from
    // Entries(). If the file is not listed, no label is opened for editing.
    Refresh();
    const auto& entries = Entries();
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const FileInfoPtr& entry) { return entry->path == path; });
    if (at != entries.end())
        EditLabel(static_cast<int>(at - entries.begin()));
}

QMimeData* CallListsPane::MakeDragData() const {
    QList<QUrl> urls;
    for (int row : SelectedRows()) {
        const FileInfoPtr entry = EntryAt(row);
        if (entry && !entry->isFolder)
            urls << QUrl::fromLocalFile(QString::fromStdString(entry->path));
    }
    // With only folders selected there is nothing to drag.
    if (urls.isEmpty())
        return nullptr;
    auto* files = new QMimeData;
    files->setUrls(urls);
    return files;
}

bool CallListsPane::CanDrop(const QMimeData* mime, int row) const {
    if (!m_index || !list_clipboard::HasListFormat(mime))
        return false;
    if (row == -2)
        return true;
    const FileInfoPtr entry = EntryAt(row);
    return entry && !entry->isFolder;
}

void CallListsPane::Drop(const QMimeData* mime, int row) {
    // CanDrop also lets row -2 through, so the target is tested again here.
    const FileInfoPtr entry = EntryAt(row);
    if (!entry || entry->isFolder || !m_index)
        return;
    // The dropped data becomes a table in the index, then a list of paths, then lines of the file.
    // A step that gives nothing ends the drop without a message.
    const std::string table = list_clipboard::ReadListData(*m_index, mime);
    if (table.empty())
        return;
    std::vector<std::string> paths;
    if (!list_clipboard::ReadCallPaths(*m_index, table, paths) || paths.empty())
        return;
    if (!AppendToFileList(paths, entry->path))
        return;
    MainLog()->Log("FileListPane - Added %d calls to list file '%s'.\n",
                   static_cast<int>(paths.size()), entry->path.c_str());
    // Told once the drop is over, so that the drag's source is not held by the message box.
    const QString text =
        Text(kIdsCallsAdded).replace(QStringLiteral("%d"), QString::number(paths.size()));
    // With the pane as context, the call is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this, text] { Tell(QMessageBox::Information, text); });
}
