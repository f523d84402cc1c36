/*
 * Finds a call's direction by walking a tree of rules depth first. ClassifyDirection splits the
 * marker from the number and asks the top-level rules in order; Evaluate tests one node and passes
 * on to its children. The first answer of 0 or more wins, and -1 means "ask the next rule".
 * IndexedCallDirection adds a fallback for long numbers the rules leave open. GlobalDirectionRules
 * runs the same functions on a shared list under its mutex.
 */
#include "direction/DirectionRules.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const kRuleDialOutDigits = "89";

// True for an empty text, so callers check the length too. The unsigned char matters: isdigit is
// undefined for negative char values.
bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool IsDialOutDigit(char c, const std::string& digits) {
    return digits.find(c) != std::string::npos;
}

int CallTypeDirection(int callType) {
    if (IsIncomingCallType(callType))
        return kDirectionIncoming;
    if (IsOutgoingCallType(callType))
        return kDirectionOutgoing;
    // This 0 is an answer and ends the search, whereas the -1 below lets later rules decide.
    if (callType == 4 || callType == 6)  // recorded as neither
        return kDirectionUndetermined;
    return -1;
}

DirectionRule Rule(int kind, int result = -1, std::vector<DirectionRule> children = {}) {
    return DirectionRule{kind, result, std::move(children)};
}

}  // namespace

bool IsIncomingCallType(int code) {
    return code == 2 || code == 5;
}

bool IsOutgoingCallType(int code) {
    return code == 3 || code == 7;
}

bool ParseNumberPlan(const std::string& text, const std::string& dialOutDigits,
                     NumberPlanParts& parts) {
    parts = {};
    if (text.empty())
        return false;
    std::string number = (text[0] == '<' || text[0] == '>') ? text.substr(1) : text;
    // At least seven digits from here on, which the substr calls for the local number rely on.
    if (!AllDigits(number) || number.size() < 7)
        return false;

    // Ten digits are left whole, since the first may belong to an area code: 9195551234 keeps area
    // code 919. 95551234 (8 digits) and 912125551234 (12) lose the 9, leaving 5551234 and
    // 12125551234.
    if (IsDialOutDigit(number[0], dialOutDigits) && (number.size() == 8 || number.size() > 10)) {
        parts.dialOutPrefix = number.substr(0, 1);
        number.erase(0, 1);
    }
    // The last seven digits are the local number; rest is whatever stands before them and may be
    // empty.
    parts.localNumber = number.substr(number.size() - 7);
    const std::string rest = number.substr(0, number.size() - 7);
    const size_t r = rest.size();

    // 12125551234 has rest 1212, giving long distance 1 and area code 212. 01112125551234 has rest
    // 0111212, giving leading part 011 as well.
    if (r > 3 && (rest[r - 4] == '1' || IsDialOutDigit(rest[0], dialOutDigits))) {
        parts.leadingPart = rest.substr(0, r - 4);
        parts.longDistance.assign(1, '1');  // assigning "1" trips a g++ 12 -Wrestrict false alarm
        parts.areaCode = rest.substr(r - 3);
    } else if (r == 3) {
        if (rest[0] == '1')
            parts.leadingPart = rest;
        else
            parts.areaCode = rest;
    } else {
        parts.leadingPart = rest;
    }

    // The parts are already filled when a check below fails, so they mean something only when the
    // result is true.
    if (parts.localNumber[0] == '0')
        return false;
    if (!parts.areaCode.empty() && (parts.areaCode.size() != 3 || parts.areaCode[0] == '0'))
        return false;
    if (!parts.longDistance.empty() && parts.longDistance != "1")
        return false;

    // A leading 0 passes only with both long distance and area code, as in 01112125551234. A
    // leading part of one or two digits is refused: 125551234 has rest 12 and fails.
    const bool restAcceptable =
        rest.empty() || rest[0] != '0' || (!parts.longDistance.empty() && !parts.areaCode.empty());
    return restAcceptable && (parts.leadingPart.empty() || parts.leadingPart.size() > 2);
}

// Kinds that answer directly (marker, outgoing shape, call type) return at once and ignore result
// and children. The others only set passes. The number comes without its marker, and the length
// ranges are tested in ascending order of their base values.
int DirectionRule::Evaluate(char marker, const std::string& number, int callType) const {
    const size_t n = number.size();
    const char first = n ? number[0] : '\0';
    bool passes = false;
    if (kind >= kRuleFirstDigit && kind < kRuleFirstDigit + 10) {
        passes = n && first == '0' + (kind - kRuleFirstDigit);
    } else if (kind == kRuleHash) {
        passes = first == '#';
    } else if (kind == kRuleStar) {
        passes = first == '*';
    } else if (kind == kRuleMarker) {
        return marker == '<' ? kDirectionOutgoing : marker == '>' ? kDirectionIncoming : -1;
    } else if (kind == kRuleNumberPlanParses) {
        NumberPlanParts parts;
        passes = ParseNumberPlan(number, kRuleDialOutDigits, parts);
    } else if (kind == kRuleNumberPlanOutgoing) {
        NumberPlanParts parts;
        const bool parsed = ParseNumberPlan(number, kRuleDialOutDigits, parts);
        const bool outgoingShape = !parts.dialOutPrefix.empty() || !parts.longDistance.empty() ||
                                   !parts.leadingPart.empty() || parts.areaCode.empty();
        return parsed && outgoingShape ? kDirectionOutgoing : -1;
    } else if (kind == kRuleCallType) {
        return CallTypeDirection(callType);
    } else if (kind >= kRuleLongerThan && kind < kRuleShorterThan) {
        // The offset within the range is the length compared: kind 26 is kRuleLongerThan + 10 and
        // passes from 11 characters up.
        passes = n > static_cast<size_t>(kind - kRuleLongerThan);
    } else if (kind >= kRuleShorterThan && kind < kRuleLengthIs) {
        passes = n < static_cast<size_t>(kind - kRuleShorterThan);
    } else if (kind >= kRuleLengthIs && kind < kRuleAlways) {
        passes = n == static_cast<size_t>(kind - kRuleLengthIs);
    } else if (kind == kRuleAlways) {
        passes = true;
    }
    if (!passes)
        return -1;
    // A node with children never uses its own result: if no child answers, it yields -1 and the
    // search goes on with its next sibling.
    if (children.empty())
        return result;
    for (const DirectionRule& child : children) {
        const int answer = child.Evaluate(marker, number, callType);
        if (answer >= 0)
            return answer;
    }
    return -1;
}

