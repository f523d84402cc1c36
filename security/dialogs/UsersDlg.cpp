/*
 * Lets an administrator pick a user in an editable combo box and change that user's rights, data
 * fields and folders through three check lists. Picking a user copies the stored record into
 * m_work; clicks change the copy and set m_changed, and SaveWorkingCopy hands it to ZelSecurity.
 * Any path that leaves a changed user by selection or by closing goes through AskToSaveChanges
 * first. Qt also signals changes made by code, so m_updating is raised around those to keep the
 * handlers from taking them for the user's clicks.
 */
#include "UsersDlg.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "EditPasswordDlg.h"
#include "NewUserDlg.h"
#include "SecurityText.h"
#include "UserFolders.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "security/ZelPasswordHash.h"
#include "security/ZelRights.h"
#include "settings/XMLAppConfig.h"
#include "settings/XMLGlobal.h"

namespace {

// Ids in the string table, read through SecurityText.
constexpr int kRightsTitle = 140;
constexpr int kAskSave = 149;
constexpr int kDataFieldsTitle = 150;
constexpr int kAskDelete = 151;
constexpr int kAddFailed = 226;
constexpr int kCannotDeleteCurrent = 357;
constexpr int kNoUserName = 358;

// Rights that OnNew gives a user before anyone has edited them.
constexpr uint32_t kNewUserRights = 0x31;
// A saved size counts only when it is larger than both of these; see RestoreGeometry.
constexpr int kSmallestWidth = 459;
constexpr int kSmallestHeight = 209;
constexpr int kDividerMargin = 10;

// Both dividers are stored as distances from the splitter's left edge, not as pane widths.
const char* const kRectKey = "Dialogs.Users.Rect";
const char* const kDividerKey = "Dialogs.Users.Divider";
const char* const kDivider2Key = "Dialogs.Users.Divider2";

// The minimum width equals the divider margin, so a pane can shrink as far as showEvent lets a
// divider go.
QTreeWidget* MakeList(const QString& title, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setHeaderLabels({title});
    list->setRootIsDecorated(false);
    list->setMinimumWidth(kDividerMargin);
    return list;
}

// The check state is set even though it is unchecked, because Qt draws a check box only for an
// item that has one. Without the auto-tristate flag, a parent's check does not follow its
// children.
QTreeWidgetItem* CheckableItem(const QString& text) {
    auto* item = new QTreeWidgetItem({text});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

// Visits a parent before its children. The visitor may change an item's data but must not add or
// remove items, since the loop walks the children by index.
void ForEachItem(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& visit) {
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        ForEachItem(item->child(i), visit);
}

void ForEachItem(QTreeWidget* tree, const std::function<void(QTreeWidgetItem*)>& visit) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        ForEachItem(tree->topLevelItem(i), visit);
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Lists are filled before their signals are connected, and users are loaded last, because loading
// a user sets the checks of rows that must exist by then.
CUsersDlg::CUsersDlg(ZelSecurity& security, XMLAppConfig& userConfig, XMLGlobal& global,
                     ZelCallsDatabase* database, std::vector<DataField> dataFields, QWidget* parent)
    : QDialog(parent),
      m_security(security),
      m_userConfig(userConfig),
      m_global(global),
      m_database(database),
      m_dataFields(std::move(dataFields)) {
    setWindowTitle(QStringLiteral("Users Configuration"));
    setSizeGripEnabled(true);

    // Rights may have changed since the command was offered.
    m_allowed = m_security.HasRight(ZelRight::kManageUsers);
    if (m_allowed)
        LogSecurity("User Edit - User '%s' is editing user configuration.\n",
                    m_security.CurrentUserName().c_str());
    else
        MainLog()->Log("UsersDlg - *** ERROR *** User '%s' may not manage users.\n",
                       m_security.CurrentUserName().c_str());

    m_users = new QComboBox(this);
    m_users->setEditable(true);
    // Typed text does not become an item by itself; a name enters the list only once it is known
    // to ZelSecurity.
    m_users->setInsertPolicy(QComboBox::NoInsert);
    m_users->setMinimumContentsLength(16);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_new = new QPushButton(QStringLiteral("&New..."), this);
    m_delete = new QPushButton(QStringLiteral("&Delete"), this);
    m_password = new QPushButton(QStringLiteral("&Password..."), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    // Without this, Enter in the name box would press one of the buttons, as QDialog makes
    // auto-default buttons its default.
    for (QPushButton* button : {m_save, m_new, m_delete, m_password, m_close})
        button->setAutoDefault(false);

    m_rights = MakeList(SecurityText(kRightsTitle), this);
    for (const ZelRightEntry& entry : kZelRightsList) {
        QTreeWidgetItem* item = CheckableItem(SecurityText(entry.textId));
        // The row carries its rights mask, so clicks and saves work from the item and need no
        // row-to-right table.
        item->setData(0, Qt::UserRole, static_cast<uint>(entry.mask));
        m_rights->addTopLevelItem(item);
    }
    m_fields = MakeList(SecurityText(kDataFieldsTitle), this);
    for (const DataField& field : m_dataFields) {
        QTreeWidgetItem* item = CheckableItem(QString::fromStdString(field.label));
        item->setData(0, Qt::UserRole, QString::fromStdString(field.key));
        m_fields->addTopLevelItem(item);
    }
    m_folders = MakeList(QStringLiteral("Folders"), this);
    m_folders->setRootIsDecorated(true);
    LoadFolderTree();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_rights);
    m_splitter->addWidget(m_fields);
    m_splitter->addWidget(m_folders);

    auto* top = new QHBoxLayout;
    top->addWidget(m_users, 1);
    for (QPushButton* button : {m_save, m_new, m_delete, m_password})
        top->addWidget(button);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(bottom);
    resize(640, 400);

    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_new, &QPushButton::clicked, this, &CUsersDlg::OnNew);
    connect(m_delete, &QPushButton::clicked, this, &CUsersDlg::OnDelete);
    connect(m_password, &QPushButton::clicked, this, &CUsersDlg::OnPassword);
    connect(m_close, &QPushButton::clicked, this, &CUsersDlg::reject);
    connect(m_users, &QComboBox::currentIndexChanged, this, &CUsersDlg::OnUserSelected);
    connect(m_rights, &QTreeWidget::itemChanged, this, &CUsersDlg::OnRightClicked);
    connect(m_fields, &QTreeWidget::itemChanged, this, &CUsersDlg::OnDataFieldClicked);
    connect(m_folders, &QTreeWidget::itemChanged, this, &CUsersDlg::OnFolderClicked);

    // Messages raised inside ZelSecurity, such as during a save, appear as boxes over this dialog.
    // The handler captures this, so it must not outlive the dialog.
    m_security.SetMessageHandler([this](const std::string& text) {
        QMessageBox::warning(this, ProductCaption(), QString::fromStdString(text));
    });

    if (m_allowed)
        FillUsers();
    else
        setEnabled(false);
    RestoreGeometry();
}

// Takes the handler back, because it would otherwise point to a destroyed dialog.
CUsersDlg::~CUsersDlg() {
    m_security.SetMessageHandler(nullptr);
}

// A user without the right gets Rejected and no window is shown.
int CUsersDlg::exec() {
    return m_allowed ? QDialog::exec() : QDialog::Rejected;
}

void CUsersDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Reached when the dialog is shown by a call other than exec(). The reject is queued so that
    // the dialog closes after the show event has finished, not in the middle of it.
    if (!m_allowed) {
        QTimer::singleShot(0, this, [this] { QDialog::reject(); });
        return;
    }
    // Only the first show places the dividers; a later one keeps where the user dragged them. It
    // happens here because the splitter has its laid-out width only when the dialog is shown.
    if (m_dividersApplied)
        return;
    m_dividersApplied = true;
    // Positions from the left edge; 0 means thirds. Each keeps a margin from its neighbours.
    const int width = m_splitter->width();
    int first = m_userConfig.GetInt(kDividerKey, 0);
    int second = m_userConfig.GetInt(kDivider2Key, 0);
    if (first <= 0)
        first = width / 3;
    if (second <= 0)
        second = width * 2 / 3;
    // The inner std::max keeps the upper bound from falling below the lower one in a very narrow
    // splitter, which std::clamp does not allow. With a width of 600 and saved values 595 and 300,
    // first becomes 570 and second 580, giving panes of 570, 10 and 20.
    first = std::clamp(first, kDividerMargin, std::max(kDividerMargin, width - 3 * kDividerMargin));
    second = std::clamp(second, first + kDividerMargin,
                        std::max(first + kDividerMargin, width - kDividerMargin));
    m_splitter->setSizes({first, second - first, std::max(kDividerMargin, width - second)});
}

