/*
 * Drives the score form editor and its question editor as a user would and compares what the
 * widgets show with what reaches the form file. Tests write a form into a temporary folder or name
 * one that does not exist yet, open an editor on its path, trigger actions and read the file
 * again. Modal dialogs block the call that opens them, so steps and answers are queued in the
 * shared ModalDriver before the action that needs them. The driver also gathers message texts,
 * which the tests compare at the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "scoring/ZelPredefinedQuestions.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/panes/QuestionEditorDlg.h"
#include "scoring/panes/ScoreFormEditorDlg.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace {

using E = ScoreFormEditorDlg;

// What a test enters for one question. The type is the index in the type box: 1 is shown as
// "Graded" in the list.
struct Typed {
    const char* text;
    int type;
    int weight;
};

// Fills the question editor the way a user would, then presses OK (or Cancel).
ModalDriver::Step Fill(Typed question, bool ok = true) {
    // The captures are copies because the step runs after Fill has returned, once the dialog is
    // open.
    return [question, ok](QWidget* modal) {
        auto* dialog = qobject_cast<QuestionEditorDlg*>(modal);
        // A failed assertion leaves just this lambda, before the null pointer would be used.
        ASSERT_TRUE(dialog);
        dialog->TypeBox()->setCurrentIndex(question.type);
        dialog->QuestionBox()->setEditText(QString::fromUtf8(question.text));
        dialog->WeightBox()->setValue(question.weight);
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    };
}

// Reads a row as type, question, weight and share. The type is taken from the tooltip of its
// column, the other three from the cell text.
std::vector<std::string> Row(const QTreeWidget* list, int row) {
    const QTreeWidgetItem* item = list->topLevelItem(row);
    return {item->toolTip(E::kType).toStdString(), item->text(E::kQuestion).toStdString(),
            item->text(E::kWeight).toStdString(), item->text(E::kPercent).toStdString()};
}

// Waits for the window first, since the row's position counts on a finished layout. The rectangle
// is in viewport coordinates, so the events go to the viewport and not to the list. The single
// click comes first because a Qt item view accepts a double click on the item that was pressed
// before it.
void DoubleClickRow(E& editor, int row) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const QPoint at = editor.List()->visualItemRect(editor.List()->topLevelItem(row)).center();
    QTest::mouseClick(editor.List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(editor.List()->viewport(), Qt::LeftButton, {}, at);
}

// Puts a form into one comparable string, "text:type:weight" and a space per question, so the
// expected strings end in a space too.
std::string Describe(const ZelScoreForm& form) {
    std::string text;
    for (const auto& question : form.GetQuestions())
        text += question->GetText() + ":" + std::to_string(question->GetType()) + ":" +
                std::to_string(question->GetWeight()) + " ";
    return text;
}

class ScoreFormEditorTest : public ::testing::Test {
protected:
    // Reads the form back from disk with the title that is in the file, so a test can see that
    // none was stored.
    ZelScoreForm Stored(const std::string& path) {
        ZelScoreForm form;
        EXPECT_TRUE(zelscore::LoadScoreForm(path, form, zelscore::TitleFrom::Stored));
        return form;
    }
    // Writes three questions with the weights 1, 1 and 2 and no title. The total of 4 gives the
    // shares 25%, 25% and 50%.
    std::string WriteForm(const std::string& name) {
        ZelScoreForm form;
        form.GetQuestions() = {std::make_shared<ZelScoreQuestion>("Greeting", 0, 1),
                               std::make_shared<ZelScoreQuestion>("Tone", 1, 1),
                               std::make_shared<ZelScoreQuestion>("Close", 0, 2)};
        const std::string path = dir.File(name + ".Form");
        EXPECT_TRUE(zelscore::SaveScoreForm(path, form));
        return path;
    }

    // Members are built in the order they are declared, so the application exists before any
    // widget of a test.
    QApplication& app = TestApplication();
    TempDir dir;
    ModalDriver driver;
};

TEST_F(ScoreFormEditorTest, QuestionsAreAddedReorderedAndChangedThenSaved) {
    const std::string path = dir.File("Call Quality.Form");
    E editor(path, nullptr);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), "Score Editor - Call Quality");
    EXPECT_FALSE(editor.SaveButton()->isEnabled());

    for (Typed typed : {Typed{"Greeting", 0, 2}, Typed{"Tone", 1, 4}, Typed{"Hold music", 0, 0},
                        Typed{"Resolution", 1, 10}}) {
        // Queued before the trigger, which returns after the question editor has closed.
        driver.Then(Fill(typed));
        editor.Action(E::kNewQuestion)->trigger();
    }
    ASSERT_EQ(editor.List()->topLevelItemCount(), 4);
    // The weights 2, 4, 0 and 10 add up to 16, and 4 / 16 is 25.0%.
    EXPECT_EQ(Row(editor.List(), 1), (std::vector<std::string>{"Graded", "Tone", "4", "25.0%"}));
    EXPECT_TRUE(editor.SaveButton()->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(path));  // only Save writes the file

    // The last row is selected after adding: it cannot go down.
    EXPECT_FALSE(editor.Action(E::kMoveDown)->isEnabled());
    // Two moves take "Resolution" from row 3 to row 1; moving "Greeting" down from row 0 then puts
    // "Resolution" on top.
    editor.Action(E::kMoveUp)->trigger();
    editor.Action(E::kMoveUp)->trigger();
    EXPECT_EQ(editor.List()->currentItem()->text(E::kQuestion), "Resolution");
    editor.List()->setCurrentItem(editor.List()->topLevelItem(0));
    EXPECT_FALSE(editor.Action(E::kMoveUp)->isEnabled());
    editor.Action(E::kMoveDown)->trigger();
    EXPECT_EQ(Describe(editor.Form()), "Resolution:1:10 Greeting:0:2 Tone:1:4 Hold music:0:0 ");

    // A double click changes a question's type and weight in place.
    driver.Then(Fill({"Greeting", 1, 6}));
    DoubleClickRow(editor, 1);
    // The weights are now 10, 6, 4 and 0, so the share is 6 / 20.
    EXPECT_EQ(Row(editor.List(), 1),
              (std::vector<std::string>{"Graded", "Greeting", "6", "30.0%"}));
    EXPECT_EQ(editor.List()->currentItem()->text(E::kQuestion), "Greeting");

    editor.SaveButton()->click();
    EXPECT_FALSE(editor.IsModified());
    EXPECT_FALSE(editor.SaveButton()->isEnabled());
    EXPECT_EQ(Describe(Stored(path)), "Resolution:1:10 Greeting:1:6 Tone:1:4 Hold music:0:0 ");
    EXPECT_EQ(Stored(path).GetTitle(), "");  // scoring names it after the file

    editor.List()->setCurrentItem(editor.List()->topLevelItem(3));
    editor.Action(E::kDelete)->trigger();
    EXPECT_EQ(editor.List()->currentItem()->text(E::kQuestion), "Tone");  // now the last
}

// The selected question stays readable: its text stands out from the selection's background.
TEST_F(ScoreFormEditorTest, TheSelectedRowShowsItsText) {
    E editor(WriteForm("Readable"), nullptr);
    editor.resize(700, 400);
    editor.show();
    QTreeWidget* list = editor.List();
    // With the focus on the list, the row is drawn in its active selection colours.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    QApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage();
    // The part of the selected row that lies in the question column, 3 pixels smaller on each side
    // to keep borders and a focus frame out of the count.
    const QRect cell = list->visualItemRect(list->topLevelItem(1))
                           .intersected(QRect(list->header()->sectionViewportPosition(E::kQuestion),
                                              0, list->header()->sectionSize(E::kQuestion),
                                              list->viewport()->height()))
                           .adjusted(3, 3, -3, -3);
    // The background is the colour of most of the cell; text is what differs well from it.
    std::map<QRgb, int> colours;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++colours[shot.pixel(x, y)];
    const QColor background = QColor::fromRgb(
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    int text = 0;
    for (const auto& [rgb, count] : colours) {
        const QColor colour = QColor::fromRgb(rgb);
        // The sum of the three channel distances, from 0 to 765. Black on white gives 765; a limit
        // of 200 leaves out the faint edge pixels of smoothed text.
        const int difference = std::abs(colour.red() - background.red()) +
                               std::abs(colour.green() - background.green()) +
                               std::abs(colour.blue() - background.blue());
        if (difference > 200)
            text += count;
    }
    EXPECT_GT(text, 20) << "the selected question's text does not stand out";
    // Without this, a row drawn as if it were not selected would pass, as its text is readable
    // too.
    EXPECT_NE(background, list->palette().color(QPalette::Base)) << "the row shows as selected";
}

TEST_F(ScoreFormEditorTest, SharesAreTheWeightsOutOfTheirTotal) {
    E editor(WriteForm("Shares"), nullptr);
    EXPECT_EQ(Row(editor.List(), 0)[3], "25.0%");
    EXPECT_EQ(Row(editor.List(), 1)[3], "25.0%");
    EXPECT_EQ(Row(editor.List(), 2)[3], "50.0%");
    // A total of zero has no share, so a dash stands in place of a division by zero.
    EXPECT_EQ(E::ShareText(0, 0), "-");
}

TEST_F(ScoreFormEditorTest, CancelAndNoLeaveTheFormAsItWas) {
    const std::string path = WriteForm("Quality");
    const std::string before = ReadWholeFile(path);
    {
        E editor(path, nullptr);
        editor.show();
        driver.Then(Fill({"Changed", 1, 9}, false));  // Cancel in the question editor
        DoubleClickRow(editor, 0);
        EXPECT_FALSE(editor.IsModified());
        EXPECT_EQ(Describe(editor.Form()), "Greeting:0:1 Tone:1:1 Close:0:2 ");

        // The new question and its move are real changes, so closing now has to ask.
        driver.Then(Fill({"Extra", 0, 1}));
        editor.Action(E::kNewQuestion)->trigger();
        editor.Action(E::kMoveUp)->trigger();
        // Cancel keeps the editor open with its changes; No closes it and drops them.
        driver.Answer(QMessageBox::Cancel);  // "Form has changed..."
        editor.reject();
        EXPECT_TRUE(editor.isVisible());
        driver.Answer(QMessageBox::No);
        editor.reject();
        EXPECT_FALSE(editor.isVisible());
    }
    // Exactly the two closing questions: cancelling the question editor raised no message.
    EXPECT_EQ(driver.texts,
              QStringList(2, QStringLiteral(
                                 "Form has changed.  Do you want to save your modifications? ")));
    EXPECT_EQ(ReadWholeFile(path), before);

    E editor(path, nullptr);
    editor.show();
    // No row is selected here, yet "Greeting" goes: the first row is current when the editor
    // opens.
    editor.Action(E::kDelete)->trigger();
    driver.Answer(QMessageBox::Yes);
    editor.reject();
    EXPECT_EQ(Describe(Stored(path)), "Tone:1:1 Close:0:2 ");
}

TEST_F(ScoreFormEditorTest, AFormThatCannotBeReadOpensEmptyWithAWarning) {
    const std::string path = dir.File("Broken.Form");
    // A title without questions does not count as a form. The warning appears while the editor is
    // being constructed.
    WriteWholeFile(path, "<Title>no questions</Title>");
    E editor(path, nullptr);
    EXPECT_EQ(editor.List()->topLevelItemCount(), 0);
    EXPECT_EQ(driver.texts, QStringList{QStringLiteral("Error opening file \"Broken.Form\".")});
    EXPECT_EQ(editor.windowTitle(), "Score Editor - Broken");
}

TEST_F(ScoreFormEditorTest, PredefinedQuestionsAreOfferedSortedAndAddedEvenTwice) {
    // The editor finds the predefined list by this same path, so the test writes its own list
    // there first.
    const std::string predefined = zelscore::GetPredefinedQuestionsPath();
    ZelScoreForm form;
    form.GetQuestions() = {std::make_shared<ZelScoreQuestion>("Was the caller greeted?", 0, 3),
                           std::make_shared<ZelScoreQuestion>("Accuracy", 1, 7)};
    ASSERT_TRUE(zelscore::SaveScoreForm(predefined, form));

    ZelScoreQuestion question;
    QuestionEditorDlg dialog(question, zelscore::LoadPredefinedQuestions(predefined));
    ASSERT_EQ(dialog.QuestionBox()->count(), 2);
    EXPECT_EQ(dialog.QuestionBox()->itemText(0), "Accuracy");
    EXPECT_EQ(dialog.QuestionBox()->currentText(), "");  // a new question starts empty
    EXPECT_EQ(dialog.WeightBox()->value(), 1);
    // Emits the signal as a user's pick would. It does not change the box by itself, so the text,
    // type and weight checked below come from the dialog's handler.
    dialog.QuestionBox()->activated(1);
    EXPECT_EQ(dialog.QuestionBox()->currentText(), "Was the caller greeted?");
    EXPECT_EQ(dialog.TypeBox()->currentIndex(), 0);
    EXPECT_EQ(dialog.WeightBox()->value(), 3);
    dialog.WeightBox()->setValue(250);  // beyond the range
    dialog.accept();
    // The spin box cuts 250 down to its maximum, and accept() writes the result into the question
    // given to the dialog.
    EXPECT_EQ(question.GetWeight(), 100);
    EXPECT_EQ(question.GetText(), "Was the caller greeted?");

    E editor(WriteForm("Quality"), nullptr);
    editor.show();
    editor.List()->setCurrentItem(editor.List()->topLevelItem(1));
    editor.Action(E::kAddToPredefined)->trigger();
    editor.Action(E::kAddToPredefined)->trigger();
    // Adding to the predefined list leaves the edited form alone.
    EXPECT_FALSE(editor.IsModified());
    EXPECT_EQ(driver.texts, QStringList(2, QStringLiteral("The question was added to the "
                                                          "predefined list of questions.")));
    ZelScoreForm stored;
    ASSERT_TRUE(zelscore::LoadScoreForm(predefined, stored, zelscore::TitleFrom::Stored));
    // The file keeps its own order, as sorting is for display, and both copies of "Tone" are
    // appended at the end.
    EXPECT_EQ(Describe(stored), "Was the caller greeted?:0:3 Accuracy:1:7 Tone:1:1 Tone:1:1 ");
}

}  // namespace
