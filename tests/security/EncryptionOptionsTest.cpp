/*
 * Checks that the encryption policy and pass phrases reach three places together: the global
 * settings file, the process-wide key store and the audit log. Tests sign a user in, change
 * settings through EncryptionOptions or its dialog, then load the file into a fresh object and
 * copy the key store to compare both. Pass phrases must not be readable in the file, and a failed
 * write must leave settings and keys as they were. One test follows the policy to its effect, the
 * encryption of a recording when it is saved.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "ModalDriver.h"
#include "SecurityFixture.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"
#include "security/dialogs/EncryptionOptionsDlg.h"
#include "security/dialogs/TextInputDlg.h"
#include "settings/EncryptionKeys.h"
#include "settings/EncryptionOptions.h"
#include "settings/XMLGlobal.h"
#include "tests/recording/ZelFixtures.h"

namespace {

using Strings = std::vector<std::string>;

// An administrator and a user without the encryption right, and the global settings file with
// its protected pass phrases.
class EncryptionOptionsTest : public SecurityFixture {
protected:
    // The key store is shared by the whole process, so keys left by an earlier test are cleared
    // here. The key text is set before loading, since the protected pass phrases in the file
    // depend on it. A pass phrase used in a new test belongs in the secrets too, or
    // ExpectNoSecretInTheFile will not look for it.
    EncryptionOptionsTest() {
        TestApplication();
        secrets.insert(secrets.end(), {"Pw-admin-41", "Pw-keeper-42", "Top-secret-pass",
                                       "older-pass-qz", "Alpha-pass-qz", "beta-pass-qz",
                                       "gamma-pass-qz", "ALPHA-PASS-QZ", "delta-pass-qz"});
        global.SetSettingsKeyText(kKeyText);
        global.XMLSettings::Load(path);
        ZelKeyStore::Get().SetEncryptionPassPhrase({});
        ZelKeyStore::Get().SetDecryptionPassPhrases({});
        ZelKeyStore::Get().SetPolicyMode(0);
    }

    // Loads the file into a new object with the same key text, so a check sees what was written
    // and not what the fixture's settings hold in memory.
    XMLGlobal Reread() const {
        XMLGlobal file;
        file.SetSettingsKeyText(kKeyText);
        file.XMLSettings::Load(path);
        return file;
    }
    // Counts how often the text occurs in the audit log, which shows whether a second save was
    // logged or skipped.
    size_t AuditCount(const std::string& line) const {
        const std::string audit = Audit();
        size_t count = 0;
        for (size_t at = audit.find(line); at != std::string::npos; at = audit.find(line, at + 1))
            ++count;
        return count;
    }
    // Searches the raw text of the file. The search minds letter case, which is why both spellings
    // of the alpha pass phrase are among the secrets.
    void ExpectNoSecretInTheFile() const {
        const std::string text = ReadWholeFile(path);
        for (const std::string& secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in the clear";
    }

    // Returns a value just so that it can initialise a member and thereby run before the security
    // manager is built. Rights of -1 set every bit; 16 leaves "keeper" without the encryption
    // right.
    bool WriteUsers() {
        WriteConfig(R"(<Users>
            <User><Username>Sonnex</Username><Password>Pw-admin-41</Password><Rights>-1</Rights></User>
            <User><Username>keeper</Username><Password>Pw-keeper-42</Password><Rights>16</Rights></User>
        </Users>)");
        return true;
    }

    std::string path = dir.File("global.xml");
    bool usersWritten = WriteUsers();  // before the security manager reads them
    ZelSecurity security{MakeSetup()};
    XMLGlobal global;
    // Works on the settings object above, so it is declared after it.
    EncryptionOptions options{global};
};

constexpr const char* kSavingKey = "Settings - User 'Sonnex' is saving the encryption key.\n";
constexpr const char* kSavingList = "Settings - User 'Sonnex' is saving the decryption keys.\n";

TEST_F(EncryptionOptionsTest, PassPhrasesRoundTripProtectedAndTheCurrentOneIsAlwaysInTheList) {
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-41"));
    // The current pass phrase is missing from the list given here; Apply adds it at the end.
    options.Apply(true, false, "Top-secret-pass", {"older-pass-qz"});

    const XMLGlobal file = Reread();
    EXPECT_EQ(file.ReadEncryptionPassPhrase(), "Top-secret-pass");
    EXPECT_EQ(file.ReadDecryptionPassPhrases(), (Strings{"older-pass-qz", "Top-secret-pass"}));
    // The default is the opposite of the expected value, so a key missing from the file would fail
    // the check.
    EXPECT_FALSE(file.GetBool(EncryptionOptions::kKeepExistingKey, true));
    const ZelKeyStore::Snapshot keys = ZelKeyStore::Get().Copy();
    EXPECT_EQ(keys.encryptionPassPhrase, "Top-secret-pass");
    EXPECT_EQ(keys.decryptionPassPhrases, (Strings{"older-pass-qz", "Top-secret-pass"}));
    // Encrypting all without keeping existing encryption gives mode 3. Other tests show 0 when
    // both are on and 2 when both are off.
    EXPECT_EQ(keys.policyMode, 3);
    EXPECT_TRUE(Audited("Settings - User 'Sonnex' is saving the encryption policy.\n"));
    EXPECT_TRUE(Audited("Settings - User 'Sonnex' is setting the encryption policy.\n"));
    EXPECT_EQ(AuditCount(kSavingKey), 1u);
    EXPECT_EQ(AuditCount(kSavingList), 1u);
    ExpectNoSecretInTheFile();

    // Spaces only: no current pass phrase; the list is kept as it was.
    options.Apply(true, false, "", {"older-pass-qz", "Top-secret-pass"});
    EXPECT_EQ(Reread().ReadEncryptionPassPhrase(), "");
    EXPECT_EQ(Reread().ReadDecryptionPassPhrases(), (Strings{"older-pass-qz", "Top-secret-pass"}));
    EXPECT_EQ(ZelKeyStore::Get().Copy().encryptionPassPhrase, "");
    // Clearing the current pass phrase is a change and is logged a second time; the list is the
    // same, so its count stays at 1.
    EXPECT_EQ(AuditCount(kSavingKey), 2u);
    EXPECT_EQ(AuditCount(kSavingList), 1u);
}

TEST_F(EncryptionOptionsTest, ChangingOnlyThePolicyOrTheListOrderSavesNoPassPhrase) {
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-41"));
    // Sets the starting state and logs one save of the key and one of the list.
    options.Apply(true, true, "Top-secret-pass", {"older-pass-qz", "Top-secret-pass"});
    EXPECT_EQ(ZelKeyStore::Get().Copy().policyMode, 0);
    const std::string before = ReadWholeFile(path);

    options.Apply(false, false, "Top-secret-pass", {"Top-secret-pass", "older-pass-qz"});
    // Still 1 from the first Apply: a new policy and a list in another order log no save of pass
    // phrases.
    EXPECT_EQ(AuditCount(kSavingKey), 1u);
    EXPECT_EQ(AuditCount(kSavingList), 1u);
    EXPECT_EQ(ZelKeyStore::Get().Copy().policyMode, 2);
    const XMLGlobal file = Reread();
    EXPECT_FALSE(file.GetBool(EncryptionOptions::kEncryptAllKey, true));
    // The old order is still in the file, so order alone does not count as a change of the list.
    EXPECT_EQ(file.ReadDecryptionPassPhrases(), (Strings{"older-pass-qz", "Top-secret-pass"}));
    EXPECT_NE(ReadWholeFile(path), before);  // the policy was written
    ExpectNoSecretInTheFile();
}

TEST_F(EncryptionOptionsTest, AChangeTheFileDoesNotTakeChangesNeitherSettingsNorKeys) {
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-41"));
    // A directory in the place of the settings file makes each write fail.
    std::filesystem::create_directory(path);  // no file can be written there
    global.XMLSettings::Load(path);
    EXPECT_ANY_THROW(options.SaveEncryptionPassPhrase("Top-secret-pass"));
    // The new value must not stay in memory after the failed write, or settings, keys and file
    // would disagree.
    EXPECT_EQ(global.ReadEncryptionPassPhrase(), "");
    EXPECT_EQ(ZelKeyStore::Get().Copy().encryptionPassPhrase, "");
    EXPECT_ANY_THROW(options.Apply(false, false, "Top-secret-pass", {}));
    EXPECT_TRUE(global.GetBool(EncryptionOptions::kEncryptAllKey, true));
    EXPECT_EQ(ZelKeyStore::Get().Copy().policyMode, 0);
    EXPECT_TRUE(ZelKeyStore::Get().Copy().decryptionPassPhrases.empty());
}

TEST_F(EncryptionOptionsTest, TheDialogOpensOnlyForThoseWhoManageEncryption) {
    ASSERT_TRUE(security.Login("keeper", "Pw-keeper-42"));
    EncryptionOptionsDlg refused(security, global);
    // No driver is there to close a dialog, so exec() has to return by itself. The attempt is
    // still put in the audit log.
    EXPECT_EQ(refused.exec(), QDialog::Rejected);
    EXPECT_TRUE(Audited("User: 'keeper' entered the encryption options field.\n"));
    security.LogOff();
    EncryptionOptionsDlg nobody(security, global);
    EXPECT_EQ(nobody.exec(), QDialog::Rejected);
    // Part of the line logged when an opened dialog is cancelled; a refused dialog must not log
    // it.
    EXPECT_FALSE(Audited("left the ecryption dialog"));
}

TEST_F(EncryptionOptionsTest, TheDialogEditsTheListAndSavesOnOk) {
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-41"));
    global.PutBool(EncryptionOptions::kEncryptAllKey, false);
    global.PutEncryptionPassPhrase("gamma-pass-qz");
    // Stored out of order on purpose: the dialog is expected to show the list sorted.
    global.PutDecryptionPassPhrases({"beta-pass-qz", "Alpha-pass-qz", "gamma-pass-qz"});
    global.Save();

    EncryptionOptionsDlg dialog(security, global);
    // The answers for three clicks on Add, in turn; the null string stands for a cancelled input.
    QStringList answers = {QStringLiteral("  ALPHA-PASS-QZ "), QStringLiteral("beta-pass-qz"),
                           QString()};
    dialog.SetPassPhraseInput([&answers](QWidget*) { return answers.takeFirst(); });
    dialog.show();
    const auto texts = [&dialog] {
        QStringList list;
        for (int row = 0; row < dialog.DecryptionList()->count(); ++row)
            list << dialog.DecryptionList()->item(row)->text();
        return list;
    };
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Encryption Options"));
    EXPECT_FALSE(dialog.EncryptAllBox()->isChecked());
    // Keeping existing encryption was not stored above, so the box shows the default, checked.
    EXPECT_TRUE(dialog.KeepExistingBox()->isChecked());
    EXPECT_EQ(dialog.PassPhraseEdit()->text(), QStringLiteral("gamma-pass-qz"));
    EXPECT_EQ(dialog.PassPhraseEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(texts(), (QStringList{"Alpha-pass-qz", "beta-pass-qz", "gamma-pass-qz"}));
    EXPECT_FALSE(dialog.RemoveButton()->isEnabled());

    // Another letter case is another pass phrase; an equal one is refused; cancel adds nothing.
    ModalDriver driver;
    dialog.AddButton()->click();
    dialog.AddButton()->click();
    dialog.AddButton()->click();
    // The new entry is trimmed and goes to the end; the sorting seen on opening is not repeated.
    EXPECT_EQ(texts(),
              (QStringList{"Alpha-pass-qz", "beta-pass-qz", "gamma-pass-qz", "ALPHA-PASS-QZ"}));
    EXPECT_EQ(driver.texts, QStringList{"This pass phrase was already in the list."});

    dialog.DecryptionList()->setCurrentRow(1);
    ASSERT_TRUE(dialog.RemoveButton()->isEnabled());
    dialog.RemoveButton()->click();
    // After "beta-pass-qz" is removed from row 1, the entry that moves up into its place becomes
    // current. Removing the last row selects the new last row instead.
    EXPECT_EQ(dialog.DecryptionList()->currentItem()->text(), QStringLiteral("gamma-pass-qz"));
    dialog.DecryptionList()->setCurrentRow(2);
    dialog.RemoveButton()->click();
    EXPECT_EQ(texts(), (QStringList{"Alpha-pass-qz", "gamma-pass-qz"}));
    EXPECT_EQ(dialog.DecryptionList()->currentRow(), 1);

    dialog.KeepExistingBox()->setChecked(false);
    dialog.PassPhraseEdit()->setText(QStringLiteral("  delta-pass-qz "));
    dialog.accept();
    EXPECT_TRUE(dialog.Saved());
    EXPECT_EQ(dialog.PassPhraseEdit()->text(), QStringLiteral("delta-pass-qz"));
    const XMLGlobal file = Reread();
    EXPECT_EQ(file.ReadEncryptionPassPhrase(), "delta-pass-qz");
    // The new current pass phrase was typed in the edit field alone, and saving adds it to the
    // list. The former one, "gamma-pass-qz", stays there.
    EXPECT_EQ(file.ReadDecryptionPassPhrases(),
              (Strings{"Alpha-pass-qz", "gamma-pass-qz", "delta-pass-qz"}));
    EXPECT_EQ(ZelKeyStore::Get().Copy().encryptionPassPhrase, "delta-pass-qz");
    EXPECT_EQ(ZelKeyStore::Get().Copy().policyMode, 2);
    ExpectNoSecretInTheFile();

    EncryptionOptionsDlg cancelled(security, global);
    cancelled.show();
    cancelled.PassPhraseEdit()->clear();
    cancelled.reject();
    EXPECT_TRUE(Audited("User: 'Sonnex' left the ecryption dialog. No change in configuration.\n"));
    EXPECT_EQ(Reread().ReadEncryptionPassPhrase(), "delta-pass-qz");
}

// "Encrypt all files" means what it says, for a settings file written before as for a choice
// made now: checked, a plain recording saved with a new bookmark is encrypted with the current
// pass phrase; cleared, it stays plain.
TEST_F(EncryptionOptionsTest, EncryptAllFilesEncryptsAPlainRecordingOnItsNextSave) {
    // The dialog used below refuses a user without the encryption right.
    ASSERT_TRUE(security.Login("Sonnex", "Pw-admin-41"));
    // Writes a plain recording, adds a bookmark, saves it and reports whether the reopened file is
    // encrypted. It uses whatever policy and keys are in the key store at that moment.
    const auto savedEncrypted = [this](const std::string& name) {
        const std::string call = dir.File(name);
        WriteWholeFile(
            call, fixture::V6({fixture::Chunk(
                                   "HDR1", fixture::HeaderXml("time=\"1700000000\" format=\"7\"")),
                               fixture::Chunk("WAVE", std::string(80, '\xFF'))}));
        ZelFile file;
        EXPECT_TRUE(file.Open(call));
        EXPECT_FALSE(file.IsEncrypted());
        EXPECT_TRUE(file.SetBookmarks({{"mark", 8, 40}}));
        EXPECT_TRUE(file.Save());
        // Closed and opened again with a new object, so the answer comes from the file on disk.
        file.Close(false);
        ZelFile again;
        EXPECT_TRUE(again.Open(call));
        std::vector<Bookmark> marks;
        EXPECT_TRUE(again.GetBookmarks(marks));
        EXPECT_EQ(marks.size(), 1u);
        const bool encrypted = again.IsEncrypted();
        // Compares the flag with the bytes: the bookmark's name is found in a plain file and
        // missing from an encrypted one.
        EXPECT_EQ(ReadWholeFile(call).find("mark") == std::string::npos, encrypted);
        return encrypted;
    };

    struct Case {
        const char* stored;  // "Encryption.Policy.EncryptAll" in the file; nullptr: absent
        bool checked;
    };
    // A missing setting counts as checked.
    const Case cases[] = {{nullptr, true}, {"true", true}, {"false", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // A settings file as an earlier version wrote it, read at start-up.
        XMLGlobal written;
        written.SetSettingsKeyText(kKeyText);
        if (c.stored)
            written.PutString(EncryptionOptions::kEncryptAllKey, c.stored);
        written.PutString(EncryptionOptions::kKeepExistingKey, "true");
        written.PutEncryptionPassPhrase("Top-secret-pass");
        written.PutDecryptionPassPhrases({"Top-secret-pass"});
        written.XMLSettings::Save(path);
        // Loading changes the settings object; the keys and the policy take effect with the
        // install call that follows.
        global.XMLSettings::Load(path);
        InstallKeysFromGlobalSettings(global);
        // The number gives each case a recording of its own.
        EXPECT_EQ(savedEncrypted("stored" + std::to_string(n) + ".zel"), c.checked);

        // The dialog shows the stored choice; turning it over turns over what a save does.
        EncryptionOptionsDlg dialog(security, global);
        dialog.show();
        EXPECT_EQ(dialog.EncryptAllBox()->isChecked(), c.checked);
        EXPECT_TRUE(dialog.KeepExistingBox()->isChecked());
        dialog.EncryptAllBox()->click();
        dialog.accept();
        EXPECT_EQ(Reread().GetBool(EncryptionOptions::kEncryptAllKey, true), !c.checked);
        // No reload or install comes between: accepting the dialog updates the key store itself.
        EXPECT_EQ(savedEncrypted("chosen" + std::to_string(n) + ".zel"), !c.checked);
        ++n;
    }
}

TEST_F(EncryptionOptionsTest, TextInputTakesOnlyTextWithMoreThanSpaces) {
    TextInputDlg input(QStringLiteral("Enter pass phrase:"));
    EXPECT_EQ(input.windowTitle(), QStringLiteral("Enter Name"));
    EXPECT_EQ(input.PromptLabel()->text(), QStringLiteral("Enter pass phrase:"));
    EXPECT_FALSE(input.OkButton()->isEnabled());
    input.TextEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(input.OkButton()->isEnabled());
    input.TextEdit()->setText(QStringLiteral("  two words "));
    EXPECT_TRUE(input.OkButton()->isEnabled());
    // Spaces at both ends are dropped, the one between the words stays.
    EXPECT_EQ(input.Text(), QStringLiteral("two words"));
    input.SetMasked(true);
    EXPECT_EQ(input.TextEdit()->echoMode(), QLineEdit::Password);
}

}  // namespace