// Restores the saved size but not the saved position: the box is centred on the owner's window, or
// on the desktop without one, and then moved to lie inside the desktop. An all-zero rectangle
// means nothing was saved and keeps the constructor's size.
void CUsersDlg::RestoreGeometry() {
    const XMLSettings::Rect saved = m_userConfig.GetRect(kRectKey, {});
    if (saved == XMLSettings::Rect{})
        return;
    QRect rect(0, 0, saved.right - saved.left, saved.bottom - saved.top);
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableVirtualGeometry() : QRect();
    rect.moveCenter(owner ? owner->geometry().center() : desktop.center());
    if (rect.left() < 0)
        rect.moveLeft(0);
    if (rect.top() < 0)
        rect.moveTop(0);
    if (desktop.isValid()) {
        // The size is cut before the edges are checked; a rectangle wider or higher than the
        // desktop could not be moved inside it.
        rect.setWidth(std::min(rect.width(), desktop.width()));
        rect.setHeight(std::min(rect.height(), desktop.height()));
        if (rect.right() > desktop.right())
            rect.moveRight(desktop.right());
        if (rect.bottom() > desktop.bottom())
            rect.moveBottom(desktop.bottom());
        if (rect.left() < desktop.left())
            rect.moveLeft(desktop.left());
        if (rect.top() < desktop.top())
            rect.moveTop(desktop.top());
    }
    // A saved size that is too small in either direction is ignored, leaving the default 640 by
    // 400.
    if (rect.width() > kSmallestWidth && rect.height() > kSmallestHeight)
        setGeometry(rect);
}

