#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ZelSecurity;

// The login box. OK tries the login; a failure empties the password and keeps the box up with
// a note that the name or password was wrong, and OK held back while failed attempts make the
// name wait. "Exit" rejects the box.
class LoginDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 321;
    static constexpr int kLongestText = 256;

    explicit LoginDlg(ZelSecurity& security, QWidget* parent = nullptr);

    // A pre-filled name sends the focus to the password.
    void SetUserName(const QString& name);

    QLineEdit* UserNameEdit() const { return m_name; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* ExitButton() const { return m_exit; }
    QLabel* WaitNote() const { return m_wait; }
    QLabel* FailureNote() const { return m_failure; }

    void accept() override;

    // Enables OK unless the typed name must still wait.
    void UpdateWait();

private:
    ZelSecurity& m_security;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLabel* m_wait;
    QLabel* m_failure;
    QPushButton* m_ok;
    QPushButton* m_exit;
    QTimer* m_waitTimer;
};
