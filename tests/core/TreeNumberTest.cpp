/*
 * Compares the fast number reader with the property tree's own conversion. Each text goes into a
 * fresh tree and is read both ways with the same fallback, once for each of four integer types.
 * The expected value comes from the tree itself, so the two must agree on signs, blanks and
 * overflow, whatever the answer is.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/CaseInsensitiveTree.h"
#include "core/TreeNumber.h"

namespace {

// The texts stored values come in: what the tree's own stream translator makes of each must be
// what the fast reader makes of it, fallback included.
const char* const kTexts[] = {
    "0",
    "7",
    "+7",
    "-7",
    " 42",
    "42 ",
    "\t42\r\n",
    "007",
    "",
    " ",
    "-",
    "+",
    "+-1",
    "- 1",
    "1 2",
    "12a",
    "0x10",
    "1e3",
    "1.5",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "-1",
    "-0",
    "-4294967295",
    "-4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999999",
};

template <typename T>
void ExpectLikeTheTranslator(T fallback) {
    for (const char* text : kTexts) {
        CaseInsensitiveTree tree;
        tree.put("Header.<xmlattr>.value", text);
        EXPECT_EQ(tree_number::Get<T>(tree, "Header.<xmlattr>.value", fallback),
                  tree.template get<T>("Header.<xmlattr>.value", fallback))
            << "'" << text << "'";
    }
}

TEST(TreeNumberTest, ReadsEveryTextAsTheTreesTranslatorDoes) {
    // No text in the table spells -99 or 99, so such an answer means the text was refused, not
    // read.
    ExpectLikeTheTranslator<int>(-99);
    ExpectLikeTheTranslator<int64_t>(-99);
    ExpectLikeTheTranslator<uint32_t>(99);
    ExpectLikeTheTranslator<uint64_t>(99);
}

TEST(TreeNumberTest, AMissingNodeOrOneWithChildrenOnlyGivesTheFallback) {
    CaseInsensitiveTree tree;
    tree.put("Header.<xmlattr>.time", "17");
    EXPECT_EQ(tree_number::Get<int64_t>(tree, "Header.<xmlattr>.TIME", 0),
              17);  // names ignore case
    EXPECT_EQ(tree_number::Get<int64_t>(tree, "Header.<xmlattr>.format", 5), 5);
    // Header has a child but no text of its own; the tree's answer is again the reference.
    EXPECT_EQ(tree_number::Get<int64_t>(tree, "Header", 5), tree.get<int64_t>("Header", 5));
}

}  // namespace