// Offers every indexed folder to a user with full folder access, otherwise only what lies within
// the current user's own folders. With no current user the limit is an empty list, not a request
// for all folders.
void CUsersDlg::LoadFolderTree() {
    if (!m_database)
        return;
    const auto current = m_security.CurrentUser();
    const bool all = m_security.HasRight(ZelRight::kFullFolderAccess);
    const std::vector<std::string> paths =
        all ? ReadIndexFolders(*m_database)
            : ReadIndexFolders(*m_database,
                               current ? current->folders : std::vector<std::string>());
    AddFolderNodes(nullptr, BuildFolderTree(paths));
    m_folders->expandAll();
}

// Adds the nodes depth first; a null parent means the top level. The label is only relative to the
// parent, so the whole path is kept in the item's data for comparing and saving.
void CUsersDlg::AddFolderNodes(QTreeWidgetItem* parent, const std::vector<FolderNode>& nodes) {
    for (const FolderNode& node : nodes) {
        QTreeWidgetItem* item = CheckableItem(QString::fromStdString(node.label));
        item->setData(0, Qt::UserRole, QString::fromStdString(node.path));
        if (parent)
            parent->addChild(item);
        else
            m_folders->addTopLevelItem(item);
        AddFolderNodes(item, node.children);
    }
}

// Adding the first item can already make it current while signals are ignored, and
// setCurrentIndex(0) then reports no change. The direct LoadUser call makes sure the first user is
// loaded either way.
void CUsersDlg::FillUsers() {
    m_updating = true;
    m_users->clear();
    for (const auto& user : m_security.Users())
        m_users->addItem(QString::fromStdString(user->name));
    m_updating = false;
    if (m_users->count() > 0) {
        m_users->setCurrentIndex(0);
        LoadUser(0);
    }
}

