/*
 * Exercises the score forms pane on a temporary folder, with its dialogs, trash and rights check
 * replaced by hooks that record calls and give prepared answers. A case sets the answers, selects
 * rows, runs a command and then compares the shown names, the files on disk and the recorded
 * calls. Since the hooks read the fixture's members when called, a case can change rights or
 * answers after the pane exists. Rows shift whenever the list is read again, so they are looked up
 * by name just before use.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "scoring/ZelScoreFormFile.h"
#include "scoring/panes/ScoreFormsPane.h"
#include "security/ZelRights.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

namespace {

namespace fs = std::filesystem;
using P = ScoreFormsPane;

// Starts with two forms and one folder holding a third form, and with a user who may manage
// scores.
class ScoreFormsPaneTest : public ::testing::Test {
protected:
    // The files hold a plain word instead of form XML. The word serves as a mark that shows which
    // file ended up under which name after a rename or copy.
    void SetUp() override {
        WriteWholeFile(dir.File("Quality.Form"), "quality");
        WriteWholeFile(dir.File("Sales.Form"), "sales");
        fs::create_directory(dir.File("Team"));
        WriteWholeFile(dir.File("Team/One.Form"), "one");
        P::Hooks hooks;
        // Evaluated at the time of the check, so changing the rights later takes effect without
        // building a new pane.
        hooks.hasRight = [this](uint32_t mask) { return ZelRight::Holds(rights, mask); };
        hooks.tell = [this](QMessageBox::Icon, const QString& text) {
            told.push_back(text.toStdString());
        };
        // An empty name stands for a user who gave none; the pane then makes no folder and shows
        // no message.
        hooks.askFolderName = [this] { return folderName; };
        // Leaving saveEdited off plays a user who closes the editor without saving: the path is
        // recorded but no file appears.
        hooks.editForm = [this](const QString& path) {
            edited.push_back(path.toStdString());
            if (saveEdited)
                WriteWholeFile(path.toStdString(), "<Questions/>");
        };
        // Returning false leaves the file in place and makes the pane ask whether to delete it for
        // good.
        hooks.moveToTrash = [this](const QString& path) {
            if (!trashWorks)
                return false;
            trashed.push_back(path.toStdString());
            // The path is recorded before the rename, so the first item becomes .trashed-1 and the
            // second .trashed-2. The items stay in the listed folder, yet the pane is expected to
            // show neither of them.
            fs::rename(path.toStdString(), dir.File(".trashed-" + std::to_string(trashed.size())));
            return true;
        };
        hooks.askDeleteForGood = [this](const QString& name) {
            asked.push_back(name.toStdString());
            return deleteForGood;
        };
        // The third argument makes the temporary folder the root that the pane may not leave.
        pane = std::make_unique<ScoreFormsPane>(nullptr, hooks, dir.path());
        pane->show();
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (int row = 0; row < pane->List()->count(); ++row)
            names.push_back(pane->List()->item(row)->text().toStdString());
        return names;
    }
    // For a name that is not shown this gives the number of rows, one past the last, and not -1.
    int Row(const std::string& name) const {
        // Both iterators must come from one vector, so the list is fetched once and kept.
        const auto shown = Shown();
        return static_cast<int>(std::find(shown.begin(), shown.end(), name) - shown.begin());
    }

    // Members are initialised in this order, so the application exists before SetUp creates the
    // first widget.
    QApplication& app = TestApplication();
    TempDir dir;
    uint32_t rights = ZelRight::kManageScores;
    std::unique_ptr<ScoreFormsPane> pane;
    std::vector<std::string> told, edited, trashed, asked;
    QString folderName;
    bool saveEdited = false;
    bool trashWorks = true;
    bool deleteForGood = false;
};

TEST_F(ScoreFormsPaneTest, FoldersAreEnteredAndLeftButNeverAboveTheRoot) {
    // Folders come before forms, and both groups are sorted by name. Forms are shown without their
    // extension.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Team", "Quality", "Sales"}));
    EXPECT_FALSE(pane->IsEnabled(P::kUpFolder));
    pane->Activate(Row("Team"));
    EXPECT_EQ(pane->CurrentFolder(), dir.File("Team"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"One"});
    pane->RunCommand(P::kUpFolder);
    EXPECT_EQ(pane->CurrentFolder(), dir.path());
    // This path begins with the root's own text but leads to its parent, so comparing prefixes
    // alone would let it through.
    EXPECT_FALSE(pane->SetFolder(dir.path() + "/.."));
    EXPECT_FALSE(pane->SetFolder("/tmp"));
    // A refused folder leaves the current one unchanged.
    EXPECT_EQ(pane->CurrentFolder(), dir.path());
}

// The name is chosen by what is on disk when the command runs, not by a counter, so an abandoned
// form does not use up a name.
TEST_F(ScoreFormsPaneTest, NewFormsTakeTheNextFreeNameOnceTheFirstIsSaved) {
    pane->RunCommand(P::kNew);
    pane->RunCommand(P::kNew);  // the first was never written
    saveEdited = true;
    pane->RunCommand(P::kNew);
    pane->RunCommand(P::kNew);
    EXPECT_EQ(edited,
              (std::vector<std::string>{
                  dir.File("Call Scoring Form.Form"), dir.File("Call Scoring Form.Form"),
                  dir.File("Call Scoring Form.Form"), dir.File("Call Scoring Form (1).Form")}));
    // The rows are now Team 0, Call Scoring Form 1, Call Scoring Form (1) 2, Quality 3 and Sales
    // 4.
    EXPECT_EQ(Row("Call Scoring Form (1)"), 2);  // the list was read again
}

// Names are trimmed first, then compared without regard to letter case. The message repeats the
// trimmed name as typed, so "sales" is reported in lower case although the file is Sales.
TEST_F(ScoreFormsPaneTest, RenamingOntoAnotherFormOrWithABadNameKeepsBothFormsAsTheyWere) {
    struct Case {
        const char* label;
        const char* message;
    };
    const Case cases[] = {
        {"sales", "There is already a score form named 'sales'.  Try another name."},
        {"  Sales  ", "There is already a score form named 'Sales'.  Try another name."},
        {"a:b", "File name error."},
        {"../../escaped", "File name error."},
        {".hidden", "File name error."},
    };
    for (const Case& c : cases) {
        // Cleared on each round, so the comparison below also catches a second message for the
        // same label.
        told.clear();
        pane->EndLabelEdit(Row("Quality"), QString::fromUtf8(c.label));
        EXPECT_EQ(told, std::vector<std::string>{c.message}) << c.label;
        // The list must show the old label again and not keep the refused text.
        EXPECT_EQ(Shown(), (std::vector<std::string>{"Team", "Quality", "Sales"})) << c.label;
    }
    EXPECT_EQ(ReadWholeFile(dir.File("Quality.Form")), "quality");
    EXPECT_EQ(ReadWholeFile(dir.File("Sales.Form")), "sales");
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "escaped.Form"));
}

// Goes through the list's real inline editor, whereas other cases call EndLabelEdit themselves.
TEST_F(ScoreFormsPaneTest, RenameEditsTheLabelInPlace) {
    pane->Select({Row("Quality")});
    pane->RunCommand(P::kRename);
    // Qt's item views create the label editor as a child of the viewport, which is why it is
    // searched for there.
    auto* editor = pane->List()->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Service"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit may be committed from the event loop after the key press, so this keeps processing
    // events until the file appears or the time runs out.
    QTRY_VERIFY(fs::exists(dir.File("Service.Form")));
    // The list is sorted anew: Service goes behind Sales, while Quality stood before it.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Team", "Sales", "Service"}));
    EXPECT_EQ(ReadWholeFile(dir.File("Service.Form")), "quality");
    EXPECT_TRUE(told.empty());
}

// A number is added to the copy's name, before the extension in the case of a form. A folder is
// copied with the forms in it.
TEST_F(ScoreFormsPaneTest, CopyingAFolderCopiesItsFormsAndStartsEditingTheFirstLabel) {
    pane->Select({Row("Team"), Row("Quality")});
    pane->RunCommand(P::kCopy);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"Team", "Team (1)", "Quality", "Quality (1)", "Sales"}));
    EXPECT_EQ(ReadWholeFile(dir.File("Team (1)/One.Form")), "one");
    EXPECT_EQ(ReadWholeFile(dir.File("Quality (1).Form")), "quality");
    // The copy command leaves a label editor open, so the user can type a better name at once.
    EXPECT_TRUE(pane->List()->viewport()->findChild<QLineEdit*>());
}

TEST_F(ScoreFormsPaneTest, DeletingGoesToTheTrashAndWithoutOneOnlyWhenTheUserSaysSo) {
    pane->Select({Row("Team"), Row("Quality")});
    pane->RunCommand(P::kDelete);
    // A folder is handed to the trash whole, as one path, and not form by form.
    EXPECT_EQ(trashed, (std::vector<std::string>{dir.File("Team"), dir.File("Quality.Form")}));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Sales"});
    EXPECT_TRUE(asked.empty());

    trashWorks = false;
    // Sales is the one row left, so row 0 is that form.
    pane->Select({0});
    pane->RunCommand(P::kDelete);
    EXPECT_EQ(asked, std::vector<std::string>{"Sales"});
    // The question was answered with no, so the form must still be there.
    EXPECT_TRUE(fs::exists(dir.File("Sales.Form")));
    deleteForGood = true;
    // The form is selected again because the earlier delete command may have changed the
    // selection.
    pane->Select({0});
    pane->RunCommand(P::kDelete);
    EXPECT_FALSE(fs::exists(dir.File("Sales.Form")));
    EXPECT_TRUE(Shown().empty());
}

// An accepted name makes a folder without a message. The folder made in the first round stays for
// the later ones and appears in the final list.
TEST_F(ScoreFormsPaneTest, NewFolderNamesAreCheckedAndTrimmed) {
    struct Case {
        const char* name;
        // With a null pointer no message is expected. That covers both the folder that is made and
        // the empty name, for which nothing happens.
        const char* message;  // none: made
    };
    const Case cases[] = {
        {"  Night Shift ", nullptr},
        {"", nullptr},
        {"team", "There is already a folder by that name."},
        {"../Outside", "Not a valid folder name."},
        {"a:b", "Not a valid folder name."},
        {"..", "Not a valid folder name."},
    };
    for (const Case& c : cases) {
        told.clear();
        folderName = QString::fromUtf8(c.name);
        pane->RunCommand(P::kNewFolder);
        EXPECT_EQ(told,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir.File("Night Shift")));
    // This is where "../Outside" would have led if it had been joined to the root unchecked.
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "Outside"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Night Shift", "Team", "Quality", "Sales"}));
}

// Edit and New stay enabled for this user but must not reach the form editor; commands that change
// files are disabled.
TEST_F(ScoreFormsPaneTest, UsersWhoOnlyViewScoresOpenFormsForScoringAndChangeNothing) {
    rights = ZelRight::kViewScores;
    pane->Select({Row("Quality")});
    // The rights changed after the pane was built, so the commands' state has to be refreshed
    // before the action itself is checked.
    pane->UpdateCommands();
    for (int command : {P::kScoreCalls, P::kEdit, P::kNew})
        EXPECT_TRUE(pane->IsEnabled(command)) << command;
    for (int command : {P::kRename, P::kCopy, P::kDelete, P::kNewFolder, P::kOpenContainingFolder})
        EXPECT_FALSE(pane->IsEnabled(command)) << command;
    EXPECT_FALSE(pane->Action(P::kDelete)->isEnabled());

    std::vector<QString> requested;
    QObject::connect(pane.get(), &ScoreFormsPane::scoreFormRequested,
                     [&](const QString& path) { requested.push_back(path); });
    pane->RunCommand(P::kScoreCalls);
    EXPECT_EQ(requested, std::vector<QString>{QString::fromStdString(dir.File("Quality.Form"))});
    pane->RunCommand(P::kEdit);
    pane->RunCommand(P::kNew);
    // Called directly, this bypasses the disabled Rename command, so the rename itself has to
    // check the right too.
    pane->EndLabelEdit(Row("Quality"), QStringLiteral("Renamed"));
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Team", "Quality", "Sales"}));

    pane->Select({Row("Team")});
    EXPECT_FALSE(pane->IsEnabled(P::kScoreCalls));  // a folder is not a form
    // On a folder, Edit enters it, and that needs no right to manage scores.
    pane->RunCommand(P::kEdit);
    EXPECT_EQ(pane->CurrentFolder(), dir.File("Team"));
}

}  // namespace
