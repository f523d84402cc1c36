/*
 * Turns the numbering settings of a site into an ordered list of call direction rules and installs
 * it for the whole process. ReadPlan fills a Plan from the settings, BuildRules translates it
 * without touching the settings, and BuildDialingPlanRules hands the result to
 * GlobalDirectionRules. The list starts with rules for the dial-out prefix, then the marker and
 * call type rules, and ends with a tail chosen by country. The presets and the two text checks
 * stand apart from rule building.
 */
#include "settings/DialingPlan.h"

#include <cctype>

#include "core/QmLogger.h"
#include "settings/XMLSettings.h"

namespace dialing_plan {

namespace {

// The characters that may begin a dialled number, in the order their rules are added.
constexpr const char* kLeadingCharacters = "0123456789*#";

// The kind carries its own parameter by addition: kRuleLongerThan + 7 is the longer-than rule for
// 7. A result of -1 names no direction.
DirectionRule Node(int kind, int result, std::vector<DirectionRule> children = {}) {
    return DirectionRule{kind, result, std::move(children)};
}

// A rule on the number's first character; one for any other character never answers.
DirectionRule FirstCharacter(char ch, int result) {
    if (ch >= '0' && ch <= '9')
        return Node(kRuleFirstDigit + (ch - '0'), result);
    if (ch == '#')
        return Node(kRuleHash, result);
    if (ch == '*')
        return Node(kRuleStar, result);
    return Node(kRuleAlways, -1);
}

DirectionRule OutgoingPrefix(char ch, int localLength) {
    MainLog()->Log("Dialing plan: adding outgoing prefix %c\n", ch);
    // The length test is the parent and the first character its child, so the direction sits in
    // the child. Prefix 9 with local length 7 gives kRuleLongerThan + 7 over kRuleFirstDigit + 9.
    return Node(kRuleLongerThan + localLength, -1, {FirstCharacter(ch, kDirectionOutgoing)});
}

// Only digits and the separator, the first separator after the first digit and the last digit
// after the first separator.
bool IsDigitsSeparatedBy(const std::string& text, char separator) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (c != separator && !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const size_t firstSeparator = text.find(separator);
    if (firstSeparator == std::string::npos)
        return true;
    // For "9,8" the first digit is at 0, the separator at 1 and the last digit at 2, which passes.
    // "9," fails because its last digit comes before the separator, and "," fails because npos is
    // not below 0.
    const size_t firstDigit = text.find_first_not_of(separator);
    const size_t lastDigit = text.find_last_not_of(separator);
    return firstDigit < firstSeparator && lastDigit > firstSeparator;
}

}  // namespace

// The result points to a static object, so callers may keep it and must not free it. They must
// handle nullptr, which a custom plan gives.
const CountryPreset* PresetFor(const std::string& country) {
    static const CountryPreset kNorthAmerica{"1", "011", "7-10", "10", false};
    static const CountryPreset kBritain{"", "00", "10", "10", true};
    static const CountryPreset kGuatemalan{"", "00", "8", "8", false};
    if (country == kUnitedStates || country == kCanada)
        return &kNorthAmerica;
    if (country == kUnitedKingdom)
        return &kBritain;
    if (country == kGuatemala)
        return &kGuatemalan;
    return nullptr;
}

Plan ReadPlan(const XMLSettings& settings) {
    Plan plan;
    plan.country = settings.GetString(kCountryKey, kUnitedStates);
    plan.dialoutPrefix = settings.GetString(kDialoutPrefixKey, "");
    plan.localLength = settings.GetInt(kLocalCallLengthKey, kDefaultLocalLength);
    plan.ignoreDirectionMarker = settings.GetBool(kIgnoreCallDirPrefixKey, false);
    return plan;
}

DirectionRuleList BuildRules(const Plan& plan) {
    const std::string& prefix = plan.dialoutPrefix;
    const int length = plan.localLength;
    const bool unitedStates = plan.country == kUnitedStates;
    const bool noPrefix = prefix.empty();
    DirectionRuleList rules;

    if (!noPrefix) {
        // With prefix "9", length 7 and the United States, 9 gets an outgoing rule for numbers
        // longer than 7, 1 to 8 each get incoming rules for lengths 7 and 10, and 0, * and # get
        // none.
        for (const char* c = kLeadingCharacters; *c; ++c) {
            const char ch = *c;
            if (prefix.find(ch) != std::string::npos) {
                rules.push_back(OutgoingPrefix(ch, length));
            } else if (ch >= '1' && ch <= '9' && unitedStates) {
                // Local and ten-digit numbers that begin as no outside line does come in.
                rules.push_back(
                    Node(kRuleLengthIs + length, -1, {FirstCharacter(ch, kDirectionIncoming)}));
                rules.push_back(
                    Node(kRuleLengthIs + length + 3, -1, {FirstCharacter(ch, kDirectionIncoming)}));
            }
        }
        // Each choice once more by its first character; an empty choice takes the comma after
        // it, which never answers.
        for (size_t start = 0; start < prefix.size();) {
            rules.push_back(OutgoingPrefix(prefix[start], length));
            // For "9,8" start goes from 0 to 2 and the loop ends when no further comma is found. A
            // comma at the very end moves start to the size, which ends it too.
            const size_t comma = prefix.find(',', start);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    if (!plan.ignoreDirectionMarker)
        rules.push_back(Node(kRuleMarker, -1));
    rules.push_back(Node(kRuleCallType, -1));
    MainLog()->Log("Dialing plan: country: %s\n", plan.country.c_str());

    auto addShortList = [&] {
        rules.push_back(Node(kRuleStar, kDirectionOutgoing));
        rules.push_back(Node(kRuleHash, kDirectionOutgoing));
        // For length 8 this tail makes exactly 8 characters incoming and fewer than 7 internal; 7
        // characters match neither length rule and reach the closing rule with -1.
        rules.push_back(Node(kRuleLengthIs + length, kDirectionIncoming));
        rules.push_back(Node(kRuleShorterThan + length - 1, kDirectionInternal));
        rules.push_back(Node(kRuleAlways, -1));
    };
    if (plan.country == kGuatemala) {
        if (noPrefix)
            rules.push_back(Node(kRuleLongerThan + length + 1, kDirectionOutgoing));
        addShortList();
    } else if (plan.country == kUnitedKingdom) {
        // True when exactly one of the two holds: no prefix with the marker in use, or a prefix
        // with the marker ignored.
        if (noPrefix != plan.ignoreDirectionMarker)
            rules.push_back(Node(kRuleLongerThan + length + 1, kDirectionOutgoing));
        addShortList();
    } else {
        // Serves the United States, Canada, the custom plan and any unknown country. Only the
        // first rule here follows the local length; the lengths 10, 7 and 5 below stay the same
        // whatever the plan says.
        if (noPrefix) {
            rules.push_back(Node(kRuleLongerThan + length + 1, kDirectionOutgoing));
            rules.push_back(Node(kRuleLengthIs + 10, -1, {Node(kRuleCallType, -1)}));
        }
        rules.push_back(Node(kRuleNumberPlanOutgoing, -1));
        rules.push_back(Node(kRuleStar, kDirectionOutgoing));
        rules.push_back(Node(kRuleHash, kDirectionOutgoing));
        rules.push_back(Node(kRuleLengthIs + 7, kDirectionIncoming));
        rules.push_back(Node(kRuleShorterThan + 5, kDirectionInternal));
        rules.push_back(Node(kRuleAlways, -1));
    }
    return rules;
}

void BuildDialingPlanRules(const XMLSettings& settings) {
    // Later changes to the settings have no effect on the rules until this runs again.
    GlobalDirectionRules::Replace(BuildRules(ReadPlan(settings)));
}

bool IsChoiceList(const std::string& text) {
    return IsDigitsSeparatedBy(text, ',');
}

bool IsRange(const std::string& text) {
    return IsDigitsSeparatedBy(text, '-');
}

}  // namespace dialing_plan
