/*
 * Shows one folder of files and subfolders below a fixed root and lets the user open, create,
 * rename, copy, delete and drag them. Refresh reads the folder into m_entries and builds the list
 * in the same order, so a row number finds its entry through EntryAt. Menu, tool bar and keys all
 * lead to RunCommand, which checks IsEnabled again before acting. Messages, questions, the trash
 * and the file manager are reached through hooks, and a hook that is not set skips its step. The
 * work on disk is done by the itemfolder functions, after which the list is read again.
 */
#include "ui/FolderListPane.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "security/dialogs/TextInputDlg.h"

namespace {

// Ids of the message texts, which Text fetches from the string table.
constexpr int kIdsNameExists = 241;
constexpr int kIdsFileNameError = 242;
constexpr int kIdsFolderNamePrompt = 243;
constexpr int kIdsCreateFolder = 244;
constexpr int kIdsBadFolderName = 245;
constexpr int kIdsFolderExists = 246;
constexpr int kListId = 100;

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

std::string ParentOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// The hooks used in normal running. The dialogs ask for the active window when they are called,
// not when the hooks are made, so they appear over the window in use at that time.
FolderListPane::Hooks FolderListPane::DefaultHooks() {
    Hooks hooks;
    hooks.tell = [](QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, QString(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    };
    hooks.askFolderName = [] {
        TextInputDlg dialog(Text(kIdsFolderNamePrompt), QApplication::activeWindow());
        dialog.SetCaption(Text(kIdsCreateFolder));
        // A cancelled dialog gives an empty name, just like an empty entry.
        return dialog.exec() == QDialog::Accepted ? dialog.Text() : QString();
    };
    hooks.moveToTrash = [](const QString& path) { return QFile::moveToTrash(path); };
    hooks.askDeleteForGood = [](const QString& name) {
        // "No" is the preset button, so pressing Enter by habit deletes nothing.
        return QMessageBox::question(
                   QApplication::activeWindow(), QString(),
                   QStringLiteral("'%1' cannot be moved to the trash. Delete it for good?")
                       .arg(name),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    hooks.openFolder = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return hooks;
}

// The root is normalised here because later checks compare paths as text. Actions must exist
// before the list and the menu pick them up, and the closing Refresh needs both the list and the
// actions.
FolderListPane::FolderListPane(const Kind& kind, Hooks hooks, QWidget* parent)
    : QDockWidget(kind.title, parent),
      m_kind(kind),
      m_hooks(std::move(hooks)),
      m_root(NormalisePath(kind.root)) {
    setObjectName(kind.objectName);
    // A failure is only logged; the pane is still built.
    if (!CreateFolderChain(m_root))
        MainLog()->Log("%s - *** ERROR *** Can't create folder '%s'.\n", m_kind.component,
                       m_root.c_str());
    m_current = m_root;

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_toolBar = new QToolBar(body);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(
        AddCommand(kUpFolder, QStringLiteral("Up Folder"), QStyle::SP_FileDialogToParent, {}));
    m_toolBar->addAction(
        AddCommand(kAddFolder, QStringLiteral("Add Folder"), QStyle::SP_FileDialogNewFolder, {}));
    m_toolBar->addAction(AddCommand(kRename, QStringLiteral("Rename"),
                                    QStyle::SP_FileDialogDetailedView,
                                    QKeySequence(Qt::CTRL | Qt::Key_M)));
    m_toolBar->addAction(AddCommand(kDelete, QStringLiteral("Delete"), QStyle::SP_TrashIcon,
                                    QKeySequence(Qt::Key_Delete)));
    // From here on the commands get no tool bar button; they are reached through the menu and,
    // where given, a key.
    AddCommand(kExecute, QStringLiteral("Execute"), QStyle::SP_MediaPlay,
               QKeySequence(Qt::SHIFT | Qt::Key_Return));
    AddCommand(kOpen, QStringLiteral("Open..."), QStyle::SP_DialogOpenButton,
               QKeySequence(Qt::Key_Return));
    AddCommand(kNew, QStringLiteral("New..."), QStyle::SP_FileIcon, {});
    AddCommand(kCopy, QStringLiteral("Copy"), QStyle::SP_FileLinkIcon, {});
    AddCommand(kOpenContainingFolder, QStringLiteral("Open Containing Folder..."),
               QStyle::SP_DirOpenIcon, {});
    layout->addWidget(m_toolBar);

    m_list = new QListWidget(body);
    m_list->setObjectName(kind.objectName + QStringLiteral("List"));
    m_list->setProperty("controlId", kListId);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the edit key starts a rename; a double click is kept for Activate.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Turns off the list's own drag and drop; eventFilter starts the drags and answers the drops.
    m_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Mouse and drag events of an item view arrive at its viewport, so a filter on the list itself
    // would miss them.
    m_list->viewport()->installEventFilter(this);
    // The keys work while the list has the focus, and not in the label editor.
    for (auto& [command, action] : m_actions) {
        if (!action->shortcut().isEmpty()) {
            // A widget shortcut fires only when a widget holding the action has the focus, hence
            // the addAction on the list as well.
            action->setShortcutContext(Qt::WidgetShortcut);
            m_list->addAction(action);
        }
    }
    // Enter on the keypad opens too.
    auto* enter = new QAction(m_list);
    enter->setShortcut(QKeySequence(Qt::Key_Enter));
    enter->setShortcutContext(Qt::WidgetShortcut);
    // This action is not in m_actions and is never disabled by UpdateCommands; the check in
    // RunCommand stops it when nothing is selected.
    connect(enter, &QAction::triggered, this, [this] { RunCommand(kOpen); });
    m_list->addAction(enter);
    layout->addWidget(m_list, 1);
    setWidget(body);

    m_menu = new QMenu(QStringLiteral("Popup"), this);
    // The menu uses the same action objects as the tool bar, so one setEnabled serves both. Each
    // command listed here must have gone through AddCommand, or Action returns null.
    for (int command : {kExecute, kOpen, kNew, kRename, kCopy, kDelete, kAddFolder, kUpFolder,
                        kOpenContainingFolder})
        m_menu->addAction(Action(command));
    connect(m_list, &QWidget::customContextMenuRequested, this, &FolderListPane::ShowMenu);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &FolderListPane::UpdateCommands);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Activate(m_list->row(item)); });
    // The rename runs after the editor has let go of the item, since it rebuilds the list.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Refresh changes items as well, and without this check filling the list would look like a
        // series of renames.
        if (m_filling)
            return;
        const int row = m_list->row(item);
        const QString label = item->text();
        // Row and label are captured by value because the item may be deleted before the timer
        // fires. With the pane as context, the call is dropped if the pane is destroyed first.
        QTimer::singleShot(0, this, [this, row, label] { EndLabelEdit(row, label); });
    });
    Refresh();
}

