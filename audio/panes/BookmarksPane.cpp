/*
 * Lists the bookmarks of the current recording and lets a user with the right rename or delete
 * them. m_shown holds the bookmarks as last read or saved, and row i of the list stands for
 * m_shown[i]; much of the code protects that link. A change is made on a copy: OpenUnchanged opens
 * the file and checks that it still holds m_shown, then Save writes the copy. Only after success
 * does the copy become m_shown and the signals go out; otherwise the file is read again. Column
 * widths are kept separately in the configuration, written after a short delay.
 */
#include "audio/panes/BookmarksPane.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QMessageBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "audio/PlayerTime.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "settings/XMLSettings.h"

namespace {

constexpr int kTitle = 163;  // "Bookmarks"
constexpr int kColumnCount = 3;
constexpr int kSaveDelayMs = 500;  // column drags end in a burst of resizes

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

QString TimeText(int64_t samples) {
    return QString::fromStdString(FormatPlayerTime(std::max<int64_t>(0, samples)));
}

// Three widths separated by white space; a missing or unusable one keeps its default.
std::vector<int> ParseWidths(const std::string& text) {
    // The defaults decide how many widths come back. In "120 0 90" the zero is skipped and the
    // second column keeps its default; in "120 x 90" reading stops at the x, so the second and
    // third both keep theirs.
    std::vector<int> widths;
    std::istringstream defaults(BookmarksPane::kDefaultColumns);
    for (int width = 0; defaults >> width;)
        widths.push_back(width);
    std::istringstream stored(text);
    for (int& width : widths) {
        int value = 0;
        if (!(stored >> value))
            break;
        if (value > 0)
            width = value;
    }
    return widths;
}

}  // namespace

BookmarksPane::Hooks BookmarksPane::DefaultHooks() {
    Hooks hooks;
    // The security instance is looked up on each call and not once here, so the answer is the one
    // valid at that moment.
    hooks.hasRight = [](uint32_t mask) { return ZelSecurity::Instance()->HasRight(mask); };
    hooks.permitChange = [](uint32_t mask, const std::string& change) {
        return ZelSecurity::Instance()->PermitChange(mask, change);
    };
    // No is the default button, and closing the box does not count as Yes, so a stray Enter or
    // Escape deletes nothing.
    hooks.confirm = [](const QString& question) {
        return QMessageBox::question(nullptr, QStringLiteral("Bookmarks"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    return hooks;
}

BookmarksPane::BookmarksPane(QWidget* parent, Hooks hooks)
    : QDockWidget(Text(kTitle), parent), m_hooks(std::move(hooks)) {
    // QMainWindow saves and restores docks by object name; with another name, a stored layout
    // would no longer find this pane.
    setObjectName(QStringLiteral("Pane-393"));
    BuildLayout();
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &BookmarksPane::StoreColumnWidths);
    // Needs BuildLayout to have run, since it uses the list and both actions without a null check.
    UpdateCommands();
}

BookmarksPane::~BookmarksPane() {
    // A width change still waiting for the timer would otherwise be lost. This writes to m_config,
    // so the configuration must still exist at that point.
    if (m_saveTimer.isActive())
        StoreColumnWidths();
}

void BookmarksPane::BuildLayout() {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(body);
    m_list->setColumnCount(kColumnCount);
    m_list->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Start"), QStringLiteral("End")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);  // Rename opens the editor
    m_list->header()->setStretchLastSection(false);
    // With this policy the list's own actions form its context menu, so adding an action below is
    // enough to show it there.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(m_list);
    setWidget(body);

    m_list->addAction(AddCommand(kRename, QStringLiteral("Rename"), QKeySequence(Qt::Key_F2)));
    m_list->addAction(
        AddCommand(kDelete, QStringLiteral("Delete"), QKeySequence(QKeySequence::Delete)));
    ApplyColumnWidths();

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &BookmarksPane::UpdateCommands);
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (row >= 0 && row < static_cast<int>(m_shown.size()))
            emit rangeSelected(m_shown[row].start, m_shown[row].end);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (row < 0 || row >= static_cast<int>(m_shown.size()))
            return;
        // The range goes out before the request to play, so a directly connected receiver already
        // knows it when the request comes.
        emit rangeSelected(m_shown[row].start, m_shown[row].end);
        emit playRequested();
    });
    connect(m_list, &QTreeWidget::itemChanged, this, &BookmarksPane::OnItemChanged);
    // Each resize restarts the timer, so a burst leads to one save: resizes at 0, 100 and 200 ms
    // are stored at 700 ms. Without a configuration there is nowhere to store them.
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] {
        if (m_config)
            m_saveTimer.start();
    });
}