int ClassifyDirection(const DirectionRuleList& rules, const std::string& callerId, int callType) {
    char marker = '\0';
    std::string number = callerId;
    if (!number.empty() && (number[0] == '<' || number[0] == '>')) {
        marker = number[0];
        number.erase(0, 1);
    }
    for (const DirectionRule& rule : rules) {
        const int answer = rule.Evaluate(marker, number, callType);
        if (answer >= 0)
            return answer;
    }
    return kDirectionUndetermined;
}

// Order decides here. Within the number plan, a ten-digit number asks the call type first and the
// shape next; outside it, the call type comes before length and marker.
DirectionRuleList DefaultDirectionRules() {
    // With call type 0, 2125551234 parses with only an area code, finds no answer in the shape or
    // marker rules and ends as incoming by its length of 10. 12125551234 has a long-distance 1 and
    // is outgoing. An empty caller id does not parse and, being shorter than 5, is internal.
    return {
        Rule(kRuleNumberPlanParses, -1,
             {Rule(kRuleLengthIs + 10, -1, {Rule(kRuleCallType)}), Rule(kRuleNumberPlanOutgoing),
              Rule(kRuleLongerThan + 10, kDirectionOutgoing), Rule(kRuleStar, kDirectionOutgoing),
              Rule(kRuleHash, kDirectionOutgoing), Rule(kRuleLengthIs + 7, kDirectionOutgoing),
              Rule(kRuleMarker), Rule(kRuleCallType), Rule(kRuleLengthIs + 10, kDirectionIncoming),
              Rule(kRuleAlways, -1)}),
        Rule(kRuleCallType),
        Rule(kRuleShorterThan + 5, kDirectionInternal),
        Rule(kRuleMarker),
    };
}

int IndexedCallDirection(const DirectionRuleList& rules, const std::string& callerId, int callType,
                         uint32_t ringTime, int* byRules) {
    const int direction = ClassifyDirection(rules, callerId, callType);
    if (byRules)
        *byRules = direction;
    // Also folds a rule result of 5 into 2, as the next test folds 7 into 3. Internal (4) matches
    // neither and goes on to the length test.
    if (IsIncomingCallType(direction))
        return kDirectionIncoming;
    if (IsOutgoingCallType(direction))
        return kDirectionOutgoing;
    const bool marked = !callerId.empty() && (callerId[0] == '<' || callerId[0] == '>');
    // The marker does not count towards the seven characters. 0005551234 with call type 0 gets no
    // answer from the default rules, so a ring time of 3 makes it incoming; with ring time 0 it
    // stays undetermined.
    if (callerId.size() - (marked ? 1 : 0) >= 7) {
        if (ringTime > 0 || IsIncomingCallType(callType))
            return kDirectionIncoming;
        if (IsOutgoingCallType(callType))
            return kDirectionOutgoing;
    }
    return kDirectionUndetermined;
}

// A function-local static is built on first use, so it is ready even for callers running during
// static initialisation.
std::mutex& GlobalDirectionRules::Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the list itself, so the caller must hold Mutex() for as long as it uses the reference.
DirectionRuleList& GlobalDirectionRules::List() {
    static DirectionRuleList list;
    return list;
}

void GlobalDirectionRules::Replace(DirectionRuleList rules) {
    std::lock_guard lock(Mutex());
    List() = std::move(rules);
}

DirectionRuleList GlobalDirectionRules::Copy() {
    std::lock_guard lock(Mutex());
    return List();
}

int GlobalDirectionRules::Classify(const std::string& callerId, int callType) {
    std::lock_guard lock(Mutex());
    return ClassifyDirection(List(), callerId, callType);
}

int GlobalDirectionRules::IndexedDirection(const std::string& callerId, int callType,
                                           uint32_t ringTime) {
    // Calls the free function, not Classify(): the mutex is not recursive, and locking it twice on
    // one thread is undefined.
    std::lock_guard lock(Mutex());
    return IndexedCallDirection(List(), callerId, callType, ringTime);
}

void GlobalDirectionRules::InstallDefaultsIfEmpty() {
    // Test and assignment share one lock, so a list set by Replace() in between cannot be
    // overwritten.
    std::lock_guard lock(Mutex());
    if (List().empty())
        List() = DefaultDirectionRules();
}