// Creates the action and records it in m_actions, where UpdateCommands, the shortcut loop and the
// menu find it. The icon is a QStyle::StandardPixmap passed as int. An empty key sequence means no
// shortcut.
QAction* FolderListPane::AddCommand(int command, const QString& text, int icon,
                                    const QKeySequence& keys) {
    auto* action =
        new QAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), text, this);
    action->setData(command);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = action;
    return action;
}

QAction* FolderListPane::Action(int command) const {
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void FolderListPane::Tell(QMessageBox::Icon icon, const QString& text) const {
    if (m_hooks.tell)
        m_hooks.tell(icon, text);
}

// Moves the view to a folder, but not out of the root. With the root "/r", "/r/a" gives "a" and is
// accepted, "/r" gives "." and shows the root, and "/rx" gives "../rx" and is refused. The result
// is empty when no relative path can be formed. On refusal the view stays unchanged and false is
// returned. The test works on the text alone and does not look at the disk.
bool FolderListPane::ListFolder(const std::string& folder) {
    const std::string normal = NormalisePath(folder);
    const std::filesystem::path relative = std::filesystem::path(normal).lexically_relative(m_root);
    if (relative.empty() || *relative.begin() == "..")
        return false;
    m_current = relative == "." ? m_root : normal;
    Refresh();
    return true;
}

// Replaces entries and items together; changing one without the other would make row numbers point
// at the wrong file. The selection is lost, so the commands are updated at the end.
void FolderListPane::Refresh() {
    m_entries = itemfolder::ListFolder(m_current, m_kind.extension, m_kind.component);
    // Setting flags and tool tips on an item already in the list emits itemChanged, which the
    // rename handler has to ignore.
    m_filling = true;
    m_list->clear();
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const auto& entry : m_entries) {
        auto* item = new QListWidgetItem(entry->isFolder ? folderIcon : fileIcon,
                                         QString::fromStdString(entry->name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setToolTip(QString::fromStdString(entry->path));
    }
    m_filling = false;
    UpdateCommands();
}

// For callers that changed a folder which may not be the one on view; the path is normalised
// first, since m_current is.
void FolderListPane::RefreshIfShowing(const std::string& folder) {
    if (NormalisePath(folder) == m_current)
        Refresh();
}

void FolderListPane::Select(const std::vector<int>& rows) {
    m_list->clearSelection();
    for (int row : rows)
        if (QListWidgetItem* item = m_list->item(row))
            item->setSelected(true);
    // NoUpdate moves only the current row. The default would change the selection just made.
    if (!rows.empty())
        m_list->setCurrentRow(rows.front(), QItemSelectionModel::NoUpdate);
    UpdateCommands();
}

// Rows come in list order, not in the order they were clicked, so front() is the topmost one.
std::vector<int> FolderListPane::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected())
            rows.push_back(row);
    return rows;
}

