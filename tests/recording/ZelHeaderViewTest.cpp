/*
 * Holds ZelHeaderView to the answers of a property tree read from the same text. A text is parsed
 * by both; if both accept it, a fixed list of paths is looked up in each, and then the children of
 * Bookmarks are walked side by side. The texts come from a list in the code and from the files of
 * a corpus folder. Nesting deeper than kMaxXmlDepth is tested apart, on the view alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/XmlDepth.h"
#include "recording/ZelHeaderView.h"
#include "recording/ZelHeaderXml.h"

namespace {

// Headers as recorders, older versions and damaged or hostile files write them.
const std::vector<std::string> kTexts = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Header format=\"49\" time=\"1706980626\" "
    "terminal_id=\"516\"/><Comment>Wrong number</Comment><Bookmarks><Bookmark name=\"Price\" "
    "start=\"3183\" end=\"8467\"/><Bookmark name=\"Greeting\" start=\"6876\" "
    "end=\"16000\"/></Bookmarks>",
    "<header FORMAT=\"1\" Time=\"2\"/><COMMENT>upper</COMMENT>",
    // Two spellings of one name: the first one written is found.
    "<Header format=\"1\"/><header format=\"2\"/><HEADER format=\"3\"/>",
    "<Header format=\"1\" Format=\"2\"/>",
    "<Comment>one<![CDATA[ <two> ]]>three<!-- note -->four</Comment>",
    "<Comment>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#0;x</Comment>",
    "<Header a=\"&lt;&#10;&#0;b\"/>",
    "loose text<Header format=\"5\"/>more<!-- top -->",
    "<Bookmarks x=\"1\"><!-- c --><Bookmark start=\"1\" end=\"2\"/>text<bookmark start=\"3\" "
    "end=\"4\"/></Bookmarks>",
    "<Header><Header format=\"inner\"/></Header>",
    "<?xml version=\"1.0\"?><!DOCTYPE h [<!ENTITY e \"x\">]><?pi data?><Header format=\"7\"/>",
    "<Comment>\n  spaced  \n</Comment><Empty/>",
    "<Header format=\"1\">",
    "<Header format=\"1\"></Head>",
    "not xml at all",
    "",
    "<a><b><c><d/></c></b></a>",
    std::string(300, '<'),
};

// Keys are separated by dots, and "<xmlattr>" and "<xmlcomment>" are the tree's keys for
// attributes and comments. The empty path means the root, and "Header..format" has an empty key in
// the middle. No expected value is listed, since the tree decides what a path finds in a given
// text.
const std::vector<std::string> kPaths = {
    "",
    "Header",
    "Header.<xmlattr>",
    "Header.<xmlattr>.format",
    "header.<XMLATTR>.FORMAT",
    "Header.<xmlattr>.time",
    "Header.<xmlattr>.a",
    "Header.Header.<xmlattr>.format",
    "Comment",
    "COMMENT",
    "Bookmarks",
    "Bookmarks.<xmlattr>.x",
    "Bookmarks.Bookmark.<xmlattr>.start",
    "Bookmarks.<xmlcomment>",
    "<xmlcomment>",
    "Empty",
    "Missing",
    "Header..format",
    "a.b.c.d",
};

// A missing folder makes directory_iterator throw, so the test fails instead of passing without
// its corpus. Binary mode hands the bytes to both parsers unchanged.
std::vector<std::string> CorpusTexts() {
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::directory_iterator(SONNEX_HEADER_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

// A failed ASSERT leaves only this function, so the calling loops still go on to the next text.
void ExpectLikeTheTree(const std::string& text) {
    ZelHeaderTree tree;
    ZelHeaderView view;
    const bool treeRead = zelheader::FromXml(text, tree);
    ASSERT_EQ(view.Parse(text), treeRead) << text;
    if (!treeRead)
        return;
    for (const std::string& path : kPaths) {
        const auto node = tree.get_child_optional(path);
        const uint32_t found = view.Find(path);
        // Stops before Data() could be called with kNone for a path that only the tree finds.
        ASSERT_EQ(found != ZelHeaderView::kNone, bool(node)) << text << " at '" << path << "'";
        if (node) {
            EXPECT_EQ(view.Data(found), node->data()) << text << " at '" << path << "'";
        }
    }
    // Children in order with their keys, as the tree iterates them.
    const auto marks = tree.get_child_optional("Bookmarks");
    if (marks) {
        // Find cannot give kNone here: "Bookmarks" is one of kPaths, so the loop above has already
        // matched it with the tree.
        uint32_t child = view.FirstChild(view.Find("Bookmarks"));
        for (const auto& [key, node] : *marks) {
            ASSERT_NE(child, ZelHeaderView::kNone) << text;
            EXPECT_EQ(view.Key(child), key) << text;
            EXPECT_EQ(view.Data(child), node.data()) << text;
            child = view.NextSibling(child);
        }
        // The loop catches a view with too few children; this catches one with too many.
        EXPECT_EQ(child, ZelHeaderView::kNone) << text;
    }
}

TEST(ZelHeaderViewTest, FindsWhatTheHeaderTreeHoldsForEveryTextAndPath) {
    for (const std::string& text : kTexts)
        ExpectLikeTheTree(text);
    for (const std::string& text : CorpusTexts())
        ExpectLikeTheTree(text);
}

TEST(ZelHeaderViewTest, RefusesWhatTheTreeRefusesForItsDepth) {
    // The tags are balanced, so the depth, one more than allowed, is the only reason to refuse the
    // text.
    std::string deep;
    for (int i = 0; i < kMaxXmlDepth + 1; ++i)
        deep += "<a>";
    for (int i = 0; i < kMaxXmlDepth + 1; ++i)
        deep += "</a>";
    ZelHeaderView view;
    EXPECT_FALSE(view.Parse(deep));
}

}  // namespace
