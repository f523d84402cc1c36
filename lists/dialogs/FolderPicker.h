#pragma once

#include <QDialog>
#include <string>
#include <vector>

class DirTree;
class QPushButton;

// "Choose Folder": a folder below the given roots (the watched folders), or anywhere when
// there are none. OK takes only an existing folder.
class FolderPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 325;
    static constexpr int kMinHeight = 340;

    explicit FolderPicker(const std::vector<std::string>& roots, QWidget* parent = nullptr);

    // The chosen folder after OK.
    QString Path() const { return m_path; }

    DirTree* Tree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnSelectionChanged();

    DirTree* m_tree;
    QPushButton* m_ok;
    QString m_path;
};