QAction* BookmarksPane::AddCommand(int command, const QString& text, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    action->setData(command);
    action->setShortcut(key);
    // Limits the keys to when the focus is in the list the action is added to, so that Delete
    // pressed in another pane does not reach the bookmarks.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = action;
    return action;
}

QAction* BookmarksPane::Action(int command) const {
    // Gives null for an unknown command; operator[] would insert an entry and could not be used in
    // a const method.
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

void BookmarksPane::SetConfiguration(XMLSettings* config) {
    if (m_saveTimer.isActive())
        StoreColumnWidths();  // the widths belong to the configuration they were made under
    // Only the pointer is kept, so the configuration has to live until it is replaced here or the
    // pane is gone. Null is allowed and gives the default widths.
    m_config = config;
    ApplyColumnWidths();
}

void BookmarksPane::ApplyColumnWidths() {
    const std::string text =
        m_config ? m_config->GetString(kColumnsKey, kDefaultColumns) : kDefaultColumns;
    const std::vector<int> widths = ParseWidths(text);
    // Setting a width makes the header report a resize, which would start the timer and write the
    // values just loaded back to the configuration.
    const QSignalBlocker blocker(m_list->header());
    // Relies on kDefaultColumns holding at least kColumnCount numbers, because ParseWidths returns
    // as many widths as there are defaults.
    for (int column = 0; column < kColumnCount; ++column)
        m_list->setColumnWidth(column, widths[column]);
}

void BookmarksPane::StoreColumnWidths() {
    // Callers may store before the timer has run out; stopping it prevents a second save of the
    // same widths.
    m_saveTimer.stop();
    if (!m_config)
        return;
    std::ostringstream text;
    for (int column = 0; column < kColumnCount; ++column)
        text << (column ? " " : "") << m_list->columnWidth(column);
    m_config->PutString(kColumnsKey, text.str());
    // This also runs from the destructor, where an escaping exception would end the program, so a
    // failed save is only logged.
    try {
        m_config->Save();
    } catch (const std::exception& error) {
        MainLog()->Log("Bookmarks - *** ERROR *** '%s' while saving the column widths.\n",
                       error.what());
    }
}

void BookmarksPane::SetListActive(bool active) {
    m_listActive = active;
    UpdateCommands();
}

// Decides whether the commands are offered and needs the list to be active. PermitModify is the
// check made for an actual change.
bool BookmarksPane::MayModify() const {
    return m_listActive && m_hooks.hasRight && m_hooks.hasRight(ZelRight::kModifyCallFiles);
}

bool BookmarksPane::PermitModify(const std::string& change) const {
    // Without a permitChange hook the plain right decides; with neither hook the change is
    // refused.
    if (m_hooks.permitChange)
        return m_hooks.permitChange(ZelRight::kModifyCallFiles, change);
    return m_hooks.hasRight && m_hooks.hasRight(ZelRight::kModifyCallFiles);
}

void BookmarksPane::UpdateCommands() {
    const size_t selected = m_list->selectionModel()->selectedRows().size();
    const bool modify = MayModify() && !m_path.isEmpty();
    // Delete takes one or more rows, but Rename exactly one, as it opens an editor in a single
    // row.
    Action(kDelete)->setEnabled(modify && selected >= 1);
    Action(kRename)->setEnabled(modify && selected == 1);
}

void BookmarksPane::RunCommand(int command) {
    // The right or the active view may have changed since the action was last enabled, so its
    // state is worked out again before it is trusted.
    UpdateCommands();
    QAction* action = Action(command);
    if (!action || !action->isEnabled())
        return;
    if (command == kDelete) {
        DeleteSelected();
    } else if (command == kRename) {
        const std::vector<int> rows = SelectedRows();
        // This only opens the editor. The new name comes back later through OnItemChanged, which
        // leads to Rename.
        if (rows.size() == 1)
            m_list->editItem(m_list->topLevelItem(rows.front()), kName);
    }
    UpdateCommands();
}

void BookmarksPane::OnCurrentCall(const QString& path) {
    if (path.isEmpty()) {
        OnCallCleared();
        return;
    }
    m_path = path;
    // The same path given again is also read again, which picks up changes made to the file in
    // between.
    Reload();
}

void BookmarksPane::OnCallCleared() {
    m_path.clear();
    m_shown.clear();
    Fill();
}

void BookmarksPane::Reload() {
    // Cleared first, so that a file that cannot be opened leaves an empty list and not the
    // previous call's bookmarks.
    m_shown.clear();
    const std::string path = m_path.toStdString();
    try {
        ZelFile file;
        if (file.Open(path))
            file.GetBookmarks(m_shown);
        else
            MainLog()->Log("Bookmarks - Failed to open file '%s'.\n", path.c_str());
    } catch (const std::exception&) {
        // The exception may have come after some bookmarks were read; a partial list is not shown.
        m_shown.clear();
        MainLog()->Log("Bookmarks - Failed to open file '%s'.\n", path.c_str());
    }
    Fill();
}

void BookmarksPane::Fill() {
    // While this is set, OnItemChanged does not take a change made here for a rename by the user.
    m_filling = true;
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    // Rows are added in the order of m_shown. Sorting the widget would break the link between row
    // number and bookmark.
    for (const Bookmark& bookmark : m_shown) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(bookmark.name),
                                          TimeText(bookmark.start), TimeText(bookmark.end)});
        // Tree items are not editable by default, and without the flag editItem would open no
        // editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
    m_filling = false;
    // Clearing the list has dropped the selection, so the commands have to be worked out anew.
    UpdateCommands();
}

