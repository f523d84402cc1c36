#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "index/ZelFilterConfig.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The query dialog: a call filter over the whole index (folders, file name, caller id,
// extension, time frame, direction, flags), which can also be saved as a query file.
class QueryDlg : public QDialog {
    Q_OBJECT
public:
    // Asks for a folder below the roots; empty when the user gave none.
    using FolderChooser =
        std::function<QString(const std::vector<std::string>& roots, QWidget* parent)>;
    // Asks for the file to save a query in, starting in the folder; empty for none.
    using SavePathChooser = std::function<QString(const QString& folder, QWidget* parent)>;

    // A filter without folders starts with the watched folders, subfolders included.
    QueryDlg(const ZelFilterConfig& filter, std::vector<std::string> watchedFolders,
             QWidget* parent = nullptr);

    // The filter the dialog was confirmed with, or nothing after Cancel.
    static std::optional<ZelFilterConfig> Edit(const ZelFilterConfig& filter,
                                               QWidget* parent = nullptr);

    // Where Edit finds the watched folders (the global settings of the program).
    static void SetWatchedFoldersSource(std::function<std::vector<std::string>()> source);
    // Told of every query saved by any query dialog, with the folder it went to.
    static void SetQuerySavedHandler(std::function<void(const QString& folder)> handler);

    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    void SetSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }

    const ZelFilterConfig& Filter() const { return m_filter; }

    // Reads the controls into the filter; false, with a message, when they do not make one.
    bool AcceptFields();
    // Adds a folder to the list unless it is there already (then a message says so).
    bool AddFolder(const QString& folder);
    void SaveAs();

    void accept() override;

signals:
    void querySaved(const QString& folder);

private:
    struct TimeEntry {
        int stringId;
        int type;
    };
    static const std::vector<TimeEntry>& TimeEntries();

    void BuildControls();
    void ShowFilter(const std::vector<std::string>& watchedFolders);
    void UpdatePickers();
    void OnAdd();
    void Message(int stringId, bool warning = true);

    ZelFilterConfig m_filter;
    int m_keptTimeFrameType = -1;  // a saved type the combo does not offer, while untouched
    std::vector<std::string> m_watchedFolders;
    FolderChooser m_chooseFolder;
    SavePathChooser m_chooseSavePath;

    QListWidget* m_folders = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QCheckBox* m_recursive = nullptr;
    QLineEdit* m_fileName = nullptr;
    QLineEdit* m_callerId = nullptr;
    QLineEdit* m_extension = nullptr;
    QComboBox* m_time = nullptr;
    QLabel* m_fromLabel = nullptr;
    QDateEdit* m_from = nullptr;
    QLabel* m_toLabel = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_direction = nullptr;
    QCheckBox* m_important = nullptr;
    QCheckBox* m_encrypted = nullptr;
    QCheckBox* m_silenced = nullptr;
    QPushButton* m_saveAs = nullptr;
};
