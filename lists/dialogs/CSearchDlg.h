#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;

// Asks where in a list to look (user id, caller id, comment or all three) and for what text.
class CSearchDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxText = 1024;

    explicit CSearchDlg(QWidget* parent = nullptr);

    // 0 user id, 1 caller id, 2 comment, 3 all.
    int Mode() const;
    QString Text() const;

    QComboBox* SearchIn() const { return m_searchIn; }
    QLineEdit* TextEdit() const { return m_text; }

private:
    QComboBox* m_searchIn;
    QLineEdit* m_text;
};