std::vector<int> BookmarksPane::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives no row order to rely on. DeleteSelected needs ascending rows, both
    // to take back() as the highest and for its binary search.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BookmarksPane::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != kName)
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row < 0 || row >= static_cast<int>(m_shown.size()))
        return;
    // Saved once the editor has closed: saving refills the list, which must not happen while
    // the editor is still handing over its text.
    const std::string name = item->text(kName).toStdString();
    const QString path = m_path;
    // Path, row and bookmark are copied into the queued call, which compares them with the state
    // it finds when it runs. As this is the call's context object, Qt drops the call if the pane
    // is destroyed first.
    const Bookmark renamed = m_shown[static_cast<size_t>(row)];
    QMetaObject::invokeMethod(
        this,
        [this, row, name, path, renamed] {
            // The bookmark is compared as well as the row, since a reload of the same file may
            // have put another one there. If the right is gone by now, Fill puts the old name back
            // in the list.
            const bool sameRow = path == m_path && row < static_cast<int>(m_shown.size()) &&
                                 m_shown[static_cast<size_t>(row)] == renamed;
            if (!sameRow)
                return;  // the list was reloaded meanwhile
            // The editor may have been open while the user or the active view changed.
            if (!MayModify() || m_path.isEmpty())
                Fill();
            else
                Rename(row, name);
        },
        Qt::QueuedConnection);
}

