#pragma once

#include <QDockWidget>
#include <QMessageBox>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scoring/panes/ScoreFormFolder.h"

class QAction;
class QListWidget;
class QMenu;
class QToolBar;
class XMLAppConfig;

// The "Scoring Forms" pane: the score forms folder tree, one folder at a time. Supervisors
// create, rename, copy and delete forms and folders here and open a form in the editor or for
// scoring. The list is read again from the disk after every change made through the pane.
class ScoreFormsPane : public QDockWidget {
    Q_OBJECT
public:
    using FileInfo = scoreforms::FileInfo;
    using FileInfoPtr = scoreforms::FileInfoPtr;

    enum Command : int {
        kNewFolder = 32972,
        kEdit = 33053,
        kScoreCalls = 33057,
        kDelete = 33085,
        kCopy = 33086,
        kRename = 33087,
        kNew = 33088,
        kUpFolder = 33089,
        kOpenContainingFolder = 33110,
    };

    // What the pane asks the rest of the program; tests give their own answers.
    struct Hooks {
        std::function<bool(uint32_t mask)> hasRight;
        std::function<void(QMessageBox::Icon icon, const QString& text)> tell;
        std::function<QString()> askFolderName;  // "Create Folder"; empty: nothing
        // The form editor on a path; empty: the pane's own ScoreFormEditorDlg.
        std::function<void(const QString& path)> editForm;
        std::function<bool(const QString& path)> moveToTrash;
        std::function<bool(const QString& name)> askDeleteForGood;  // when the trash refuses
        std::function<void(const QString& folder)> openFolder;      // the file manager
    };
    // The logged-in user's rights, message boxes, the desktop's trash and file manager.
    static Hooks DefaultHooks();

    // Lists `root` (made when missing); the default is the data folder's "Score Forms".
    explicit ScoreFormsPane(QWidget* parent = nullptr, Hooks hooks = DefaultHooks(),
                            const std::string& root = {});

    // The user configuration the form editor keeps its layout in; may be null.
    void SetConfiguration(XMLAppConfig* config) { m_config = config; }

    const std::string& Root() const { return m_root; }
    const std::string& CurrentFolder() const { return m_current; }
    const std::vector<FileInfoPtr>& Entries() const { return m_entries; }
    QListWidget* List() const { return m_list; }
    QAction* Action(int command) const;
    QMenu* ContextMenu() const { return m_menu; }

    // Shows a folder below the root; false (nothing changes) for any other.
    bool SetFolder(const std::string& folder);
    void Refresh();
    // Selects the entries at these rows of the list.
    void Select(const std::vector<int>& rows);

    bool IsEnabled(int command) const;
    void RunCommand(int command);
    void UpdateCommands();
    // A double click: enters a folder, or edits a form for users who manage scores.
    void Activate(int row);
    // The end of label editing on a row: renames its entry.
    void EndLabelEdit(int row, const QString& label);

signals:
    // "Score Calls" on a form: the score pane opens it as its template.
    void scoreFormRequested(const QString& path);

private:
    QAction* AddCommand(int command, const QString& text, int icon);
    std::vector<int> SelectedRows() const;
    FileInfoPtr EntryAt(int row) const;
    bool Holds(uint32_t mask) const;
    void NewForm();
    void NewFolder();
    void CopySelected();
    void DeleteSelected();
    void EditForm(const std::string& path);
    void BringWindowToFront();

    Hooks m_hooks;
    XMLAppConfig* m_config = nullptr;
    std::string m_root;
    std::string m_current;
    std::vector<FileInfoPtr> m_entries;
    QListWidget* m_list = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_menu = nullptr;
    std::map<int, QAction*> m_actions;
    bool m_filling = false;
};
