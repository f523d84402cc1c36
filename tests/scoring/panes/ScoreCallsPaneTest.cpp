/*
 * Tests the score grid and the pane around it, from the text of single cells up to whole calls
 * scored by mouse and keyboard. The first two cases need no call: one feeds questions to the
 * grid's text functions, the other passes column layouts through an XMLAppConfig. The pane cases
 * select a call, open a form and send clicks and keys to the widgets. They then look at the grid,
 * at the page held by the pane's session and, after saving, at the recording and the index.
 */
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "scoring/panes/ScoreCallsPane.h"
#include "scoring/panes/ZelScoreFormCtrl.h"
#include "tests/scoring/panes/ScoreFixture.h"

namespace {

using S = ScoreCallsSession;

TEST(ZelScoreFormCtrlTexts, PointsAndSharesOfARow) {
    struct Case {
        int type;
        int weight;
        int answer;
        int answeredWeights;
        const char* points;
        const char* share;
    };
    // A Yes, stored as answer 0, earns the full weight, and a grade earns weight times grade over
    // 4. The share divides the points by answeredWeights: weight 4 with grade 2 earns 2.0, and 2.0
    // of 6 is 33.3%. An unanswered row shows dashes, and a divisor of 0 gives an empty share.
    const Case cases[] = {
        {ZelScoreQuestion::kYesNo, 2, -1, 6, "-", "-"},
        {ZelScoreQuestion::kYesNo, 2, 0, 6, "2/2", "33.3%"},
        {ZelScoreQuestion::kYesNo, 2, 1, 6, "0/2", "0.0%"},
        {ZelScoreQuestion::kGraded, 4, 2, 6, "2.0/4", "33.3%"},
        {ZelScoreQuestion::kGraded, 4, 4, 4, "4.0/4", "100.0%"},
        // A damaged page's grade beyond the top earns the top grade, as the score adds it up.
        {ZelScoreQuestion::kGraded, 4, 7, 4, "4.0/4", "100.0%"},
        {ZelScoreQuestion::kYesNo, 0, 0, 0, "0/0", ""},
    };
    for (const Case& c : cases) {
        const ZelScoreQuestion question("q", c.type, c.weight, c.answer);
        EXPECT_EQ(ZelScoreFormCtrl::PointsText(question).toStdString(), c.points);
        EXPECT_EQ(ZelScoreFormCtrl::ShareText(question, c.answeredWeights).toStdString(), c.share);
    }
}

// The columns a user left are applied as stored; a stored order that is not an order of all
// six columns is not used, the width still is.
TEST(ZelScoreFormCtrlColumns, StoredWidthAndOrderAreAppliedAndStoredBack) {
    // Qt needs an application object before the first widget is built, and this case has no
    // fixture.
    TestApplication();
    using C = ZelScoreFormCtrl;
    const std::vector<int> unmoved = {0, 1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        int width;                        // 0: none stored
        std::vector<std::string> stored;  // the order's "Index" entries
        int expectedWidth;
        std::vector<int> expectedOrder;
    };
    // A stored order lists the columns from left to right, so {0, 2, 3, 4, 5, 1} puts column 1 at
    // the right end. The last four orders are each refused for another reason, yet their width of
    // 150 must still be applied.
    const Case cases[] = {
        {"nothing stored", 0, {}, C::kDefaultQuestionWidth, unmoved},
        {"width and order", 240, {"0", "1", "3", "2", "5", "4"}, 240, {0, 1, 3, 2, 5, 4}},
        {"question last", 180, {"0", "2", "3", "4", "5", "1"}, 180, {0, 2, 3, 4, 5, 1}},
        {"too few columns", 150, {"1", "0"}, 150, unmoved},
        {"a column twice", 150, {"0", "1", "1", "3", "4", "5"}, 150, unmoved},
        {"not a number", 150, {"0", "1", "2", "3", "4", "five"}, 150, unmoved},
        {"out of range", 150, {"0", "1", "2", "3", "4", "6"}, 150, unmoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLAppConfig config;
        // A width of 0 and an empty list are not put into the config at all, so the first case
        // tests missing keys and not stored empty values.
        if (c.width)
            config.PutInt(C::kQuestionWidthKey, c.width);
        if (!c.stored.empty())
            config.PutList(C::kOrderKey, "Index", c.stored);
        C grid;
        grid.ApplyColumns(config);
        EXPECT_EQ(grid.columnWidth(C::kQuestion), c.expectedWidth);
        std::vector<int> order;
        for (int visual = 0; visual < C::kColumnCount; ++visual)
            order.push_back(grid.horizontalHeader()->logicalIndex(visual));
        EXPECT_EQ(order, c.expectedOrder);
    }

    // What the user changes is stored, and a new grid shows it so.
    C grid;
    // moveSection takes positions on screen, not column numbers. In a new grid the two are the
    // same, so kShare can serve as the position. Moving column 5 to the front pushes the others
    // right, giving 5, 0, 1, 2, 3, 4.
    grid.horizontalHeader()->moveSection(C::kShare, 0);
    grid.setColumnWidth(C::kQuestion, 321);
    XMLAppConfig config;
    grid.StoreColumns(config);
    EXPECT_EQ(config.GetInt(C::kQuestionWidthKey, 0), 321);
    EXPECT_EQ(config.GetList(C::kOrderKey, "Index"),
              (std::vector<std::string>{"5", "0", "1", "2", "3", "4"}));
    C again;
    again.ApplyColumns(config);
    EXPECT_EQ(again.columnWidth(C::kQuestion), 321);
    EXPECT_EQ(again.horizontalHeader()->visualIndex(C::kShare), 0);
    // A user with nothing stored gets the columns as first built, not the last user's.
    again.ApplyColumns(XMLAppConfig());
    // This grid still had the width 321 and the moved column from the call before, so missing keys
    // must reset both and not merely be skipped.
    EXPECT_EQ(again.columnWidth(C::kQuestion), C::kDefaultQuestionWidth);
    EXPECT_EQ(again.horizontalHeader()->visualIndex(C::kShare), C::kShare);
}

class ScoreCallsPaneTest : public ScoreFixture {
protected:
    void SetUp() override {
        ScoreCallsPane::Hooks hooks;
        hooks.session = Hooks();
        // The hook reads formPath when it is run, not when it is set, so the path may be filled in
        // afterwards.
        hooks.chooseForm = [this] { return QString::fromStdString(formPath); };
        formPath = WriteTemplate();
        pane = std::make_unique<ScoreCallsPane>(nullptr, hooks);
        pane->resize(700, 400);
        pane->show();
        pane->Session()->SetList(model.get());
    }
    ZelScoreFormCtrl* Grid() const { return pane->Grid(); }
    // Reads the session's page and not the grid, so a click that changed only the look of a button
    // would not pass.
    int Answer(int row) const { return pane->Session()->Page()->GetQuestions()[row]->GetAnswer(); }

    std::string formPath;
    // Declared in the derived class and so destroyed before the members of ScoreFixture, which
    // keeps the model given to SetList alive longer than the pane.
    std::unique_ptr<ScoreCallsPane> pane;
};

TEST_F(ScoreCallsPaneTest, ButtonsAndKeysAnswerTheQuestionsAndTheSummaryFollows) {
    Select(0);
    pane->RunCommand(S::kOpenForm);
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_TRUE(Grid()->isEnabled());
    EXPECT_EQ(Grid()->CellText(1, ZelScoreFormCtrl::kQuestion), "Tone");
    // The second argument is the answer a button gives, with -1 for the button that means
    // unanswered. A row without such a button yields null.
    ASSERT_TRUE(Grid()->AnswerButton(0, 1));  // Yes/No: Yes and No
    EXPECT_FALSE(Grid()->AnswerButton(0, 2));
    EXPECT_TRUE(Grid()->AnswerButton(1, 4));  // five grades
    EXPECT_EQ(pane->TitleList()->currentText(), "Quality");

    QTest::mouseClick(Grid()->AnswerButton(1, 3), Qt::LeftButton);
    EXPECT_EQ(Answer(1), 3);
    EXPECT_TRUE(Grid()->AnswerButton(1, 3)->isChecked());
    EXPECT_FALSE(Grid()->AnswerButton(1, -1)->isChecked());
    EXPECT_EQ(Grid()->CellText(1, ZelScoreFormCtrl::kPoints), "3.0/4");
    // Only answered questions enter the total: grade 3 of 4 on weight 4 earns 3.0 of 4. The two
    // open questions make the form incomplete.
    EXPECT_EQ(pane->SummaryText(), "Incomplete. Score: 3.0/4 (75.0%)");

    // Keys answer the current row and move on: Y, then grade 1 by the digit on its button,
    // then N; a digit means nothing to a Yes/No question, a grade's letter nothing to a graded one.
    Grid()->setFocus();
    Grid()->setCurrentCell(0, ZelScoreFormCtrl::kQuestion);
    // The digit must neither answer the Yes/No row nor move on. The first Y then answers row 0 and
    // moves to row 1, where the second Y has no effect and the row stays current.
    QTest::keyClick(Grid(), Qt::Key_1);
    EXPECT_EQ(Grid()->currentRow(), 0);
    QTest::keyClick(Grid(), Qt::Key_Y);
    QTest::keyClick(Grid(), Qt::Key_Y);
    EXPECT_EQ(Grid()->currentRow(), 1);
    QTest::keyClick(Grid(), Qt::Key_1);
    QTest::keyClick(Grid(), Qt::Key_N);
    EXPECT_EQ(Answer(0), 0);
    EXPECT_EQ(Answer(1), 1);
    EXPECT_EQ(Answer(2), 1);
    // The weights 2, 4 and 1 add up to 7. Yes earns 2, grade 1 earns 4 * 1 / 4 = 1 and No earns 0,
    // so the score is 3 of 7.
    EXPECT_EQ(pane->SummaryText(), "Complete. Score: 3.0/7 (42.9%)");
    Grid()->setCurrentCell(1, ZelScoreFormCtrl::kQuestion);
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(Answer(1), -1);
    EXPECT_TRUE(Grid()->AnswerButton(1, -1)->isChecked());
    EXPECT_EQ(Grid()->CellText(1, ZelScoreFormCtrl::kShare), "-");

    // Without a call nothing can be answered (the answers given are discarded when asked).
    choices = {ScoreCallsSession::Choice::Discard};
    // Leaving the call with unsaved answers raises the question, which takes its reply from
    // choices; that list must be filled before the move.
    model->SetCurrentItem(-1);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(Grid()->isEnabled());
    EXPECT_FALSE(pane->Button(S::kNextCall)->isEnabled());
}

TEST_F(ScoreCallsPaneTest, AnswersGivenAreKeptWhenTheUserCancelsTheQuestion) {
    const std::string first = Select(1);
    pane->RunCommand(S::kOpenForm);
    QTest::mouseClick(Grid()->AnswerButton(0, 0), Qt::LeftButton);
    choices = {ScoreCallsSession::Choice::Cancel};
    QTest::mouseClick(pane->Button(S::kSkip), Qt::LeftButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(pane->Session()->CurrentPath(), first);
    EXPECT_TRUE(Grid()->AnswerButton(0, 0)->isChecked());
    // The list may get its focus back only from the event loop, so pending events have to run
    // before the row is checked.
    QApplication::processEvents();
    EXPECT_EQ(model->GetFocusedItem(), 1);
}

TEST_F(ScoreCallsPaneTest, ThreeCallsScoredInARowWithTheKeyboard) {
    Select(0);
    pane->RunCommand(S::kOpenForm);
    std::vector<std::string> scored;
    for (int call = 0; call < 3; ++call) {
        // The path is noted before any key is sent, because Save/Next moves the session to another
        // call.
        scored.push_back(pane->Session()->CurrentPath());
        Grid()->setFocus();
        // Answering moves the current row down, so each call has to start again at the first
        // question.
        Grid()->setCurrentCell(0, ZelScoreFormCtrl::kQuestion);
        QTest::keyClick(Grid(), Qt::Key_Y);
        // The digit keys have consecutive codes, so the three calls get the grades 0, 1 and 2 and
        // their stored pages can be told apart.
        QTest::keyClick(Grid(), Qt::Key_0 + call);
        QTest::keyClick(Grid(), Qt::Key_N);
        // Save/Next by its key.
        QTest::keyClick(pane->Button(S::kNextCall), Qt::Key_Space);
    }
    // Three moves from row 0 end on row 3. That fourth call is shown but not stored, so the index
    // counts three scored calls.
    EXPECT_EQ(model->GetFocusedItem(), 3);
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        const ZelScoreFormPtr page = StoredPage(scored[call], "Quality");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetQuestions()[1]->GetAnswer(), call);
    }
    EXPECT_EQ(index.Query("SELECT COUNT(*) FROM [calls] WHERE [has_score]=1"),
              std::vector<std::string>{"3"});
}

}  // namespace
