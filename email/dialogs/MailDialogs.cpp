/*
 * Builds the two dialogs that ask how calls are to be mailed and turns what the user picked into a
 * MailChoice. Pressing OK runs the overridden accept(), which checks the input first and leaves
 * the dialog open when something is refused. Only after the checks is the choice stored, so
 * Choice() holds defaults until a dialog has been accepted. Ticked bookmarks and attachment limits
 * are not part of that choice; callers read them from the widgets while the dialog object still
 * exists.
 */
#include "email/dialogs/MailDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/StringIds.h"
#include "core/StringTable.h"
#include "email/EmailTags.h"
#include "email/EmailTemplate.h"
#include "settings/XMLSettings.h"

namespace {

// With no templates the box stays empty and its current text too, which MailChoice takes as "no
// template".
QComboBox* TemplateCombo(EmailTemplate::Kind kind, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const std::string& name : EmailTemplate::ListTemplates(kind))
        box->addItem(QString::fromStdString(name));
    if (box->count() > 0)
        box->setCurrentIndex(0);
    return box;
}

// QDialog::accept is virtual, so the Ok button reaches the checks in each dialog's own accept().
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The password as it will be used, shown trimmed; false (after saying why) when it is refused.
bool TakePassword(QDialog* dialog, QCheckBox* zip, QLineEdit* edit, MailChoice& choice) {
    // Only the ends are trimmed; blanks inside the password count. The trimmed text goes back into
    // the field so that the user sees exactly what will encrypt the archive.
    const QString password = edit->text().trimmed();
    edit->setText(password);
    // With the ZIP box unticked any text passes, because it is dropped further down.
    if (zip->isChecked() && !IsPlainAsciiPassword(password)) {
        QMessageBox::warning(dialog, dialog->windowTitle(),
                             QString::fromStdString(LoadString(kIdsMailZipPassword)));
        return false;
    }
    choice.zip = zip->isChecked();
    // Text left in the disabled field after the box was unticked must not travel on as a password.
    choice.password = choice.zip ? password.toStdString() : std::string();
    return true;
}

}  // namespace

// Accepts codes 32 (blank) to 126 (~). An "é" (233), a tab (9) or DEL (127) is refused; an empty
// password passes, since there is no character to object to.
bool IsPlainAsciiPassword(const QString& password) {
    for (const QChar c : password)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

// Keeps its own copy of the bookmarks. Row i of the tree stands for m_bookmarks[i], which
// CheckedBookmarks relies on, so the tree must not be sorted or filtered on its own.
SingleCallEmailDlg::SingleCallEmailDlg(const std::vector<Bookmark>& bookmarks, QWidget* parent)
    : QDialog(parent), m_bookmarks(bookmarks) {
    setWindowTitle(QStringLiteral("Send Call by e-mail"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_template = TemplateCombo(EmailTemplate::Kind::kSingle, this);
    form->addRow(QStringLiteral("Template"), m_template);
    layout->addLayout(form);

    auto* contents = new QGroupBox(QStringLiteral("Contents"), this);
    auto* contentsLayout = new QVBoxLayout(contents);
    // The three radio buttons share the group box as parent, and that alone makes them exclude one
    // another.
    m_asRecording = new QRadioButton(QStringLiteral("Send complete call as Zel file."), contents);
    m_asWav =
        new QRadioButton(QStringLiteral("Send complete call as a regular wav file."), contents);
    m_asBookmarks =
        new QRadioButton(QStringLiteral("Send only these bookmarks as wav files:"), contents);
    m_asRecording->setChecked(true);
    m_bookmarkList = new QTreeWidget(contents);
    m_bookmarkList->setRootIsDecorated(false);
    m_bookmarkList->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("From"), QStringLiteral("To")});
    m_bookmarkList->setColumnWidth(0, 80);
    m_bookmarkList->setColumnWidth(1, 60);
    m_bookmarkList->setColumnWidth(2, 60);
    for (const Bookmark& bookmark : m_bookmarks) {
        auto* item = new QTreeWidgetItem(m_bookmarkList);
        item->setText(0, QString::fromStdString(bookmark.name));
        // A negative position is shown as 0; cast to unsigned directly, -1 would turn into an
        // enormous duration.
        item->setText(1, QString::fromStdString(email_tags::FormatDuration(
                             static_cast<uint64_t>(std::max<int64_t>(bookmark.start, 0)), true)));
        item->setText(2, QString::fromStdString(email_tags::FormatDuration(
                             static_cast<uint64_t>(std::max<int64_t>(bookmark.end, 0)), true)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A tree item shows a check box only once a check state has been set, so the explicit
        // Unchecked is needed.
        item->setCheckState(0, Qt::Unchecked);
    }
    contentsLayout->addWidget(m_asRecording);
    contentsLayout->addWidget(m_asWav);
    contentsLayout->addWidget(m_asBookmarks);
    contentsLayout->addWidget(m_bookmarkList);
    layout->addWidget(contents);

    m_zip = new QCheckBox(QStringLiteral("Pack in a &zip file."), this);
    m_password = new QLineEdit(this);
    auto* zipForm = new QFormLayout;
    zipForm->addRow(m_zip);
    zipForm->addRow(QStringLiteral("Zip &password:"), m_password);
    layout->addLayout(zipForm);
    layout->addWidget(OkCancel(this));

    // One handler serves all four buttons, because UpdateControls works out the whole state afresh
    // each time.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(m_asRecording), static_cast<QAbstractButton*>(m_asWav),
          static_cast<QAbstractButton*>(m_asBookmarks), static_cast<QAbstractButton*>(m_zip)})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateControls(); });
    // The recording button was checked before the connections existed, so the first state has to
    // be set by hand.
    UpdateControls();
}

