#pragma once

#include <QDialog>
#include <functional>

#include "settings/EncryptionOptions.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class XMLGlobal;
class ZelSecurity;

// "Encryption Options": the policy, the pass phrase new writes use and the pass phrases tried
// when an encrypted call is opened. Opens only for a logged-in user who may manage encryption;
// OK saves what changed.
class EncryptionOptionsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 389;

    // Asks for a pass phrase to add; an empty text when the person cancelled.
    using PassPhraseInput = std::function<QString(QWidget* parent)>;

    EncryptionOptionsDlg(const ZelSecurity& security, XMLGlobal& global, QWidget* parent = nullptr);

    // Rejected at once when the user may not manage encryption.
    int exec() override;
    void accept() override;
    void reject() override;

    // For tests: replaces the "Add..." input box.
    void SetPassPhraseInput(PassPhraseInput input) { m_input = std::move(input); }
    // Whether OK saved every change (false also when nothing was saved yet).
    bool Saved() const { return m_saved; }

    QCheckBox* EncryptAllBox() const { return m_encryptAll; }
    QCheckBox* KeepExistingBox() const { return m_keepExisting; }
    QLineEdit* PassPhraseEdit() const { return m_passPhrase; }
    QListWidget* DecryptionList() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

private:
    void Load();
    void OnAdd();
    void OnRemove();

    EncryptionOptions m_options;
    bool m_allowed;
    bool m_saved = false;
    PassPhraseInput m_input;
    QCheckBox* m_encryptAll;
    QCheckBox* m_keepExisting;
    QLineEdit* m_passPhrase;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_remove;
};
