#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

// A tree of folders below a few roots. Each folder's subfolders are listed when it is first
// expanded: until then it holds one placeholder child, so that it shows an expand button.
class DirTree : public QTreeWidget {
    Q_OBJECT
public:
    // What a tree item stands for: its name inside its parent folder (a root's full path) and
    // the text shown.
    struct ItemData {
        QString parsingName;
        QString displayName;
    };

    explicit DirTree(QWidget* parent = nullptr);

    // One top-level item per root, in order, with its subfolders listed. Without roots the
    // user's home folder and the file-system root are the top level.
    void SetRoots(const std::vector<std::string>& roots);

    // The folder of an item; empty for a placeholder or none.
    QString Path(const QTreeWidgetItem* item) const;
    static bool IsPlaceholder(const QTreeWidgetItem* item);
    static ItemData Data(const QTreeWidgetItem* item);

private:
    QTreeWidgetItem* AddRoot(const QString& path);
    void ListSubfolders(QTreeWidgetItem* item);
    void OnExpanded(QTreeWidgetItem* item);
};
