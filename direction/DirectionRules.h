#pragma once

#include <cstdint>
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

// Recorder call-type codes: 2 and 5 incoming, 3 and 7 outgoing, 4 and 6 other. Direction
// results use the same codes.
bool IsIncomingCallType(int code);
bool IsOutgoingCallType(int code);

// Rule kinds. The digit and length kinds are ranges: kRuleFirstDigit + d tests the first
// character for digit d, kRuleLongerThan + n, kRuleShorterThan + n and kRuleLengthIs + n test
// the number's length against n (0-20).
enum DirectionRuleKind : int {
    kRuleFirstDigit = 0,
    kRuleHash = 10,
    kRuleStar = 11,
    kRuleMarker = 12,  // answers for a "<" or ">" marker
    kRuleNumberPlanParses = 13,
    kRuleNumberPlanOutgoing = 14,  // answers outgoing for an outgoing number-plan shape
    kRuleCallType = 15,            // answers from the recorded call type
    kRuleLongerThan = 16,
    kRuleShorterThan = 37,
    kRuleLengthIs = 58,
    kRuleAlways = 79,
};

struct DirectionRule {
    int kind = kRuleAlways;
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

// The direction the call index gives a call: kDirectionIncoming, kDirectionOutgoing or
// kDirectionUndetermined (no direction). The rules first; a number long enough to be an outside
// line that the rules leave open is incoming when it rang or its call type says so, outgoing when
// its call type says so. `byRules`, when given, receives the rules' own answer.
int IndexedCallDirection(const DirectionRuleList& rules, const std::string& callerId, int callType,
                         uint32_t ringTime, int* byRules = nullptr);

// The rules that apply when no dialing plan has built others.
DirectionRuleList DefaultDirectionRules();

// The process-wide rule list, behind one mutex: replaced by the dialing plan, copied by the
// index, evaluated in place by recording headers.
class GlobalDirectionRules {
public:
    static void Replace(DirectionRuleList rules);
    static DirectionRuleList Copy();
    static int Classify(const std::string& callerId, int callType);
    // IndexedCallDirection with the process-wide rules.
    static int IndexedDirection(const std::string& callerId, int callType, uint32_t ringTime);
    // Installs the default rules when the list is empty.
    static void InstallDefaultsIfEmpty();

private:
    static std::mutex& Mutex();
    static DirectionRuleList& List();
};
