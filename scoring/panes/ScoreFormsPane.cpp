/*
 * Shows one folder of the score forms tree at a time and runs the commands on its items. Refresh
 * reads the current folder into m_entries and rebuilds the list from it, so a list row's number is
 * also the index of its entry, and EntryAt turns one into the other. Toolbar and menu actions go
 * through RunCommand, which tests the selection and the user's rights with IsEnabled; double
 * clicks and label edits come in by their own way and check for themselves. Work that changes the
 * folder is followed by a Refresh, which also drops the selection.
 */
#include "scoring/panes/ScoreFormsPane.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/panes/ScoreFormEditorDlg.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

namespace {

constexpr int kIdsFileNameError = 242;
constexpr int kIdsFolderNamePrompt = 243;
constexpr int kIdsCreateFolder = 244;
constexpr int kIdsBadFolderName = 245;
constexpr int kIdsFolderExists = 246;
constexpr int kIdsScoringForms = 319;
constexpr int kIdsNewFormFailed = 320;
constexpr int kIdsFormExists = 321;
constexpr int kListId = 100;
constexpr const char* kNewFormName = "Call Scoring Form";

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

std::string ParentOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// editForm is left unset, which makes EditForm open the editor dialog itself. The hooks know no
// pane, so their boxes take the active window as parent.
ScoreFormsPane::Hooks ScoreFormsPane::DefaultHooks() {
    Hooks hooks;
    hooks.hasRight = [](uint32_t mask) { return ZelSecurity::Instance()->HasRight(mask); };
    hooks.tell = [](QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, QString(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    };
    hooks.askFolderName = [] {
        return QInputDialog::getText(QApplication::activeWindow(), Text(kIdsCreateFolder),
                                     Text(kIdsFolderNamePrompt));
    };
    hooks.moveToTrash = [](const QString& path) { return QFile::moveToTrash(path); };
    hooks.askDeleteForGood = [](const QString& name) {
        // No is the default button, so pressing Enter keeps the item.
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

// An empty `root` means the configured score forms folder. The actions must be created before the
// menu is filled from them, and the list before the final Refresh.
ScoreFormsPane::ScoreFormsPane(QWidget* parent, Hooks hooks, const std::string& root)
    : QDockWidget(Text(kIdsScoringForms), parent),
      m_hooks(std::move(hooks)),
      m_root(root.empty() ? zelscore::GetScoreFormsFolder() : root) {
    setObjectName(QStringLiteral("ScoreFormsPane"));
    std::error_code error;
    // The error_code form does not throw. A folder that can't be created is logged and the pane
    // still opens; one that exists already is no error.
    std::filesystem::create_directories(m_root, error);
    if (error)
        MainLog()->Log("Score Forms - *** ERROR *** Can't create folder '%s': %s\n", m_root.c_str(),
                       error.message().c_str());
    m_current = m_root;

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_toolBar = new QToolBar(body);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(
        AddCommand(kUpFolder, QStringLiteral("Up Folder"), QStyle::SP_FileDialogToParent));
    m_toolBar->addAction(
        AddCommand(kNewFolder, QStringLiteral("New Folder"), QStyle::SP_FileDialogNewFolder));
    m_toolBar->addAction(
        AddCommand(kRename, QStringLiteral("Rename"), QStyle::SP_FileDialogDetailedView));
    m_toolBar->addAction(AddCommand(kDelete, QStringLiteral("Delete"), QStyle::SP_TrashIcon));
    // This command and the four after it are not put on the toolbar; they are reached through the
    // context menu.
    AddCommand(kScoreCalls, QStringLiteral("Score Calls"), QStyle::SP_DialogApplyButton);
    AddCommand(kEdit, QStringLiteral("Edit..."), QStyle::SP_FileDialogContentsView);
    AddCommand(kNew, QStringLiteral("New..."), QStyle::SP_FileIcon);
    AddCommand(kCopy, QStringLiteral("Copy"), QStyle::SP_FileLinkIcon);
    AddCommand(kOpenContainingFolder, QStringLiteral("Open Containing Folder..."),
               QStyle::SP_DirOpenIcon);
    layout->addWidget(m_toolBar);

    m_list = new QListWidget(body);
    m_list->setObjectName(QStringLiteral("ScoreFormsList"));
    m_list->setProperty("controlId", kListId);
    // Several items can be selected, for Copy and Delete; the other item commands use the topmost
    // one or need exactly one.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double clicks are left out as an edit trigger because they open the item. The platform's
    // edit key starts a label edit without passing RunCommand, which is why EndLabelEdit checks
    // the right again.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);
    setWidget(body);

    m_menu = new QMenu(QStringLiteral("Popup"), this);
    for (int command :
         {kScoreCalls, kEdit, kNew, kRename, kCopy, kDelete, kNewFolder, kOpenContainingFolder})
        m_menu->addAction(Action(command));
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Rights may have changed since the last selection change, and nothing signals that, so
        // the commands are worked out afresh before the menu shows.
        UpdateCommands();
        m_menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ScoreFormsPane::UpdateCommands);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Activate(m_list->row(item)); });
    // The rename runs after the editor has let go of the item, since it rebuilds the list.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Refresh sets flags and tooltips on items already in the list, and each of those emits
        // itemChanged. Without this test they would be taken for renames.
        if (m_filling)
            return;
        // The row and the text are copied now, because the item may be gone when the timer fires.
        // With the pane as the timer's context, the call is dropped if the pane is destroyed
        // first.
        const int row = m_list->row(item);
        const QString label = item->text();
        QTimer::singleShot(0, this, [this, row, label] { EndLabelEdit(row, label); });
    });
    Refresh();
}

