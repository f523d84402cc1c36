/*
 * Checks how a command line is cut into words, joined back into one text and sorted into a file
 * name and switches. The steps chain: ParseCommandLine takes words that SplitCommandLine has
 * already cut, and JoinCommandLine has to undo the split. The first two tests run over tables, and
 * the last follows single command lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandLine.h"

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> words;
};

TEST(CommandLineTest, SplitsWordsAsTheHandOffRulesSay) {
    // A quote starts or ends a word even with no blank beside it, so ab"cd ef"gh gives three
    // words, and an unclosed quote runs to the end of the text.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {R"("/rec/my calls.zll" /p)", {"/rec/my calls.zll", "/p"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"(ab"cd ef"gh)", {"ab", "cd ef", "gh"}},
        {R"("unterminated word)", {"unterminated word"}},
        {R"(x" )", {"x", " "}},
        {"\"tab\tinside\"", {"tab\tinside"}},
        {R"("q\"x.zll")", {"q\"x.zll"}},
        {R"("a\\" b)", {"a\\", "b"}},
        {R"(C:\dir\ "\d")", {"C:\\dir\\", "\\d"}},  // other backslashes are kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
}

TEST(CommandLineTest, JoinedWordsSplitBackExactly) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"plain", "/p"},
        {"q\"x.zll"},
        {"", "a b", "tab\tword", "end\\", "\\\"", "\"", "x\\\"y z"},
        {"/rec/it's \"quoted\" \\ here.zel", "-x"},
    };
    // Comparing the words after a round trip, not the joined text, leaves the quoting style free
    // to change.
    for (const auto& words : cases)
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(words)), words) << JoinCommandLine(words);
}

TEST(CommandLineTest, FirstParameterIsTheFileAndSlashOrDashWordsAreSwitches) {
    const CommandLineInfo info =
        ParseCommandLine(SplitCommandLine(R"("/data/a list.zll" /Embedding -x second)"));
    // The later plain word, second, must not replace the file name.
    EXPECT_EQ(info.fileName, "/data/a list.zll");
    EXPECT_EQ(info.shellCommand, CommandLineInfo::ShellCommand::FileOpen);
    EXPECT_TRUE(info.embedded);
    EXPECT_EQ(info.switches, (std::vector<std::string>{"Embedding", "x"}));

    // "/" begins absolute paths here: only a single name is a switch.
    EXPECT_TRUE(IsSwitchWord("/p"));
    EXPECT_TRUE(IsSwitchWord("-p"));
    // Has the same shape as /p, so this check needs /tmp to be present on the machine.
    EXPECT_FALSE(IsSwitchWord("/tmp"));  // an existing folder
    EXPECT_FALSE(IsSwitchWord("/rec/a.zll"));
    EXPECT_FALSE(IsSwitchWord("/"));
    EXPECT_FALSE(IsSwitchWord("calls.zll"));

    const CommandLineInfo unregister = ParseCommandLine({"/unregserver"});
    EXPECT_EQ(unregister.shellCommand, CommandLineInfo::ShellCommand::Unregister);
    EXPECT_TRUE(unregister.fileName.empty());

    EXPECT_EQ(ParseCommandLine({}).shellCommand, CommandLineInfo::ShellCommand::Nothing);
}

}  // namespace
