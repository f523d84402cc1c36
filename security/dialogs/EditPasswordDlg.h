#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

// A new password for the user shown; OK needs both entries equal and asks before taking an
// empty one.
class EditPasswordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 395;

    explicit EditPasswordDlg(const std::string& userName, QWidget* parent = nullptr);

    std::string Password() const;
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }

    void accept() override;

private:
    QLineEdit* m_password;
    QLineEdit* m_confirm;
};
