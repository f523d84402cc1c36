/*
 * Runs the login box: it passes the typed name and password to ZelSecurity and closes only when
 * the login succeeds. UpdateWait is the one place that sets the OK button, the wait note and the
 * timer, all from the seconds the typed name must still wait. It runs on each name change, on each
 * timer tick and around each login attempt.
 */
#include "LoginDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "SecurityText.h"
#include "security/ZelSecurity.h"

LoginDlg::LoginDlg(ZelSecurity& security, QWidget* parent) : QDialog(parent), m_security(security) {
    setWindowTitle(ProductCaption());
    setObjectName(QStringLiteral("LoginDlg"));

    m_name = new QLineEdit(this);
    m_name->setMaxLength(kLongestText);
    m_password = new QLineEdit(this);
    m_password->setMaxLength(kLongestText);
    m_password->setEchoMode(QLineEdit::Password);
    m_wait = new QLabel(this);
    m_wait->hide();
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("LoginFailure"));
    m_failure->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_failure->hide();

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_exit = buttons->addButton(QStringLiteral("Exit"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoginDlg::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("User Name:"), m_name);
    fields->addRow(QStringLiteral("Password:"), m_password);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please enter your Sonnex credentials."), this));
    layout->addLayout(fields);
    layout->addWidget(m_failure);
    layout->addWidget(m_wait);
    layout->addWidget(buttons);

    m_waitTimer = new QTimer(this);
    // Five looks a second keep the countdown close to the real time, although it shows whole
    // seconds.
    m_waitTimer->setInterval(200);
    connect(m_waitTimer, &QTimer::timeout, this, &LoginDlg::UpdateWait);
    // The wait belongs to a name, so typing another one can free or block OK at once. Connected
    // last, because UpdateWait uses the button, note and timer made above.
    connect(m_name, &QLineEdit::textChanged, this, &LoginDlg::UpdateWait);
    m_name->setFocus();
}

void LoginDlg::SetUserName(const QString& name) {
    m_name->setText(name);
    m_password->clear();
    if (name.isEmpty())
        m_name->setFocus();
    else
        m_password->setFocus();
    // Called directly because textChanged stays silent when the new name equals the old one.
    UpdateWait();
}

void LoginDlg::UpdateWait() {
    const int seconds = m_security.LoginDelaySeconds(m_name->text().toStdString());
    m_ok->setEnabled(seconds == 0);
    m_wait->setVisible(seconds > 0);
    if (seconds > 0) {
        m_wait->setText(QStringLiteral("Please wait %1 seconds before trying again.").arg(seconds));
        // Keeps the looks coming until the wait is over; the branch below then stops them.
        m_waitTimer->start();
    } else {
        m_waitTimer->stop();
    }
}

void LoginDlg::accept() {
    UpdateWait();  // a wait that began since the last look is not a wrong password
    // Also stops calls that reach accept() without a click on the button.
    if (!m_ok->isEnabled())
        return;
    const std::string name = m_name->text().toStdString();
    if (m_security.Login(name, m_password->text().toStdString())) {
        m_password->clear();
        m_failure->hide();
        QDialog::accept();
        return;
    }
    // Which of the two was wrong is not told.
    m_failure->setText(QStringLiteral("Wrong user name or password. Please try again."));
    m_failure->show();
    m_password->clear();
    m_password->setFocus();
    // The failed login has just set a delay, so this disables OK and starts the countdown.
    UpdateWait();
}
