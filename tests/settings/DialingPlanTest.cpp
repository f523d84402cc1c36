/*
 * Checks how dial plan settings become an ordered tree of direction rules, and how that tree then
 * sorts calls into incoming, outgoing, internal or undetermined. A small settings record is
 * written into an XMLSettings, read back as a plan and built into rules, which are either
 * flattened to text for comparison or handed to the classifier. Rule order is part of what is
 * checked, so two lists with the same nodes in another order do not match. One test also goes
 * through the process-wide rule list and the main log.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/DialingPlan.h"
#include "settings/XMLSettings.h"
#include "tests/settings/LogCapture.h"

namespace {

namespace dp = dialing_plan;

// A rule list as "kind,result" per node, children in brackets, nodes separated by spaces.
std::string Describe(const DirectionRuleList& rules) {
    // Recursion puts the children in brackets straight after their parent, so a node 23 with
    // result -1 and one child 9 with result 3 reads "23,-1[9,3]". The separator is added only
    // before a later node, which leaves no space at either end.
    std::string text;
    for (const DirectionRule& rule : rules) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(rule.kind) + ',' + std::to_string(rule.result);
        if (!rule.children.empty())
            text += '[' + Describe(rule.children) + ']';
    }
    return text;
}

struct Settings {
    const char* country = nullptr;  // nullptr: key absent
    const char* prefix = nullptr;
    const char* localLength = nullptr;
    bool ignoreMarker = false;
};

DirectionRuleList RulesFor(const Settings& s) {
    // Only the fields that are set are written. An empty string still creates its key, so "" and
    // nullptr test different inputs, and a false marker leaves its key absent instead of storing
    // false.
    XMLSettings settings;
    if (s.country)
        settings.PutString(dp::kCountryKey, s.country);
    if (s.prefix)
        settings.PutString(dp::kDialoutPrefixKey, s.prefix);
    if (s.localLength)
        settings.PutString(dp::kLocalCallLengthKey, s.localLength);
    if (s.ignoreMarker)
        settings.PutBool(dp::kIgnoreCallDirPrefixKey, true);
    return dp::BuildRules(dp::ReadPlan(settings));
}

// The incoming pair the United States plan adds for a digit that begins no outside line.
std::string UsIncoming(char digit, int length = 7) {
    // For '1' and length 7 this gives "65,-1[1,2] 68,-1[1,2] ": 58 + 7 is the node for exactly 7
    // characters, and 61 + 7 equals 58 + 10, the node for exactly 10. The trailing space lets
    // callers append the next part directly.
    const std::string child = std::string(1, digit) + ",2";
    return std::to_string(58 + length) + ",-1[" + child + "] " + std::to_string(61 + length) +
           ",-1[" + child + "] ";
}

// The end shared by the United States and Canada lists. Its 65 stays the same when the local
// length is 10, whereas the United Kingdom and Guatemala lists move that node with the length: 58
// + 10 = 68 and 58 + 8 = 66.
const char* const kNorthAmericanTail = "14,-1 11,3 10,3 65,2 42,4 79,-1";

TEST(DialingPlanTest, RulesOfEachCountryAndOptionNodeByNode) {
    std::string usWithNine;
    // The loop stops before 9 because 9 now begins an outside line; with "9,8" it stops before 8
    // as well. 0 gets no pair in either list.
    for (char d = '1'; d <= '8'; ++d)
        usWithNine += UsIncoming(d);
    usWithNine += std::string("23,-1[9,3] 23,-1[9,3] 12,-1 15,-1 ") + kNorthAmericanTail;
    std::string usWithNineAndEight;
    for (char d = '1'; d <= '7'; ++d)
        usWithNineAndEight += UsIncoming(d);
    usWithNineAndEight += std::string("23,-1[8,3] 23,-1[9,3] 23,-1[9,3] 23,-1[8,3] 12,-1 15,-1 ") +
                          kNorthAmericanTail;
    const std::string defaults = std::string("12,-1 15,-1 24,3 68,-1[15,-1] ") + kNorthAmericanTail;

    struct Case {
        const char* name;
        Settings settings;
        std::string rules;
    };
    // Each prefix node is 16 plus the local length: 23 for 7, 24 for 8, 26 for 10. The usable
    // characters come first in ascending order of kind, then one node per comma-separated entry in
    // the order typed. So "x,9,,*" gives 9 and 11, then 79, 9, 79, 11, where 79 stands in for the
    // "x" and the empty entry. "0#" has no comma and is a single entry, so its second part holds
    // only 0.
    const Case cases[] = {
        {"no settings at all", {}, defaults},
        {"custom with a range: L reads 7", {"(custom)", nullptr, "5-8"}, defaults},
        {"unknown country: the third row", {"Atlantis"}, defaults},
        {"United States, L 10",
         {"United States", "", "10"},
         std::string("12,-1 15,-1 27,3 68,-1[15,-1] ") + kNorthAmericanTail},
        {"United States, prefix 9 (the worked example)", {"United States", "9", "7"}, usWithNine},
        {"United States, prefix 9 or 8", {"United States", "9,8"}, usWithNineAndEight},
        {"Canada, prefix 9: no incoming pairs",
         {"Canada", "9"},
         std::string("23,-1[9,3] 23,-1[9,3] 12,-1 15,-1 ") + kNorthAmericanTail},
        {"Canada, prefix 9 ignoring the marker",
         {"Canada", "9", nullptr, true},
         std::string("23,-1[9,3] 23,-1[9,3] 15,-1 ") + kNorthAmericanTail},
        {"Canada, odd prefix characters never answer",
         {"Canada", "x,9,,*"},
         "23,-1[9,3] 23,-1[11,3] 23,-1[79,-1] 23,-1[9,3] 23,-1[79,-1] 23,-1[11,3] 12,-1 15,-1 " +
             std::string(kNorthAmericanTail)},
        {"United Kingdom, L 10",
         {"United Kingdom", "", "10"},
         "12,-1 15,-1 27,3 11,3 10,3 68,2 46,4 79,-1"},
        {"United Kingdom, L 10, marker ignored",
         {"United Kingdom", "", "10", true},
         "15,-1 11,3 10,3 68,2 46,4 79,-1"},
        {"United Kingdom, prefix 9, marker ignored",
         {"United Kingdom", "9", "10", true},
         "26,-1[9,3] 26,-1[9,3] 15,-1 27,3 11,3 10,3 68,2 46,4 79,-1"},
        {"United Kingdom, prefix 9",
         {"United Kingdom", "9", "10"},
         "26,-1[9,3] 26,-1[9,3] 12,-1 15,-1 11,3 10,3 68,2 46,4 79,-1"},
        {"Guatemala, L 8", {"Guatemala", "", "8"}, "12,-1 15,-1 25,3 11,3 10,3 66,2 44,4 79,-1"},
        {"Guatemala, prefix 0 and #",
         {"Guatemala", "0#", "8", true},
         "24,-1[0,3] 24,-1[10,3] 24,-1[0,3] 15,-1 11,3 10,3 66,2 44,4 79,-1"},
    };
    // Ignoring the marker removes node 12 from a list. In the United Kingdom rows node 27 also
    // depends on the prefix: it is present when there is neither a prefix nor an ignored marker,
    // or when there are both, and absent when there is just one of them.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(RulesFor(c.settings)), c.rules) << c.name;
}

TEST(DialingPlanTest, BuildingLogsThePrefixesAndTheCountryAndInstallsTheList) {
    LogCapture log;
    XMLSettings settings;
    settings.PutString(dp::kCountryKey, "Canada");
    settings.PutString(dp::kDialoutPrefixKey, "9,8");
    // Emptying the shared list first means the final comparison can only succeed if the build
    // installed its result.
    GlobalDirectionRules::Replace({});
    dp::BuildDialingPlanRules(settings);
    // The same two parts show in the log: 8, 9 in ascending order, then 9, 8 as typed. The country
    // line comes last.
    const std::vector<std::string> expected = {
        "Dialing plan: adding outgoing prefix 8\n", "Dialing plan: adding outgoing prefix 9\n",
        "Dialing plan: adding outgoing prefix 9\n", "Dialing plan: adding outgoing prefix 8\n",
        "Dialing plan: country: Canada\n"};
    std::vector<std::string> lines;
    // Other messages may reach the main log meanwhile, so only lines that begin with the plan's
    // own prefix are compared.
    for (const std::string& line : log.Lines())
        if (line.rfind("Dialing plan: ", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Describe(GlobalDirectionRules::Copy()),
              Describe(dp::BuildRules(dp::ReadPlan(settings))));
}

TEST(DialingPlanTest, CallersClassifyUnderEachPlan) {
    struct Case {
        const char* callerId;
        int callType;
        int direction;
    };
    struct PlanCases {
        const char* name;
        Settings settings;
        std::vector<Case> cases;
    };
    // The same number can change direction with the plan. "5551234" is outgoing by default, but
    // with prefix 9 it matches the pair for 5 and is incoming, while "95551234" is longer than 7,
    // begins with 9 and is outgoing. The call type is consulted before the "#" rule, which makes
    // "#21" with type 5 incoming.
    const PlanCases plans[] = {
        {"default plan",
         {},
         {
             {"<2125551234", 2, kDirectionOutgoing},  // the marker before the call type
             {">5551234", 3, kDirectionIncoming},
             {"2125551234", 3, kDirectionOutgoing},  // call type
             {"2125551234", 0, kDirectionOutgoing},  // longer than 8
             {"5551234", 0, kDirectionOutgoing},     // a local number without area code
             {"1234", 0, kDirectionInternal},
             {"*123", 0, kDirectionOutgoing},
             {"12345", 0, kDirectionUndetermined},
             {"", 9, kDirectionInternal},
         }},
        {"United Kingdom, L 10",
         {"United Kingdom", "", "10"},
         {
             {"00441234567890", 0, kDirectionOutgoing},  // longer than 11
             {"02071234567", 0, kDirectionUndetermined},
             {"0207123456", 0, kDirectionIncoming},  // exactly 10
             {"2345", 0, kDirectionInternal},
             {"<2345", 0, kDirectionOutgoing},
             {"#21", 5, kDirectionIncoming},
         }},
        {"United States, prefix 9",
         {"United States", "9"},
         {
             {"95551234", 0, kDirectionOutgoing},
             {"5551234", 0, kDirectionIncoming},
             {"2125551234", 0, kDirectionIncoming},
             {"0441234567", 0, kDirectionUndetermined},
             {"0441234567", 7, kDirectionOutgoing},
             {"1234", 0, kDirectionInternal},
         }},
    };
    for (const PlanCases& plan : plans) {
        const DirectionRuleList rules = RulesFor(plan.settings);
        for (const Case& c : plan.cases)
            EXPECT_EQ(ClassifyDirection(rules, c.callerId, c.callType), c.direction)
                << plan.name << ": '" << c.callerId << "' type " << c.callType;
    }
}

TEST(DialingPlanTest, PrefixChoicesAndRangesAreCheckedAsThePageDoes) {
    struct Case {
        const char* text;
        bool choices;
        bool range;
    };
    // A single digit passes both checks. A choice may have several digits and an inner entry may
    // be empty, but a comma at either end is refused. A range needs both ends, though not in
    // ascending order: "9-8" passes.
    const Case cases[] = {
        {"9", true, true},     {"9,8", true, false}, {"98,7", true, false}, {",9", false, false},
        {"9,", false, false},  {"9-8", false, true}, {"5-8", false, true},  {"-5", false, false},
        {"5-", false, false},  {"", false, false},   {"9 8", false, false}, {"a", false, false},
        {"9,,8", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dp::IsChoiceList(c.text), c.choices) << c.text;
        EXPECT_EQ(dp::IsRange(c.text), c.range) << c.text;
    }
}

}  // namespace
