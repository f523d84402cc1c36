/*
 * Stores score pages in the SCR1 chunk of recordings and reads them back. Recording writes a file
 * with chosen raw chunk bytes, and RecordingWithPagesXml compresses XML into such a chunk, so
 * tests can begin with no pages, sound pages or damaged ones. Changes go through an open ZelFile,
 * which is closed before the path is opened again, so that the checks read what reached the disk.
 * Several tests compare only page titles, which show both which pages exist and their order.
 */
#include "ScoreTestSupport.h"
#include "recording/ZelPayload.h"
#include "scoring/ZelScorePages.h"
#include "tests/recording/ZelTestBase.h"

namespace {

using namespace fixture;
using namespace zelscore;

const std::string kHeader = HeaderXml("time=\"1700000000\" format=\"7\"");
const std::string kAudio(160, '\xFF');

class ScorePagesTest : public ZelTest {
protected:
    // A recording whose "SCR1" chunk holds exactly these bytes (none when null).
    std::string Recording(const std::string* pages) {
        // Null means no SCR1 chunk at all, which is not the same as a chunk without bytes. The
        // counter gives each recording its own name, so a test can have several side by side.
        std::vector<std::string> chunks = {Chunk("HDR1", kHeader), Chunk("WAVE", kAudio)};
        if (pages)
            chunks.push_back(Chunk("SCR1", *pages));
        return Write(V6(chunks), "call" + std::to_string(++m_count) + ".zel");
    }
    std::string RecordingWithPagesXml(const std::string& xml) {
        const auto payload = zelpayload::Compress(xml);
        const std::string bytes(payload.begin(), payload.end());
        return Recording(&bytes);
    }

    static std::vector<std::string> Titles(const ScorePages& pages) {
        std::vector<std::string> titles;
        for (const auto& page : pages)
            titles.push_back(page->GetTitle());
        return titles;
    }
    // Opens the recording anew, so it reports what is on disk. The result of loading is ignored:
    // pages that can't be read show up as an empty list of titles.
    static std::vector<std::string> StoredTitles(const std::string& path) {
        ZelFile file;
        EXPECT_TRUE(file.Open(path));
        ScorePages pages;
        LoadScorePages(file, pages);
        return Titles(pages);
    }

    int m_count = 0;
};

TEST_F(ScorePagesTest, PagesWrittenToARecordingReadBackInOrder) {
    const std::string path = Recording(nullptr);
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ScorePages pages;
        EXPECT_FALSE(LoadScorePages(file, pages));  // no chunk yet
        auto sales = MakeForm("Sales", {{1, 4, 2}, {0, 1, -1}});
        sales->SetScoredBy("bert");
        sales->SetScoringTime(1700000100);
        // The order of this list is the order expected after reopening.
        ASSERT_TRUE(SaveScorePages(file, {MakeForm("Quality", {{0, 2, 0}}), sales}));
        ASSERT_TRUE(file.Close(true));
    }
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    ScorePages pages;
    ASSERT_TRUE(LoadScorePages(file, pages));
    ASSERT_EQ(Titles(pages), (std::vector<std::string>{"Quality", "Sales"}));
    const auto& sales = *pages[1];
    EXPECT_EQ(sales.GetScoredBy(), "bert");
    EXPECT_EQ(sales.GetScoringTime(), 1700000100);
    ASSERT_EQ(sales.GetQuestions().size(), 2u);
    EXPECT_EQ(sales.GetQuestions()[0]->GetType(), 1);
    EXPECT_EQ(sales.GetQuestions()[0]->GetAnswer(), 2);
    EXPECT_EQ(sales.GetQuestions()[1]->GetAnswer(), -1);

    // The stored text: one line of XML after the declaration, under Score/Forms.
    std::vector<uint8_t> payload;
    file.GetChunkData("SCR1", payload);
    std::string text;
    ASSERT_TRUE(zelpayload::Decompress(payload, text));
    // Searching from position 0 only makes this a test of how the text begins.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Score><Forms><Form><Title>"
                         "Quality</Title>",
                         0),
              0u)
        << text;
    // The declaration is 38 characters long and its line break stands at index 38, so a search
    // from 40 finds only a second break, which must not exist.
    EXPECT_EQ(text.find('\n', 40), std::string::npos) << text;
}

