/*
 * Shows a DirTree with OK and Cancel, and keeps OK enabled only while the tree's current item is
 * an existing folder. The constructor fills the tree, then each change of the current item runs
 * OnSelectionChanged. Pressing OK copies the current path to m_path before the dialog closes, so
 * Path() stays empty after Cancel.
 */
#include "lists/dialogs/FolderPicker.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "lists/dialogs/DirTree.h"

FolderPicker::FolderPicker(const std::vector<std::string>& roots, QWidget* parent)
    : QDialog(parent), m_tree(new DirTree(this)) {
    setWindowTitle(QStringLiteral("Choose Folder"));
    setMinimumSize(kMinWidth, kMinHeight);
    setSizeGripEnabled(true);
    m_tree->setObjectName(QStringLiteral("DirTree"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_path = m_tree->Path(m_tree->currentItem());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    m_tree->SetRoots(roots);
    m_ok->setEnabled(false);
    // Connected after SetRoots, so that filling the tree does not run the slot.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &FolderPicker::OnSelectionChanged);
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0))
        first->setExpanded(true);
}

void FolderPicker::OnSelectionChanged() {
    const QString path = m_tree->Path(m_tree->currentItem());
    m_ok->setEnabled(!path.isEmpty() && QFileInfo(path).isDir());
}
