#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class ZelSecurity;

// Name and password of a new user. OK checks them in a fixed order and keeps the box up at the
// first fault, with its message.
class NewUserDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 391;
    static constexpr int kLongestName = 32;

    explicit NewUserDlg(const ZelSecurity& security, QWidget* parent = nullptr);

    std::string UserName() const { return m_acceptedName; }
    std::string Password() const;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }

    void accept() override;

private:
    const ZelSecurity& m_security;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    std::string m_acceptedName;
};