void BookmarksPane::DeleteSelected() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || rows.back() >= static_cast<int>(m_shown.size()))
        return;
    // A refused change is refused before anything is asked.
    if (!PermitModify("change the bookmarks of '" + m_path.toStdString() + "'"))
        return;
    // A deleted bookmark cannot be brought back: the person says so first.
    const QString question =
        rows.size() == 1
            ? QStringLiteral("Delete bookmark '%1'?")
                  .arg(QString::fromStdString(m_shown[static_cast<size_t>(rows.front())].name))
            : QStringLiteral("Delete these %1 bookmarks?").arg(rows.size());
    // Without a confirm hook nothing is deleted.
    if (!m_hooks.confirm || !m_hooks.confirm(question))
        return;
    // Opened only after the answer, so the file is not held while the question waits, and changes
    // made to it in the meantime are noticed.
    ZelFile file;
    if (!OpenUnchanged(file, "Bookmarks - *** ERROR ** While saving bookmarks to file: '%s'.\n"))
        return;
    // Builds the list that remains: with four bookmarks and rows 1 and 3 selected, it holds those
    // at 0 and 2 in their old order.
    std::vector<Bookmark> kept;
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (!std::binary_search(rows.begin(), rows.end(), static_cast<int>(i)))
            kept.push_back(m_shown[i]);
    Save(file, kept);
}

void BookmarksPane::Rename(int row, const std::string& name) {
    ZelFile file;
    if (!OpenUnchanged(
            file,
            "Bookmarks - **\u00f9* ERROR *** Could not open file whil saving bookmarks: '%s'.\n"))
        return;
    // Changed in a copy; m_shown has to go on matching the file until the save has succeeded. The
    // row must be valid, which OnItemChanged checks just before the call.
    std::vector<Bookmark> renamed = m_shown;
    renamed[static_cast<size_t>(row)].name = name;
    Save(file, renamed);
}

// On true the file is left open for Save to write to. On false it has been closed and the list
// read again, so the caller just returns. Names, positions and order all take part in the
// comparison.
bool BookmarksPane::OpenUnchanged(ZelFile& file, const char* openFailure) {
    const std::string path = m_path.toStdString();
    bool unchanged = false;
    try {
        if (!file.Open(path)) {
            MainLog()->Log(openFailure, path.c_str());
        } else {
            std::vector<Bookmark> stored;
            // Rows stand for the bookmarks read at the last reload: another program or pane may
            // have changed the file since, and then a row no longer names the same bookmark.
            unchanged = file.GetBookmarks(stored) && stored == m_shown;
            if (!unchanged)
                MainLog()->Log(
                    "Bookmarks - ### WARNING ### The bookmarks of file '%s' have changed; "
                    "nothing was saved.\n",
                    path.c_str());
        }
    } catch (const std::exception&) {
        MainLog()->Log(openFailure, path.c_str());
    }
    if (!unchanged) {
        file.Close(false);  // before the reload opens it again
        Reload();
    }
    return unchanged;
}

void BookmarksPane::Save(ZelFile& file, const std::vector<Bookmark>& bookmarks) {
    const std::string path = m_path.toStdString();
    // A rename has not asked for permission yet at this point; a delete asks a second time, now
    // that the question has been answered.
    if (!PermitModify("change the bookmarks of '" + path + "'")) {
        file.Close(false);
        Reload();
        return;
    }
    // Becomes true only through the final Close. A failed step before it throws, so the handling
    // below serves failures and exceptions alike.
    bool saved = false;
    try {
        MainLog()->Log("Bookmarks - Saving bookmarks to file: '%s'.\n", path.c_str());
        LogSecurity("Bookmarks - Saving bookmarks to file: '%s'.\n", path.c_str());
        if (!file.SetBookmarks(bookmarks))
            throw std::runtime_error("bookmarks not stored");
        LogToFile(file, "Saving Bookmarks, %d entries.", static_cast<int>(bookmarks.size()));
        if (!file.Save())
            throw std::runtime_error("save failed");
        saved = file.Close(true);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        MainLog()->Log("Bookmarks - *** ERROR ** While saving bookmarks to file: '%s'.\n",
                       path.c_str());
        // Closed before Reload opens the same path again. The reload then shows what the file
        // really holds, which also takes back a name typed into the list.
        file.Close(false);
        Reload();
        return;
    }
    // Taken over only now that the file holds the same list, so the next OpenUnchanged finds the
    // two equal.
    m_shown = bookmarks;
    Fill();
    const QString changed = m_path;  // a receiver may move the pane to another call
    // The reference is to the caller's local list and not to m_shown, so it stays valid for
    // further receivers even if one of them makes the pane reload.
    emit bookmarksChanged(changed, bookmarks);
    emit recordingChanged(changed);
}