// Compares with ZelSecurity::SameName instead of the combo's own search, so the list and the user
// store agree on which names are the same. Gives -1 when there is no match.
int CUsersDlg::ComboIndexOf(const std::string& name) const {
    for (int i = 0; i < m_users->count(); ++i)
        if (ZelSecurity::SameName(m_users->itemText(i).toStdString(), name))
            return i;
    return -1;
}

// The combo has already moved when this runs. If the user cancels or the save fails, it is put
// back to m_selected, with m_updating set so that the move back does not ask again.
void CUsersDlg::OnUserSelected(int index) {
    if (m_updating || index == m_selected)
        return;
    if (!AskToSaveChanges()) {
        m_updating = true;
        m_users->setCurrentIndex(m_selected);
        m_updating = false;
        return;
    }
    LoadUser(index);
}

bool CUsersDlg::AskToSaveChanges() {
    if (!m_changed)
        return true;
    const auto answer = QMessageBox::question(
        this, ProductCaption(), SecurityText(kAskSave, m_work.name),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        // Uses the name in the working copy, since the combo may already show the next user, and
        // leaves the selection alone for the same reason.
        return SaveWorkingCopy(QString::fromStdString(m_work.name), false);
    }
    // The edits are still in m_work here; the caller then loads another user or closes the dialog.
    m_changed = false;
    return true;
}

// Makes m_work a fresh copy of the stored user, so edits do not reach the store before a save.
// Index -1 or a name that is not found gives an empty record and clears the checks.
void CUsersDlg::LoadUser(int index) {
    m_selected = index;
    const auto user =
        index >= 0 ? m_security.FindUser(m_users->itemText(index).toStdString()) : nullptr;
    m_work = user ? *user : ZelSecurity::UserInfo{};
    m_changed = false;
    RefreshLists();
}

