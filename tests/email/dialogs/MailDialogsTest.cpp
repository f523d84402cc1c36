#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/QmLogger.h"
#include "email/EmailTemplate.h"
#include "email/dialogs/MailDialogs.h"
#include "email/dialogs/MailFlow.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFile.h"
#include "settings/XMLSettings.h"
#include "tests/email/MailStandIn.h"
#include "tests/index/IndexFixtures.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Returns the command's exit status, or -1 when it did not end by itself, for instance after a
// signal. Its output is thrown away, since the callers need only the status.
int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MailDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        MainLog()->SetFolder(dir.path());
        fs::create_directories(dir.File("tmp"));
        setenv("TMPDIR", dir.File("tmp").c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    std::string Recording(const std::string& name, const std::vector<Bookmark>& bookmarks = {}) {
        TestCall call;
        // The value that a template's $(callerid) turns into, so the subjects can be checked
        // against it.
        call.callerId = "5551234";
        call.bookmarks = bookmarks;
        const std::string path = dir.File(name);
        WriteRecording(path, call);
        return path;
    }
    // Opens the recording anew at each call, so it sees what was written to disk. A file that
    // cannot be opened or read gives an empty string.
    static std::string FileLog(const std::string& path) {
        ZelFile file;
        std::string log;
        if (!file.Open(path) || !file.GetLog(log))
            return {};
        return log;
    }

    TempDir dir;
};

TEST_F(MailDialogsTest, TheSingleCallDialogChecksItsChoices) {
    {
        // Without bookmarks there is nothing to choose from, so that choice is disabled and the
        // whole recording is preselected.
        SingleCallEmailDlg dialog({});
        EXPECT_FALSE(dialog.ContentsButton(ZelMail::Contents::kBookmarks)->isEnabled());
        EXPECT_TRUE(dialog.ContentsButton(ZelMail::Contents::kRecording)->isChecked());
    }
    SingleCallEmailDlg dialog({{"Greeting", 0, 8000}, {"Offer", 8000, 16000}});
    // Shown without running a modal loop, so that the test can call accept() itself and see
    // whether the dialog stays open.
    dialog.show();
    EXPECT_FALSE(dialog.BookmarkList()->isEnabled());
    dialog.ContentsButton(ZelMail::Contents::kBookmarks)->setChecked(true);
    EXPECT_TRUE(dialog.BookmarkList()->isEnabled());
    // The second bookmark starts at sample 8000, which at 8000 samples a second is one second into
    // the call.
    EXPECT_EQ(dialog.BookmarkList()->topLevelItem(1)->text(1), QStringLiteral("00:01.0"));

    ModalDriver driver;
    // No bookmark checked: refused and the dialog stays.
    dialog.accept();
    ASSERT_EQ(driver.texts.size(), 1);
    EXPECT_EQ(driver.texts.back(), QStringLiteral("You should select at least one bookmark."));
    EXPECT_TRUE(dialog.isVisible());

    // A password beyond plain ASCII is refused; it is shown trimmed.
    dialog.BookmarkList()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog.ZipBox()->setChecked(true);
    dialog.PasswordEdit()->setText(QStringLiteral("  Geheimnis\u00e4 "));
    dialog.accept();
    ASSERT_EQ(driver.texts.size(), 2);
    EXPECT_EQ(driver.texts.back(),
              QStringLiteral("ZIP passwords should only contain plain ascii characters."));
    EXPECT_EQ(dialog.PasswordEdit()->text(), QStringLiteral("Geheimnis\u00e4"));
    // Rejected is also the result a dialog starts with, so this shows that neither refused
    // accept() went through.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.PasswordEdit()->setText(QStringLiteral(" open sesame "));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only the outer spaces are trimmed; the one inside belongs to the password.
    EXPECT_EQ(dialog.Choice().password, "open sesame");
    EXPECT_EQ(dialog.Choice().contents, ZelMail::Contents::kBookmarks);
    ASSERT_EQ(dialog.CheckedBookmarks().size(), 1u);
    EXPECT_EQ(dialog.CheckedBookmarks()[0].name, "Offer");
}

