/*
 * Edits the encryption policy and pass phrases in widgets and passes them to m_options in one step
 * on OK. The right to do so is checked once in the constructor; without it nothing is loaded and
 * exec refuses to open. Additions and removals touch only the list widget until then, so Cancel
 * has nothing to undo. Saved tells the caller whether the write succeeded, which the dialog result
 * does not.
 */
#include "EncryptionOptionsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "SecurityText.h"
#include "TextInputDlg.h"
#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

namespace {

constexpr int kEnterPassPhrase = 207;
constexpr int kDecryptionPassPhrase = 216;
constexpr int kAlreadyListed = 217;

}  // namespace

EncryptionOptionsDlg::EncryptionOptionsDlg(const ZelSecurity& security, XMLGlobal& global,
                                           QWidget* parent)
    : QDialog(parent), m_options(global) {
    setObjectName(QStringLiteral("EncryptionOptionsDlg"));
    setWindowTitle(QStringLiteral("Encryption Options"));
    const std::string user = security.CurrentUserName();
    LogSecurity("User: '%s' entered the encryption options field.\n", user.c_str());
    // Decided once, for the user logged in at construction; a later change of user does not alter
    // it.
    m_allowed = security.CurrentUser() && security.HasRight(ZelRight::kManageEncryption);

    m_encryptAll = new QCheckBox(QStringLiteral("Encrypt all files"), this);
    m_keepExisting = new QCheckBox(QStringLiteral("Keep existing password if applicable."), this);
    m_passPhrase = new QLineEdit(this);
    m_passPhrase->setEchoMode(QLineEdit::Password);
    m_list = new QListWidget(this);
    m_add = new QPushButton(QStringLiteral("Add..."), this);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setEnabled(false);
    // Default prompt, which SetPassPhraseInput can replace. A cancelled prompt gives an empty
    // text, which OnAdd takes as nothing to add.
    m_input = [](QWidget* owner) {
        TextInputDlg input(SecurityText(kEnterPassPhrase), owner);
        input.SetCaption(SecurityText(kDecryptionPassPhrase));
        input.SetMasked(true);
        return input.exec() == QDialog::Accepted ? input.Text() : QString();
    };

    auto* policy = new QGroupBox(QStringLiteral("Encryption Policy"), this);
    auto* policyLayout = new QVBoxLayout(policy);
    policyLayout->addWidget(m_encryptAll);
    policyLayout->addWidget(m_keepExisting);
    auto* encryption = new QGroupBox(QStringLiteral("Encryption"), this);
    auto* encryptionLayout = new QVBoxLayout(encryption);
    auto* passLabel = new QLabel(QStringLiteral("Pass phrase to encrypt calls:"), encryption);
    passLabel->setBuddy(m_passPhrase);
    encryptionLayout->addWidget(passLabel);
    encryptionLayout->addWidget(m_passPhrase);
    auto* decryption = new QGroupBox(QStringLiteral("Decryption"), this);
    auto* decryptionLayout = new QVBoxLayout(decryption);
    auto* listLabel = new QLabel(QStringLiteral("Pass phrases to decode calls:"), decryption);
    listLabel->setBuddy(m_list);
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_remove);
    decryptionLayout->addWidget(listLabel);
    decryptionLayout->addWidget(m_list, 1);
    decryptionLayout->addLayout(listButtons);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(policy);
    layout->addWidget(encryption);
    layout->addWidget(decryption, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &EncryptionOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EncryptionOptionsDlg::reject);
    connect(m_add, &QPushButton::clicked, this, &EncryptionOptionsDlg::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &EncryptionOptionsDlg::OnRemove);
    // Keeps Remove in step with the selection, also when code rather than the person changes it.
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    // Without the right the stored pass phrases never reach the widgets.
    if (m_allowed)
        Load();
}

void EncryptionOptionsDlg::Load() {
    m_encryptAll->setChecked(m_options.EncryptAll());
    m_keepExisting->setChecked(m_options.KeepExistingPassword());
    m_passPhrase->setText(QString::fromStdString(m_options.PassPhrase()));
    // Filled in the list's own order; entries added later go at the end.
    QStringList entries;
    for (const std::string& entry : m_options.DecryptionPassPhrases())
        entries << QString::fromStdString(entry);
    // Ignores case, and the stable sort keeps entries that differ only in case in their stored
    // order: "beta", "Alpha", "alpha" become "Alpha", "alpha", "beta". OK hands the list on in the
    // order shown, not the stored one.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    m_list->addItems(entries);
}

// A constructor can't report a refusal, so it happens here, before a window appears.
int EncryptionOptionsDlg::exec() {
    if (!m_allowed)
        return QDialog::Rejected;
    return QDialog::exec();
}

void EncryptionOptionsDlg::OnAdd() {
    // Trimmed before the comparison, so surrounding spaces do not make a second entry.
    const QString text = m_input(this).trimmed();
    if (text.isEmpty())
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        // Exact comparison: pass phrases depend on letter case, so "Key" and "key" may both be
        // listed.
        if (m_list->item(row)->text() == text) {
            QMessageBox::warning(this, ProductCaption(), SecurityText(kAlreadyListed));
            return;
        }
    }
    m_list->addItem(text);
}

void EncryptionOptionsDlg::OnRemove() {
    const int row = m_list->currentRow();
    // The current row can outlast the selection, so both are checked before something is removed.
    if (row < 0 || m_list->selectedItems().isEmpty())
        return;
    // takeItem gives up the list's ownership, so the item has to be deleted here.
    delete m_list->takeItem(row);
    // Selects the entry that moved up, or the new last one. Removing row 2 of three leaves two,
    // and min(2, 1) picks row 1; an emptied list is skipped, as it has no valid row.
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

// Closes first and saves afterwards. A modal exec returns only after this function has finished,
// so its caller can rely on Saved, but a slot directly connected to accepted() runs before the
// save.
void EncryptionOptionsDlg::accept() {
    QDialog::accept();
    const QString passPhrase = m_passPhrase->text().trimmed();
    m_passPhrase->setText(passPhrase);
    std::vector<std::string> list;
    for (int row = 0; row < m_list->count(); ++row)
        list.push_back(m_list->item(row)->text().toStdString());
    try {
        m_options.Apply(m_encryptAll->isChecked(), m_keepExisting->isChecked(),
                        passPhrase.toStdString(), std::move(list));
        // Reached only when Apply did not throw. After a failure the dialog result is still
        // Accepted and this flag stays false.
        m_saved = true;
    } catch (const std::exception&) {
        // The settings file logged why; what was not saved is not in force either.
        QMessageBox::warning(parentWidget(), windowTitle(),
                             QStringLiteral("The encryption options could not be saved; the "
                                            "log says why."));
    }
}

// Also reached through Escape and the window's close button, so those are logged as well. A
// refused exec does not come through here.
void EncryptionOptionsDlg::reject() {
    const std::string user = GetLoggedInUserName();
    LogSecurity("User: '%s' left the ecryption dialog. No change in configuration.\n",
                user.c_str());
    QDialog::reject();
}
