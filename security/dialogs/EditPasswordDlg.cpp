/*
 * Asks for a new password twice and hands it to the caller through Password once exec has returned
 * Accepted. The dialog stores and hashes nothing itself; that is left to the caller.
 */
#include "EditPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "SecurityText.h"

namespace {
constexpr int kMismatch = 224;
constexpr int kEmptyPassword = 225;
}  // namespace

EditPasswordDlg::EditPasswordDlg(const std::string& userName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit Password"));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = new QLineEdit(this);
    m_confirm->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditPasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EditPasswordDlg::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("User name:"),
                   new QLabel(QString::fromStdString(userName), this));
    layout->addRow(QStringLiteral("New Password:"), m_password);
    layout->addRow(QStringLiteral("Confirm Password:"), m_confirm);
    layout->addRow(buttons);
}

// Returns the entry as UTF-8 exactly as typed, with surrounding spaces kept.
std::string EditPasswordDlg::Password() const {
    return m_password->text().toStdString();
}

// Closes the dialog only when both checks pass; otherwise it stays open with the entries intact.
// Equality comes first, so the question about an empty password appears only when both fields are
// empty.
void EditPasswordDlg::accept() {
    if (m_password->text() != m_confirm->text()) {
        QMessageBox::warning(this, ProductCaption(), SecurityText(kMismatch));
        return;
    }
    if (m_password->text().isEmpty() &&
        QMessageBox::question(this, ProductCaption(), SecurityText(kEmptyPassword),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::accept();
}
