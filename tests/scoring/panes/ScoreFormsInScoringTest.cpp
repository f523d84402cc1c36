/*
 * Runs the score forms pane and a scoring session side by side on the same folder, to check that
 * what is done to a form file leaves pages already scored or open as they were. A form is made
 * through the real editor dialogs, which the modal driver fills in, then opened by path in the
 * session, answered and saved on a call. Editing steps must be planned before the pane command
 * that opens the editor, because that command returns after the dialogs are closed.
 */
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <cstdlib>
#include <filesystem>

#include "recording/ZelFile.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/ZelScorePages.h"
#include "scoring/panes/QuestionEditorDlg.h"
#include "scoring/panes/ScoreFormEditorDlg.h"
#include "scoring/panes/ScoreFormsPane.h"
#include "tests/scoring/panes/ScoreFixture.h"
#include "tests/security/ModalDriver.h"

namespace {

namespace fs = std::filesystem;
using P = ScoreFormsPane;

// One question to be entered. The text pointer is copied along with the struct, which holds up
// because the callers pass string literals.
struct Typed {
    const char* text;
    int type;
    int weight;
};

class ScoreFormsInScoringTest : public ScoreFixture {
protected:
    // Order matters here: the environment and the emptied forms folder have to be in place before
    // the pane is built and lists what it finds.
    void SetUp() override {
        // The desktop's trash of this test's own data root.
        trash = fs::path(zelscore::GetScoreFormsFolder()).parent_path() / "xdg";
        // The trash is chosen by the file system the home folder is on.
        setenv("HOME", trash.parent_path().c_str(), 1);
        // With this set, a trashed file lands in Trash/files below the folder, which is where the
        // delete case looks for it.
        setenv("XDG_DATA_HOME", trash.c_str(), 1);
        fs::create_directories(trash);
        // Cases of one run of the program share a data root: each starts without forms.
        fs::remove_all(zelscore::GetScoreFormsFolder());
        // The pane's own hooks stay in use, so editing and trashing are real. Just the rights
        // check is replaced, and it reads the fixture's rights at the time of the call.
        P::Hooks hooks = P::DefaultHooks();
        hooks.hasRight = [this](uint32_t mask) { return ZelRight::Holds(rights, mask); };
        pane = std::make_unique<ScoreFormsPane>(nullptr, hooks);
        session = std::make_unique<ScoreCallsSession>(Hooks());
        session->SetList(model.get());
    }
    // Gives the first row with exactly this text, or -1 when the list has none.
    int Row(const std::string& name) const {
        for (int row = 0; row < pane->List()->count(); ++row)
            if (pane->List()->item(row)->text().toStdString() == name)
                return row;
        return -1;
    }
    // Builds the path from the pane's root, not from the folder it currently shows, so it fits
    // forms at the top level.
    std::string FormPath(const std::string& name) const {
        return pane->Root() + "/" + name + ".Form";
    }
    // Drives the form editor the pane opens: four questions of both types, then Save and Close.
    void PlanEditing(const std::vector<Typed>& planned) {
        // The step runs after this method has returned, so the count is captured by value; a
        // reference to the vector would dangle. A failed ASSERT inside leaves just the lambda, not
        // the test.
        driver.Then([count = planned.size()](QWidget* modal) {
            auto* editor = qobject_cast<ScoreFormEditorDlg*>(modal);
            ASSERT_TRUE(editor);
            // Later, from the editor's own loop: the driver answers no new box while one of its
            // answers is still running.
            QTimer::singleShot(0, editor, [editor, count] {
                // Each trigger opens a question dialog and blocks until it is answered, so the
                // steps queued below are used up one per round, in the planned order.
                for (size_t at = 0; at < count; ++at)
                    editor->Action(ScoreFormEditorDlg::kNewQuestion)->trigger();
                // Saving comes first, since the reject that follows merely closes the editor and
                // ends the pane's command.
                editor->RunCommand(ScoreFormEditorDlg::kSave);
                editor->reject();
            });
        });
        for (const Typed& typed : planned)
            driver.Then([typed](QWidget* modal) {
                // If the dialogs came in another order than the steps, this cast would give null
                // and the assertion would stop the step before it touches the wrong window.
                auto* dialog = qobject_cast<QuestionEditorDlg*>(modal);
                ASSERT_TRUE(dialog);
                dialog->TypeBox()->setCurrentIndex(typed.type);
                dialog->QuestionBox()->setEditText(QString::fromUtf8(typed.text));
                dialog->WeightBox()->setValue(typed.weight);
                dialog->accept();
            });
    }

