#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "security/ZelSecurity.h"

class QComboBox;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class XMLAppConfig;
class XMLGlobal;
class ZelCallsDatabase;
struct FolderNode;

// Users configuration: pick a user, edit a working copy of its rights, data fields and folders,
// and save it; add, delete and set passwords. Opens only for a user who may manage users.
class CUsersDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 325;

    struct DataField {
        std::string key;
        std::string label;
    };

    // The database gives the folder tree; without one the tree stays empty.
    CUsersDlg(ZelSecurity& security, XMLAppConfig& userConfig, XMLGlobal& global,
              ZelCallsDatabase* database, std::vector<DataField> dataFields,
              QWidget* parent = nullptr);
    ~CUsersDlg() override;

    // False when the logged-in user may not manage users; exec() then returns at once.
    bool IsAllowed() const { return m_allowed; }
    int exec() override;

    QComboBox* UserCombo() const { return m_users; }
    QTreeWidget* RightsList() const { return m_rights; }
    QTreeWidget* DataFieldsList() const { return m_fields; }
    QTreeWidget* FolderTree() const { return m_folders; }
    QSplitter* Splitter() const { return m_splitter; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* CloseButton() const { return m_close; }
    const ZelSecurity::UserInfo& WorkingCopy() const { return m_work; }
    bool IsChanged() const { return m_changed; }

    // The buttons' actions.
    bool OnSave();
    void OnNew();
    void OnDelete();
    void OnPassword();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillUsers();
    void LoadFolderTree();
    void AddFolderNodes(QTreeWidgetItem* parent, const std::vector<FolderNode>& nodes);
    void OnUserSelected(int index);
    // Yes saves (false when that fails), No discards; false for Cancel.
    bool AskToSaveChanges();
    // Takes the name and the lists' checks into the working copy and stores it.
    bool SaveWorkingCopy(const QString& name, bool select);
    void LoadUser(int index);
    void RefreshLists();
    void OnRightClicked(QTreeWidgetItem* item);
    void OnDataFieldClicked(QTreeWidgetItem* item);
    void OnFolderClicked(QTreeWidgetItem* item);
    int ComboIndexOf(const std::string& name) const;
    void RestoreGeometry();
    void Close();

    ZelSecurity& m_security;
    XMLAppConfig& m_userConfig;
    XMLGlobal& m_global;
    ZelCallsDatabase* m_database;
    std::vector<DataField> m_dataFields;
    bool m_allowed = false;
    bool m_updating = false;
    bool m_changed = false;
    bool m_dividersApplied = false;
    int m_selected = -1;
    ZelSecurity::UserInfo m_work;

    QComboBox* m_users;
    QTreeWidget* m_rights;
    QTreeWidget* m_fields;
    QTreeWidget* m_folders;
    QSplitter* m_splitter;
    QPushButton* m_save;
    QPushButton* m_new;
    QPushButton* m_delete;
    QPushButton* m_password;
    QPushButton* m_close;
};