// Null for a row outside the entries, such as the -1 that stands for no item.
FolderListPane::FileInfoPtr FolderListPane::EntryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return nullptr;
    return m_entries[static_cast<size_t>(row)];
}

FolderListPane::FileInfoPtr FolderListPane::FirstSelected() const {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? nullptr : EntryAt(rows.front());
}

// Answers from the current selection. With several rows selected, Execute looks only at the
// topmost, while Rename needs exactly one.
bool FolderListPane::IsEnabled(int command) const {
    const std::vector<int> rows = SelectedRows();
    const FileInfoPtr first = rows.empty() ? nullptr : EntryAt(rows.front());
    switch (command) {
        case kExecute:
            return first && !first->isFolder;
        case kOpen:
        case kCopy:
        case kDelete:
            return first != nullptr;
        case kRename:
            return rows.size() == 1;
        case kNew:
        case kAddFolder:
        case kOpenContainingFolder:
            return true;
        case kUpFolder:
            // ListFolder keeps m_current at or below the root, so a longer path means there is a
            // level to go up.
            return m_current.size() > m_root.size();
        default:
            return false;
    }
}

void FolderListPane::UpdateCommands() {
    for (auto& [command, action] : m_actions)
        action->setEnabled(IsEnabled(command));
}

// Checks the state again because not each caller comes through an action that can be disabled. The
// check also makes sure that first is set for Execute and Open and that rows is not empty for
// Rename.
void FolderListPane::RunCommand(int command) {
    if (!IsEnabled(command))
        return;
    const std::vector<int> rows = SelectedRows();
    const FileInfoPtr first = rows.empty() ? nullptr : EntryAt(rows.front());
    switch (command) {
        case kExecute:
        case kOpen:
            // Only Open gets here with a folder, as IsEnabled refuses Execute for one. For files
            // the last argument of OpenItem tells the two commands apart.
            if (first->isFolder)
                ListFolder(first->path);
            else
                OpenItem(*first, command == kExecute);
            break;
        case kNew:
            NewItem();
            break;
        case kRename:
            EditLabel(rows.front());
            break;
        case kCopy:
            CopySelected();
            break;
        case kDelete:
            DeleteSelected();
            break;
        case kAddFolder:
            AddFolder();
            break;
        case kUpFolder:
            ListFolder(ParentOf(m_current));
            break;
        case kOpenContainingFolder:
            if (m_hooks.openFolder)
                m_hooks.openFolder(QString::fromStdString(m_current));
            break;
        default:
            break;
    }
    // The command may have changed the folder or the selection.
    UpdateCommands();
}

