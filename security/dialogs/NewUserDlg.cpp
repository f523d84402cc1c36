/*
 * Collects the name and password of a new user and checks them against the existing users; storing
 * the user is left to the caller. accept runs the checks and keeps the name for UserName only when
 * all of them pass. Password reads the field directly, so the caller must fetch it while the box
 * still exists.
 */
#include "NewUserDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

#include "SecurityText.h"
#include "security/ZelSecurity.h"

namespace {

constexpr int kNoName = 221;
constexpr int kExists = 222;
constexpr int kBadCharacters = 223;
constexpr int kMismatch = 224;
constexpr int kEmptyPassword = 225;

// Characters a user name can't hold: it names the user's folder.
const QString kForbidden = QStringLiteral("\\/:*?\"<>");

}  // namespace

NewUserDlg::NewUserDlg(const ZelSecurity& security, QWidget* parent)
    : QDialog(parent), m_security(security) {
    setWindowTitle(QStringLiteral("New User"));
    m_name = new QLineEdit(this);
    m_name->setMaxLength(kLongestName);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = new QLineEdit(this);
    m_confirm->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewUserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NewUserDlg::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("User name:"), m_name);
    layout->addRow(QStringLiteral("Password:"), m_password);
    layout->addRow(QStringLiteral("Confirm Password:"), m_confirm);
    layout->addRow(buttons);
}

std::string NewUserDlg::Password() const {
    return m_password->text().toStdString();
}

void NewUserDlg::accept() {
    // The trimmed name goes back into the field, so the user sees what is checked: "  guest "
    // becomes "guest".
    const QString name = m_name->text().trimmed().left(kLongestName);
    m_name->setText(name);
    const auto refuse = [this](const QString& text) {
        QMessageBox::warning(this, ProductCaption(), text);
    };
    if (name.isEmpty())
        return refuse(SecurityText(kNoName));
    // The message shows the name as the found record spells it, not as typed.
    if (const auto existing = m_security.FindUser(name.toStdString()))
        return refuse(SecurityText(kExists, existing->name));
    for (const QChar c : name)
        if (kForbidden.contains(c))
            return refuse(SecurityText(kBadCharacters));
    if (m_password->text() != m_confirm->text())
        return refuse(SecurityText(kMismatch));
    // Two empty passwords match each other above, so they get this far and need an explicit Yes;
    // any other answer leaves the box open.
    if (m_password->text().isEmpty() &&
        QMessageBox::question(this, ProductCaption(), SecurityText(kEmptyPassword),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_acceptedName = name.toStdString();
    QDialog::accept();
}
