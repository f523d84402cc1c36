#pragma once

#include <QDockWidget>
#include <QMessageBox>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ItemFolder.h"

class QAction;
class QListWidget;
class QMenu;
class QMimeData;
class QToolBar;

// A pane listing one folder of saved items at a time (saved queries, saved call lists): the
// user enters folders and goes up again (never above the pane's root), adds, renames, copies
// and deletes items and folders, and opens or runs an item. What opening, running and making
// a new item mean is the subclass's. The list is read again from the disk after every change
// made through the pane.
class FolderListPane : public QDockWidget {
    Q_OBJECT
public:
    using FileInfo = itemfolder::FileInfo;
    using FileInfoPtr = itemfolder::FileInfoPtr;

    enum Command : int {
        kAddFolder = 32967,
        kUpFolder = 32968,
        kRename = 32969,
        kDelete = 32970,
        kExecute = 32981,
        kOpen = 32982,
        kCopy = 32985,
        kNew = 32987,
        kOpenContainingFolder = 33105,
    };

    // What the pane asks the desktop; tests give their own answers.
    struct Hooks {
        std::function<void(QMessageBox::Icon icon, const QString& text)> tell;
        std::function<QString()> askFolderName;  // "Create Folder"; empty: nothing
        std::function<bool(const QString& path)> moveToTrash;
        std::function<bool(const QString& name)> askDeleteForGood;  // when the trash refuses
        std::function<void(const QString& folder)> openFolder;      // the file manager
    };
    // Message boxes, the one-line input box, the desktop's trash and file manager.
    static Hooks DefaultHooks();

    // What kind of items the pane lists.
    struct Kind {
        QString title;
        QString objectName;
        std::string root;       // made when missing
        std::string extension;  // ".xml", ".zll"
        const char* component;  // log lines
        const char* labelForbidden;
    };

    FolderListPane(const Kind& kind, Hooks hooks, QWidget* parent = nullptr);

    const std::string& Root() const { return m_root; }
    const std::string& CurrentFolder() const { return m_current; }
    const std::vector<FileInfoPtr>& Entries() const { return m_entries; }
    QListWidget* List() const { return m_list; }
    QAction* Action(int command) const;
    QMenu* ContextMenu() const { return m_menu; }

    // Shows a folder at or below the root; false (nothing changes) for any other.
    bool ListFolder(const std::string& folder);
    void Refresh();
    // Lists the folder again when the pane shows it.
    void RefreshIfShowing(const std::string& folder);
    // Selects the entries at these rows of the list.
    void Select(const std::vector<int>& rows);

    virtual bool IsEnabled(int command) const;
    void RunCommand(int command);
    void UpdateCommands();
    // A double click on a row.
    void Activate(int row);
    // What a drag of the selected items carries; null when they cannot be dragged.
    virtual QMimeData* MakeDragData() const { return nullptr; }
    // The end of label editing on a row: renames its entry.
    void EndLabelEdit(int row, const QString& label);

protected:
    // Opens (Enter) or runs (Shift+Enter, double click) an item that is not a folder.
    virtual void OpenItem(const FileInfo& item, bool execute) = 0;
    virtual void NewItem() = 0;
    // Drops on the list: whether the data may be dropped on the row (-1 off any item; -2 while
    // the drag enters, on any row), and the drop itself.
    virtual bool CanDrop(const QMimeData*, int) const { return false; }
    virtual void Drop(const QMimeData*, int) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<int> SelectedRows() const;
    FileInfoPtr EntryAt(int row) const;
    FileInfoPtr FirstSelected() const;
    void Tell(QMessageBox::Icon icon, const QString& text) const;
    // Selects the row and starts editing its label.
    void EditLabel(int row);
    void BringWindowToFront();
    const Kind& GetKind() const { return m_kind; }

private:
    QAction* AddCommand(int command, const QString& text, int icon, const QKeySequence& keys);
    void AddFolder();
    void CopySelected();
    void DeleteSelected();
    void ShowMenu(const QPoint& at);

    Kind m_kind;
    QPoint m_pressedAt;
    bool m_pressed = false;
    Hooks m_hooks;
    std::string m_root;
    std::string m_current;
    std::vector<FileInfoPtr> m_entries;
    QListWidget* m_list = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_menu = nullptr;
    std::map<int, QAction*> m_actions;
    bool m_filling = false;
};