QAction* ScoreFormsPane::AddCommand(int command, const QString& text, int icon) {
    auto* action =
        new QAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), text, this);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = action;
    return action;
}

QAction* ScoreFormsPane::Action(int command) const {
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

// A missing hook grants nothing.
bool ScoreFormsPane::Holds(uint32_t mask) const {
    return m_hooks.hasRight && m_hooks.hasRight(mask);
}

// Accepts the root and what lies below it, judged by the path's text alone. With the root
// "/forms", "/forms/A" becomes "A" and is accepted, while "/other" becomes "../other" and is
// refused. An empty result means the two paths cannot be related, such as a relative one against
// an absolute one. A refusal leaves the shown folder as it was.
bool ScoreFormsPane::SetFolder(const std::string& folder) {
    const std::filesystem::path relative = std::filesystem::path(folder).lexically_relative(m_root);
    if (relative.empty() || *relative.begin() == "..")
        return false;
    // The root is always stored in m_root's own spelling, since Up Folder is disabled by comparing
    // the two strings. With the root "/forms/", going up from "/forms/A" gives "/forms", which
    // would otherwise look like a different folder.
    m_current = relative == "." ? m_root : folder;
    Refresh();
    return true;
}

void ScoreFormsPane::Refresh() {
    m_entries = scoreforms::ListFolder(m_current);
    // Held until the items are complete, so that building them does not start renames.
    m_filling = true;
    m_list->clear();
    const QIcon formIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const auto& entry : m_entries) {
        auto* item = new QListWidgetItem(entry->isFolder ? folderIcon : formIcon,
                                         QString::fromStdString(entry->name), m_list);
        // The label editor opens only on an item with this flag. It is set whatever the user's
        // rights; EndLabelEdit decides whether the new name is used.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setToolTip(QString::fromStdString(entry->path));
    }
    m_filling = false;
    // The folder and the selection may both have changed, and both decide what is enabled.
    UpdateCommands();
}

// Replaces the selection. Rows without an item are skipped, so a list that has become shorter does
// no harm.
void ScoreFormsPane::Select(const std::vector<int>& rows) {
    m_list->clearSelection();
    for (int row : rows)
        if (QListWidgetItem* item = m_list->item(row))
            item->setSelected(true);
    if (!rows.empty())
        m_list->setCurrentRow(rows.front(), QItemSelectionModel::NoUpdate);
    UpdateCommands();
}

// The rows come in list order, not in the order of the clicks, so front() is the topmost selected
// item.
std::vector<int> ScoreFormsPane::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected())
            rows.push_back(row);
    return rows;
}

// Null for a row outside the entries, including the -1 that stands for no row.
ScoreFormsPane::FileInfoPtr ScoreFormsPane::EntryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return nullptr;
    return m_entries[static_cast<size_t>(row)];
}