TEST_F(MailDialogsTest, OneCallZippedWithAPasswordReachesTheMailProgram) {
    MailStandIn standIn(dir.File("mail"));
    const std::string folder = EmailTemplate::Folder();
    fs::create_directories(folder);
    // The dialog offers this file as "Review", the part of its name before ".Single.xml".
    WriteWholeFile(folder + "/Review.Single.xml",
                   "<EmailTemplate><Recipients><To>qa@example.com</To></Recipients>"
                   "<Subject>Call from $(callerid)</Subject></EmailTemplate>");
    XMLSettings config;
    config.PutString("Email.MailCommand", EMail::GetMailCommand());
    const std::string path = Recording("Call 1.zel");

    MailFlow flow(nullptr, config);
    // The first function answers the dialog for a single call, the second the one for several
    // calls, which this test does not need. Returning true stands for the user having confirmed.
    flow.SetAskers(
        [](SingleCallEmailDlg& dialog) {
            EXPECT_EQ(dialog.TemplateBox()->currentText(), QStringLiteral("Review"));
            dialog.ZipBox()->setChecked(true);
            dialog.PasswordEdit()->setText(QStringLiteral("pa55 word"));
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        },
        {});
    ASSERT_EQ(flow.SendCalls({path}), 0);
    const auto messages = standIn.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].arguments[1], "--subject");
    // The template's $(callerid) has been replaced by the recording's caller id.
    EXPECT_EQ(messages[0].arguments[2], "Call from 5551234");
    EXPECT_EQ(messages[0].arguments.back(), "qa@example.com");
    ASSERT_EQ(messages[0].names, std::vector<std::string>{"Call 1.zip"});
    EXPECT_EQ(Shell("unzip -P 'pa55 word' -t '" + messages[0].files[0] + "'"), 0);
    // Needed beside the check above: unzip accepts a needless password for an archive that is not
    // encrypted, so only a wrong one that fails proves the encryption.
    EXPECT_NE(Shell("unzip -P wrong -t '" + messages[0].files[0] + "'"), 0);
    EXPECT_NE(FileLog(path).find("Sent call by email"), std::string::npos);
}

// The sender's hidden fields stay out of the message: the template's caller id tag is empty.
TEST_F(MailDialogsTest, TheMessageLeavesOutTheFieldsTheSenderMayNotSee) {
    MailStandIn standIn(dir.File("mail"));
    const std::string folder = EmailTemplate::Folder();
    fs::create_directories(folder);
    WriteWholeFile(folder + "/Review.Single.xml",
                   "<EmailTemplate><Subject>Call from $(callerid) at $(terminal)</Subject>"
                   "</EmailTemplate>");
    XMLSettings config;
    config.PutString("Email.MailCommand", EMail::GetMailCommand());
    // Holds the built-in fields except the caller id. That one is therefore the only built-in
    // field kept from the sender, and $(terminal) must still be filled in.
    std::vector<std::string> seen;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        if (field.key != zel_field::kCallerId)
            seen.push_back(field.key);
    MailFlow flow(nullptr, config);
    flow.SetFieldAccess(ZelFieldAccess::Only(seen));
    flow.SetAskers(
        [](SingleCallEmailDlg& dialog) {
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        },
        {});
    ASSERT_EQ(flow.SendCalls({Recording("Call 1.zel")}), 0);
    const auto messages = standIn.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Two spaces stand where the caller id would be, although the recording does have one.
    EXPECT_EQ(messages[0].arguments[2], "Call from  at 201");
}

TEST_F(MailDialogsTest, ThreeCallsSplitOverTwoMessagesAndEachIsLogged) {
    MailStandIn standIn(dir.File("mail"));
    XMLSettings config;
    config.PutString("Email.MailCommand", EMail::GetMailCommand());
    config.PutInt("Email.MaxAttachmentsCount", 2);
    const std::vector<std::string> paths = {Recording("a.zel"), Recording("b.zel"),
                                            Recording("c.zel")};
    // The calls are made ready beside the window, which says how far it is.
    QMainWindow window;
    // Has to be listening before the send, because the progress texts are gone from the status bar
    // when SendCalls returns.
    QSignalSpy status(window.statusBar(), &QStatusBar::messageChanged);
    MailFlow flow(&window, config);
    flow.SetAskers({}, [](MultipleCallsEmailDlg& dialog) {
        // The dialog starts from the count in the settings. The size of 5 set next is written back
        // to them, as checked after the send.
        EXPECT_EQ(dialog.CountBox()->value(), 2);
        dialog.SizeBox()->setValue(5);
        dialog.WavButton()->setChecked(true);
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    ASSERT_EQ(flow.SendCalls(paths), 0);
    QStringList shown;
    for (const QList<QVariant>& change : status)
        shown << change.first().toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Preparing the message: 3 of 3 calls")))
        << shown.join(QLatin1Char('|')).toStdString();
    // After the send the status bar is cleared and the window can be used again.
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(window.isEnabled());
    const auto messages = standIn.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].names, (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(messages[1].names, std::vector<std::string>{"c.wav"});
    for (const std::string& path : paths)
        EXPECT_NE(FileLog(path).find("Sent call by email"), std::string::npos) << path;
    EXPECT_EQ(config.GetInt("Email.MaxAttachmentSize", 0), 5);

    // A mail program that fails: the calls are not logged as sent, and the user is told.
    MailStandIn failing(dir.File("failing"), 3);
    config.PutString("Email.MailCommand", EMail::GetMailCommand());
    const std::string d = Recording("d.zel");
    ModalDriver driver;
    // Two paths bring up the dialog for several calls, the only one with a function to answer it,
    // and the same recording may be given twice. The result is the script's exit status.
    EXPECT_EQ(flow.SendCalls({d, d}), 3);
    // The driver was made after the successful send, so its list holds only what this send showed:
    // one message box, although two calls failed.
    EXPECT_EQ(driver.texts,
              QStringList{QStringLiteral("There was an error while opening the MAPI session.")});
    EXPECT_EQ(FileLog(d).find("Sent call by email"), std::string::npos);
}

}  // namespace
