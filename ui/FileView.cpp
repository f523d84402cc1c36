#include "FileView.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include "CommandIds.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

}  // namespace

CFileView::CFileView(QWidget* parent) : QDockWidget(parent), m_tree(new QTreeWidget(this)) {
    m_tree->setObjectName(QStringLiteral("FolderTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    setWidget(m_tree);
    const auto open = [this](QTreeWidgetItem* item) {
        if (item)
            emit folderOpenRequested(item->data(0, kPathRole).toString());
    };
    connect(m_tree, &QTreeWidget::itemActivated, this,
            [open](QTreeWidgetItem* item, int) { open(item); });
}

void CFileView::Rebuild() {
    m_tree->clear();
    if (!m_source)
        return;
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const std::string& folder : m_source()) {
        const QString path = QString::fromStdString(folder);
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            name = path;  // the root folder
        auto* item = new QTreeWidgetItem(m_tree, {name});
        item->setIcon(0, icon);
        item->setToolTip(0, path);
        item->setData(0, kPathRole, path);
    }
}

void CFileView::Clear() {
    m_tree->clear();
}

void CFileView::OnCommand(int command) {
    if (command == Command::DirScanEnd || command == Command::DirChange)
        Rebuild();
}