// A double click enters a folder and executes a file, whereas the Return key only opens the file.
void FolderListPane::Activate(int row) {
    const FileInfoPtr entry = EntryAt(row);
    if (!entry)
        return;
    if (entry->isFolder)
        ListFolder(entry->path);
    else
        OpenItem(*entry, true);
}

// Starts the rename and returns at once. The new label arrives later through itemChanged and ends
// in EndLabelEdit.
void FolderListPane::EditLabel(int row) {
    QListWidgetItem* item = m_list->item(row);
    if (!item)
        return;
    Select({row});
    m_list->setFocus();
    m_list->editItem(item);
}

// Renames on disk after the label was edited. The item already shows the typed text at this point,
// so the list is read again whatever the outcome; after a refused name this brings the old one
// back.
void FolderListPane::EndLabelEdit(int row, const QString& label) {
    const FileInfoPtr entry = EntryAt(row);
    // The list may have become shorter between the edit and this delayed call.
    if (!entry) {
        Refresh();
        return;
    }
    std::string newPath;
    switch (itemfolder::Rename(*entry, label.trimmed().toStdString(), newPath,
                               m_kind.labelForbidden, m_kind.component)) {
        case itemfolder::Outcome::Done:
            MainLog()->Log("%s - Renamed '%s' to '%s'.\n", m_kind.component, entry->path.c_str(),
                           newPath.c_str());
            break;
        case itemfolder::Outcome::Unchanged:
            break;
        case itemfolder::Outcome::Exists:
            Tell(QMessageBox::Warning, Text(kIdsNameExists));
            break;
        case itemfolder::Outcome::BadName:
        case itemfolder::Outcome::Failed:
            Tell(QMessageBox::Warning, Text(kIdsFileNameError));
            break;
    }
    Refresh();
}

// The folder is created inside the one on view. Existing and bad names each get their own message,
// and the list is read again in every case.
void FolderListPane::AddFolder() {
    if (!m_hooks.askFolderName)
        return;
    const QString name = m_hooks.askFolderName().trimmed();
    switch (itemfolder::CreateFolder(m_current, name.toStdString(), m_kind.component)) {
        case itemfolder::Outcome::Done:
        case itemfolder::Outcome::Unchanged:
            break;
        case itemfolder::Outcome::Exists:
            Tell(QMessageBox::Warning, Text(kIdsFolderExists));
            break;
        case itemfolder::Outcome::BadName:
        case itemfolder::Outcome::Failed:
            Tell(QMessageBox::Warning, Text(kIdsBadFolderName));
            break;
    }
    Refresh();
    m_list->setFocus();
}

// The rows stay valid through the loop because the list is read again only afterwards. One failed
// copy does not stop the others; failures are gathered into a single message.
void FolderListPane::CopySelected() {
    const std::vector<int> rows = SelectedRows();
    bool failed = false;
    for (int row : rows) {
        const std::string copy = itemfolder::Copy(*EntryAt(row), m_kind.component);
        if (copy.empty())
            failed = true;
        else
            MainLog()->Log("%s - Copied '%s' to '%s'.\n", m_kind.component,
                           EntryAt(row)->path.c_str(), copy.c_str());
    }
    Refresh();
    BringWindowToFront();
    if (failed)
        Tell(QMessageBox::Warning, QStringLiteral("Some items could not be copied."));
    // The list was rebuilt, so the row number is checked against the new count before the label
    // editor opens there.
    if (!rows.empty() && rows.front() < m_list->count())
        EditLabel(rows.front());
}

