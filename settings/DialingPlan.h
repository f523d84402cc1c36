#pragma once

#include <string>

#include "direction/DirectionRules.h"

class XMLSettings;

// The telephone numbering of the recording site, kept in the global settings, and the call
// direction rules built from it.
namespace dialing_plan {

inline constexpr const char* kCountryKey = "DialingPlan.Country";
inline constexpr const char* kDialoutPrefixKey = "DialingPlan.DialoutPrefix";
inline constexpr const char* kLongDistancePrefixKey = "DialingPlan.LongDistancePrefix";
inline constexpr const char* kInternationalPrefixKey = "DialingPlan.InternationalPrefix";
inline constexpr const char* kLocalCallLengthKey = "DialingPlan.LocalCallLength";
inline constexpr const char* kCallerIdLengthKey = "DialingPlan.CallerIDLength";
inline constexpr const char* kIgnoreCallDirPrefixKey = "DialingPlan.IgnoreCallDirPrefix";

inline constexpr const char* kUnitedStates = "United States";
inline constexpr const char* kCanada = "Canada";
inline constexpr const char* kUnitedKingdom = "United Kingdom";
inline constexpr const char* kGuatemala = "Guatemala";
inline constexpr const char* kCustom = "(custom)";
inline constexpr int kDefaultLocalLength = 7;

struct Plan {
    std::string country = kUnitedStates;
    std::string dialoutPrefix;  // digits, choices separated by commas; empty: none
    int localLength = kDefaultLocalLength;
    bool ignoreDirectionMarker = false;
};

// The numbers a country's plan fixes, which the settings page shows and applies. None for
// "(custom)" and names it does not offer.
struct CountryPreset {
    const char* longDistancePrefix;
    const char* internationalPrefix;
    const char* localCallLength;
    const char* callerIdLength;
    bool localLengthEditable;
};
const CountryPreset* PresetFor(const std::string& country);

// The plan as rule building reads it: a local length that is not a whole number reads as 7.
Plan ReadPlan(const XMLSettings& settings);

// The rule list of a plan, logging the outgoing prefixes and the country to the main log.
DirectionRuleList BuildRules(const Plan& plan);

// Builds the rules of the settings' plan and makes them the process-wide list.
void BuildDialingPlanRules(const XMLSettings& settings);

// Digits with single commas between choices: "9", "9,8". Not empty.
bool IsChoiceList(const std::string& text);
// One number or a range "a-b". Not empty.
bool IsRange(const std::string& text);

}  // namespace dialing_plan