    fs::path trash;
    // Members are destroyed in reverse order, so the driver outlives the pane whose boxes it
    // answers.
    ModalDriver driver;
    std::unique_ptr<ScoreFormsPane> pane;
    std::unique_ptr<ScoreCallsSession> session;
};

TEST_F(ScoreFormsInScoringTest,
       AFormMadeHereScoresACallAndItsPagesKeepTheirTitleAfterRenameAndCopy) {
    // Types 0 and 1 alternate, and the weights 2, 4, 1 and 3 add up to the 10 points of the
    // expected summary.
    PlanEditing({{"Greeting", 0, 2}, {"Tone", 1, 4}, {"Hold", 0, 1}, {"Resolution", 1, 3}});
    pane->RunCommand(P::kNew);
    ASSERT_EQ(Row("Call Scoring Form"), 0);
    // Ends a label edit directly, without opening an editor in the list. The file has to follow
    // the label.
    pane->EndLabelEdit(0, QStringLiteral("Call Quality"));
    ASSERT_TRUE(fs::exists(FormPath("Call Quality")));

    const std::string call = Select(2);
    ASSERT_TRUE(session->OpenTemplate(FormPath("Call Quality")));
    ASSERT_EQ(session->Page()->GetQuestions().size(), 4u);
    // Answer 0 earns the full weight 2, answer 4 the full 4, answer 1 nothing and answer 2 half of
    // 3, which gives 2 + 4 + 0 + 1.5 = 7.5 of 10.
    for (int question : {0, 1, 2, 3})
        ASSERT_TRUE(session->SetAnswer(question, std::vector<int>{0, 4, 1, 2}[question]));
    ASSERT_TRUE(session->SaveCurrentPage());
    EXPECT_EQ(session->Summary(), "Complete. Score: 7.5/10 (75.0%)");

    pane->EndLabelEdit(Row("Call Quality"), QStringLiteral("Quality 2024"));
    pane->Select({Row("Quality 2024")});
    // Copying after the rename shows that the copy takes its name from the new file name, with a
    // number added.
    pane->RunCommand(P::kCopy);
    EXPECT_TRUE(fs::exists(FormPath("Quality 2024 (1)")));
    EXPECT_FALSE(fs::exists(FormPath("Call Quality")));

    // The page saved on the call is still found under the title it was scored with, although no
    // form file has that name now.
    const ZelScoreFormPtr page = StoredPage(call, "Call Quality");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetQuestions()[1]->GetAnswer(), 4);
    EXPECT_EQ(page->GetScoredBy(), "alice");
    // Renaming the form must not create or retitle a page on the call.
    EXPECT_FALSE(StoredPage(call, "Quality 2024"));

    // The renamed form scores under its new name; the old page stays as it was.
    ASSERT_TRUE(session->OpenTemplate(FormPath("Quality 2024")));
    session->ShowCall(call, true);
    // The opened form comes first and the stored page second, so both can be reached for the same
    // call.
    EXPECT_EQ(session->Titles(), (std::vector<std::string>{"Quality 2024", "Call Quality"}));
    EXPECT_TRUE(session->IsShowingTemplate());
}

TEST_F(ScoreFormsInScoringTest, AFormOpenForScoringCanBeDeletedAndTheOpenCopyStillScores) {
    PlanEditing({{"Greeting", 0, 2}, {"Tone", 1, 4}});
    pane->RunCommand(P::kNew);
    const std::string form = FormPath("Call Scoring Form");
    const std::string call = Select(1);
    // The form is loaded before its file goes away; the steps after the deletion work on this
    // copy.
    ASSERT_TRUE(session->OpenTemplate(form));

    pane->Select({Row("Call Scoring Form")});
    pane->RunCommand(P::kDelete);
    EXPECT_FALSE(fs::exists(form));
    EXPECT_TRUE(fs::exists(trash / "Trash/files/Call Scoring Form.Form"));
    EXPECT_EQ(pane->List()->count(), 0);
    // The driver records message boxes only, so the form and question dialogs it filled in earlier
    // leave no text here.
    EXPECT_TRUE(driver.texts.isEmpty()) << driver.texts.join(QStringLiteral(" / "))
                                               .toStdString();  // no box asked: the trash took it

    // One of the two questions stays unanswered, and the page can be saved all the same.
    ASSERT_TRUE(session->SetAnswer(0, ZelScoreQuestion::kYes));
    ASSERT_TRUE(session->SaveCurrentPage());
    const ZelScoreFormPtr page = StoredPage(call, "Call Scoring Form");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetQuestions()[0]->GetAnswer(), ZelScoreQuestion::kYes);
}

}  // namespace
