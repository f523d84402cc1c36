#pragma once

#include <mutex>
#include <string>
#include <vector>

// Decides whether a call was incoming or outgoing from its caller-id text (with an optional
// leading "<" or ">" direction marker), the shape of the number and the recorded call type,
// through an ordered tree of rules.

enum CallDirection {
    kDirectionUndetermined = 0,
    kDirectionIncoming = 2,
    kDirectionOutgoing = 3,
    kDirectionInternal = 4,
};

// Rule kinds: 0-9 first character is that digit, 10 "#", 11 "*", 12 marker, 13 number-plan
// parse succeeds, 14 number-plan shape of an outgoing call, 15 call type, 16-36 length greater
// than kind-16, 37-57 length less than kind-37, 58-78 length equal to kind-58, 79 always.
struct DirectionRule {
    int kind = 79;
    int result = -1;  // -1: no answer of its own
    std::vector<DirectionRule> children;

    // The answer of this node, -1 when it has none.
    int Evaluate(char marker, const std::string& number, int callType) const;
};

using DirectionRuleList = std::vector<DirectionRule>;

// The parts of a number in the North American number plan.
struct NumberPlanParts {
    std::string dialOutPrefix;
    std::string leadingPart;
    std::string longDistance;
    std::string areaCode;
    std::string localNumber;
};

// Splits a caller-id number; false when it is not a number of the plan. `dialOutDigits` are
// the digits that may begin an outside line ("89" for the direction rules).
bool ParseNumberPlan(const std::string& text, const std::string& dialOutDigits,
                     NumberPlanParts& parts);

// The first top-level answer of 0 or more, else 0.
int ClassifyDirection(const DirectionRuleList& rules, const std::string& callerId, int callType);

// The rules that apply when no dialing plan has built others.
DirectionRuleList DefaultDirectionRules();

// The process-wide rule list, behind one mutex: replaced by the dialing plan, copied by the
// index, evaluated in place by recording headers.
class GlobalDirectionRules {
public:
    static void Replace(DirectionRuleList rules);
    static DirectionRuleList Copy();
    static int Classify(const std::string& callerId, int callType);
    // Installs the default rules when the list is empty.
    static void InstallDefaultsIfEmpty();

private:
    static std::mutex& Mutex();
    static DirectionRuleList& List();
};
