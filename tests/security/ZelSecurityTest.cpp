/*
 * Checks ZelSecurity without a dialog: loading and saving "security.cfg", hashing, login, rights,
 * field access and the editing of users. A test writes a users file or leaves it out and builds a
 * manager over it; where saving matters, a second manager with the same setup stands for the next
 * start and knows only what was saved. A successful login saves the file too, so its contents
 * change without any edit. A missing or incomplete file leads to default users being added, while
 * an unreadable one is left as it is.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "SecurityFixture.h"
#include "core/AppFolders.h"
#include "security/ZelPasswordHash.h"
#include "security/ZelRights.h"
#include "settings/XMLSettings.h"

namespace {

using Tree = XMLSettings::Tree;

class ZelSecurityTest : public SecurityFixture {
protected:
    // The stored "Password" text of each user, in file order.
    std::vector<std::pair<std::string, std::string>> StoredPasswords() const {
        // Takes each element under "Users" whatever its tag, and expects a name and a password in
        // it. The settings object is kept in a local because the loop refers into its tree.
        std::vector<std::pair<std::string, std::string>> stored;
        const XMLEncryptedSettings file = ReadConfig();
        for (const auto& [name, user] : file.GetTree().get_child("Users"))
            stored.emplace_back(user.get<std::string>("Username"),
                                user.get<std::string>("Password"));
        return stored;
    }
};

TEST_F(ZelSecurityTest, FirstStartCreatesTheDefaultUsersWithHashedPasswords) {
    // The test's folder holds no "security.cfg" yet, so the constructor logs the failed load and
    // writes a file with the two default users.
    ZelSecurity security(MakeSetup());
    ASSERT_EQ(security.Users().size(), 2u);
    EXPECT_EQ(security.Users()[0]->name, "Sonnex");
    EXPECT_EQ(security.Users()[0]->rights, 0xFFFFFFFFu);
    EXPECT_EQ(security.Users()[1]->name, "operator");
    EXPECT_EQ(security.Users()[1]->rights, 0x61830u);
    EXPECT_TRUE(log.AnyContains(
        "ZelSecurity - *** ERROR *** Failed to load security configuration file. Error: '"));
    EXPECT_TRUE(Audited("ZelSecurity - Current Windows user is '" +
                        security.OperatingSystemUserName() + "'.\n"));

    const auto stored = StoredPasswords();
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& [name, password] : stored)
        EXPECT_EQ(password.rfind("$argon2id$", 0), 0u) << name;
    // The mask is stored as a signed number, so 0xFFFFFFFF reads back as -1. The path leads to the
    // first user, the administrator.
    EXPECT_EQ(ReadConfig().GetInt("Users.User.Rights", 0), -1);

    // Nobody holds any right before a login; the name is found in any letter case.
    EXPECT_FALSE(security.HasRight(ZelRight::kListenToCalls));
    EXPECT_FALSE(security.HasDataFieldAccess("Comment"));
    ASSERT_TRUE(security.Login("SONNEX", kAdminPassword));
    EXPECT_TRUE(Audited("ZelSecurity - Login as user 'Sonnex' succeeded.\n"));
    EXPECT_EQ(security.CurrentUserName(), "Sonnex");
    EXPECT_EQ(GetLoggedInUserName(), "Sonnex");
    EXPECT_TRUE(security.HasRight(ZelRight::kFullAccess));
    EXPECT_TRUE(security.HasDataFieldAccess("Comment"));
    EXPECT_EQ(security.LastLoginUserName(), "Sonnex");
    EXPECT_GT(ReadConfig().GetInt64("LastLogin.<xmlattr>.login_time", 0), 0);
    EXPECT_TRUE(log.AnyContains("ZelSecurity - *** ERROR *** Failed to load last login info, "));

    security.LogOff();
    EXPECT_TRUE(Audited("ZelSecurity - User 'Sonnex' logged off.\n"));
    EXPECT_TRUE(log.Has("ZelSecurity - User 'Sonnex' logged off.\n"));
    EXPECT_FALSE(security.HasRight(ZelRight::kListenToCalls));
    EXPECT_EQ(GetLoggedInUserName(), "");

    // A later start reads the users back and reports the previous login.
    ZelSecurity again(MakeSetup());
    ASSERT_EQ(again.Users().size(), 2u);
    EXPECT_EQ(again.LastLoginUserName(), "Sonnex");
    EXPECT_TRUE(again.IsLoginRequired());
    // To the caller a wrong password and an unknown name look the same, a plain false; the audit
    // log is what tells them apart.
    EXPECT_FALSE(again.Login("operator", kAdminPassword));
    EXPECT_TRUE(Audited("ZelSecurity - Login as user 'operator' failed, wrong password.\n"));
    EXPECT_FALSE(again.Login("nobody", ""));
    EXPECT_TRUE(Audited("ZelSecurity - Login as user 'nobody' failed, no such user.\n"));
}

TEST_F(ZelSecurityTest, UsersLoadWithImpliedFolderAccessNormalisedFoldersAndMigration) {
    // A user with neither full folder access nor folders of its own takes them from this file, as
    // "old" does below; "a" has its own list and keeps it.
    WriteWholeFile(dir.File("Config.xml"),
                   "<Cache><Folders><Folder>/old/rec/</Folder><Folder>/old/b</Folder>"
                   "</Folders></Cache>");
    WriteConfig(R"(<Users>
        <User><Username>a</Username><Password>p</Password><Rights>1</Rights>
              <Folders><Folder>/rec/x/../a//</Folder><folder>/ignored</folder></Folders></User>
        <User><Username>browse</Username><Password>p</Password><Rights>262144</Rights>
              <Folders><Folder>/rec/a</Folder></Folders></User>
        <User><Username>manage</Username><Password>p</Password><Rights>4096</Rights></User>
        <User><Username>full</Username><Password>p</Password><Rights>-1</Rights></User>
        <User><Username>old</Username><Password>p</Password><Rights>3</Rights></User>
        <Other><Username>skipped</Username></Other>
    </Users>)");
    ZelSecurity security(MakeSetup());

    struct Case {
        const char* name;
        uint32_t rights;
        std::vector<std::string> folders;
    };
    // Loading adds implied rights: 262144 is 0x40000 and becomes 0x60000, 4096 is 0x1000 and
    // becomes 0x21000. The added 0x20000 is full folder access, so "browse" loses its list and
    // "manage" takes none from Config.xml. For "a", "/rec/x/../a//" is reduced to "/rec/a", and
    // the element spelled "folder" is ignored.
    const Case cases[] = {
        {"a", 0x1, {"/rec/a"}},
        {"browse", 0x60000, {}},
        {"manage", 0x21000, {}},
        {"full", 0xFFFFFFFF, {}},
        {"old", 0x3, {"/old/rec", "/old/b"}},
    };
    ASSERT_EQ(security.Users().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& user = *security.Users()[i];
        EXPECT_EQ(user.name, cases[i].name);
        EXPECT_EQ(user.rights, cases[i].rights) << user.name;
        EXPECT_EQ(user.folders, cases[i].folders) << user.name;
    }
    // The browsing right alone shows both folder entries of the rights list checked.
    EXPECT_TRUE(ZelRight::Holds(0x60000, ZelRight::kFullFolderAccess));
    EXPECT_TRUE(ZelRight::Holds(0x60000, ZelRight::kBrowseFolders));
}

TEST_F(ZelSecurityTest, PlainStoredPasswordLogsInExactlyAndIsHashedByTheNextSave) {
    WriteConfig(R"(<Users>
        <User><Username>Sonnex</Username><Password>Plain Pass</Password><Rights>-1</Rights></User>
        <User><Username>alice</Username><Password></Password><Rights>1</Rights></User>
    </Users><LastLogin user_name="alice" login_time="0"/>)");
    secrets.push_back("Plain Pass");
    ZelSecurity security(MakeSetup());
    auto now = std::chrono::steady_clock::now();
    security.Throttle().SetNow([&] { return now; });

    // A plain stored password is compared with regard to letter case, unlike a user name. The
    // clock then moves on by a second, so that the throttle's wait is over before the next
    // attempt.
    EXPECT_FALSE(security.Login("Sonnex", "plain pass"));
    now += std::chrono::seconds(1);
    EXPECT_FALSE(security.HasRight(ZelRight::kListenToCalls));
    ASSERT_TRUE(security.Login("Sonnex", "Plain Pass"));
    EXPECT_TRUE(Audited("Previous log in info.  user: 'alice' logged in on '"));
    // The save made by Sonnex's login hashes the passwords of all users, so alice's empty one is
    // hashed although she has not logged in.
    for (const auto& [name, password] : StoredPasswords())
        EXPECT_TRUE(ZelPasswordHash::IsHashed(password)) << name;

    // The hashed values check the same passwords, the empty one included.
    ZelSecurity again(MakeSetup());
    EXPECT_TRUE(again.Login("alice", ""));
    EXPECT_TRUE(again.Login("sonnex", "Plain Pass"));
}

TEST_F(ZelSecurityTest, DamagedFileLeavesNoUsersAndIsNotOverwritten) {
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    // The first file is properly encrypted but under another key text than MakeSetup() passes; the
    // second was never encrypted.
    const Case cases[] = {
        {"other key",
         [&] {
             WriteConfig(
                 "<Users><User><Username>x</Username><Password>p</Password>"
                 "<Rights>1</Rights></User></Users>",
                 "{00000000-0000-0000-0000-000000000001}");
         }},
        {"not encrypted XML", [&] { WriteWholeFile(ConfigPath(), std::string(48, 'A')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        // The bytes are kept for comparison, because writing default users over a file that cannot
        // be read would destroy users that the right key could still bring back.
        const std::string before = ReadWholeFile(ConfigPath());
        ZelSecurity security(MakeSetup());
        EXPECT_TRUE(security.Users().empty());
        EXPECT_TRUE(
            log.Has("ZelSecurity - *** ERROR *** Failed to load security configuration "
                    "file.\n"));
        EXPECT_TRUE(
            Audited("ZelSecurity - *** ERROR *** Failed to load security configuration "
                    "file.\n"));
        // The default password lets nobody in, since no default users are created after this kind
        // of failure.
        EXPECT_FALSE(security.Login("Sonnex", kAdminPassword));
        EXPECT_EQ(ReadWholeFile(ConfigPath()), before);
    }
}

TEST_F(ZelSecurityTest, MissingElementAddsOnlyTheMissingDefaultUsers) {
    WriteConfig(R"(<Users>
        <User><Username>SONNEX</Username><Password>kept</Password><Rights>-1</Rights></User>
        <User><Username>broken</Username><Rights>1</Rights></User>
    </Users>)");
    secrets.push_back("kept");
    // The user without a Password element is reported and dropped. "SONNEX" counts as the default
    // administrator in any letter case, so it keeps its entry and password, and operator is the
    // one default user added.
    ZelSecurity security(MakeSetup());
    EXPECT_TRUE(log.AnyContains(
        "ZelSecurity - *** ERROR *** Failed to load security configuration file. Error: '"));
    ASSERT_EQ(security.Users().size(), 2u);
    EXPECT_EQ(security.Users()[0]->name, "SONNEX");
    EXPECT_EQ(security.Users()[1]->name, "operator");
    EXPECT_EQ(StoredPasswords().size(), 2u);
    EXPECT_TRUE(security.Login("sonnex", "kept"));
}

TEST_F(ZelSecurityTest, AddUpdateAndDeleteUsers) {
    WriteConfig(R"(<Users>
        <User><Username>Sonnex</Username><Password>a</Password><Rights>-1</Rights></User>
        <User><Username>operator</Username><Password>b</Password><Rights>399408</Rights></User>
    </Users>)");
    ZelSecurity security(MakeSetup());
    std::vector<std::string> messages;
    security.SetMessageHandler([&](const std::string& text) { messages.push_back(text); });

    ZelSecurity::UserInfo carol{"carol", "", 0x1, {"Comment"}, {"/rec/a", "/rec/b"}};
    ASSERT_TRUE(security.AddOrUpdateUser(carol));
    EXPECT_TRUE(Audited("ZelSecurity - Adding user info for user: 'carol'.\n"));
    carol.name = "Carol";
    carol.rights = 0x3;
    // The name is matched without regard to case, so this updates the user in place: the count
    // stays at three and the new spelling replaces the old one.
    ASSERT_TRUE(security.AddOrUpdateUser(carol));
    EXPECT_TRUE(Audited("ZelSecurity - Saving user info for user: 'Carol'.\n"));
    ASSERT_EQ(security.Users().size(), 3u);
    EXPECT_EQ(security.Users()[2]->name, "Carol");
    // An empty password is hashed like any other, so the stored text does not show that it is
    // empty.
    EXPECT_TRUE(ZelPasswordHash::IsHashed(security.Users()[2]->password));

    // Data fields count only without full data access.
    ASSERT_TRUE(security.Login("carol", ""));
    EXPECT_TRUE(security.HasDataFieldAccess("Comment"));
    EXPECT_FALSE(security.HasDataFieldAccess("Score"));
    EXPECT_TRUE(security.HasRight(0x3));
    EXPECT_FALSE(security.HasRight(ZelRight::kEraseAudio));

    struct Case {
        const char* name;
        bool deleted;
    };
    // The default administrator is refused in either spelling, with a message each time. An
    // unknown name gives false without a message, and so does operator once it is gone, which is
    // why two messages are expected.
    const Case cases[] = {{"sonnex", false},
                          {"SONNEX", false},
                          {"nobody", false},
                          {"OPERATOR", true},
                          {"operator", false}};
    for (const auto& c : cases)
        EXPECT_EQ(security.DeleteUser(c.name), c.deleted) << c.name;
    EXPECT_EQ(messages, std::vector<std::string>(2, "Can't delete default user."));
    EXPECT_TRUE(Audited("ZelSecurity - Deleting user: 'OPERATOR'.\n"));

    ZelSecurity again(MakeSetup());
    ASSERT_EQ(again.Users().size(), 2u);
    EXPECT_EQ(again.Users()[1]->name, "Carol");
    EXPECT_EQ(again.Users()[1]->folders, (std::vector<std::string>{"/rec/a", "/rec/b"}));
    EXPECT_EQ(again.Users()[1]->dataFields, std::vector<std::string>{"Comment"});
}

// The fields a user may see are kept in "security.cfg" and read at the next start; they are
// written only where they limit the user, as folders are.
TEST_F(ZelSecurityTest, DataFieldsSurviveAReloadOfTheUsersFile) {
    const std::vector<std::string> someFields = {zel_field::kDirection, zel_field::kCallTime};
    struct Case {
        const char* name;
        uint32_t rights;
        std::vector<std::string> fields;
        std::vector<std::string> stored;  // what the next start reads
        bool seesCallerId;
        bool seesCallTime;
    };
    // "limited" gets its list stored and "blind" has nothing to store, so it sees no field. For
    // "full" the list is dropped on saving, as the right covers it. An empty list read back thus
    // means no fields or all of them, depending on the right.
    const Case cases[] = {
        {"limited", ZelRight::kListenToCalls, someFields, someFields, false, true},
        {"blind", ZelRight::kListenToCalls, {}, {}, false, false},
        // Full data access sees everything, whatever list it was given.
        {"full", ZelRight::kListenToCalls | ZelRight::kFullDataAccess, someFields, {}, true, true},
    };
    {
        // This block ends the first manager before the second is built, which then has only the
        // file to go by.
        ZelSecurity security(MakeSetup());
        for (const Case& c : cases)
            ASSERT_TRUE(security.AddOrUpdateUser({c.name, "pw", c.rights, c.fields, {}}));
    }
    ZelSecurity again(MakeSetup());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto user = again.FindUser(c.name);
        ASSERT_TRUE(user);
        EXPECT_EQ(user->dataFields, c.stored);
        ASSERT_TRUE(again.Login(c.name, "pw"));
        EXPECT_EQ(again.HasDataFieldAccess(zel_field::kCallerId), c.seesCallerId);
        EXPECT_EQ(again.FieldAccess().Sees(zel_field::kCallerId), c.seesCallerId);
        EXPECT_EQ(again.FieldAccess().Sees(zel_field::kCallTime), c.seesCallTime);
        again.LogOff();
    }
    // Nobody logged in sees no field.
    EXPECT_FALSE(again.FieldAccess().Sees(zel_field::kCallTime));
    // A copy, because the settings object returned by ReadConfig() lasts only to the end of this
    // statement.
    const auto stored = ReadConfig().GetTree().get_child("Users");
    int withFields = 0;
    for (const auto& [name, user] : stored)
        withFields += user.get_child_optional("DataFields") ? 1 : 0;
    // The file holds five users, the two defaults and the three added here, and "limited" is the
    // one with the element.
    EXPECT_EQ(withFields, 1);
}

}  // namespace
