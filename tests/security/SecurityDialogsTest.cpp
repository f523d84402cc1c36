/*
 * Drives the login, users, new user, password and first start dialogs through their widgets over a
 * real ZelSecurity, then checks the manager, the saved files and the logs. Calls such as
 * OnDelete() or OnNew() block in a modal box, so a test queues its answers on a ModalDriver before
 * the call, and the driver's timer runs them inside the box's event loop. New passwords go into
 * secrets, which the base fixture looks for in the logs at the end. The last two tests cover the
 * folder tree and the folder query without a dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "ModalDriver.h"
#include "SecurityFixture.h"
#include "core/AppFolders.h"
#include "core/StringTable.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelDBCache.h"
#include "recording/ZelBuiltInFields.h"
#include "security/ZelRights.h"
#include "security/dialogs/EditPasswordDlg.h"
#include "security/dialogs/FirstStart.h"
#include "security/dialogs/LoginDlg.h"
#include "security/dialogs/NewUserDlg.h"
#include "security/dialogs/UserFolders.h"
#include "security/dialogs/UsersDlg.h"
#include "settings/XMLAppConfig.h"
#include "settings/XMLGlobal.h"

namespace {

using namespace std::chrono_literals;

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// Four users (passwords stored plain, so only the first save hashes them), a calls index with
// folders whose names hold pattern and quote characters, and the dialog's settings files.
class SecurityDialogsTest : public SecurityFixture {
protected:
    // The members are already built when this body runs, so the users file has been read by then.
    // TestApplication() comes first because Qt needs an application object before a widget is
    // created.
    SecurityDialogsTest() {
        TestApplication();
        EXPECT_TRUE(database.Open(dir.File("calls.db")));
        // The names are chosen to upset a query built from them: as an SQL LIKE pattern,
        // "/rec/a_b" would also match "/rec/axb".
        for (const char* folder :
             {"/rec", "/rec/a_b", "/rec/a_b/x", "/rec/axb", "/rec/O'Brien", "/other"})
            database.AddFolder(folder);
        userConfig.Load();
        global.XMLSettings::Load(dir.File("global.xml"));
        // The throttle reads the member clock, so a wait passes when a test advances now and not
        // by sleeping.
        security.Throttle().SetNow([this] { return now; });
        secrets.insert(secrets.end(),
                       {"Pw-admin-31", "Pw-keeper-32", "Pw-operator-33", "Pw-plain-34"});
    }

    // Returns a bool so that it can initialise usersWritten. The rights are decimal masks: 131081
    // is 0x20009, 262144 is 0x40000 and -1 is all 32 bits. Loading adds implied rights, so
    // operator shows up in the dialog with 0x60000.
    bool WriteUsers() {
        WriteConfig(R"(<Users>
            <User><Username>Sonnex</Username><Password>Pw-admin-31</Password><Rights>-1</Rights></User>
            <User><Username>keeper</Username><Password>Pw-keeper-32</Password><Rights>131081</Rights>
                  <Folders><Folder>/rec/a_b</Folder><Folder>/rec/O'Brien</Folder></Folders>
            </User>
            <User><Username>operator</Username><Password>Pw-operator-33</Password><Rights>262144</Rights>
            </User>
            <User><Username>plain</Username><Password>Pw-plain-34</Password><Rights>1</Rights></User>
        </Users>)");
        return true;
    }

    // Logs in first, because the dialog goes by the rights of the manager's current user. It is
    // opened with show() rather than exec(), so the call returns and the test can work the widgets
    // itself.
    std::unique_ptr<CUsersDlg> OpenUsers(const char* user, const char* password) {
        EXPECT_TRUE(security.Login(user, password));
        auto dialog = std::make_unique<CUsersDlg>(
            security, userConfig, global, &database,
            std::vector<CUsersDlg::DataField>{{"Comment", "Comment"}, {"Score", "Score"}});
        dialog->show();
        return dialog;
    }

    // A change of index can make the dialog ask about unsaved changes, so a test with changes
    // pending has to save or queue an answer first. A name that is not listed gives index -1,
    // which clears the selection.
    static void Select(CUsersDlg& dialog, const char* name) {
        dialog.UserCombo()->setCurrentIndex(dialog.UserCombo()->findText(name));
    }
    static void Click(QTreeWidgetItem* item) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    static QTreeWidgetItem* Right(CUsersDlg& dialog, int textId) {
        return dialog.RightsList()->findItems(Text(textId), Qt::MatchExactly).value(0);
    }
    // Walks the tree depth first, so a folder comes before those under it, and returns the path or
    // field key kept under Qt::UserRole instead of the label. Partially checked nodes are left
    // out.
    static QStringList Checked(QTreeWidget* tree) {
        QStringList checked;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->checkState(0) == Qt::Checked)
                checked << (*it)->data(0, Qt::UserRole).toString();
        return checked;
    }

    // The order of these members matters, as they are initialised from top to bottom: WriteUsers()
    // has to write "security.cfg" before the ZelSecurity constructor reads it. With security
    // first, the manager would find no file and create its default users instead of these four.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    bool usersWritten = WriteUsers();
    ZelSecurity security{MakeSetup()};
    ZelCallsDatabase database;
    XMLAppConfig userConfig;
    XMLGlobal global;
};

TEST_F(SecurityDialogsTest, LoginBoxRetriesAfterAWaitAndExitRejects) {
    LoginDlg dialog(security);
    dialog.SetUserName(QStringLiteral("sonnex"));
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.PasswordEdit());
    EXPECT_EQ(dialog.UserNameEdit()->maxLength(), 256);
    EXPECT_EQ(dialog.PasswordEdit()->maxLength(), 256);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sonnex"));

    EXPECT_FALSE(dialog.FailureNote()->isVisible());
    secrets.push_back("Wr0ng-guess-77");
    QTest::keyClicks(dialog.PasswordEdit(), "Wr0ng-guess-77");
    // Return submits the box. A failed attempt keeps it open, empties the password and locks the
    // OK button until the wait is over.
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.FailureNote()->isVisible());
    EXPECT_EQ(dialog.FailureNote()->text(),
              QStringLiteral("Wrong user name or password. Please try again."));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.WaitNote()->isVisible());
    EXPECT_EQ(dialog.WaitNote()->text(),
              QStringLiteral("Please wait 1 seconds before trying again."));

    // Moves the throttle's clock past the one second wait. The box has to notice this by itself
    // while events are processed, so the test allows it up to 2000 ms of real time.
    now += 1s;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.OkButton()->isEnabled(); }, 2000));
    dialog.PasswordEdit()->setText(QStringLiteral("Pw-admin-31"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(security.CurrentUserName(), "Sonnex");

    LoginDlg empty(security);
    empty.SetUserName({});
    empty.show();
    EXPECT_EQ(empty.focusWidget(), empty.UserNameEdit());
    QTest::mouseClick(empty.ExitButton(), Qt::LeftButton);
    EXPECT_EQ(empty.result(), QDialog::Rejected);
}

// The masks behind the entries overlap, so one click can change the state of several. Cases for
// the same user build on each other, because the working copy is kept until another user is
// selected: the second case starts from 0xE001, not from 0x1.
TEST_F(SecurityDialogsTest, RightsListFollowsCompositeMasks) {
    auto dialog = OpenUsers("Sonnex", "Pw-admin-31");
    struct Case {
        const char* user;
        int click;  // string number of the entry clicked, 0 for none
        uint32_t rights;
        std::vector<int> checked;  // among the entries looked at
        bool folderTree;
    };
    const std::vector<int> watched = {33035, 33037, 33036, 361, 363, 148};
    // Clicking 33036 adds 0xE000 to plain's 0x1. Clicking 33035 then takes away 0x2000, and with
    // 0xC001 none of the three entries has its whole mask any more. For operator, unchecking 361
    // removes 0x20000 and leaves 0x40000, so 363 stays checked. Unchecking 148 clears all 32 bits
    // for Sonnex.
    const Case cases[] = {
        {"plain", 33036, 0xE001, {33035, 33037, 33036}, true},
        {"plain", 33035, 0xC001, {}, true},
        {"operator", 0, 0x60000, {361, 363}, false},
        {"operator", 361, 0x40000, {363}, true},
        {"Sonnex", 0, 0xFFFFFFFF, watched, false},
        {"Sonnex", 148, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.click));
        // No ModalDriver runs in this test, so a question about unsaved changes would wait for an
        // answer that nobody gives.
        if (dialog->UserCombo()->currentText() != QString::fromLatin1(c.user)) {
            dialog->OnSave();  // keeps the question out of the way
            Select(*dialog, c.user);
        }
        if (c.click)
            Click(Right(*dialog, c.click));
        EXPECT_EQ(dialog->WorkingCopy().rights, c.rights);
        for (const int id : watched) {
            const bool expected = std::count(c.checked.begin(), c.checked.end(), id) != 0;
            EXPECT_EQ(Right(*dialog, id)->checkState(0) == Qt::Checked, expected) << id;
        }
        // Choosing folders makes sense only while access to them is limited: the tree is disabled
        // when 0x20000 is set, as in 0x60000, and enabled for 0x40000.
        EXPECT_EQ(dialog->FolderTree()->isEnabled(), c.folderTree);
        EXPECT_EQ(dialog->IsChanged(), c.click != 0);
    }
}

TEST_F(SecurityDialogsTest, DeletingRefusesTheDefaultAndTheCurrentUser) {
    auto dialog = OpenUsers("keeper", "Pw-keeper-32");
    ModalDriver driver;
    QStringList expected;
    struct Case {
        const char* name;
        QString message;  // after the question
        bool deleted;
    };
    // The first two names differ from the stored ones in letter case and must still be recognised
    // as the default administrator and the user logged in. For "nobody" no message follows the
    // question; the failure goes to the log.
    const Case cases[] = {
        {"sonnex", Text(362), false},
        {"KEEPER", Text(357), false},
        {"nobody", QString(), false},
        {"operator", QString(), true},
    };
    for (const auto& c : cases) {
        dialog->UserCombo()->setEditText(QString::fromLatin1(c.name));
        // The step answers the question. A refusal that follows has no step left, so the driver
        // records it and closes it with its default button.
        driver.Answer(QMessageBox::Yes);
        dialog->OnDelete();
        // The list grows over the cases just as driver.texts does, to six texts in the end: four
        // questions, which repeat the name as typed, and two refusals.
        expected << Text(151).replace(QStringLiteral("%s"), QString::fromLatin1(c.name));
        if (!c.message.isEmpty())
            expected << c.message;
        EXPECT_EQ(driver.texts, expected) << c.name;
        // FindUser() gives null for a deleted user and also for one that was never there, hence
        // the second half of the condition. For "nobody" the message is empty, so null is
        // expected; for "sonnex" both halves are false and the user must still exist.
        EXPECT_EQ(security.FindUser(c.name) == nullptr, c.deleted || c.message.isEmpty()) << c.name;
    }
    EXPECT_TRUE(
        log.Has("UsersDlg - *** ERROR *** Could not find user 'nobody' when deleting "
                "user.\n"));
    EXPECT_EQ(dialog->UserCombo()->findText(QStringLiteral("operator")), -1);
    EXPECT_EQ(dialog->UserCombo()->currentText(), QStringLiteral("keeper"));
    EXPECT_TRUE(Audited("User Edit - User 'keeper' is editing user configuration.\n"));

    // Without full folder access only the user's own folders and those below are listed (the
    // right to manage users includes full folder access, so the query is checked on its own).
    EXPECT_EQ(ReadIndexFolders(database, {"/rec/a_b", "/rec/O'Brien"}),
              (std::vector<std::string>{"/rec/O'Brien", "/rec/a_b", "/rec/a_b/x"}));
}

TEST_F(SecurityDialogsTest, NewUserChecksComeInOrderAndTheUserGetsTheDefaultRights) {
    auto dialog = OpenUsers("Sonnex", "Pw-admin-31");
    {
        NewUserDlg box(security);
        // Types one character more than the field takes, so the last one is dropped.
        QTest::keyClicks(box.NameEdit(), QString(33, QLatin1Char('n')));
        EXPECT_EQ(box.NameEdit()->text().size(), 32);
    }
    ModalDriver driver;
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        QString message;
    };
    // Each row breaks one rule, so the message tells which check stopped it. Names are trimmed and
    // compared without regard to case: " SONNEX " is refused as the stored 'Sonnex'. Two equal but
    // empty passwords in the last row lead to a question instead of a refusal.
    const Case cases[] = {
        {"  ", "x", "x", Text(221)},
        {" SONNEX ", "x", "x", QStringLiteral("User 'Sonnex' already exists.")},
        {"a/b", "x", "x", Text(223)},
        {"bob", "x", "y", Text(224)},
        {"bob", "", "", Text(225)},  // answered No
    };
    NewUserDlg box(security);
    for (const auto& c : cases) {
        box.NameEdit()->setText(QString::fromLatin1(c.name));
        box.PasswordEdit()->setText(QString::fromLatin1(c.password));
        box.ConfirmEdit()->setText(QString::fromLatin1(c.confirm));
        box.accept();
        EXPECT_EQ(driver.texts.value(driver.texts.size() - 1), c.message) << c.name;
        EXPECT_NE(box.result(), QDialog::Accepted) << c.name;
    }

    // Through the users dialog: the new user is stored, listed and selected.
    driver.Then([](QWidget* modal) {
        // The cast gives null if some other modal window came up. ASSERT_TRUE leaves this step and
        // not the whole test, and it needs the lambda to return void.
        auto* newUser = qobject_cast<NewUserDlg*>(modal);
        ASSERT_TRUE(newUser);
        newUser->NameEdit()->setText(QStringLiteral(" bob "));
        newUser->PasswordEdit()->setText(QStringLiteral("Pw-bob-35"));
        newUser->ConfirmEdit()->setText(QStringLiteral("Pw-bob-35"));
        newUser->accept();
    });
    // Added before the dialog uses it, so the log search at the end covers it even if an assertion
    // stops the test early.
    secrets.push_back("Pw-bob-35");
    dialog->OnNew();
    const auto bob = security.FindUser("bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->rights, 0x31u);
    EXPECT_EQ(dialog->UserCombo()->currentText(), QStringLiteral("bob"));
    EXPECT_EQ(dialog->WorkingCopy().name, "bob");

    // A users file that cannot be written is reported, not passed over.
    const std::string file = security.Settings().Path();
    // With a directory in place of the users file the save fails, while the manager keeps its
    // users in memory and the same dialog can go on.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);  // nothing can replace it
    driver.Then([](QWidget* modal) {
        auto* newUser = qobject_cast<NewUserDlg*>(modal);
        ASSERT_TRUE(newUser);
        newUser->NameEdit()->setText(QStringLiteral("carol"));
        newUser->PasswordEdit()->setText(QStringLiteral("Pw-carol-36"));
        newUser->ConfirmEdit()->setText(QStringLiteral("Pw-carol-36"));
        newUser->accept();
    });
    secrets.push_back("Pw-carol-36");
    dialog->OnNew();
    EXPECT_EQ(driver.texts.value(driver.texts.size() - 1), Text(226));
    EXPECT_EQ(dialog->UserCombo()->findText(QStringLiteral("carol")), -1);
    EXPECT_EQ(dialog->UserCombo()->currentText(), QStringLiteral("bob"));
}

TEST_F(SecurityDialogsTest, ChangesAreAskedForSavedAndTheLayoutIsKept) {
    auto dialog = OpenUsers("Sonnex", "Pw-admin-31");
    ModalDriver driver;
    Select(*dialog, "plain");

    // Folder checks reach every node below; data fields count without full data access.
    QTreeWidgetItem* rec =
        dialog->FolderTree()->findItems(QStringLiteral("/rec"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(rec);
    Click(rec);
    // "/other" lies outside "/rec" and stays unchecked. The order is that of the depth-first walk,
    // which puts "/rec/a_b/x" before "/rec/axb".
    EXPECT_EQ(Checked(dialog->FolderTree()),
              (QStringList{"/rec", "/rec/O'Brien", "/rec/a_b", "/rec/a_b/x", "/rec/axb"}));
    Click(dialog->DataFieldsList()->topLevelItem(0));
    EXPECT_TRUE(dialog->IsChanged());

    // Cancel must take back the change of selection and keep the edits. The same switch is then
    // repeated with Yes, which saves plain and moves on.
    driver.Answer(QMessageBox::Cancel);
    Select(*dialog, "operator");
    EXPECT_EQ(dialog->UserCombo()->currentText(), QStringLiteral("plain"));
    driver.Answer(QMessageBox::Yes);
    Select(*dialog, "operator");
    // Exactly two questions, one for Cancel and one for Yes, also show that leaving the unchanged
    // first user asked nothing.
    EXPECT_EQ(driver.texts, QStringList(2, Text(149).replace("%s", "plain")));
    EXPECT_EQ(dialog->UserCombo()->currentText(), QStringLiteral("operator"));
    EXPECT_EQ(dialog->WorkingCopy().name, "operator");
    const auto plain = security.FindUser("plain");
    EXPECT_EQ(plain->dataFields, std::vector<std::string>{"Comment"});
    EXPECT_EQ(plain->folders.size(), 5u);

    // A new password waits for the save; closing asks for it.
    Select(*dialog, "plain");
    driver.Then([](QWidget* modal) {
        auto* box = qobject_cast<EditPasswordDlg*>(modal);
        ASSERT_TRUE(box);
        box->PasswordEdit()->setText(QStringLiteral("Pw-new-36"));
        box->ConfirmEdit()->setText(QStringLiteral("Pw-new-36"));
        box->accept();
    });
    secrets.push_back("Pw-new-36");
    // Accepting the password box changes the working copy alone. The login at the end of the test
    // succeeds because the save on closing stores the new password.
    dialog->OnPassword();
    EXPECT_TRUE(dialog->IsChanged());
    EXPECT_TRUE(Audited("UsersDlg - User 'Sonnex'.  Changing password for user 'plain'.\n"));
    driver.Answer(QMessageBox::Yes);
    dialog->resize(700, 420);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());

    // The layout goes to the logged-in user's own configuration.
    XMLAppConfig saved;
    saved.Load();
    EXPECT_EQ(saved.Path(), GetUserFolder() + "/Config.xml");
    const XMLSettings::Rect rect = saved.GetRect("Dialogs.Users.Rect", {});
    // The stored right and bottom are exclusive, so the difference is the size itself, without the
    // extra one that QRect::right() would need.
    EXPECT_EQ(rect.right - rect.left, 700);
    EXPECT_EQ(rect.bottom - rect.top, 420);
    const int first = saved.GetInt("Dialogs.Users.Divider", 0);
    EXPECT_GT(first, 0);
    EXPECT_GT(saved.GetInt("Dialogs.Users.Divider2", 0), first);
    EXPECT_TRUE(security.Login("plain", "Pw-new-36"));
}

// Unchecking Caller ID and saving hides it from that user, also after the users file is read
// again at the next start; with "Full data access" the right gives way to the choice.
TEST_F(SecurityDialogsTest, AnUncheckedDataFieldStaysUncheckedAfterAReload) {
    std::vector<CUsersDlg::DataField> fields;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        fields.push_back({field.key, field.display});
    struct Case {
        const char* user;
        const char* password;
        uint32_t rights;
        std::vector<std::string> dataFields;
    };
    // Both users start with Caller ID checked, for different reasons: plain has full data access
    // and an empty list, operator lacks the right but has a list naming the field. Unchecking it
    // has to turn plain's right into a list of the other fields, and merely shorten operator's
    // list.
    const Case cases[] = {
        {"plain", "Pw-plain-34", ZelRight::kListenToCalls | ZelRight::kFullDataAccess, {}},
        {"operator",
         "Pw-operator-33",
         ZelRight::kListenToCalls,
         {zel_field::kCallerId, zel_field::kComment}},
    };
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-31"));
    for (const Case& c : cases) {
        ZelSecurity::UserInfo user = *security.FindUser(c.user);
        user.rights = c.rights;
        user.dataFields = c.dataFields;
        ASSERT_TRUE(security.AddOrUpdateUser(user));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        {
            CUsersDlg dialog(security, userConfig, global, &database, fields);
            dialog.show();
            Select(dialog, c.user);
            QTreeWidgetItem* callerId =
                dialog.DataFieldsList()->findItems(Text(104), Qt::MatchExactly).value(0);
            ASSERT_TRUE(callerId);
            ASSERT_EQ(callerId->checkState(0), Qt::Checked);
            Click(callerId);
            EXPECT_EQ(callerId->checkState(0), Qt::Unchecked);
            // Saving first leaves nothing to ask about, so the close button works without a
            // driver.
            QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
            QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
            EXPECT_FALSE(dialog.isVisible());
        }
        // A second manager reads what the first one saved, as the next start would, so a choice
        // kept only in memory would show up here.
        ZelSecurity reloaded(MakeSetup());
        ASSERT_TRUE(reloaded.Login("Sonnex", "Pw-admin-31"));
        CUsersDlg dialog(reloaded, userConfig, global, &database, fields);
        dialog.show();
        Select(dialog, c.user);
        const QStringList checked = Checked(dialog.DataFieldsList());
        EXPECT_FALSE(checked.contains(QString::fromLatin1(zel_field::kCallerId)));
        EXPECT_TRUE(checked.contains(QString::fromLatin1(zel_field::kComment)));
        EXPECT_EQ(Right(dialog, 145)->checkState(0), Qt::Unchecked);  // "Full data access"
        dialog.reject();
        ASSERT_TRUE(reloaded.Login(c.user, c.password));
        EXPECT_FALSE(reloaded.HasDataFieldAccess(zel_field::kCallerId));
        EXPECT_TRUE(reloaded.HasDataFieldAccess(zel_field::kComment));
    }
}

TEST_F(SecurityDialogsTest, OnlyUsersWhoManageUsersCanOpenTheDialog) {
    ASSERT_TRUE(security.Login("plain", "Pw-plain-34"));
    CUsersDlg dialog(security, userConfig, global, &database, {});
    EXPECT_FALSE(dialog.IsAllowed());
    // exec() has to return by itself, as no driver is there to close the dialog.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(Audited("is editing user configuration"));
}

TEST_F(SecurityDialogsTest, FirstStartNamesTheAdministratorAndTheInitialPasswordIsReplaced) {
    const FirstStartDlg box(QStringLiteral("Sonnex"), QStringLiteral("/data/install.xml"));
    EXPECT_TRUE(box.Text().contains(QStringLiteral("\"Sonnex\"")));
    EXPECT_EQ(box.PathLabel()->text(), QStringLiteral("/data/install.xml"));

    ASSERT_TRUE(security.Login("keeper", "Pw-keeper-32"));
    EXPECT_FALSE(UsesInitialPassword(security, "Pw-keeper-32"));  // not the administrator
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-31"));
    EXPECT_FALSE(UsesInitialPassword(security, "another"));
    EXPECT_FALSE(UsesInitialPassword(security, ""));
    ASSERT_TRUE(UsesInitialPassword(security, "Pw-admin-31"));

    // "Later" keeps the password, and the question comes again next time.
    ModalDriver driver;
    // Without a step the driver would click the default button, which is "Change Password...", so
    // the other answer has to be found by its label.
    driver.Then([](QWidget* modal) {
        auto* ask = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(ask);
        for (QAbstractButton* button : ask->buttons())
            if (button->text() == QStringLiteral("Later"))
                button->click();
    });
    EXPECT_FALSE(OfferNewPassword(security));
    EXPECT_TRUE(UsesInitialPassword(security, "Pw-admin-31"));

    // Both boxes open within a single OfferNewPassword() call, so their steps are queued before
    // it, in the order in which the boxes appear.
    driver.Then([](QWidget* modal) {
        auto* ask = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(ask);
        ask->defaultButton()->click();  // "Change Password..."
    });
    driver.Then([](QWidget* modal) {
        auto* edit = qobject_cast<EditPasswordDlg*>(modal);
        ASSERT_TRUE(edit);
        edit->PasswordEdit()->setText(QStringLiteral("Pw-own-37"));
        edit->ConfirmEdit()->setText(QStringLiteral("Pw-own-37"));
        edit->accept();
    });
    secrets.push_back("Pw-own-37");
    EXPECT_TRUE(OfferNewPassword(security));
    EXPECT_FALSE(UsesInitialPassword(security, "Pw-admin-31"));
    security.LogOff();
    EXPECT_TRUE(security.Login("Sonnex", "Pw-own-37"));
    EXPECT_TRUE(Audited("App - User 'Sonnex' replaced the initial password.\n"));
}

TEST(UserFoldersTest, PathsNestUnderTheirNearestListedAncestor) {
    // In plain string order "/rec-x" falls between "/rec" and "/rec/a", since '-' sorts before
    // '/'. It must neither become a child of "/rec" nor keep "/rec/a" from being one.
    const auto tree = BuildFolderTree({"/rec/a/b/c", "/rec", "/rec-x", "/rec/a", "/other/y"});
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].path, "/other/y");
    EXPECT_EQ(tree[1].path, "/rec");
    ASSERT_EQ(tree[1].children.size(), 1u);
    EXPECT_EQ(tree[1].children[0].label, "a");
    ASSERT_EQ(tree[1].children[0].children.size(), 1u);
    // "/rec/a/b" is not in the input, so it gets no node and the label keeps the whole rest of the
    // path below "/rec/a".
    EXPECT_EQ(tree[1].children[0].children[0].label, "b/c");
    EXPECT_EQ(tree[2].label, "/rec-x");
}

TEST(UserFoldersTest, TheFolderQueryWaitsForTheIndexServicesPass) {
    TempDir dir;
    MainLog()->SetFolder(dir.path());
    ZelDBCache cache;
    ASSERT_TRUE(cache.Connect(dir.File("calls.db")));
    cache.AddFolder("/rec");
    std::promise<void> held;
    std::promise<void> release;
    std::thread service([&] {
        // The connection stays in use until the lambda ends, so it has to be a local that outlives
        // the wait for release.
        auto connection = cache.UseConnection();  // as during a pass of the service
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the query could run before the service has taken the connection.
    held.get_future().wait();
    // std::launch::async forces a thread of its own; a deferred call would start only at get(),
    // and wait_for() would report deferred instead of timeout.
    auto folders = std::async(std::launch::async, [&] { return ReadIndexFolders(cache); });
    EXPECT_EQ(folders.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Has to come before join() and get(), which would otherwise wait for good.
    release.set_value();
    service.join();
    EXPECT_EQ(folders.get(), std::vector<std::string>{"/rec"});
}

}  // namespace
