/*
 * Asks for one line of text. The OK button and the caller both go by Text(), so they see the same
 * trimmed value.
 */
#include "TextInputDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TextInputDlg::TextInputDlg(const QString& prompt, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TextInputDlg"));
    setWindowTitle(QStringLiteral("Enter Name"));
    m_prompt = new QLabel(prompt, this);
    m_text = new QLineEdit(this);
    m_prompt->setBuddy(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // The field starts empty and textChanged fires only on a change, so OK must be disabled by
    // hand at first.
    m_ok->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TextInputDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TextInputDlg::reject);
    connect(m_text, &QLineEdit::textChanged, this, [this] { m_ok->setEnabled(!Text().isEmpty()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
}

// Changes only what is displayed: Text() still returns the real characters.
void TextInputDlg::SetMasked(bool masked) {
    m_text->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

QString TextInputDlg::Text() const {
    return m_text->text().trimmed();
}
