/*
 * Builds a small dialog with a list of places to search and a text field, and hands both choices
 * back through Mode and Text. The list's row number is the mode, so the rows must keep the order
 * user id, caller id, comment, all. OK accepts an empty text; checking it is left to the caller.
 */
#include "lists/dialogs/CSearchDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/StringTable.h"

namespace {

constexpr int kFirstEntryString = 2020;  // "User ID", "Caller ID", "Comment", "All"
constexpr int kAllEntry = 3;

}  // namespace

CSearchDlg::CSearchDlg(QWidget* parent)
    : QDialog(parent), m_searchIn(new QComboBox(this)), m_text(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Search"));
    // The box stands out on the colour of fields, light or dark as the desktop has it.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Base));
    setPalette(background);
    setAutoFillBackground(true);

    m_searchIn->setObjectName(QStringLiteral("SearchIn"));
    for (int entry = 0; entry <= kAllEntry; ++entry) {
        const int id = kFirstEntryString + entry;
        // A missing string still gets its row: leaving it out would shift the modes of the rows
        // below.
        const QString text =
            HasString(id) ? QString::fromStdString(LoadString(id)) : QStringLiteral("Error");
        m_searchIn->addItem(text, id);
    }
    m_searchIn->setCurrentIndex(kAllEntry);
    m_text->setObjectName(QStringLiteral("SearchFor"));
    m_text->setMaxLength(kMaxText);

    auto* group = new QGroupBox(QStringLiteral("Search details"), this);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Search in:"), m_searchIn);
    form->addRow(QStringLiteral("For"), m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    m_text->setFocus();
}

// The row, not the string number kept as item data: for "Comment" the row is 2 and the data 2022.
int CSearchDlg::Mode() const {
    return m_searchIn->currentIndex();
}

QString CSearchDlg::Text() const {
    return m_text->text();
}
