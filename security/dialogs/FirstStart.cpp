/*
 * Guides a new installation from its first login to a password of the administrator's own. The
 * dialog only shows the account and the file that holds the initial password. After a login,
 * UsesInitialPassword tells whether that password is still in use, and OfferNewPassword can then
 * replace it through EditPasswordDlg and ZelSecurity.
 */
#include "FirstStart.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "EditPasswordDlg.h"
#include "SecurityText.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "security/ZelPasswordHash.h"

FirstStartDlg::FirstStartDlg(const QString& administrator, const QString& passwordFile,
                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FirstStartDlg"));
    setWindowTitle(ProductCaption());
    m_intro = new QLabel(
        QStringLiteral("This is a new installation. Log in first as the administrator, user "
                       "name \"%1\".\n\nThe initial password is kept in this file, readable "
                       "by you alone (the <Administrator> element):")
            .arg(administrator),
        this);
    // The text contains "<Administrator>", which must appear literally and not be taken for
    // markup.
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    m_path = new QLabel(passwordFile, this);
    m_path->setTextFormat(Qt::PlainText);
    // Lets the person copy the path with the mouse.
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* after = new QLabel(
        QStringLiteral("After the first login you are asked to choose a password of your own."),
        this);
    after->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addWidget(m_path);
    layout->addWidget(after);
    layout->addWidget(buttons);
}

QString FirstStartDlg::Text() const {
    return m_intro->text() + QLatin1Char('\n') + m_path->text();
}

// Checks the stored hash against the initial password, so no separate flag has to be kept. An
// empty initial password gives false, even if the account's password is empty too.
bool UsesInitialPassword(const ZelSecurity& security, const std::string& initialPassword) {
    const ZelSecurity::UserPtr user = security.CurrentUser();
    return user && !initialPassword.empty() &&
           ZelSecurity::SameName(user->name, ZelSecurity::kAdministrator) &&
           ZelPasswordHash::Matches(user->password, initialPassword);
}

bool OfferNewPassword(ZelSecurity& security, QWidget* parent) {
    const ZelSecurity::UserPtr user = security.CurrentUser();
    if (!user)
        return false;
    QMessageBox ask(QMessageBox::Question, ProductCaption(),
                    QStringLiteral("You logged in with the initial password of \"%1\". Choose a "
                                   "password of your own now?")
                        .arg(QString::fromStdString(user->name)),
                    QMessageBox::NoButton, parent);
    QPushButton* change =
        ask.addButton(QStringLiteral("Change Password..."), QMessageBox::AcceptRole);
    QPushButton* later = ask.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    ask.setDefaultButton(change);
    // Escape and closing the box count as "Later".
    ask.setEscapeButton(later);
    ask.exec();
    if (ask.clickedButton() != change)
        return false;

    EditPasswordDlg dialog(user->name, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // AddOrUpdateUser replaces the whole record, so the copy carries the rights and folders along.
    // The live user stays untouched if hashing fails.
    ZelSecurity::UserInfo record = *user;
    try {
        // Hashed here already; WriteUsers recognises a hash and leaves it as it is.
        record.password = ZelPasswordHash::Hash(dialog.Password());
    } catch (const std::exception& error) {
        MainLog()->Log("App - *** ERROR *** %s.\n", error.what());
        return false;
    }
    if (!security.AddOrUpdateUser(record)) {
        QMessageBox::warning(parent, ProductCaption(),
                             QStringLiteral("The new password could not be saved; the initial "
                                            "password stays in use."));
        return false;
    }
    LogSecurity("App - User '%s' replaced the initial password.\n", record.name.c_str());
    return true;
}
