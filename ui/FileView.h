#pragma once

#include <QDockWidget>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// The folder tree pane: the watched folders; a double click opens the list of a folder's calls
// (the folder and everything below it).
class CFileView : public QDockWidget {
    Q_OBJECT
public:
    using FolderSource = std::function<std::vector<std::string>()>;

    explicit CFileView(QWidget* parent = nullptr);

    // Where the folders come from each time the tree is rebuilt.
    void SetFolderSource(FolderSource source) { m_source = std::move(source); }
    void Rebuild();
    void Clear();
    // Index notices passed on by the main window; a finished scan refreshes the tree.
    void OnCommand(int command);

    QTreeWidget* Tree() const { return m_tree; }

signals:
    void folderOpenRequested(const QString& folder);

private:
    QTreeWidget* m_tree;
    FolderSource m_source;
};
