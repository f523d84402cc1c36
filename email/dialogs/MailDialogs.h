#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "email/ZelMail.h"
#include "recording/Bookmark.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class XMLSettings;

// The choices both mail dialogs share: template, contents, ZIP archive and its password.
struct MailChoice {
    std::string templateName;  // empty: no template
    ZelMail::Contents contents = ZelMail::Contents::kRecording;
    bool zip = false;
    std::string password;
};

// A ZIP password holds printable ASCII only: every unzip tool reads it the same way.
bool IsPlainAsciiPassword(const QString& password);

// "Send Call by e-mail": one call as its recording, a WAV file or WAV files of chosen bookmarks.
class SingleCallEmailDlg : public QDialog {
    Q_OBJECT
public:
    SingleCallEmailDlg(const std::vector<Bookmark>& bookmarks, QWidget* parent = nullptr);

    MailChoice Choice() const { return m_choice; }
    std::vector<Bookmark> CheckedBookmarks() const;

    QComboBox* TemplateBox() const { return m_template; }
    QRadioButton* ContentsButton(ZelMail::Contents contents) const;
    QTreeWidget* BookmarkList() const { return m_bookmarkList; }
    QCheckBox* ZipBox() const { return m_zip; }
    QLineEdit* PasswordEdit() const { return m_password; }

    void accept() override;

private:
    void UpdateControls();

    std::vector<Bookmark> m_bookmarks;
    MailChoice m_choice;
    QComboBox* m_template;
    QRadioButton* m_asRecording;
    QRadioButton* m_asWav;
    QRadioButton* m_asBookmarks;
    QTreeWidget* m_bookmarkList;
    QCheckBox* m_zip;
    QLineEdit* m_password;
};

// "Send Calls by e-mail": several calls as recordings or WAV files, with the attachment limits
// kept in the user's configuration.
class MultipleCallsEmailDlg : public QDialog {
    Q_OBJECT
public:
    MultipleCallsEmailDlg(XMLSettings& config, QWidget* parent = nullptr);

    MailChoice Choice() const { return m_choice; }
    unsigned MaxCount() const;
    unsigned MaxMegabytes() const;

    QComboBox* TemplateBox() const { return m_template; }
    QRadioButton* WavButton() const { return m_asWav; }
    QCheckBox* ZipBox() const { return m_zip; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QSpinBox* CountBox() const { return m_count; }
    QSpinBox* SizeBox() const { return m_size; }

    void accept() override;

private:
    XMLSettings& m_config;
    MailChoice m_choice;
    QComboBox* m_template;
    QRadioButton* m_asWav;
    QCheckBox* m_zip;
    QLineEdit* m_password;
    QSpinBox* m_count;
    QSpinBox* m_size;
};