// Redraws all three lists from m_work. setCheckState emits itemChanged, so without m_updating each
// redraw would come back as clicks and toggle rights.
void CUsersDlg::RefreshLists() {
    m_updating = true;
    const auto check = [](QTreeWidgetItem* item, bool on) {
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    ForEachItem(m_rights, [&](QTreeWidgetItem* item) {
        check(item, ZelRight::Holds(m_work.rights, item->data(0, Qt::UserRole).toUInt()));
    });
    // Full data access checks every field even when the user's own field list is empty, which is
    // how such a user is saved.
    const bool allFields = ZelRight::Holds(m_work.rights, ZelRight::kFullDataAccess);
    ForEachItem(m_fields, [&](QTreeWidgetItem* item) {
        const std::string key = item->data(0, Qt::UserRole).toString().toStdString();
        check(item, allFields || Contains(m_work.dataFields, key));
    });
    ForEachItem(m_folders, [&](QTreeWidgetItem* item) {
        const std::string path = item->data(0, Qt::UserRole).toString().toStdString();
        check(item, Contains(m_work.folders, path));
    });
    // Single folders have no effect on a user with full folder access, so the tree is greyed out.
    m_folders->setEnabled(!ZelRight::Holds(m_work.rights, ZelRight::kFullFolderAccess));
    m_updating = false;
}

// Applies the row's mask to the working rights and redraws everything, because one right can
// change other lists: full data access checks all fields, and full folder access disables the
// tree.
void CUsersDlg::OnRightClicked(QTreeWidgetItem* item) {
    if (m_updating)
        return;
    m_work.rights = ZelRight::Toggle(m_work.rights, item->data(0, Qt::UserRole).toUInt());
    m_changed = true;
    RefreshLists();
}

void CUsersDlg::OnDataFieldClicked(QTreeWidgetItem* item) {
    if (m_updating)
        return;
    const std::string key = item->data(0, Qt::UserRole).toString().toStdString();
    auto& fields = m_work.dataFields;
    if (item->checkState(0) != Qt::Checked &&
        ZelRight::Holds(m_work.rights, ZelRight::kFullDataAccess)) {
        // Full data access would show the field anyway: an unchecked field takes the right
        // away, and the user keeps every other field.
        m_work.rights &= ~ZelRight::kFullDataAccess;
        fields.clear();
        for (const DataField& field : m_dataFields)
            fields.push_back(field.key);
    }
    // Removing the key before adding it keeps it from appearing twice. With fields A, B and C
    // under full access, unchecking B first fills the list with all three, then leaves A and C.
    fields.erase(std::remove(fields.begin(), fields.end(), key), fields.end());
    if (item->checkState(0) == Qt::Checked)
        fields.push_back(key);
    m_changed = true;
    RefreshLists();
}

void CUsersDlg::OnFolderClicked(QTreeWidgetItem* item) {
    if (m_updating)
        return;
    // Passes the new state down to all folders below the clicked one; m_updating keeps each of
    // those changes from starting this handler again. The folder list is then rebuilt from the
    // checks in tree order.
    m_updating = true;
    const Qt::CheckState state = item->checkState(0);
    ForEachItem(item, [state](QTreeWidgetItem* below) { below->setCheckState(0, state); });
    m_work.folders.clear();
    ForEachItem(m_folders, [this](QTreeWidgetItem* node) {
        if (node->checkState(0) == Qt::Checked)
            m_work.folders.push_back(node->data(0, Qt::UserRole).toString().toStdString());
    });
    m_updating = false;
    m_changed = true;
}

// Takes the combo's text, not the selected item, so a name typed by hand is the one saved.
bool CUsersDlg::OnSave() {
    return SaveWorkingCopy(m_users->currentText(), true);
}

// Returns false for an empty name or when ZelSecurity refuses the record; m_changed is then not
// cleared, so the edits still count as unsaved. The select flag tells whether the combo should
// move to the saved user.
bool CUsersDlg::SaveWorkingCopy(const QString& name, bool select) {
    if (name.isEmpty()) {
        QMessageBox::warning(this, ProductCaption(), SecurityText(kNoUserName));
        m_users->setFocus();
        return false;
    }
    m_work.name = name.toStdString();
    m_work.rights = 0;
    ForEachItem(m_rights, [this](QTreeWidgetItem* item) {
        if (item->checkState(0) == Qt::Checked)
            m_work.rights |= item->data(0, Qt::UserRole).toUInt();
    });
    m_work.dataFields.clear();
    // With full data access the field list is stored empty, as the right already covers every
    // field.
    if (!ZelRight::Holds(m_work.rights, ZelRight::kFullDataAccess)) {
        ForEachItem(m_fields, [this](QTreeWidgetItem* item) {
            if (item->checkState(0) == Qt::Checked)
                m_work.dataFields.push_back(item->data(0, Qt::UserRole).toString().toStdString());
        });
    }
    m_work.folders.clear();
    ForEachItem(m_folders, [this](QTreeWidgetItem* node) {
        if (node->checkState(0) == Qt::Checked)
            m_work.folders.push_back(node->data(0, Qt::UserRole).toString().toStdString());
    });
    if (!m_security.AddOrUpdateUser(m_work))
        return false;
    m_changed = false;

    const auto stored = m_security.FindUser(m_work.name);
    if (stored)
        m_work = *stored;  // the password as stored
    // A name new to the combo is appended; a known one has its text replaced, so the list shows
    // the name as stored.
    int index = ComboIndexOf(m_work.name);
    m_updating = true;
    if (index < 0) {
        m_users->addItem(QString::fromStdString(m_work.name));
        index = m_users->count() - 1;
    } else {
        m_users->setItemText(index, QString::fromStdString(m_work.name));
    }
    // Saved on the way to another user, the combo already shows that one.
    if (select) {
        m_users->setCurrentIndex(index);
        m_selected = index;
    }
    m_updating = false;
    return true;
}

// Adds the user to the store at once with the starting rights, without waiting for Save. The
// password is hashed first, and if that throws, no user is added.
void CUsersDlg::OnNew() {
    NewUserDlg dialog(m_security, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ZelSecurity::UserInfo record;
    record.name = dialog.UserName();
    record.rights = kNewUserRights;
    try {
        record.password = ZelPasswordHash::Hash(dialog.Password());
    } catch (const std::exception& error) {
        MainLog()->Log("UsersDlg - *** ERROR *** %s.\n", error.what());
        return;
    }
    const bool saved = m_security.AddOrUpdateUser(record);
    // The user is read back, and both the result and the record must be there before the new name
    // is listed.
    const auto user = m_security.FindUser(record.name);
    if (!saved || !user) {
        QMessageBox::critical(this, ProductCaption(), SecurityText(kAddFailed));
        return;
    }
    int index = ComboIndexOf(user->name);
    if (index < 0) {
        m_updating = true;
        m_users->addItem(QString::fromStdString(user->name));
        m_updating = false;
        index = m_users->count() - 1;
    }
    // Selecting the user runs OnUserSelected, which asks about unsaved edits of the previous one.
    // Cancel there returns to the previous user, but the new one stays stored.
    m_users->setCurrentIndex(index);
}

void CUsersDlg::OnDelete() {
    const std::string name = m_users->currentText().toStdString();
    if (QMessageBox::question(this, ProductCaption(), SecurityText(kAskDelete, name),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The logged-in user cannot delete their own account; SameName also catches another spelling
    // that counts as the same name.
    if (ZelSecurity::SameName(name, m_security.CurrentUserName())) {
        QMessageBox::warning(this, ProductCaption(), SecurityText(kCannotDeleteCurrent));
        return;
    }
    const int index = ComboIndexOf(name);
    if (index < 0) {
        MainLog()->Log("UsersDlg - *** ERROR *** Could not find user '%s' when deleting user.\n",
                       name.c_str());
        return;
    }
    if (!m_security.DeleteUser(name))
        return;
    // Selects the user above the deleted one: removing index 3 selects 2, removing index 0 selects
    // the one that moved up to 0, and an empty list gives -1. Signals are held back so that no
    // question comes up about saving the deleted user; LoadUser is called directly instead.
    m_updating = true;
    m_users->removeItem(index);
    const int next = m_users->count() == 0 ? -1 : std::max(index - 1, 0);
    m_users->setCurrentIndex(next);
    m_updating = false;
    LoadUser(next);
}

// Puts the new hash only into the working copy; it reaches the store with the next save, and
// answering No to the save question drops it. If hashing fails, the old password stays.
void CUsersDlg::OnPassword() {
    EditPasswordDlg dialog(m_work.name, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    MainLog()->Log("UsersDlg - Changing password for user '%s'.\n", m_work.name.c_str());
    LogSecurity("UsersDlg - User '%s'.  Changing password for user '%s'.\n",
                m_security.CurrentUserName().c_str(), m_work.name.c_str());
    try {
        m_work.password = ZelPasswordHash::Hash(dialog.Password());
        m_changed = true;
    } catch (const std::exception& error) {
        MainLog()->Log("UsersDlg - *** ERROR *** %s.\n", error.what());
    }
}

// Both ways of ending the dialog lead to Close, so Escape and the window's close button also ask
// about unsaved changes.
void CUsersDlg::accept() {
    Close();
}

void CUsersDlg::reject() {
    Close();
}

// Cancel or a failed save keeps the dialog open. The base class methods are named explicitly,
// because this class's own accept() and reject() would call Close again.
void CUsersDlg::Close() {
    if (!m_allowed) {
        QDialog::reject();
        return;
    }
    if (!AskToSaveChanges())
        return;
    const QRect frame = geometry();
    // Right and bottom are stored as left plus width and top plus height. QRect::right() is one
    // less, so using it would make the dialog a pixel smaller each time: left 100 and width 640
    // store 740, and RestoreGeometry gets 640 back.
    m_userConfig.PutRect(kRectKey, {frame.left(), frame.top(), frame.left() + frame.width(),
                                    frame.top() + frame.height()});
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 3) {
        m_userConfig.PutInt(kDividerKey, sizes[0]);
        // The second divider is the sum of the first two panes, matching the subtraction in
        // showEvent.
        m_userConfig.PutInt(kDivider2Key, sizes[0] + sizes[1]);
    }
    try {
        m_userConfig.Save();
        m_global.Save();
    } catch (const std::exception&) {
        // Logged by the settings files; the users are saved already.
    }
    QDialog::accept();
}
