/*
 * Shows the watched and indexed folders as a tree and turns a choice in it into a list filter for
 * the opener callback. ListFolders gathers the paths in tree order, and Build with AddSubfolders
 * turns that flat list into items and FolderInfo nodes. The nodes are owned through m_roots and
 * their children, while each item carries the bare address of its node, so items and nodes must go
 * together, through Clear. For the context menu, PrepareContextMenu remembers the clicked node,
 * and IsCommandEnabled and RunCommand work on that node, not on the current item.
 */
#include "ui/FileView.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <stdexcept>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "db/SqlRun.h"
#include "index/ZelDBCache.h"
#include "lists/dialogs/QueryDlg.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "ui/CommandIds.h"
#include "ui/FolderOrder.h"
#include "ui/ViewTree.h"

namespace {

constexpr int kNodeRole = Qt::UserRole;
constexpr int kAllCallsString = 129;

// The titles stand in the same order as kEntries and kDirections, because one column index picks
// from all three.
struct PresetRow {
    const char* submenu;
    int titles[3];  // incoming, outgoing, all
};

// One submenu per time frame type, 0 to 7, in menu order.
constexpr PresetRow kPresets[] = {
    {"All Calls", {364, 365, 129}},  {"Last Hour", {366, 367, 208}},
    {"Today", {368, 369, 209}},      {"Yesterday", {370, 371, 211}},
    {"This Week", {372, 373, 212}},  {"Last Week", {374, 375, 213}},
    {"This Month", {376, 377, 214}}, {"Last Month", {378, 379, 215}},
};
constexpr const char* kEntries[] = {"Incoming", "Outgoing", "All"};
constexpr int kDirections[] = {ZelFilterConfig::kIncoming, ZelFilterConfig::kOutgoing,
                               ZelFilterConfig::kAnyDirection};

// The range holds 24 commands, 33111 to 33134: eight time frames with three directions each.
bool IsPreset(int command) {
    return command >= CFileView::kFirstPreset && command <= CFileView::kLastPreset;
}

// The text after the last separator, trailing separators left out; the whole text without one.
std::string LastComponent(std::string path) {
    // A lone "/" is kept; "/calls/2024//" is cut to "/calls/2024" and so gives "2024".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

// What entries below a folder start with.
std::string Prefix(const std::string& folder) {
    // The closing separator keeps "/calls" from matching "/calls2/x". The root "/" has one already
    // and must not become "//", which no path would start with.
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

CFileView::CFileView(QWidget* parent) : QDockWidget(parent), m_tree(new CViewTree(this)) {
    m_tree->setObjectName(QStringLiteral("FolderTree"));
    setWidget(m_tree);
    // Focus given to the pane, as CMainFrame::ActivatePane does, lands in the tree, where the keys
    // work.
    setFocusProxy(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
    // Enter opens the current folder's list, as a double click does.
    auto* open = new QAction(tr("Open"), m_tree);
    open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // Limited to the tree having the focus, so that Enter keeps its meaning in other widgets.
    open->setShortcutContext(Qt::WidgetShortcut);
    connect(open, &QAction::triggered, this, [this] { OnDoubleClick(); });
    m_tree->addAction(open);
    connect(m_tree, &CViewTree::contextMenuAsked, this, &CFileView::OnContextMenu);
}

// The address is good until the next Clear, which every rebuild runs; take copies of what must
// outlast one.
CFileView::FolderInfo* CFileView::NodeOf(const QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    return reinterpret_cast<FolderInfo*>(item->data(0, kNodeRole).value<quintptr>());
}

// Forgets the remembered node first, since it points into the nodes released here. The items go
// before their nodes, so no item is left holding the address of a deleted node.
void CFileView::Clear() {
    m_remembered = nullptr;
    m_tree->clear();
    m_roots.clear();
    m_shown.clear();
}

void CFileView::OnCommand(int command) {
    if (command == Command::DirScanEnd || command == Command::DirChange ||
        command == Command::CallsChanged)
        RefreshFolderTree();
}

// The item gets a bare address that keeps nothing alive: the caller must store the returned
// pointer in m_roots or in a parent's children.
CFileView::FolderInfoPtr CFileView::NewNode(const std::string& path, const std::string& name,
                                            bool root, QTreeWidgetItem* item) {
    auto node = std::make_shared<FolderInfo>();
    node->path = path;
    node->name = name;
    node->root = root;
    node->item = item;
    item->setText(0, QString::fromStdString(name));
    item->setToolTip(0, QString::fromStdString(path));
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node.get())));
    return node;
}

// When the folders cannot be listed the tree stays empty, so a later call tries again.
void CFileView::FillFolderTree() {
    if (m_tree->topLevelItemCount() > 0)
        return;
    Paths all;
    if (ListFolders(all))
        Build(all);
}

void CFileView::RefreshFolderTree() {
    if (m_tree->topLevelItemCount() == 0) {
        FillFolderTree();
        return;
    }
    Paths all;
    // A failed listing leaves the old tree standing, and an unchanged one spares the rebuild with
    // its loss of selection and scrolling.
    if (!ListFolders(all) || all == m_shown)
        return;
    // Built again whole; what the person chose is taken over by path.
    const FolderInfo* current = NodeOf(m_tree->currentItem());
    // Copied as text, because Clear deletes the node that current points to.
    const std::string currentPath = current ? current->path : std::string();
    std::vector<std::string> closed;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const FolderInfo* node = NodeOf(*it);
        if (node && !(*it)->isExpanded())
            closed.push_back(node->path);
    }
    const int scrolled = m_tree->verticalScrollBar()->value();
    Clear();
    Build(all);
    // The current item first: making it current opens the folders above it.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const FolderInfo* node = NodeOf(*it);
        if (node && !currentPath.empty() && node->path == currentPath)
            m_tree->setCurrentItem(*it);
    }
    // Build opens every folder, so just the formerly closed ones need closing; folders new to the
    // tree stay open.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const FolderInfo* node = NodeOf(*it);
        if (node && std::find(closed.begin(), closed.end(), node->path) != closed.end())
            (*it)->setExpanded(false);
    }
    // Comes last because closing folders changes the range that the scroll bar limits its value
    // to.
    m_tree->verticalScrollBar()->setValue(scrolled);
}

