#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "security/ZelSecurity.h"

class QLabel;

// Shown once, before the first login of a new installation: who logs in first and where the
// initial password is kept, for a person who started the program from a desktop menu and never
// saw its terminal.
class FirstStartDlg : public QDialog {
    Q_OBJECT
public:
    FirstStartDlg(const QString& administrator, const QString& passwordFile,
                  QWidget* parent = nullptr);

    QLabel* PathLabel() const { return m_path; }
    QString Text() const;

private:
    QLabel* m_intro;
    QLabel* m_path;
};

// Whether the logged-in user is the default administrator still using the initial password.
bool UsesInitialPassword(const ZelSecurity& security, const std::string& initialPassword);

// Asks the administrator to replace the initial password now or later; "later" asks again at
// the next such login. True when a new password was stored.
bool OfferNewPassword(ZelSecurity& security, QWidget* parent = nullptr);
