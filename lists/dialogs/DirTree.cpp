/*
 * Shows folders as a tree that reads the disk one level at a time. SetRoots lists the direct
 * subfolders of each root, and every subfolder gets an empty placeholder child so that it can be
 * opened. OnExpanded puts the real subfolders in its place on the first opening. An item counts as
 * a placeholder when kHasDataRole is not set, so each real item must set it.
 */
#include "lists/dialogs/DirTree.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>

#include "core/AppFolders.h"

namespace {

constexpr int kParsingNameRole = Qt::UserRole;
constexpr int kHasDataRole = Qt::UserRole + 1;

const QIcon& FolderIcon() {
    static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    return icon;
}

// Compressed folders are files to the user, never places to keep recordings in.
bool IsCompressedFolder(const QString& name) {
    return name.contains(QLatin1String(".zip"), Qt::CaseInsensitive);
}

}  // namespace

DirTree::DirTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemExpanded, this, &DirTree::OnExpanded);
}

void DirTree::SetRoots(const std::vector<std::string>& roots) {
    clear();
    if (roots.empty()) {
        AddRoot(QDir::homePath());
        AddRoot(QStringLiteral("/"));
        return;
    }
    for (const std::string& root : roots)
        AddRoot(QString::fromStdString(NormalisePath(root)));
}

QTreeWidgetItem* DirTree::AddRoot(const QString& path) {
    auto* item = new QTreeWidgetItem(this, {path});
    item->setIcon(0, FolderIcon());
    // A root keeps its full path here, while a subfolder keeps only its own name; Path joins them.
    item->setData(0, kParsingNameRole, path);
    item->setData(0, kHasDataRole, true);
    // Must come after the data is set: until then Path takes the item for a placeholder and
    // returns an empty path.
    ListSubfolders(item);
    return item;
}

void DirTree::ListSubfolders(QTreeWidgetItem* item) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QFileInfoList entries =
        QDir(Path(item))
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.isEmpty() || IsCompressedFolder(name))
            continue;
        auto* child = new QTreeWidgetItem(item, {name});
        child->setIcon(0, FolderIcon());
        child->setData(0, kParsingNameRole, name);
        child->setData(0, kHasDataRole, true);
        new QTreeWidgetItem(child);  // the placeholder
    }
    QApplication::restoreOverrideCursor();
}

void DirTree::OnExpanded(QTreeWidgetItem* item) {
    // After the first opening the first child is a real folder, or there is none, so a folder is
    // not read again when it is reopened.
    if (item->childCount() == 0 || !IsPlaceholder(item->child(0)))
        return;
    QTreeWidgetItem* placeholder = item->child(0);
    ListSubfolders(item);
    // Deleting the item also takes it out of the tree.
    delete placeholder;
}

bool DirTree::IsPlaceholder(const QTreeWidgetItem* item) {
    return item && !item->data(0, kHasDataRole).toBool();
}

DirTree::ItemData DirTree::Data(const QTreeWidgetItem* item) {
    if (!item || IsPlaceholder(item))
        return {};
    return {item->data(0, kParsingNameRole).toString(), item->text(0)};
}

QString DirTree::Path(const QTreeWidgetItem* item) const {
    if (!item || IsPlaceholder(item))
        return {};
    QStringList levels;
    for (const QTreeWidgetItem* level = item; level; level = level->parent())
        levels.prepend(Data(level).parsingName);
    // There is at least one level, the item itself. Levels "/", "rec" and "May" give "/rec/May":
    // the root already ends in a slash, so none is added after it.
    QString path = levels.takeFirst();
    for (const QString& level : levels) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += level;
    }
    return path;
}