// Writes to all only on success, so a caller's list is untouched after false.
bool CFileView::ListFolders(Paths& all) {
    const auto security = ZelSecurity::Instance();
    const auto user = security->CurrentUser();
    if (!user)
        return false;

    // The user's folders come from the users file: written as literals with their quotes
    // doubled, they never change the statement.
    std::string condition;
    // Two permitted folders give "[folders].[path] = '/a' OR [folders].[path] = '/b'". The match
    // is exact, so a subfolder is found only through an entry of its own.
    if (!security->HasRight(ZelRight::kFullFolderAccess)) {
        for (const std::string& folder : user->folders) {
            if (!condition.empty())
                condition += " OR ";
            condition += "[folders].[path] = " +
                         sqlrun::Literal(ZelCallsDatabase::NormaliseFolderPath(folder));
        }
    }

    Paths paths;
    try {
        // The program's index service, never a new one made here.
        const std::shared_ptr<ZelDBCache> index = m_index ? m_index : Singleton<ZelDBCache>::Peek();
        // Thrown so that a missing index takes the same path as a failed query: logged, then
        // false.
        if (!index)
            throw std::runtime_error("no index");
        // Held to the end of the try block, so that it spans the query.
        auto lock = index->UseConnection();
        paths = index->GetFoldersList(condition);
    } catch (const std::exception& error) {
        MainLog()->Log(
            "GetWatchFolders(): *** ERROR *** exception '%s' while fetching folders list.\n",
            error.what());
        return false;
    }
    all = m_watched ? m_watched() : Paths();
    // A folder both watched and indexed is in the list twice until Arrange drops the repeat.
    all.insert(all.end(), paths.begin(), paths.end());
    all = folder_order::Arrange(std::move(all));
    return true;
}

// Needs the order made by Arrange. From "/a", "/a/x", "/a/x/1", "/b" it makes "/a" a root,
// AddSubfolders takes positions 1 and 2 and returns 3, and "/b" becomes the next root.
void CFileView::Build(const Paths& all) {
    m_shown = all;
    QFont bold = m_tree->font();
    bold.setBold(true);
    size_t position = 0;
    while (position < all.size()) {
        const std::string& path = all[position];
        auto* item = new QTreeWidgetItem(m_tree);
        item->setFont(0, bold);
        FolderInfoPtr root = NewNode(path, LastComponent(path), true, item);
        m_roots.push_back(root);
        item->setExpanded(true);
        position = AddSubfolders(*root, all, position + 1);
    }
}

// Takes the run of paths below the parent and returns the position after it. Below "/a", the paths
// "/a/x", "/a/x/1" and "/a/y/2" give a child "x", a child "1" inside it by recursion, and, with
// "/a/y" not listed, a child of "/a" named "y/2".
size_t CFileView::AddSubfolders(FolderInfo& parent, const Paths& paths, size_t position) {
    const std::string prefix = Prefix(parent.path);
    size_t end = position;
    while (end < paths.size() && (paths[end] == parent.path || StartsWith(paths[end], prefix)))
        ++end;

    FolderInfo* last = nullptr;
    size_t at = position;
    while (at < end) {
        const std::string& path = paths[at];
        // The parent's own path is shorter than the prefix, so the substr below would throw on it.
        if (path == parent.path) {
            ++at;
            continue;
        }
        const std::string rest = path.substr(prefix.size());
        if (rest.find('/') != std::string::npos && last && StartsWith(path, Prefix(last->path))) {
            // The path at this position lies below last, so the call moves on by at least one and
            // the loop ends.
            at = AddSubfolders(*last, paths, at);
            continue;
        }
        // A direct subfolder; a deeper one whose own folder is not listed (a user restricted
        // to deep folders) is shown here too, with the rest of its path as its name.
        auto* item = new QTreeWidgetItem(parent.item);
        FolderInfoPtr node = NewNode(path, rest, false, item);
        parent.children.push_back(node);
        item->setExpanded(true);
        last = node.get();
        ++at;
    }
    return end;
}

