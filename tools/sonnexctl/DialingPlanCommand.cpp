/*
 * Checks the requested changes, loads the global settings, stores the new values and prints the
 * resulting plan. Parse validates all options before any setting is loaded, so a bad one changes
 * nothing. Without options the saving step is skipped and the command just shows the plan. The
 * printed plan comes from the same XMLGlobal object that was changed, after a successful save.
 */
#include "DialingPlanCommand.h"

#include <strings.h>

#include <cstdio>
#include <optional>

#include "settings/DialingPlan.h"
#include "settings/XMLGlobal.h"
#include "tools/common/GlobalSettings.h"
#include "tools/common/ToolLog.h"

namespace {

namespace dp = dialing_plan;

// CountryName accepts these names and no others, and the message in Parse spells out the same
// choices, so the two must be changed together.
const char* const kCountries[] = {dp::kUnitedStates, dp::kCanada, dp::kUnitedKingdom,
                                  dp::kGuatemala, dp::kCustom};

// A member without a value leaves its setting alone. An empty prefix is a real value: --prefix ''
// removes the dial-out prefix.
struct PlanChange {
    std::optional<std::string> country;
    std::optional<std::string> prefix;
    std::optional<std::string> localLength;
};

int Usage(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
    return 2;
}

// The country as the settings page names it, letter case aside; empty when it offers none.
std::string CountryName(const std::string& text) {
    // Returns the listed spelling and not the typed one, so "canada" is stored in the form that
    // later lookups by name use.
    for (const char* name : kCountries)
        if (strcasecmp(name, text.c_str()) == 0)
            return name;
    return {};
}

// Reads options in pairs of name and value, starting after the command name. An option given twice
// keeps its last value.
bool Parse(const std::vector<std::string>& args, PlanChange& change, std::string& message) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Since options here come with a value, a last argument standing alone is refused, be it a
        // known option or not.
        if (i + 1 >= args.size()) {
            message = "unexpected argument '" + a + "'";
            return false;
        }
        const std::string& value = args[++i];
        if (a == "--country") {
            change.country = CountryName(value);
            if (change.country->empty()) {
                message =
                    "--country takes one of: United States, Canada, United Kingdom, "
                    "Guatemala, (custom)";
                return false;
            }
        } else if (a == "--prefix") {
            // The empty text is let through before IsChoiceList sees it, because it stands for no
            // prefix.
            if (!value.empty() && !dp::IsChoiceList(value)) {
                message =
                    "--prefix takes digits, several choices separated by commas ('' for none)";
                return false;
            }
            change.prefix = value;
        } else if (a == "--local-length") {
            if (!dp::IsRange(value)) {
                message = "--local-length takes a number or a range such as 7-10";
                return false;
            }
            change.localLength = value;
        } else {
            message = "unexpected argument '" + a + "'";
            return false;
        }
    }
    return true;
}

void Show(const XMLGlobal& global) {
    // Prints what ReadPlan makes of the settings and not the raw stored texts.
    const dp::Plan plan = dp::ReadPlan(global);
    std::printf("country: %s\n", plan.country.c_str());
    std::printf("dial-out prefix: %s\n",
                plan.dialoutPrefix.empty() ? "(none)" : plan.dialoutPrefix.c_str());
    std::printf("local length: %d\n", plan.localLength);
    std::printf("direction hint: %s\n", plan.ignoreDirectionMarker ? "ignored" : "used");
}

}  // namespace

int RunDialingPlanCommand(const std::vector<std::string>& args) {
    PlanChange change;
    std::string message;
    if (!Parse(args, change, message))
        return Usage(message);
    // Set up before the settings are loaded, so LastError below can report what the log received
    // while saving.
    ToolLog log;
    XMLGlobal global;
    std::string problem;
    if (!LoadProgramGlobalSettings(global, problem)) {
        std::fprintf(stderr, "sonnexctl: %s\n", problem.c_str());
        return 1;
    }
    if (change.country || change.prefix || change.localLength) {
        // A country brings its own numbers, as on the settings page; a length given with it
        // comes after them.
        if (change.country) {
            global.PutString(dp::kCountryKey, *change.country);
            // When PresetFor returns null, the name of the country is stored alone and the four
            // number settings keep their present values.
            if (const dp::CountryPreset* preset = dp::PresetFor(*change.country)) {
                global.PutString(dp::kLongDistancePrefixKey, preset->longDistancePrefix);
                global.PutString(dp::kInternationalPrefixKey, preset->internationalPrefix);
                global.PutString(dp::kLocalCallLengthKey, preset->localCallLength);
                global.PutString(dp::kCallerIdLengthKey, preset->callerIdLength);
            }
        }
        if (change.prefix)
            global.PutString(dp::kDialoutPrefixKey, *change.prefix);
        // Must follow the preset, which writes the same key: a country given together with
        // --local-length 7-10 ends with 7-10, not with the preset's length. The order of the
        // options on the command line makes no difference.
        if (change.localLength)
            global.PutString(dp::kLocalCallLengthKey, *change.localLength);
        try {
            global.Save();
        } catch (const std::exception&) {
            std::fprintf(stderr, "sonnexctl: the settings cannot be saved (%s)\n",
                         log.LastError().c_str());
            return 1;
        }
    }
    Show(global);
    return 0;
}
