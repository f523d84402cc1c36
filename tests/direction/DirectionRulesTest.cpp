#include <gtest/gtest.h>

#include <string>

#include "direction/DirectionRules.h"

namespace {

TEST(DirectionRulesTest, DefaultRulesClassifyCallsByNumberTypeAndMarker) {
    struct Case {
        const char* callerId;
        int callType;
        int direction;
    };
    const Case cases[] = {
        {"5551234", 0, kDirectionOutgoing},     // valid number without an area code
        {"2125551234", 2, kDirectionIncoming},  // call type decides a 10-digit number
        {"2125551234", 3, kDirectionOutgoing},
        {"2125551234", 0, kDirectionIncoming},  // 10 digits without a usable call type
        {"2125551234", 4, kDirectionUndetermined},
        {"18005551234", 2, kDirectionOutgoing},   // long-distance 1
        {"912125551234", 0, kDirectionOutgoing},  // dial-out prefix
        {"1234", 0, kDirectionInternal},
        {">1234", 0, kDirectionInternal},        // length rule before the marker
        {"<2125551234", 3, kDirectionOutgoing},  // call type before the marker
        {"<2125551234", 2, kDirectionIncoming},
        {">2125551234", 0, kDirectionIncoming},
        {"<0441234567", 0, kDirectionOutgoing},  // no parse: the marker decides at last
        {"0441234567", 0, kDirectionUndetermined},
        {"0441234567", 5, kDirectionIncoming},
        {"", 9, kDirectionInternal},  // empty: shorter than 5
        {"<", 1, kDirectionInternal},
        {"*5551234", 0, kDirectionUndetermined},  // not digits: no parse, too long for internal
        {"<#12345", 0, kDirectionOutgoing},
        {"12345", 7, kDirectionOutgoing},
    };
    const DirectionRuleList rules = DefaultDirectionRules();
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyDirection(rules, c.callerId, c.callType), c.direction)
            << "'" << c.callerId << "' type " << c.callType;
}

TEST(DirectionRulesTest, NumberPlanSplitsNumbersIntoTheirParts) {
    struct Case {
        const char* text;
        bool ok;
        const char *dialOut, *leading, *longDistance, *area, *local;
    };
    const Case cases[] = {
        {"2125551234", true, "", "", "", "212", "5551234"},
        {"912125551234", true, "9", "", "1", "212", "5551234"},
        {"18005551234", true, "", "", "1", "800", "5551234"},
        {"5551234", true, "", "", "", "", "5551234"},
        {">5551234", true, "", "", "", "", "5551234"},
        {"85551234", true, "8", "", "", "", "5551234"},       // 8 digits: dial-out digit
        {"1235551234", true, "", "123", "", "", "5551234"},   // R of 3 beginning with 1
        {"0441234567", false, "", "", "", "044", "1234567"},  // area code begins with 0
        {"2120551234", false, "", "", "", "212", "0551234"},  // local number begins with 0
        {"125551234", false, "", "12", "", "", "5551234"},    // leading part too short
        {"555123", false, "", "", "", "", ""},                // fewer than 7 digits
        {"555-1234", false, "", "", "", "", ""},
        {"", false, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        NumberPlanParts parts;
        EXPECT_EQ(ParseNumberPlan(c.text, "89", parts), c.ok) << c.text;
        if (!c.ok && parts.localNumber.empty())
            continue;
        EXPECT_EQ(parts.dialOutPrefix, c.dialOut) << c.text;
        EXPECT_EQ(parts.leadingPart, c.leading) << c.text;
        EXPECT_EQ(parts.longDistance, c.longDistance) << c.text;
        EXPECT_EQ(parts.areaCode, c.area) << c.text;
        EXPECT_EQ(parts.localNumber, c.local) << c.text;
    }
}

TEST(DirectionRulesTest, NodesAnswerWithTheirFirstAnsweringChild) {
    // Kind 16+n: longer than n; the first child that answers wins, -1 children are skipped.
    const DirectionRuleList rules = {
        DirectionRule{19, 7, {DirectionRule{99, 5, {}}, DirectionRule{1, 6, {}}}},
        DirectionRule{79, 9, {}},
    };
    EXPECT_EQ(ClassifyDirection(rules, "1999", 0), 6);
    EXPECT_EQ(ClassifyDirection(rules, "2999", 0), 9);  // no child answers: next top node
    EXPECT_EQ(ClassifyDirection(rules, "12", 0), 9);
    EXPECT_EQ(ClassifyDirection({}, "12", 0), kDirectionUndetermined);
    EXPECT_EQ(ClassifyDirection({DirectionRule{80, 3, {}}}, "12", 0), kDirectionUndetermined);
}

TEST(DirectionRulesTest, ProcessWideListGetsTheDefaultsOnlyWhenEmpty) {
    GlobalDirectionRules::Replace({});
    GlobalDirectionRules::InstallDefaultsIfEmpty();
    EXPECT_EQ(GlobalDirectionRules::Classify("1234", 0), kDirectionInternal);
    GlobalDirectionRules::Replace({DirectionRule{79, kDirectionIncoming, {}}});
    GlobalDirectionRules::InstallDefaultsIfEmpty();
    EXPECT_EQ(GlobalDirectionRules::Classify("1234", 0), kDirectionIncoming);
    EXPECT_EQ(GlobalDirectionRules::Copy().size(), 1u);
}

}  // namespace
