/*
 * Checks XmlDepthWithin, which reads XML as plain text and tells whether it keeps within a nesting
 * limit and a budget of tree nodes. The first two tests are about depth, above all about text that
 * looks like markup but is not; the third is about the number of nodes. Both limits are inclusive
 * and have defaults, which are tested at the limit and one past it.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/XmlDepth.h"

namespace {

std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// Opens all levels before closing any, so Nested(2) is <a><a></a></a> and the deepest point equals
// the argument.
std::string Nested(int depth) {
    return Repeat("<a>", depth) + Repeat("</a>", depth);
}

TEST(XmlDepthTest, CountsOnlyWhatOpensAnElement) {
    struct Case {
        const char* what;
        std::string text;
        bool within;  // limit 3
    };
    // Nested(4) is just one level too deep. If text in front of it hid a single opening tag or
    // counted as a closing one, the depth would come out as 3 and the case would wrongly pass as
    // within the limit.
    const Case cases[] = {
        {"three levels", Nested(3), true},
        {"four levels", Nested(4), false},
        {"siblings do not add up", Repeat("<a><b/></a>", 50), true},
        {"self-closing tags", "<a><b><c/><c/></b></a>", true},
        {"'/>' in a comment does not close", "<!--" + Repeat("/>", 10) + "-->" + Nested(4), false},
        {"'/>' in an attribute does not close", "<a x=\"/>/>/>\"><b y='/>'><c><d>", false},
        {"'>' in an attribute does not end the tag", "<a x=\"a>b\"/><b/>", true},
        {"tags in a comment do not open", "<a><!--<b><c><d>--></a>", true},
        {"tags in CDATA do not open", "<a><![CDATA[<b><c><d>]]></a>", true},
        {"processing instructions", "<?xml version=\"1.0\"?><?x <a><b><c>?><a/>", true},
        {"document type with an internal subset",
         "<!DOCTYPE a [<!ENTITY e \"<b><c><d>\">]><a><b/></a>", true},
        {"unclosed comment hides the rest", "<a><!--" + Nested(10), true},
        // The reader ends declarations at a '>' whatever quotes come before it, and takes a
        // quote outside an attribute value as part of a name: neither may hide elements.
        {"a quote in a declaration hides nothing", "<!x \">" + Nested(4) + "\">", false},
        {"a quote in the document type hides nothing", "<!DOCTYPE a \">" + Nested(4) + "\">",
         false},
        {"brackets of another declaration hide nothing", "<!DOCTYPEa [>" + Nested(4) + "]>", false},
        {"a quote in an element name hides nothing", "<a\">" + Nested(4) + "</a\">", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlDepthWithin(c.text, 3), c.within) << c.what;
}

TEST(XmlDepthTest, TheReportedBombIsRefusedAtTheDefaultLimit) {
    // A counter that took every "/>" in the comment for a closing tag would fall to -30000, and
    // the 30000 real openings would only bring it back to 0.
    const std::string bomb = "<!--" + Repeat("/>", 30000) + "-->" + Nested(30000);
    EXPECT_FALSE(XmlDepthWithin(bomb));
    EXPECT_TRUE(XmlDepthWithin(Nested(kMaxXmlDepth)));
    EXPECT_FALSE(XmlDepthWithin(Nested(kMaxXmlDepth + 1)));
}

// The tree nodes a text makes: elements, attributes with the node that holds them, comments.
TEST(XmlDepthTest, ManySmallNodesAreRefusedPastTheBudget) {
    struct Case {
        const char* what;
        std::string text;
        bool within;  // budget 10
    };
    // Attributes cost one node each plus one for the node that holds them. The element with four
    // attributes takes 1 + 1 + 4 = 6, and the four empty elements bring it to exactly 10; a fifth
    // attribute makes 11. Six comments and five elements also make 11.
    const Case cases[] = {
        {"ten empty elements", Repeat("<a/>", 10), true},
        {"eleven empty elements", Repeat("<a/>", 11), false},
        {"an element with four attributes", "<a b='1' c='2' d='3' e='4'/>" + Repeat("<a/>", 4),
         true},
        {"and one attribute more", "<a b='1' c='2' d='3' e='4' f='5'/>" + Repeat("<a/>", 4), false},
        {"comments count", Repeat("<!--x-->", 6) + Repeat("<a/>", 5), false},
        {"closing tags and text do not", "<a>text</a><a>more text</a>", true},
    };
    // These texts are flat, so the depth limit cannot decide and the result comes from the budget
    // alone.
    for (const Case& c : cases)
        EXPECT_EQ(XmlDepthWithin(c.text, kMaxXmlDepth, 10), c.within) << c.what;
    // Siblings keep the depth at one level, so this tests just the default budget.
    EXPECT_TRUE(XmlDepthWithin(Repeat("<a/>", kMaxXmlNodes)));
    EXPECT_FALSE(XmlDepthWithin(Repeat("<a/>", kMaxXmlNodes + 1)));
}

}  // namespace
