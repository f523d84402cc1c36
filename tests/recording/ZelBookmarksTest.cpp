/*
 * Checks how a recording's bookmarks are read from and written to its XML header. The fixture
 * builds a small recording with extra header XML, and the tests compare what ZelFile returns with
 * an expected list. SetBookmarks changes the header in memory, where GetBookmarks sees it at once,
 * but a reopened file shows it after Save. Both directions leave out empty ranges.
 */
#include "ZelTestBase.h"

namespace {

using namespace fixture;

class ZelBookmarksTest : public ZelTest {
protected:
    std::string Recording(const std::string& headerXml) {
        return Write(V6({Chunk("HDR1", headerXml), Chunk("WAVE", std::string(80, '\xFF'))}));
    }
    static std::string Header(const std::string& more) {
        return HeaderXml("time=\"1700000000\" format=\"7\"", "note") + more;
    }
};

TEST_F(ZelBookmarksTest, ReadingSkipsEmptyRangesAndFillsDefaults) {
    const struct {
        const char* what;
        std::string more;
        std::vector<Bookmark> expected;
    } cases[] = {
        {"no Bookmarks node", "", {}},
        {"empty Bookmarks node", "<Bookmarks/>", {}},
        {"in order, empty range dropped",
         "<Bookmarks><Bookmark name=\"b\" start=\"800\" end=\"1600\"/>"
         "<Bookmark name=\"same\" start=\"5\" end=\"5\"/>"
         "<Bookmark name=\"a\" start=\"0\" end=\"8\"/></Bookmarks>",
         {{"b", 800, 1600}, {"a", 0, 8}}},
        {"names ignore case; other elements ignored",
         "<bookmarks><BOOKMARK start=\"1\" end=\"2\"/><Note start=\"3\" end=\"4\"/></bookmarks>",
         {{"Bookmark", 1, 2}}},
        {"missing and unreadable positions",
         "<Bookmarks><Bookmark name=\"x\" end=\"9\"/>"
         "<Bookmark name=\"y\" start=\"abc\" end=\"zz\"/></Bookmarks>",
         {{"x", -1, 9}}},
    };
    for (const auto& c : cases) {
        ZelFile file;
        ASSERT_TRUE(file.Open(Recording(Header(c.more)))) << c.what;
        // GetBookmarks must replace the list, so the stale entry has to vanish even when the
        // header has no Bookmarks node. In the last case the missing start of x reads as -1, which
        // still leaves a range up to 9, while y has no readable position at either end and is
        // dropped.
        std::vector<Bookmark> list{{"stale", 1, 2}};
        EXPECT_TRUE(file.GetBookmarks(list)) << c.what;
        EXPECT_EQ(list, c.expected) << c.what;
    }
}

TEST_F(ZelBookmarksTest, WritingDropsBackwardRangesAndKeepsTheRestOfTheHeader) {
    const std::string path =
        Recording(Header("<Bookmarks><Bookmark name=\"old\" start=\"1\" end=\"2\"/></Bookmarks>"
                         "<Extra>kept</Extra>"));
    // Quotes, angle brackets and the ampersand can need escaping in XML, and the last letter is
    // two UTF-8 bytes. The name must come back byte for byte.
    const std::string name = "Tom's \"quote\" <&> caf\xC3\xA9";
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.SetBookmarks(
            {{name, 8000, 16000}, {"backward", 500, 400}, {"empty", 7, 7}, {"second", 0, 1}}));
        EXPECT_TRUE(file.IsHeaderDirty());
        ASSERT_TRUE(file.Save());
    }
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<Bookmark> list;
    ASSERT_TRUE(file.GetBookmarks(list));
    EXPECT_EQ(list, (std::vector<Bookmark>{{name, 8000, 16000}, {"second", 0, 1}}));
    const ZelHeaderTree tree = file.GetHeaderTree();
    EXPECT_EQ(tree.get<std::string>("Extra"), "kept");
    EXPECT_EQ(tree.get<std::string>("Comment"), "note");
    // Counting the nodes shows that the backward and empty ranges were left out on writing, not
    // just skipped on reading.
    EXPECT_EQ(tree.get_child("Bookmarks").size(), 2u);

    // An empty list leaves an empty node, read back as no bookmarks.
    ASSERT_TRUE(file.SetBookmarks({}));
    ASSERT_TRUE(file.GetBookmarks(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(ZelBookmarksTest, WritingReplacesEverySpellingOfTheNode) {
    ZelFile file;
    ASSERT_TRUE(file.Open(
        Recording(Header("<bookmarks><Bookmark name=\"a\" start=\"1\" end=\"2\"/></bookmarks>"
                         "<BOOKMARKS><Bookmark name=\"b\" start=\"3\" end=\"4\"/></BOOKMARKS>"))));
    ASSERT_TRUE(file.SetBookmarks({{"c", 5, 6}}));
    std::vector<Bookmark> list;
    ASSERT_TRUE(file.GetBookmarks(list));
    EXPECT_EQ(list, (std::vector<Bookmark>{{"c", 5, 6}}));
    // Lookups in the header tree ignore case, so a count of one means that neither old spelling is
    // left beside the new node.
    EXPECT_EQ(file.GetHeaderTree().count("Bookmarks"), 1u);
}

}  // namespace