// The last return serves a value outside the enumeration.
QRadioButton* SingleCallEmailDlg::ContentsButton(ZelMail::Contents contents) const {
    switch (contents) {
        case ZelMail::Contents::kRecording:
            return m_asRecording;
        case ZelMail::Contents::kWav:
            return m_asWav;
        case ZelMail::Contents::kBookmarks:
            return m_asBookmarks;
    }
    return m_asRecording;
}

// The list needs both bookmarks to show and the bookmark option chosen. Disabling a control keeps
// its content, so ticks and password return when the option is chosen again.
void SingleCallEmailDlg::UpdateControls() {
    const bool hasBookmarks = !m_bookmarks.empty();
    m_asBookmarks->setEnabled(hasBookmarks);
    m_bookmarkList->setEnabled(hasBookmarks && m_asBookmarks->isChecked());
    m_password->setEnabled(m_zip->isChecked());
}

// Reads the ticks as they are now, whichever contents option is chosen; a caller sending the whole
// call may still get bookmarks here.
std::vector<Bookmark> SingleCallEmailDlg::CheckedBookmarks() const {
    std::vector<Bookmark> checked;
    for (int i = 0; i < m_bookmarkList->topLevelItemCount(); ++i)
        if (m_bookmarkList->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked.push_back(m_bookmarks[static_cast<size_t>(i)]);
    return checked;
}

// Each early return skips QDialog::accept(), so the dialog stays open and m_choice keeps its
// former value.
void SingleCallEmailDlg::accept() {
    MailChoice choice;
    if (!TakePassword(this, m_zip, m_password, choice))
        return;
    // The recording is what remains when neither of the other two buttons is checked.
    choice.contents = m_asBookmarks->isChecked() ? ZelMail::Contents::kBookmarks
                      : m_asWav->isChecked()     ? ZelMail::Contents::kWav
                                                 : ZelMail::Contents::kRecording;
    // A message made of bookmarks needs at least one attachment, so an empty selection is refused
    // here and not at sending time.
    if (choice.contents == ZelMail::Contents::kBookmarks && CheckedBookmarks().empty()) {
        QMessageBox::warning(this, windowTitle(),
                             QString::fromStdString(LoadString(kIdsMailNoBookmark)));
        return;
    }
    choice.templateName = m_template->currentText().toStdString();
    m_choice = choice;
    QDialog::accept();
}

MultipleCallsEmailDlg::MultipleCallsEmailDlg(XMLSettings& config, QWidget* parent)
    : QDialog(parent), m_config(config) {
    setWindowTitle(QStringLiteral("Send Calls by e-mail"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_template = TemplateCombo(EmailTemplate::Kind::kMulti, this);
    form->addRow(QStringLiteral("Template"), m_template);
    layout->addLayout(form);

    // No member is needed for this button: with two exclusive options, m_asWav unchecked means the
    // recording.
    auto* asRecording = new QRadioButton(QStringLiteral("Send complete call as Zel file."), this);
    m_asWav = new QRadioButton(QStringLiteral("Send complete call as a regular wav file."), this);
    asRecording->setChecked(true);
    layout->addWidget(asRecording);
    layout->addWidget(m_asWav);

    m_zip = new QCheckBox(QStringLiteral("Pack in a &zip file."), this);
    m_password = new QLineEdit(this);
    m_count = new QSpinBox(this);
    // The range has to come before the value, as a new spin box stops at 99 and would cut a stored
    // 500 down to that. A stored 5000 is shown as 1000, a negative one as 0.
    m_count->setRange(0, 1000);
    m_count->setValue(std::max(0, config.GetInt("Email.MaxAttachmentsCount", 0)));
    m_size = new QSpinBox(this);
    m_size->setRange(0, 100000);
    m_size->setValue(std::max(0, config.GetInt("Email.MaxAttachmentSize", 0)));
    auto* limits = new QFormLayout;
    limits->addRow(m_zip);
    limits->addRow(QStringLiteral("Zip &password:"), m_password);
    limits->addRow(QStringLiteral("Maxuimum number of attachments per message:"), m_count);
    limits->addRow(QStringLiteral("Maximum size of attachments per message: "), m_size);
    layout->addLayout(limits);
    layout->addWidget(OkCancel(this));

    connect(m_zip, &QCheckBox::toggled, m_password, &QWidget::setEnabled);
    // toggled fires on changes only, and the box starts unticked.
    m_password->setEnabled(false);
}

// The range starts at 0, so the cast cannot wrap. 0 means no limit to ZelMail::SetLimits.
unsigned MultipleCallsEmailDlg::MaxCount() const {
    return static_cast<unsigned>(m_count->value());
}

unsigned MultipleCallsEmailDlg::MaxMegabytes() const {
    return static_cast<unsigned>(m_size->value());
}

void MultipleCallsEmailDlg::accept() {
    MailChoice choice;
    if (!TakePassword(this, m_zip, m_password, choice))
        return;
    choice.contents =
        m_asWav->isChecked() ? ZelMail::Contents::kWav : ZelMail::Contents::kRecording;
    choice.templateName = m_template->currentText().toStdString();
    m_choice = choice;
    // The limits are remembered only when the dialog is accepted with a valid password; cancelling
    // leaves the configuration as it was.
    m_config.PutInt("Email.MaxAttachmentsCount", m_count->value());
    m_config.PutInt("Email.MaxAttachmentSize", m_size->value());
    QDialog::accept();
}