// The command must be a preset. For 33118 the index is 7: row 7 / 3 = 2 is "Today" and column 7 %
// 3 = 1 is outgoing, which gives time frame type 2 and title 369.
ZelFilterConfig CFileView::PresetFilter(const FolderInfo& folder, int command) {
    const int index = command - kFirstPreset;
    const PresetRow& row = kPresets[index / 3];
    ZelFilterConfig filter;
    filter.folders = {NormalisePath(folder.path)};
    filter.recursive = true;
    filter.callDirection = kDirections[index % 3];
    filter.timeFrameType = index / 3;
    filter.timeFrameFrom = -1;
    filter.timeFrameTo = -1;
    filter.name = folder.name + " - " + LoadString(row.titles[index % 3]);
    return filter;
}

void CFileView::OpenList(const ZelFilterConfig& filter) {
    if (m_openList)
        m_openList(filter);
}

// Serves Enter as well as the double click, hence the current item and not a clicked one.
void CFileView::OnDoubleClick() {
    const FolderInfo* node = NodeOf(m_tree->currentItem());
    if (!node)
        return;
    ZelFilterConfig filter;
    filter.folders = {NormalisePath(node->path)};
    filter.recursive = true;
    filter.name = node->name + " - " + LoadString(kAllCallsString);
    OpenList(filter);
}

// A click on empty space or a call from the keyboard remembers no node, which leaves the presets
// disabled. The caller has to delete the menu.
QMenu* CFileView::PrepareContextMenu(const QPoint& position, bool byKeyboard) {
    m_remembered = nullptr;
    if (!byKeyboard) {
        if (QTreeWidgetItem* item = m_tree->itemAt(position)) {
            m_tree->setCurrentItem(item);
            m_remembered = NodeOf(item);
        }
    }
    m_tree->setFocus();

    auto* menu = new QMenu(this);
    const auto add = [this](QMenu* to, int command, const QString& text) {
        QAction* action = to->addAction(text);
        action->setData(command);
        // Settled as the entry is made, so m_remembered must be set before the first add.
        action->setEnabled(IsCommandEnabled(command));
        return action;
    };
    menu->setDefaultAction(add(menu, kMoreOptions, QStringLiteral("More options....")));
    menu->addSeparator();
    // Counting up through rows and then entries is what PresetFilter undoes by dividing by three;
    // a change of order here must be made there too.
    int command = kFirstPreset;
    for (const PresetRow& row : kPresets) {
        QMenu* submenu = menu->addMenu(QString::fromLatin1(row.submenu));
        for (const char* entry : kEntries)
            add(submenu, command++, QString::fromLatin1(entry));
    }
    menu->addSeparator();
    add(menu, kAddWatchFolder, QStringLiteral("Add Watch Folder..."));
    add(menu, kRemoveFolder, QStringLiteral("Remove Folder"));
    return menu;
}

void CFileView::OnContextMenu(const QPoint& position, bool byKeyboard) {
    QMenu* menu = PrepareContextMenu(position, byKeyboard);
    const QPoint global = byKeyboard && m_tree->currentItem()
                              ? m_tree->visualItemRect(m_tree->currentItem()).bottomLeft()
                              : position;
    QAction* chosen = menu->exec(m_tree->viewport()->mapToGlobal(global));
    const int command = chosen ? chosen->data().toInt() : 0;
    // The chosen action belongs to the menu, so its command is read before this.
    menu->deleteLater();
    if (command != 0)
        RunCommand(command);
}

bool CFileView::IsCommandEnabled(int command) const {
    if (IsPreset(command) || command == kMoreOptions)
        return m_remembered != nullptr;
    return false;  // adding and removing watch folders is done in the settings
}

bool CFileView::RunCommand(int command) {
    // Asked again because the tree may have been rebuilt while the menu was open; Clear then
    // forgot the node.
    if (!IsCommandEnabled(command))
        return false;
    // A copy, since a refresh of the tree during the dialog or the opener would delete the node.
    const FolderInfo node = *m_remembered;
    if (IsPreset(command)) {
        OpenList(PresetFilter(node, command));
        return true;
    }
    ZelFilterConfig filter;
    filter.name = node.name;
    filter.folders = {NormalisePath(node.path)};
    filter.recursive = true;
    filter.timeFrameType = 0;
    filter.timeFrameFrom = -1;
    filter.timeFrameTo = -1;
    // Nothing is opened when the dialog gives no filter; the command still counts as run.
    if (const auto chosen = QueryDlg::Edit(filter, this))
        OpenList(*chosen);
    return true;
}
