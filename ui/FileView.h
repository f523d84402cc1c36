#pragma once

#include <QDockWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/ZelFilterConfig.h"
#include "ui/ViewTree.h"

class QMenu;
class QTreeWidgetItem;
class ZelDBCache;

// The folder tree pane ("Calls Folders"): the watched folders and, below them, the recording
// folders the index knows that the user may see. A double click or a preset of the context menu
// opens a list of a folder and everything below it.
class CFileView : public QDockWidget {
    Q_OBJECT
public:
    // One tree item. The pane owns the roots, each node its children.
    struct FolderInfo {
        std::vector<std::shared_ptr<FolderInfo>> children;
        QTreeWidgetItem* item = nullptr;
        std::string path;
        std::string name;
        bool root = false;
    };
    using FolderInfoPtr = std::shared_ptr<FolderInfo>;

    static constexpr int kFirstPreset = 33111;
    static constexpr int kLastPreset = 33134;
    static constexpr int kMoreOptions = 33101;
    static constexpr int kAddWatchFolder = 32780;
    static constexpr int kRemoveFolder = 32781;

    explicit CFileView(QWidget* parent = nullptr);

    // The watched folders ("Cache.Folders" of the global settings), read at each fill.
    void SetWatchedFolders(std::function<std::vector<std::string>()> source) {
        m_watched = std::move(source);
    }
    // The index whose folders are shown; the program's index service when not set.
    void SetIndex(std::shared_ptr<ZelDBCache> index) { m_index = std::move(index); }
    // Makes a new list from a filter.
    void SetListOpener(std::function<void(const ZelFilterConfig&)> opener) {
        m_openList = std::move(opener);
    }

    // Fills the tree for the logged-in user unless it holds items already.
    void FillFolderTree();
    // Shows the folders watched or indexed since the tree was filled (and leaves out those gone)
    // at once, keeping the current folder and the folders the person closed; fills an empty
    // tree.
    void RefreshFolderTree();
    // Deletes every item and node.
    void Clear();
    // Index notices passed on by the main window: a finished scan, a changed watch list or new
    // calls bring the tree up to date.
    void OnCommand(int command);

    // The context menu for a right click at a point of the tree, or for the keyboard (which
    // remembers no item); the caller shows it.
    QMenu* PrepareContextMenu(const QPoint& position, bool byKeyboard);
    bool IsCommandEnabled(int command) const;
    bool RunCommand(int command);

    // The list a preset opens for a folder.
    static ZelFilterConfig PresetFilter(const FolderInfo& folder, int command);

    CViewTree* Tree() const { return m_tree; }
    const std::vector<FolderInfoPtr>& Roots() const { return m_roots; }
    static FolderInfo* NodeOf(const QTreeWidgetItem* item);

private:
    using Paths = std::vector<std::string>;
    // The folders to show, in tree order; false when the index could not be asked or nobody is
    // logged in.
    bool ListFolders(Paths& all);
    void Build(const Paths& all);
    size_t AddSubfolders(FolderInfo& parent, const Paths& paths, size_t position);
    FolderInfoPtr NewNode(const std::string& path, const std::string& name, bool root,
                          QTreeWidgetItem* item);
    void OnDoubleClick();
    void OnContextMenu(const QPoint& position, bool byKeyboard);
    void OpenList(const ZelFilterConfig& filter);

    CViewTree* m_tree;
    std::vector<FolderInfoPtr> m_roots;
    Paths m_shown;  // the folders the tree was built from
    FolderInfo* m_remembered = nullptr;
    std::function<std::vector<std::string>()> m_watched;
    std::shared_ptr<ZelDBCache> m_index;
    std::function<void(const ZelFilterConfig&)> m_openList;
};