TEST_F(ScorePagesTest, PutReplacesThePageOfTheSameTitleInPlace) {
    const std::string path = Recording(nullptr);
    // Each call is a full round of open, put and close, so the next one works on what was stored.
    // An ASSERT that fails in here leaves only the lambda.
    auto put = [&](const std::string& title, int answer) {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(PutScorePage(file, title, MakeForm(title, {{0, 1, answer}})));
        ASSERT_TRUE(file.Close(true));
    };
    put("Quality", 1);
    put("Sales", 1);
    put("quality", 1);  // differs in letter case only: a page of its own
    // Replaces the answer 1 given by the first put. The page keeps its place at the front, and the
    // two later pages stay as they are.
    put("Quality", 0);
    EXPECT_EQ(StoredTitles(path), (std::vector<std::string>{"Quality", "Sales", "quality"}));

    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    const auto quality = FindScorePage(file, "Quality");
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->GetQuestions()[0]->GetAnswer(), 0);
    EXPECT_EQ(FindScorePage(file, "quality")->GetQuestions()[0]->GetAnswer(), 1);
    // Finding a page follows the same exact match of letters as putting one.
    EXPECT_FALSE(FindScorePage(file, "QUALITY"));
}

TEST_F(ScorePagesTest, DamagedPagesFailToReadAndArePutOverByTheNewPage) {
    const std::string good =
        "<Score><Forms><Form><Title>Quality</Title><Questions/></Form></Forms></Score>";
    const auto goodPayload = zelpayload::Compress(good);
    // The good text is 77 characters long; lowering the first byte of the length stored before it
    // makes the payload promise fewer.
    std::string tooLong(goodPayload.begin(), goodPayload.end());
    tooLong[0] = static_cast<char>(tooLong[0] - 1);  // text longer than its stored length
    const std::string empty, four = U32(0), garbage = U32(100) + "not a zlib stream";
    // In the last case the two readers part ways: one form without Questions makes loading all
    // pages fail, while the titles of both forms can still be read.
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> titles;  // what ScoredTitles still finds
    } cases[] = {
        {"empty payload", Recording(&empty), {}},
        {"length only", Recording(&four), {}},
        {"not zlib", Recording(&garbage), {}},
        {"longer than stored", Recording(&tooLong), {}},
        {"not XML", RecordingWithPagesXml("<Score><Forms><Form>"), {}},
        {"no Forms", RecordingWithPagesXml("<Score><Pages/></Score>"), {}},
        {"form without Questions",
         RecordingWithPagesXml("<Score><Forms><Form><Title>Quality</Title></Form>"
                               "<Form><Title>Sales</Title><Questions/></Form></Forms></Score>"),
         {"Quality", "Sales"}},
    };
    for (const auto& c : cases) {
        ZelFile file;
        ASSERT_TRUE(file.Open(c.path)) << c.what;
        ScorePages pages;
        EXPECT_FALSE(LoadScorePages(file, pages)) << c.what;
        EXPECT_TRUE(pages.empty()) << c.what;
        // A leftover entry shows whether the list is cleared even when nothing is found.
        std::vector<std::string> titles{"stale"};
        EXPECT_EQ(ScoredTitles(file, titles), !c.titles.empty()) << c.what;
        EXPECT_EQ(titles, c.titles) << c.what;
        // Putting a page over unreadable ones succeeds and keeps none of them, not even Sales in
        // the last case, which was whole itself.
        ASSERT_TRUE(PutScorePage(file, "New", MakeForm("New", {{0, 1, 0}}))) << c.what;
        ASSERT_TRUE(file.Close(true)) << c.what;
        EXPECT_EQ(StoredTitles(c.path), (std::vector<std::string>{"New"})) << c.what;
    }
}

// A title counts without Questions beside it and under an element not named Form; an empty title
// is left out.
TEST_F(ScorePagesTest, TitlesComeFromEveryPageThatHasOne) {
    const std::string path = RecordingWithPagesXml(
        "<Score><Forms><Form><Title>Quality</Title></Form><Page><Title>Sales</Title></Page>"
        "<Form><Title></Title><Questions/></Form><Form><Title>Follow-up</Title><Questions/>"
        "</Form></Forms></Score>");
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<std::string> titles;
    ASSERT_TRUE(ScoredTitles(file, titles));
    EXPECT_EQ(titles, (std::vector<std::string>{"Quality", "Sales", "Follow-up"}));

    ZelFile plain;
    ASSERT_TRUE(plain.Open(Recording(nullptr)));
    // A recording without the chunk reports false and still empties the list.
    titles = {"stale"};
    EXPECT_FALSE(ScoredTitles(plain, titles));
    EXPECT_TRUE(titles.empty());
}

}  // namespace
