#pragma once

#include <QDockWidget>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recording/Bookmark.h"

class QAction;
class QKeySequence;
class QTreeWidget;
class QTreeWidgetItem;
class XMLSettings;
class ZelFile;

// The current call's bookmarks: name, start and end, in the recording's order. A click selects
// a bookmark's range in the player, a double click also plays it; Rename (in place) and Delete
// (once the person confirms it) write the recording and its file log.
//
// Wiring, all on the user-interface thread: the main window calls OnCurrentCall/OnCallCleared as
// the current call changes, OnCurrentCall again when the recording changed, SetListActive as
// list windows become active or not, SetConfiguration after login (null at log-off) and
// UpdateCommands when the user's rights change. rangeSelected and playRequested go to the
// player (AudioPlayerPane::SelectRange, PlaySelectionUnlessPlaying); bookmarksChanged to the
// call-list documents; recordingChanged back to the panes.
class BookmarksPane : public QDockWidget {
    Q_OBJECT
public:
    // Command numbers of the pane.
    static constexpr int kRename = 32818;
    static constexpr int kDelete = 32819;

    // Columns of the list.
    enum Column { kName = 0, kStart = 1, kEnd = 2 };
    static constexpr const char* kColumnsKey = "BookmarksView.Columns";
    static constexpr const char* kDefaultColumns = "80 60  60";

    // What the pane asks the rest of the program; tests give their own answers.
    struct Hooks {
        std::function<bool(uint32_t mask)> hasRight;
        // Asked before a change is written; a refusal is logged and shown there. Without it
        // the right alone decides.
        std::function<bool(uint32_t mask, const std::string& change)> permitChange;
        std::function<bool(const QString& question)> confirm;  // Yes/No, No default
    };
    // The logged-in user's rights and a question box.
    static Hooks DefaultHooks();

    explicit BookmarksPane(QWidget* parent = nullptr, Hooks hooks = DefaultHooks());
    ~BookmarksPane() override;

    // The user configuration that keeps the column widths: they are applied at once and
    // written back (and the configuration saved) shortly after a column is resized. Null: none.
    void SetConfiguration(XMLSettings* config);
    // Whether the active view is a call list; Delete and Rename act only then.
    void SetListActive(bool active);
    // Recomputes which commands are enabled (also run on every change of selection).
    void UpdateCommands();
    // Runs a command by number, as the menu or the keyboard would.
    void RunCommand(int command);

    QAction* Action(int command) const;
    QTreeWidget* List() const { return m_list; }
    const QString& CurrentPath() const { return m_path; }
    // What the list shows, as read from the recording at the last reload.
    const std::vector<Bookmark>& Shown() const { return m_shown; }

public slots:
    // The current call is (again) this recording: its bookmarks are read and listed.
    void OnCurrentCall(const QString& path);
    // No current call: the list is emptied.
    void OnCallCleared();

signals:
    // The player should select this range of the call (samples).
    void rangeSelected(qint64 start, qint64 end);
    // The player should play its selection unless it is playing already.
    void playRequested();
    // The recording's bookmarks were changed and saved; the list documents update their rows.
    void bookmarksChanged(const QString& path, const std::vector<Bookmark>& bookmarks);
    // The recording was changed; the panes reload it.
    void recordingChanged(const QString& path);

private:
    void BuildLayout();
    QAction* AddCommand(int command, const QString& text, const QKeySequence& key);
    void Reload();
    void Fill();
    std::vector<int> SelectedRows() const;
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void DeleteSelected();
    void Rename(int row, const std::string& name);
    // Opens the recording and checks that it still holds the listed bookmarks; false (with a
    // log line, the list reloaded) when it cannot be opened or holds others.
    bool OpenUnchanged(ZelFile& file, const char* openFailure);
    void Save(ZelFile& file, const std::vector<Bookmark>& bookmarks);
    void ApplyColumnWidths();
    void StoreColumnWidths();
    bool MayModify() const;
    // Asked by every write of the recording, however it was started.
    bool PermitModify(const std::string& change) const;

    Hooks m_hooks;
    QTreeWidget* m_list = nullptr;
    std::map<int, QAction*> m_actions;
    QString m_path;
    std::vector<Bookmark> m_shown;
    bool m_listActive = false;
    bool m_filling = false;
    XMLSettings* m_config = nullptr;
    QTimer m_saveTimer;
};
