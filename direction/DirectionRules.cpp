#include "DirectionRules.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const kRuleDialOutDigits = "89";

bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool IsDialOutDigit(char c, const std::string& digits) {
    return digits.find(c) != std::string::npos;
}

int CallTypeDirection(int callType) {
    switch (callType) {
        case 2:
        case 5:
            return kDirectionIncoming;
        case 3:
        case 7:
            return kDirectionOutgoing;
        case 4:
        case 6:
            return kDirectionUndetermined;
        default:
            return -1;
    }
}

DirectionRule Rule(int kind, int result = -1, std::vector<DirectionRule> children = {}) {
    return DirectionRule{kind, result, std::move(children)};
}

}  // namespace

bool ParseNumberPlan(const std::string& text, const std::string& dialOutDigits,
                     NumberPlanParts& parts) {
    parts = {};
    if (text.empty())
        return false;
    std::string number = (text[0] == '<' || text[0] == '>') ? text.substr(1) : text;
    if (!AllDigits(number) || number.size() < 7)
        return false;

    if (IsDialOutDigit(number[0], dialOutDigits) && (number.size() == 8 || number.size() > 10)) {
        parts.dialOutPrefix = number.substr(0, 1);
        number.erase(0, 1);
    }
    parts.localNumber = number.substr(number.size() - 7);
    const std::string rest = number.substr(0, number.size() - 7);
    const size_t r = rest.size();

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

    if (parts.localNumber[0] == '0')
        return false;
    if (!parts.areaCode.empty() && (parts.areaCode.size() != 3 || parts.areaCode[0] == '0'))
        return false;
    if (!parts.longDistance.empty() && parts.longDistance != "1")
        return false;

    const bool restAcceptable =
        rest.empty() || rest[0] != '0' || (!parts.longDistance.empty() && !parts.areaCode.empty());
    return restAcceptable && (parts.leadingPart.empty() || parts.leadingPart.size() > 2);
}

int DirectionRule::Evaluate(char marker, const std::string& number, int callType) const {
    const size_t n = number.size();
    const char first = n ? number[0] : '\0';
    bool passes = false;
    if (kind >= 0 && kind <= 9) {
        passes = n && first == '0' + kind;
    } else if (kind == 10) {
        passes = first == '#';
    } else if (kind == 11) {
        passes = first == '*';
    } else if (kind == 12) {
        return marker == '<' ? kDirectionOutgoing : marker == '>' ? kDirectionIncoming : -1;
    } else if (kind == 13) {
        NumberPlanParts parts;
        passes = ParseNumberPlan(number, kRuleDialOutDigits, parts);
    } else if (kind == 14) {
        NumberPlanParts parts;
        const bool parsed = ParseNumberPlan(number, kRuleDialOutDigits, parts);
        const bool outgoingShape = !parts.dialOutPrefix.empty() || !parts.longDistance.empty() ||
                                   !parts.leadingPart.empty() || parts.areaCode.empty();
        return parsed && outgoingShape ? kDirectionOutgoing : -1;
    } else if (kind == 15) {
        return CallTypeDirection(callType);
    } else if (kind >= 16 && kind <= 36) {
        passes = n > static_cast<size_t>(kind - 16);
    } else if (kind >= 37 && kind <= 57) {
        passes = n < static_cast<size_t>(kind - 37);
    } else if (kind >= 58 && kind <= 78) {
        passes = n == static_cast<size_t>(kind - 58);
    } else if (kind == 79) {
        passes = true;
    }
    if (!passes)
        return -1;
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

DirectionRuleList DefaultDirectionRules() {
    return {
        Rule(13, -1,
             {Rule(68, -1, {Rule(15)}), Rule(14), Rule(26, kDirectionOutgoing),
              Rule(11, kDirectionOutgoing), Rule(10, kDirectionOutgoing),
              Rule(65, kDirectionOutgoing), Rule(12), Rule(15), Rule(68, kDirectionIncoming),
              Rule(79, -1)}),
        Rule(15),
        Rule(42, kDirectionInternal),
        Rule(12),
    };
}

std::mutex& GlobalDirectionRules::Mutex() {
    static std::mutex mutex;
    return mutex;
}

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

void GlobalDirectionRules::InstallDefaultsIfEmpty() {
    std::lock_guard lock(Mutex());
    if (List().empty())
        List() = DefaultDirectionRules();
}
