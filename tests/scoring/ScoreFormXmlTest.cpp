/*
 * Checks how a score form survives the way into a property tree or a file and back, and that two
 * readers of the same XML agree. The fixture cases write or save a form, or supply raw XML, then
 * read into a form object and compare its values. The fixture also points the log at a temporary
 * folder and collects its lines, so a case can count warnings. The last case works without it,
 * reading each page once through the tree and once through ZelHeaderView and comparing both
 * results as text.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <vector>

#include "ScoreTestSupport.h"
#include "core/QmLogger.h"
#include "recording/ZelHeaderXml.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/ZelScoreFormXml.h"
#include "tests/support/TempDir.h"

namespace {

using namespace zelscore;

class ScoreFormXmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        MainLog()->SetLineCallback([this](const std::string& line) { logLines.push_back(line); });
    }
    // The callback set in SetUp captures this and appends to logLines, while MainLog() is reached
    // from outside the fixture, so the callback has to be cleared before the members are
    // destroyed.
    void TearDown() override { MainLog()->SetLineCallback(nullptr); }

    static Tree Parse(const std::string& xml) {
        std::istringstream in(xml);
        Tree tree;
        boost::property_tree::read_xml(in, tree);
        return tree;
    }

    // Compares whole lines, so the text passed in must carry the prefix and the closing newline
    // exactly as logged.
    int CountLog(const std::string& text) const {
        int n = 0;
        for (const auto& line : logLines)
            n += line == text;
        return n;
    }

    TempDir dir;
    std::vector<std::string> logLines;
};

// A size mismatch ends only this helper, not the calling test. The check has to come first because
// the loop indexes both lists by the size of the first.
void ExpectSameQuestions(const ZelScoreForm& a, const ZelScoreForm& b) {
    ASSERT_EQ(a.GetQuestions().size(), b.GetQuestions().size());
    for (size_t i = 0; i < a.GetQuestions().size(); ++i) {
        const auto& x = *a.GetQuestions()[i];
        const auto& y = *b.GetQuestions()[i];
        EXPECT_EQ(x.GetText(), y.GetText()) << i;
        EXPECT_EQ(x.GetType(), y.GetType()) << i;
        EXPECT_EQ(x.GetWeight(), y.GetWeight()) << i;
        EXPECT_EQ(x.GetAnswer(), y.GetAnswer()) << i;
    }
}

TEST_F(ScoreFormXmlTest, WriteThenReadGivesTheSameForm) {
    // The last number of each triple is the answer and -1 means unanswered, so only the middle
    // question is expected to have no Answer element. The answers 3 and 1 must both be written.
    auto form = MakeForm("Quality", {{1, 4, 3}, {0, 2, -1}, {0, 0, 1}});
    // This round trip stays in the tree and makes no XML text, so the reserved characters and the
    // two-byte UTF-8 letter must come back byte for byte.
    form->GetQuestions()[1]->SetText("Greeted the caller by name? <&> \xC3\xA9");
    form->SetScoredBy("anna");
    form->SetScoringTime(1393750000);
    Tree tree;
    WriteForm(tree, *form);
    // Unanswered questions carry no answer at all.
    const auto& written = tree.get_child("Questions");
    std::vector<bool> hasAnswer;
    for (const auto& [name, child] : written)
        hasAnswer.push_back(child.count("Answer") != 0);
    EXPECT_EQ(hasAnswer, (std::vector<bool>{true, false, true}));

    ZelScoreForm read;
    ReadForm(tree, read);
    EXPECT_EQ(read.GetTitle(), "Quality");
    EXPECT_EQ(read.GetScoredBy(), "anna");
    EXPECT_EQ(read.GetScoringTime(), 1393750000);
    ExpectSameQuestions(read, *form);
    EXPECT_EQ(read.GetQuestions()[1]->GetAnswer(), -1);
}

TEST_F(ScoreFormXmlTest, WritingReplacesEveryOldQuestion) {
    Tree tree;
    WriteForm(tree, *MakeForm("A", {{0, 1, 0}, {0, 1, 0}, {1, 1, 2}}));
    // The second form is shorter than the first. Had the three old questions been kept or only
    // partly overwritten, the size check in ExpectSameQuestions would fail.
    WriteForm(tree, *MakeForm("B", {{1, 3, -1}}));
    ZelScoreForm read;
    ReadForm(tree, read);
    EXPECT_EQ(read.GetTitle(), "B");
    ExpectSameQuestions(read, *MakeForm("B", {{1, 3, -1}}));
}

TEST_F(ScoreFormXmlTest, ReadingAppliesDefaultsAndFixesUnknownTypes) {
    // Only the three children named exactly "Question" become questions; the lower-case one and
    // "Other" are passed over. Types 7 and -1 both turn into 0 with one warning each, which makes
    // the 2 counted below. The first question has no type at all and gets 0 without a warning.
    const Tree tree = Parse(
        "<Questions>"
        "<Question><Question>bare</Question></Question>"
        "<Question><Question>odd</Question><Type>7</Type><Weight>3</Weight><Answer>9</Answer>"
        "</Question>"
        "<question><Question>lower case</Question></question>"
        "<Other/>"
        "<Question><Type>-1</Type></Question>"
        "</Questions>");
    ZelScoreForm form;
    // A title set beforehand shows that a missing Title element is read as empty and does not
    // leave the old value standing.
    form.SetTitle("old");
    ReadForm(tree, form);
    EXPECT_EQ(form.GetTitle(), "");
    EXPECT_EQ(form.GetScoredBy(), "");
    EXPECT_EQ(form.GetScoringTime(), 0);
    ASSERT_EQ(form.GetQuestions().size(), 3u);
    const auto& bare = *form.GetQuestions()[0];
    EXPECT_EQ(bare.GetText(), "bare");
    EXPECT_EQ(bare.GetType(), 0);
    EXPECT_EQ(bare.GetWeight(), 1);
    EXPECT_EQ(bare.GetAnswer(), -1);
    const auto& odd = *form.GetQuestions()[1];
    EXPECT_EQ(odd.GetType(), 0);
    EXPECT_EQ(odd.GetWeight(), 3);
    EXPECT_EQ(odd.GetAnswer(), 9);  // kept as stored
    EXPECT_EQ(CountLog("NotationForm - ### WARNING ### Answer type out of range, fixed to "
                       "'Yes/No'.\n"),
              2);
}

TEST_F(ScoreFormXmlTest, FormFilesLoadWithTheirTitleRule) {
    const std::string path = dir.File("Call Quality.Form");
    auto form = MakeForm("Stored title", {{0, 2, -1}, {1, 4, -1}});
    ASSERT_TRUE(SaveScoreForm(path, *form));
    // Settings-file layout: the form's elements at the top, no common root.
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("?>\n<Title>Stored title</Title>\n<ScoredBy"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  <Question>\n    <Question>"), std::string::npos) << text;

    // One file is loaded under both rules. TitleFrom::File takes the file name without its
    // extension, so "Call Quality.Form" gives "Call Quality", while TitleFrom::Stored keeps the
    // Title element.
    ZelScoreForm forScoring;
    ASSERT_TRUE(LoadScoreForm(path, forScoring, TitleFrom::File));
    EXPECT_EQ(forScoring.GetTitle(), "Call Quality");
    ExpectSameQuestions(forScoring, *form);
    ZelScoreForm forEditing;
    ASSERT_TRUE(LoadScoreForm(path, forEditing, TitleFrom::Stored));
    EXPECT_EQ(forEditing.GetTitle(), "Stored title");
}

TEST_F(ScoreFormXmlTest, UnreadableFormFilesFailAndLeaveTheFormAlone) {
    // The first text closes its elements but lacks Questions, the second leaves Questions open,
    // and the third case has no file to open.
    const struct {
        const char* what;
        const char* text;  // null: no file at all
    } cases[] = {
        {"no Questions", "<?xml version=\"1.0\"?><Title>T</Title><ScoredDate>0</ScoredDate>"},
        {"not XML", "<Title>T</Title><Questions>"},
        {"missing file", nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("Broken.Form");
        // All cases share one path, so the file of the round before must go first; otherwise the
        // missing-file case would find the text of the case before it.
        std::remove(path.c_str());
        if (c.text)
            WriteWholeFile(path, c.text);
        // The form starts with a title and a question, so a load that emptied it before failing
        // would be noticed.
        auto form = MakeForm("Current", {{0, 1, 0}});
        EXPECT_FALSE(LoadScoreForm(path, *form, TitleFrom::File)) << c.what;
        EXPECT_EQ(form->GetTitle(), "Current") << c.what;
        EXPECT_EQ(form->GetQuestions().size(), 1u) << c.what;
    }
}

TEST_F(ScoreFormXmlTest, FoldersLieBelowTheDataFolder) {
    const std::string root = std::getenv("SONNEX_DATA_ROOT") ? std::getenv("SONNEX_DATA_ROOT") : "";
    ASSERT_FALSE(root.empty()) << "run with a fresh data root";
    // rfind with position 0 can match only at the start, which makes this a prefix test. An empty
    // root would match anything, hence the assertion above.
    EXPECT_EQ(GetScoreFormsFolder().rfind(root, 0), 0u);
    EXPECT_TRUE(GetScoreFormsFolder().ends_with("/Configuration/Score Forms"))
        << GetScoreFormsFolder();
    EXPECT_TRUE(GetPredefinedQuestionsPath().ends_with("/Configuration/Predefined Questions.Form"))
        << GetPredefinedQuestionsPath();
}

}  // namespace

namespace {

// A form as text, every value that is read, for comparing two readings.
std::string Describe(const ZelScoreForm& form) {
    // A form titled Greeting, scored by alice at 1704798000, with one question "Name?" of type 0,
    // weight 2 and answer 0 becomes "Greeting|alice|1704798000|Name?,0,2,0".
    std::string text =
        form.GetTitle() + "|" + form.GetScoredBy() + "|" + std::to_string(form.GetScoringTime());
    for (const auto& question : form.GetQuestions())
        text += "|" + question->GetText() + "," + std::to_string(question->GetType()) + "," +
                std::to_string(question->GetWeight()) + "," + std::to_string(question->GetAnswer());
    return text;
}

// Pages read as the index reads them (from the text as read) give the forms the tree gives.
TEST(ScoreFormViewTest, FormsReadFromThePagesAsReadAreThoseOfTheTree) {
    // The pages hold input on which two readers could easily differ: names in another case, spaces
    // around a number, a letter as an answer, a negative date, a weight too large for 32 bits, an
    // XML comment, an empty question and a second list. No results are spelled out, because the
    // tree reader serves as the reference.
    const std::vector<std::string> pages = {
        "<Score><Forms><Form><Title>Greeting</Title><ScoredBy>alice</ScoredBy><ScoredDate>"
        "1704798000</ScoredDate><Questions><Question><Question>Name?</Question><Type>0</Type>"
        "<Weight>2</Weight><Answer>0</Answer></Question><question><Question>lower case, "
        "skipped</Question></question><Question><Question>Tone</Question><TYPE>1</TYPE>"
        "<Weight> 3 </Weight><Answer>x</Answer></Question></Questions></Form></Forms></Score>",
        "<Score><Forms><Form><title>Odd</title><ScoredDate>-5</ScoredDate><Questions>"
        "<Question><Type>7</Type><Weight>99999999999</Weight></Question><!-- note -->"
        "<Question/></Questions><Questions><Question><Question>second list</Question>"
        "</Question></Questions></Form></Forms></Score>",
        "<Score><Forms><Form><Title>No questions</Title></Form></Forms></Score>",
    };
    for (const std::string& text : pages) {
        zelscore::Tree tree;
        ZelHeaderView view;
        ASSERT_TRUE(zelheader::FromXml(text, tree));
        ASSERT_TRUE(view.Parse(text));
        const auto& forms = tree.get_child("Score.Forms");
        // The view is walked in step with the tree's children, so NextSibling must run once at the
        // end of each round, whether or not reading threw.
        uint32_t node = view.FirstChild(view.Find("Score.Forms"));
        for (const auto& [name, child] : forms) {
            ASSERT_NE(node, ZelHeaderView::kNone);
            ZelScoreForm fromTree, fromView;
            // Throwing is itself a result on which both readers must agree, so it is recorded here
            // and not left to end the test.
            bool treeThrew = false, viewThrew = false;
            try {
                zelscore::ReadForm(child, fromTree);
            } catch (const ZelScoreForm::Exception&) {
                treeThrew = true;
            }
            try {
                zelscore::ReadForm(view, node, fromView);
            } catch (const ZelScoreForm::Exception&) {
                viewThrew = true;
            }
            EXPECT_EQ(viewThrew, treeThrew) << text;
            // Compared after a throw as well, so both readers must leave the same values in a form
            // they could not finish.
            EXPECT_EQ(Describe(fromView), Describe(fromTree)) << text;
            node = view.NextSibling(node);
        }
    }
}

}  // namespace