// RunCommand uses the first selected entry without testing it again, so a command that needs an
// item must require `first` or a row count here.
bool ScoreFormsPane::IsEnabled(int command) const {
    const std::vector<int> rows = SelectedRows();
    const FileInfoPtr first = rows.empty() ? nullptr : EntryAt(rows.front());
    switch (command) {
        case kScoreCalls:
            return first && !first->isFolder && Holds(ZelRight::kViewScores);
        case kEdit:
            return first && Holds(ZelRight::kViewScores);
        case kNew:
            // Stays enabled without any right; NewForm makes the check itself.
            return true;
        case kRename:
            return rows.size() == 1 && Holds(ZelRight::kManageScores);
        case kCopy:
        case kDelete:
            return first && Holds(ZelRight::kManageScores);
        case kNewFolder:
        case kOpenContainingFolder:
            return Holds(ZelRight::kManageScores);
        case kUpFolder:
            // A plain string comparison, which works because SetFolder stores the root in one
            // spelling.
            return m_current != m_root;
        default:
            return false;
    }
}

void ScoreFormsPane::UpdateCommands() {
    for (auto& [command, action] : m_actions)
        action->setEnabled(IsEnabled(command));
}

void ScoreFormsPane::RunCommand(int command) {
    if (!IsEnabled(command))
        return;
    const std::vector<int> rows = SelectedRows();
    const FileInfoPtr first = rows.empty() ? nullptr : EntryAt(rows.front());
    switch (command) {
        case kScoreCalls:
            emit scoreFormRequested(QString::fromStdString(first->path));
            break;
        case kEdit:
            Activate(rows.front());
            break;
        case kNew:
            NewForm();
            break;
        case kRename:
            // Only opens the label editor. The rename itself follows later, through itemChanged
            // and EndLabelEdit.
            m_list->editItem(m_list->item(rows.front()));
            break;
        case kCopy:
            CopySelected();
            break;
        case kDelete:
            DeleteSelected();
            break;
        case kNewFolder:
            NewFolder();
            break;
        case kUpFolder:
            SetFolder(ParentOf(m_current));
            break;
        case kOpenContainingFolder:
            if (m_hooks.openFolder)
                m_hooks.openFolder(QString::fromStdString(m_current));
            break;
        default:
            break;
    }
    UpdateCommands();
}

// Shared by double clicks and the Edit command. Opening a folder needs no right here, while
// editing a form needs the right to manage scores.
void ScoreFormsPane::Activate(int row) {
    const FileInfoPtr entry = EntryAt(row);
    if (!entry)
        return;
    if (entry->isFolder)
        SetFolder(entry->path);
    else if (Holds(ZelRight::kManageScores))
        EditForm(entry->path);
}

void ScoreFormsPane::EditForm(const std::string& path) {
    // A hook takes the place of the dialog entirely. Otherwise exec() blocks until the editor is
    // closed, so callers can reload the list right after this call.
    if (m_hooks.editForm) {
        m_hooks.editForm(QString::fromStdString(path));
        return;
    }
    ScoreFormEditorDlg dialog(path, m_config, window());
    dialog.exec();
}

void ScoreFormsPane::NewForm() {
    if (!Holds(ZelRight::kManageScores))
        return;
    const std::string path =
        scoreforms::UniquePath(m_current, kNewFormName, zelscore::kFormExtension);
    if (path.empty()) {
        m_hooks.tell(QMessageBox::Critical, Text(kIdsNewFormFailed));
        return;
    }
    // Events still run while the editor is open, so the pane may have moved to another folder by
    // the time it closes. In that case SetFolder has already loaded the list, and a second Refresh
    // would only lose the selection.
    const std::string shown = m_current;
    EditForm(path);
    if (m_current == shown)
        Refresh();
    LogSecurity("Score Forms - Added Score Form '%s'.\n", path.c_str());
}