// Each selected entry goes to the trash if possible. When that fails or there is no trash hook,
// the user is asked for that entry by name, and without a yes or without the question hook it
// stays. The loop itself does not rebuild the list, so the row numbers keep matching.
void FolderListPane::DeleteSelected() {
    for (int row : SelectedRows()) {
        const FileInfoPtr entry = EntryAt(row);
        const QString path = QString::fromStdString(entry->path);
        if (m_hooks.moveToTrash && m_hooks.moveToTrash(path)) {
            MainLog()->Log("%s - Moved '%s' to the trash.\n", m_kind.component,
                           entry->path.c_str());
            continue;
        }
        // Without a trash nothing is removed for good unless the user says so.
        if (!m_hooks.askDeleteForGood ||
            !m_hooks.askDeleteForGood(QString::fromStdString(entry->name)))
            continue;
        if (itemfolder::RemoveForGood(entry->path, m_kind.component))
            MainLog()->Log("%s - Deleted '%s'.\n", m_kind.component, entry->path.c_str());
        else
            Tell(QMessageBox::Warning, QStringLiteral("'%1' could not be deleted.")
                                           .arg(QString::fromStdString(entry->name)));
    }
    RefreshIfShowing(m_current);
    BringWindowToFront();
    m_list->setFocus();
}

// The bold entry follows the topmost selected row: Open for a folder, otherwise Execute. popup
// returns at once, and the chosen action then runs through its own signal.
void FolderListPane::ShowMenu(const QPoint& at) {
    UpdateCommands();
    const FileInfoPtr first = FirstSelected();
    m_menu->setDefaultAction(first && first->isFolder ? Action(kOpen) : Action(kExecute));
    m_menu->popup(m_list->viewport()->mapToGlobal(at));
}

// Handles events of the list's viewport. Returning true keeps an event from the list; presses,
// releases and moves that start no drag are passed on so that clicking and selecting go on
// working.
bool FolderListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list->viewport())
        return QDockWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The press point is kept to measure how far the mouse has travelled; a press of
            // another button cancels a waiting drag.
            m_pressed = mouse->button() == Qt::LeftButton;
            m_pressedAt = mouse->position().toPoint();
            return QDockWidget::eventFilter(watched, event);
        }
        case QEvent::MouseMove: {
            // Items are dragged out only; the list keeps its own clicks and selection.
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Below the system's drag distance the movement still counts as part of a click.
            if (!m_pressed || !(mouse->buttons() & Qt::LeftButton) ||
                (mouse->position().toPoint() - m_pressedAt).manhattanLength() <
                    QApplication::startDragDistance())
                return QDockWidget::eventFilter(watched, event);
            // Cleared before the drag starts, so one press starts at most one drag. If there is
            // nothing to drag, the move goes on to the list.
            m_pressed = false;
            if (QMimeData* dragged = MakeDragData()) {
                auto* drag = new QDrag(this);
                drag->setMimeData(dragged);
                // Runs until the drop or its cancellation. Only copying is offered, so the target
                // is not invited to move the file away.
                drag->exec(Qt::CopyAction);
                return true;
            }
            return QDockWidget::eventFilter(watched, event);
        }
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            return QDockWidget::eventFilter(watched, event);
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The enter and move events derive from QDropEvent, so this one cast fits all three
            // cases.
            auto* drop = static_cast<QDropEvent*>(event);
            const QListWidgetItem* item = m_list->itemAt(drop->position().toPoint());
            // -1 means the pointer is over empty space and not over an item.
            const int row = item ? m_list->row(item) : -1;
            const bool copy = drop->possibleActions() & Qt::CopyAction;
            if (event->type() == QEvent::DragEnter) {
                // The row is decided while the drag moves.
                if (copy && CanDrop(drop->mimeData(), -2)) {
                    // Fixes the action to a copy, so the source is not told that its data was
                    // moved and may be removed.
                    drop->setDropAction(Qt::CopyAction);
                    drop->accept();
                } else {
                    drop->ignore();
                }
                return true;
            }
            // Move and drop go through the same test, so a drop is taken only where the pointer
            // showed it was possible.
            if (!copy || !CanDrop(drop->mimeData(), row)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (event->type() == QEvent::Drop)
                Drop(drop->mimeData(), row);
            return true;
        }
        default:
            return QDockWidget::eventFilter(watched, event);
    }
}

// A docked pane raises the main window, a floating one raises itself. A hidden window is left
// hidden.
void FolderListPane::BringWindowToFront() {
    QWidget* frame = window();
    if (frame && frame->isVisible()) {
        frame->raise();
        frame->activateWindow();
    }
}
