/*
 * Tests the session behind the Score Calls pane without the pane: which page it shows for a call,
 * when that page counts as modified, what it asks before leaving and what it stores. The cases
 * select rows in the list model, open a template, set answers and run commands, then read the
 * results back from the recording, its file log and the index. Through the fixture, rights sets
 * what the user may do, choices holds the replies to the save question, and questions and errors
 * collect what the user is told. An unscored call has a page to answer only once a template is
 * open.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include <QSignalSpy>
#include <QUrl>

#include "core/AppFolders.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScorePages.h"
#include "tests/scoring/panes/ScoreFixture.h"
#include "tests/support/Sqlite3Cli.h"

namespace {

using Choice = ScoreCallsSession::Choice;
using S = ScoreCallsSession;

class ScoreCallsSessionTest : public ScoreFixture {
protected:
    void SetUp() override {
        session = std::make_unique<ScoreCallsSession>(Hooks());
        session->SetList(model.get());
    }
    // Finds the score card through the calls table by the bare file name. The result "(none)"
    // tells a call without a card from a card whose column is empty, and keeps front() off an
    // empty list. Column and name are pasted into the SQL as they are, so they must contain no
    // quotes or brackets.
    std::string Card(const std::string& column, const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const auto rows = index.Query("SELECT [score_cards].[" + column +
                                      "] FROM [score_cards] JOIN [calls] ON "
                                      "[calls].[call_id]=[score_cards].[call_id] WHERE "
                                      "[calls].[file_name]='" +
                                      name + "'");
        return rows.empty() ? "(none)" : rows.front();
    }
    // Works like Card but on the calls table alone, so "(none)" means that the index does not know
    // the file.
    std::string Call(const std::string& column, const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const auto rows =
            index.Query("SELECT [" + column + "] FROM [calls] WHERE [file_name]='" + name + "'");
        return rows.empty() ? "(none)" : rows.front();
    }
    // Writes pages straight into the recording, past the session. Callers first select another
    // row, so that the session is not showing the call while its file changes, and select it again
    // afterwards to have the pages read. A failed assertion ends only this helper.
    void PutPages(const std::string& path, const std::vector<ZelScoreFormPtr>& pages) {
        ZelFile recording;
        ASSERT_TRUE(recording.Open(path));
        for (const auto& page : pages)
            ASSERT_TRUE(zelscore::PutScorePage(recording, page->GetTitle(), page));
        ASSERT_TRUE(recording.Close(true));
    }

    std::unique_ptr<ScoreCallsSession> session;
};

TEST_F(ScoreCallsSessionTest, AnsweredFreshPageIsStoredInTheRecordingAndTheIndexThenTheNextCall) {
    const std::string first = Select(3);
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    ASSERT_EQ(session->CurrentPath(), first);
    EXPECT_TRUE(session->IsShowingTemplate());
    EXPECT_TRUE(session->IsModified());  // an empty copy is stored by Save/Next too
    EXPECT_EQ(session->Titles(), std::vector<std::string>{"Quality"});
    EXPECT_EQ(session->SelectedTitle(), "Quality");  // the file's name, not its stored title

    ASSERT_TRUE(session->SetAnswer(0, ZelScoreQuestion::kYes));
    ASSERT_TRUE(session->SetAnswer(1, 2));
    EXPECT_FALSE(session->SetAnswer(1, 5));  // grades are 0 to 4
    EXPECT_FALSE(session->SetAnswer(0, 2));  // Yes/No has two answers
    // Yes earns the full weight of 2 and grade 2 earns 4 * 2 / 4 = 2.0, which makes 4.0 of 6. The
    // two refused answers must have changed nothing, and the third question is still open.
    EXPECT_EQ(session->Summary(), "Incomplete. Score: 4.0/6 (66.7%)");

    ASSERT_TRUE(session->Run(S::kNextCall));
    EXPECT_EQ(model->GetFocusedItem(), 4);
    EXPECT_NE(session->CurrentPath(), first);
    EXPECT_TRUE(errors.empty());

    const ZelScoreFormPtr stored = StoredPage(first, "Quality");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetQuestions().size(), 3u);
    EXPECT_EQ(stored->GetQuestions()[0]->GetAnswer(), 0);
    EXPECT_EQ(stored->GetQuestions()[1]->GetAnswer(), 2);
    EXPECT_EQ(stored->GetQuestions()[2]->GetAnswer(), -1);
    EXPECT_EQ(stored->GetScoredBy(), "alice");
    EXPECT_EQ(stored->GetScoringTime(), 1700000123);
    EXPECT_NE(FileLog(first).find("updated score page 'Quality'"), std::string::npos);
    {
        ZelFile recording;
        ASSERT_TRUE(recording.Open(first));
        // Storing a score also flags the call as important, here in the recording and further down
        // in the index.
        EXPECT_EQ(recording.GetImportant(), 1u);
    }
    EXPECT_EQ(Card("score", first), "4.0");
    // The same 4 of 6 as in the summary, but kept with three decimals in the index.
    EXPECT_EQ(Card("score_pct", first), "66.667");
    EXPECT_EQ(Card("scored_by", first), "alice");
    EXPECT_EQ(Call("has_score", first), "1");
    EXPECT_EQ(Call("important", first), "1");
    EXPECT_EQ(index.Query("SELECT COUNT(*) FROM [score_card_items]"),
              std::vector<std::string>{"2"});  // answered questions only
    // The template was not answered along with its copy.
    for (const auto& question : session->Template()->GetQuestions())
        EXPECT_EQ(question->GetAnswer(), -1);
}

// Scoring marks a call important and says so in its file log, in the scorer's name; a call a
// person flagged before keeps that line as the only one about the flag.
TEST_F(ScoreCallsSessionTest, AScoreThatMarksTheCallImportantSaysSoInItsFileLog) {
    SetLoggedInUserName("alice");
    const std::string flagged = Select(2);
    const std::string plain = Select(3);
    // Returns 99 when the recording cannot be opened. That is neither 0 nor 1, so a failed open
    // cannot pass for a state of the flag.
    auto important = [](const std::string& path) {
        ZelFile recording;
        return recording.Open(path) ? recording.GetImportant() : 99u;
    };
    ASSERT_EQ(important(flagged), 0u);
    ASSERT_EQ(important(plain), 0u);
    const std::string name = flagged.substr(flagged.rfind('/') + 1);
    // MarkImportant gets the name of a table of call ids, so the one call to flag is put into a
    // temporary table first. The plain call stays out of it and keeps its flag at 0 until it is
    // scored.
    index.Query(
        "CREATE TEMP TABLE [flag_selection] AS SELECT [call_id] FROM [calls] WHERE "
        "[file_name]='" +
        name + "'");
    ASSERT_TRUE(document->MarkImportant("flag_selection", true));

    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    // Save stays on its call, and with the answers stored the next Select can leave without
    // raising the question.
    for (const std::string& path : {plain, flagged}) {
        Select(path == plain ? 3 : 2);
        ASSERT_EQ(session->CurrentPath(), path);
        ASSERT_TRUE(session->SetAnswer(0, ZelScoreQuestion::kYes));
        ASSERT_TRUE(session->Run(S::kSave));
        EXPECT_EQ(important(path), 1u);
        EXPECT_EQ(Call("important", path), "1");
    }
    const std::string scored = FileLog(plain);
    const size_t page = scored.find(" User 'alice': updated score page 'Quality'\n");
    ASSERT_NE(page, std::string::npos) << scored;
    // The search starts at the line about the page, so the line about the flag must come after it
    // in the log.
    EXPECT_NE(scored.find(" User 'alice': Marked important by scoring\n", page), std::string::npos)
        << scored;
    // A flag set by scoring must not also be logged as a field that a person set.
    EXPECT_EQ(scored.find("Set field 'important'"), std::string::npos) << scored;

    const std::string byPerson = FileLog(flagged);
    EXPECT_NE(byPerson.find(" User 'alice': Set field 'important' to 1\n"), std::string::npos)
        << byPerson;
    EXPECT_NE(byPerson.find("updated score page 'Quality'"), std::string::npos) << byPerson;
    // The flag was already 1 when this score was stored, so scoring had nothing to mark and adds
    // no line of its own.
    EXPECT_EQ(byPerson.find("Marked important by scoring"), std::string::npos) << byPerson;
    // The name is set through a free function and not through the fixture, so it is cleared here
    // to keep it from the tests that follow.
    SetLoggedInUserName("");
}

TEST_F(ScoreCallsSessionTest, SaveNextWithoutAnswersStoresAnEmptyPage) {
    const std::string first = Select(0);
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    // A fresh copy of the template counts as modified even before it is answered, which is why
    // Save/Next stores it here.
    ASSERT_TRUE(session->Run(S::kNextCall));
    const ZelScoreFormPtr stored = StoredPage(first, "Quality");
    ASSERT_TRUE(stored);
    for (const auto& question : stored->GetQuestions())
        EXPECT_EQ(question->GetAnswer(), -1);
    EXPECT_EQ(Call("has_score", first), "1");
    Select(0);
    // On the way back the session finds the page in the recording and shows that, so it is neither
    // a template copy nor modified.
    EXPECT_FALSE(session->IsShowingTemplate());
    EXPECT_FALSE(session->IsModified());
    // With no question answered there is no weight to divide by, so dashes take the place of the
    // numbers.
    EXPECT_EQ(session->Summary(), "Incomplete. Score: -/- (-%)");
}

TEST_F(ScoreCallsSessionTest, TheStoredPageOrTheTemplateIsShownWithTheTitlesOfTheRecording) {
    // Row 5 is selected only to learn its path. The move to row 0 takes it off the session before
    // its file is changed.
    const std::string scored = Select(5);
    Select(0);
    PutPages(scored, {MakeScorePage("Quality", 2, 1), MakeScorePage("Sales", 0, 1)});
    const std::string templatePath = WriteTemplate();

    struct Case {
        const char* name;
        bool withTemplate;
        int row;
        std::vector<std::string> titles;
        std::string shown;
        bool isTemplate;
        bool modified;
    };
    // Row 5 has two stored pages and row 6 has none. The template makes a difference only for row
    // 6: with it a modified copy is shown, without it there is no title and no page. For row 5 the
    // stored Quality page wins over the template of the same title.
    const Case cases[] = {
        {"template, scored call", true, 5, {"Quality", "Sales"}, "Quality", false, false},
        {"template, unscored call", true, 6, {"Quality"}, "Quality", true, true},
        {"no template, scored call", false, 5, {"Quality", "Sales"}, "Quality", false, false},
        {"no template, unscored call", false, 6, {}, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An opened template stays with its session, so each case gets a new one; otherwise the
        // cases without a template would still have the one opened before.
        session = std::make_unique<ScoreCallsSession>(Hooks());
        session->SetList(model.get());
        if (c.withTemplate) {
            ASSERT_TRUE(session->OpenTemplate(templatePath));
        }
        Select(c.row);
        EXPECT_EQ(session->Titles(), c.titles);
        EXPECT_EQ(session->SelectedTitle(), c.shown);
        EXPECT_EQ(session->IsShowingTemplate(), c.isTemplate);
        EXPECT_EQ(session->IsModified(), c.modified);
        // Puts the list back on row 0 before the next session is attached, so that its Select is a
        // real change of row.
        Select(0);
    }

    // The stored Quality page holds its answers; Sales is shown from the title list.
    ASSERT_TRUE(session->OpenTemplate(templatePath));
    Select(5);
    EXPECT_EQ(session->Summary(), "Incomplete. Score: 2.0/3 (66.7%)");
    ASSERT_TRUE(session->SelectTitle("Sales"));
    EXPECT_EQ(session->SelectedTitle(), "Sales");
    EXPECT_FALSE(session->IsShowingTemplate());
    // The template's title on a recording without that page shows the template's copy.
    const std::string salesOnly = Select(7);
    Select(0);
    PutPages(salesOnly, {MakeScorePage("Sales", 1, 0)});
    Select(7);
    // Quality is in the list only because of the open template, as this recording holds nothing
    // but a Sales page.
    EXPECT_EQ(session->Titles(), (std::vector<std::string>{"Quality", "Sales"}));
    ASSERT_TRUE(session->SelectTitle("Sales"));
    EXPECT_FALSE(session->IsShowingTemplate());
    ASSERT_TRUE(session->SelectTitle("Quality"));
    EXPECT_TRUE(session->IsShowingTemplate());
    EXPECT_TRUE(session->IsModified());
}

TEST_F(ScoreCallsSessionTest, ResetMarksAStoredPageModifiedButNotAFreshCopy) {
    const std::string scored = Select(5);
    Select(0);
    PutPages(scored, {MakeScorePage("Quality", 2, 1)});
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));

    Select(6);
    ASSERT_TRUE(session->SetAnswer(0, 0));
    // Row 6 has no stored page. Clearing its copy leaves nothing to save, so even the modified
    // state that a fresh copy starts with is gone and Save is disabled.
    ASSERT_TRUE(session->Run(S::kResetForm));
    EXPECT_FALSE(session->IsModified());
    EXPECT_FALSE(session->HasUnsavedAnswers());
    EXPECT_FALSE(session->IsEnabled(S::kSave));

    Select(5);
    // Here the recording still holds the old answers, so the cleared page differs from it and
    // counts as unsaved work.
    ASSERT_TRUE(session->Run(S::kResetForm));
    EXPECT_TRUE(session->IsModified());
    EXPECT_TRUE(session->HasUnsavedAnswers());
    for (const auto& question : session->Page()->GetQuestions())
        EXPECT_EQ(question->GetAnswer(), -1);
}

TEST_F(ScoreCallsSessionTest, MovingThroughTheListStopsAtItsEnds) {
    const int last = model->rowCount() - 1;
    // Row 1 needs a neighbour on both sides, and the Skip further down must land on a row that is
    // not the last.
    ASSERT_GT(last, 2);
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));

    struct Case {
        int row;
        bool previous;
        bool next;
    };
    // The first row has no call before it and the last none after it. Save/Next goes by the same
    // rule as Skip, so it is disabled on the last row although a modified copy is shown there.
    for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{last, true, false}}) {
        SCOPED_TRACE(c.row);
        Select(c.row);
        EXPECT_EQ(session->IsEnabled(S::kPreviousCall), c.previous);
        EXPECT_EQ(session->IsEnabled(S::kSkip), c.next);
        EXPECT_EQ(session->IsEnabled(S::kNextCall), c.next);
        if (!c.next) {
            // Run must refuse a disabled command by itself and not rely on the caller to have
            // asked IsEnabled.
            EXPECT_FALSE(session->Run(S::kNextCall));
        }
    }

    Select(1);
    const std::string skipped = session->CurrentPath();
    ASSERT_TRUE(session->Run(S::kSkip));
    EXPECT_EQ(model->GetFocusedItem(), 2);
    EXPECT_FALSE(StoredPage(skipped, "Quality"));  // Skip stores nothing
    ASSERT_TRUE(session->Run(S::kPreviousCall));
    EXPECT_EQ(model->GetFocusedItem(), 1);
    EXPECT_EQ(session->CurrentPath(), skipped);

    // No call: nothing to move from.
    model->SetCurrentItem(-1);
    // With no current row the session must let go of its call, or the move commands would still
    // count from the old position.
    EXPECT_EQ(session->CurrentPath(), "");
    EXPECT_FALSE(session->IsEnabled(S::kSkip));
    EXPECT_FALSE(session->IsEnabled(S::kPreviousCall));
}

TEST_F(ScoreCallsSessionTest, RightsGateSavingAndAnswering) {
    const std::string templatePath = WriteTemplate();
    const std::string first = Select(0);
    ASSERT_TRUE(session->OpenTemplate(templatePath));

    // Score Calls without Manage Scores: no Save, but Save/Next stores.
    rights = ZelRight::kScoreCalls;
    // The rights changed while the session was open, so they must be looked up at each check and
    // not remembered from the start.
    EXPECT_FALSE(session->IsEnabled(S::kSave));
    ASSERT_TRUE(session->SetAnswer(0, 0));
    ASSERT_TRUE(session->Run(S::kNextCall));
    EXPECT_TRUE(StoredPage(first, "Quality"));

    // View Scores only: the page is shown but cannot be answered or stored.
    rights = ZelRight::kViewScores;
    // Save/Next has moved on, so this is the call after the first one, shown as a copy of the
    // template.
    const std::string second = session->CurrentPath();
    EXPECT_FALSE(session->IsEnabled(S::kOpenForm));
    EXPECT_FALSE(session->IsEnabled(S::kResetForm));
    EXPECT_FALSE(session->IsAnswering());
    EXPECT_FALSE(session->SetAnswer(0, 0));
    // Without the right to score, Save/Next still succeeds but only moves, as the missing page
    // below shows.
    ASSERT_TRUE(session->Run(S::kNextCall));
    EXPECT_FALSE(StoredPage(second, "Quality"));
}

TEST_F(ScoreCallsSessionTest, UnsavedAnswersAreKeptUntilTheUserSavesOrDiscardsThem) {
    // Row 7 is selected first only to learn its path; it is the target of the moves below.
    const std::string other = Select(7);
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    const std::string first = Select(2);
    ASSERT_TRUE(session->SetAnswer(1, 3));

    // Cancel: the pane stays on its call with the answer, and the list comes back to it.
    choices = {Choice::Cancel};
    Select(7);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Form has changed.  Do you want to save your modifications? ");
    EXPECT_EQ(session->CurrentPath(), first);
    EXPECT_EQ(session->Page()->GetQuestions()[1]->GetAnswer(), 3);
    // The list itself has already gone to row 7. It is brought back to the session's call once the
    // event loop runs, so events are processed before the check.
    QApplication::processEvents();
    EXPECT_EQ(model->GetFocusedItem(), 2);

    // Another template is not opened over them either.
    choices = {Choice::Cancel};
    // Opening a template would replace the answered page, so it raises the same question. Cancel
    // makes the call return false and keeps the old page.
    EXPECT_FALSE(session->OpenTemplate(WriteTemplate("Sales")));
    EXPECT_EQ(session->SelectedTitle(), "Quality");

    // Save: stored, then the move goes on.
    choices = {Choice::Save};
    Select(7);
    EXPECT_EQ(session->CurrentPath(), other);
    ASSERT_TRUE(StoredPage(first, "Quality"));
    EXPECT_EQ(StoredPage(first, "Quality")->GetQuestions()[1]->GetAnswer(), 3);

    // Discard: gone, nothing stored.
    ASSERT_TRUE(session->SetAnswer(0, 1));
    choices = {Choice::Discard};
    Select(8);
    EXPECT_FALSE(StoredPage(other, "Quality"));
    // Four so far: the cancelled move, the cancelled template, the saved move and the discarded
    // one.
    EXPECT_EQ(questions.size(), 4u);

    // A fresh copy nobody answered moves on without a question.
    Select(9);
    EXPECT_EQ(questions.size(), 4u);
}

TEST_F(ScoreCallsSessionTest, ALockedRecordingKeepsTheAnswersAndIsLeftUntouched) {
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    const std::string path = Select(4);
    ASSERT_TRUE(session->SetAnswer(0, 0));

    // Another reader holds the file: it cannot be written now.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    EXPECT_FALSE(session->Run(S::kNextCall));
    EXPECT_EQ(errors, std::vector<std::string>{"Error while opening call file."});
    EXPECT_TRUE(Logged("Score Calls Pane - *** Error *** while saving call file '" + path + "'"));
    // Storing comes before moving, so a failed save must leave the list, the path and the answers
    // as they were.
    EXPECT_EQ(model->GetFocusedItem(), 4);
    EXPECT_EQ(session->CurrentPath(), path);
    EXPECT_TRUE(session->IsModified());
    EXPECT_EQ(session->Page()->GetQuestions()[0]->GetAnswer(), 0);
    {
        ZelFile recording;
        ASSERT_TRUE(recording.Open(path));
        // The recording can be read beside the shared lock, and it must hold no score chunk, not
        // even a partial one, after the failed save.
        EXPECT_FALSE(recording.FindChunk(zelchunk::kScorePages));
    }
    EXPECT_EQ(Call("has_score", path), "0");

    // A writer holds it: it cannot even be opened.
    ASSERT_EQ(::flock(reader, LOCK_EX), 0);
    errors.clear();
    EXPECT_FALSE(session->Run(S::kNextCall));
    EXPECT_EQ(errors, std::vector<std::string>{"Error while opening call file."});
    // The user sees the same message in both cases; only the log tells a failed open from a failed
    // save.
    EXPECT_TRUE(Logged("Score Calls Pane - *** Error *** while opening call file '" + path + "'"));
    EXPECT_TRUE(session->HasUnsavedAnswers());

    // Released: the same answers are stored.
    ::close(reader);
    // Closing the descriptor has released the lock, and the answers are still in the session, so
    // the same command now succeeds without answering again.
    ASSERT_TRUE(session->Run(S::kNextCall));
    ASSERT_TRUE(StoredPage(path, "Quality"));
    EXPECT_EQ(StoredPage(path, "Quality")->GetQuestions()[0]->GetAnswer(), 0);
    EXPECT_EQ(Call("has_score", path), "1");
}

TEST_F(ScoreCallsSessionTest, ACallThatCannotBeReadShowsNothingToAnswer) {
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    const std::string locked = Select(3);
    // Row 3 has to be left and selected again, because the recording must be opened anew while the
    // lock is held.
    Select(0);
    const int writer = ::open(locked.c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    Select(3);
    ::close(writer);
    EXPECT_EQ(session->CurrentPath(), locked);
    EXPECT_TRUE(Logged("Score Calls Pane - Error opening file '" + locked + "'"));
    // The lock is already gone at this point, but the call was selected while it was held. The
    // session goes by that failed reading and refuses answers, so a page it never saw cannot be
    // overwritten.
    EXPECT_FALSE(session->IsAnswering());
    EXPECT_FALSE(session->SetAnswer(0, 0));
    EXPECT_FALSE(session->IsEnabled(S::kSave));
    EXPECT_TRUE(session->Run(S::kNextCall));  // nothing of this call to store
    EXPECT_FALSE(StoredPage(locked, "Quality"));
}

TEST_F(ScoreCallsSessionTest, DamagedPagesAndUnreadableTemplatesAreReported) {
    const std::string damaged = Select(5);
    Select(0);
    {
        ZelFile recording;
        ASSERT_TRUE(recording.Open(damaged));
        // Eight bytes that cannot be read as score pages. The recording itself stays valid, so
        // opening works and the failure comes only when the scores are loaded.
        recording.SetChunkData(zelchunk::kScorePages, {1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_TRUE(recording.Save());
    }
    const std::string templatePath = WriteTemplate();
    ASSERT_TRUE(session->OpenTemplate(templatePath));
    Select(5);
    EXPECT_EQ(errors, std::vector<std::string>{"Error while opening call file."});
    EXPECT_TRUE(Logged("Score Calls Pane - Error loading scores from file '" + damaged + "'"));
    // Damaged pages are reported but do not block the call: the copy of the template is shown as
    // for a call without pages.
    EXPECT_TRUE(session->IsShowingTemplate());

    errors.clear();
    const std::string bad = index.dir.File("Score Forms/Bad.Form");
    { std::ofstream(bad) << "<Title>no questions</Title>"; }
    EXPECT_FALSE(session->OpenTemplate(bad));
    EXPECT_EQ(errors, std::vector<std::string>{"Error opening file \"Bad.Form\"."});
    // A template that fails to load must leave the one opened before in place.
    EXPECT_EQ(session->Template()->GetTitle(), "Quality");
}

}  // namespace

TEST_F(ScoreCallsSessionTest, PrintBuildsAOneCallReportAndAsksForTheScoresReport) {
    // The spy keeps the arguments of each signal, so its size counts the reports asked for and a
    // refused command must leave it at 0.
    QSignalSpy ready(session.get(), &ScoreCallsSession::reportReady);
    EXPECT_FALSE(session->IsEnabled(S::kPrint));  // no call shown yet
    const std::string path = Select(2);
    // A call without score pages and no form open: no form is shown, nothing to print.
    ASSERT_EQ(session->Page(), nullptr);
    EXPECT_FALSE(session->IsEnabled(S::kPrint));
    ASSERT_TRUE(session->OpenTemplate(WriteTemplate()));
    // Only a user who may see scores prints them.
    rights = ZelRight::kListenToCalls;
    EXPECT_FALSE(session->IsEnabled(S::kPrint));
    EXPECT_FALSE(session->Run(S::kPrint));
    EXPECT_EQ(ready.size(), 0);
    rights = ZelRight::kViewScores;
    EXPECT_TRUE(session->IsEnabled(S::kPrint));
    rights = ZelRight::kManageScores;
    ASSERT_TRUE(session->SetAnswer(0, ZelScoreQuestion::kYes));
    // The score is saved before printing, so the index has a card for this call when the report is
    // built.
    ASSERT_TRUE(session->Run(S::kSave));
    ASSERT_TRUE(session->IsEnabled(S::kPrint));

    ASSERT_TRUE(session->Run(S::kPrint));
    ASSERT_EQ(ready.size(), 1);
    const QString documentPath = ready.first().at(0).toString();
    EXPECT_EQ(ready.first().at(1).toString(), QStringLiteral("Report: Scores"));
    // The path packs three parts separated by bars: a folder, the connection text with the
    // database, and the report file.
    const QStringList fields = documentPath.split(QLatin1Char('|'));
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], QStringLiteral(".\\"));
    EXPECT_TRUE(fields[2].endsWith(QStringLiteral("/Reports/Scores.rpt")));

    // The report database holds this call alone, with its score card.
    const QString url = fields[1].section(QStringLiteral("database="), 1).section(';', 0, 0);
    const std::string file = QUrl(url).toLocalFile().toStdString();
    ASSERT_FALSE(file.empty()) << fields[1].toStdString();
    const std::string name = path.substr(path.rfind('/') + 1);
    // The index holds many calls, so a count of 1 shows that only the selected one was copied.
    EXPECT_EQ(Sqlite3(file, "SELECT COUNT(*) FROM [ReportTable];"), "1");
    EXPECT_EQ(Sqlite3(file, "SELECT COUNT(*) FROM [ScoreCard];"), "1");
    // The temporary table of the call to report on is gone from the index.
    EXPECT_EQ(index.Query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '#calls_to_score%'"),
              std::vector<std::string>{"0"});
    // The database is still there after Run has returned, for whoever handles reportReady, so the
    // test has to delete it.
    std::remove(file.c_str());
}