// Takes the place of a direct rename in the item's signal, since it ends by rebuilding the list.
// Each way out calls Refresh: the list already shows the typed text, and after a refusal it must
// return to the name on disk.
void ScoreFormsPane::EndLabelEdit(int row, const QString& label) {
    const FileInfoPtr entry = EntryAt(row);
    if (!entry || !Holds(ZelRight::kManageScores)) {
        Refresh();
        return;
    }
    // Blanks around the name are dropped, so "  Sales " is tried as "Sales".
    const QString trimmed = label.trimmed();
    std::string newPath;
    switch (scoreforms::Rename(*entry, trimmed.toStdString(), newPath)) {
        case scoreforms::Outcome::Done:
            MainLog()->Log("Score Forms - Renamed '%s' to '%s'.\n", entry->path.c_str(),
                           newPath.c_str());
            break;
        // Confirming the same name is no error and gets neither a message nor a log line.
        case scoreforms::Outcome::Unchanged:
            break;
        case scoreforms::Outcome::Exists:
            m_hooks.tell(QMessageBox::Warning,
                         Text(kIdsFormExists).replace(QStringLiteral("%s"), trimmed));
            break;
        case scoreforms::Outcome::BadName:
        case scoreforms::Outcome::Failed:
            m_hooks.tell(QMessageBox::Warning, Text(kIdsFileNameError));
            break;
    }
    Refresh();
}

void ScoreFormsPane::NewFolder() {
    // The right is checked before the prompt, so that nobody types a name that can't be used.
    // Without the hook there is no name to ask for and nothing happens.
    if (!Holds(ZelRight::kManageScores) || !m_hooks.askFolderName)
        return;
    const QString name = m_hooks.askFolderName().trimmed();
    switch (scoreforms::CreateFolder(m_current, name.toStdString())) {
        case scoreforms::Outcome::Done:
        case scoreforms::Outcome::Unchanged:
            break;
        case scoreforms::Outcome::Exists:
            m_hooks.tell(QMessageBox::Warning, Text(kIdsFolderExists));
            break;
        case scoreforms::Outcome::BadName:
        case scoreforms::Outcome::Failed:
            m_hooks.tell(QMessageBox::Warning, Text(kIdsBadFolderName));
            break;
    }
    Refresh();
}

void ScoreFormsPane::CopySelected() {
    const std::vector<int> rows = SelectedRows();
    bool failed = false;
    // The list is reloaded only after the loop, so the row numbers keep matching m_entries. One
    // failed copy does not stop the rest, and however many fail, one message follows at the end.
    for (int row : rows) {
        const std::string copy = scoreforms::Copy(*EntryAt(row));
        if (copy.empty())
            failed = true;
        else
            MainLog()->Log("Score Forms - Copied '%s' to '%s'.\n", EntryAt(row)->path.c_str(),
                           copy.c_str());
    }
    Refresh();
    BringWindowToFront();
    if (failed)
        m_hooks.tell(QMessageBox::Warning, QStringLiteral("Some items could not be copied."));
    // The rows were taken from the list before it was reloaded, so the first one is checked
    // against the new count before it is selected and its label opened for editing.
    if (!rows.empty() && rows.front() < m_list->count()) {
        Select({rows.front()});
        m_list->editItem(m_list->item(rows.front()));
    }
}

void ScoreFormsPane::DeleteSelected() {
    // Items vanish from disk during the loop, but m_entries is left alone until the Refresh at the
    // end, so the remaining row numbers stay right.
    for (int row : SelectedRows()) {
        const FileInfoPtr entry = EntryAt(row);
        const QString path = QString::fromStdString(entry->path);
        // A missing hook and a failed move both lead to the question below, which is put for each
        // item separately. Declining it skips that item and goes on with the next.
        if (m_hooks.moveToTrash && m_hooks.moveToTrash(path)) {
            MainLog()->Log("Score Forms - Moved '%s' to the trash.\n", entry->path.c_str());
            continue;
        }
        // Without a trash nothing is removed for good unless the user says so.
        if (!m_hooks.askDeleteForGood ||
            !m_hooks.askDeleteForGood(QString::fromStdString(entry->name)))
            continue;
        if (scoreforms::RemoveForGood(entry->path))
            MainLog()->Log("Score Forms - Deleted '%s'.\n", entry->path.c_str());
        else
            m_hooks.tell(QMessageBox::Warning, QStringLiteral("'%1' could not be deleted.")
                                                   .arg(QString::fromStdString(entry->name)));
    }
    Refresh();
    BringWindowToFront();
}

// Dialogs shown during a copy or delete can leave another window in front. A hidden window is left
// hidden, and when the pane floats, window() is the pane itself.
void ScoreFormsPane::BringWindowToFront() {
    QWidget* frame = window();
    if (frame && frame->isVisible()) {
        frame->raise();
        frame->activateWindow();
    }
}
