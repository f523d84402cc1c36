#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// A one-line input box for names and pass phrases. OK is enabled only while the text holds
// more than white space; the result is trimmed at both ends.
class TextInputDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 390;

    explicit TextInputDlg(const QString& prompt, QWidget* parent = nullptr);

    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Pass phrases are typed without being shown.
    void SetMasked(bool masked);
    QString Text() const;

    QLabel* PromptLabel() const { return m_prompt; }
    QLineEdit* TextEdit() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLabel* m_prompt;
    QLineEdit* m_text;
    QPushButton* m_ok;
};
