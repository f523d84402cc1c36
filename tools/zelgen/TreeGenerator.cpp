/*
 * Plans a tree of call recordings in memory; nothing is written to disk here. PlanTree seeds one
 * random generator and hands it by reference to the pick helpers, so adding, dropping or moving a
 * draw changes what a seed yields from that point on. Each call first gets its recorder, length,
 * time and parties, then attributes and optional extras. The adjustments for generation 4 come
 * last because they override earlier picks. Each finished plan is stored with its path relative to
 * the tree's root.
 */
#include "tools/zelgen/TreeGenerator.h"

#include <cstdio>
#include <ctime>

#include "tools/zelgen/Rng.h"

namespace {

struct Recorder {
    std::string folder;
    std::string system;
    // Extensions run from this number to 40 above it, so 200 covers 200 to 240.
    int firstExtension;
};

// A tree draws from the first three to five entries only, so the table must keep at least five and
// its order matters.
const std::vector<Recorder> kRecorders = {
    {"Recorder-North", "QR1000", 200}, {"Recorder-South", "QR2000", 300},
    {"Branch-East", "VoxLine8", 400},  {"Trading-Floor", "TF24", 500},
    {"Support-Desk", "QR2000", 600},
};

// Some texts hold markup characters, a line break or multi-byte UTF-8, so they cannot be handled
// as plain ASCII words.
const std::vector<std::string> kComments = {
    "Customer asked for a call back tomorrow",
    "Escalated to second line",
    "Order 55182 confirmed",
    "Complaint about late delivery & billing",
    "Caf\xC3\xA9 supplier \xE2\x80\x94 price list requested",
    "Wrong number",
    "Training example <good greeting>",
    "Follow-up needed\nsee ticket 8812",
};

const std::vector<std::string> kUsers = {"alice", "bob", "carol", "supervisor"};

const std::vector<std::string> kBookmarkNames = {"Greeting",  "Promise", "Price",
                                                 "Objection", "Closing", "Bookmark"};

// Draws one digit at a time; with firstNonZero the leading digit comes from 2 to 9, which rules
// out 1 as well as 0.
std::string Digits(Rng& rng, int count, bool firstNonZero) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            static_cast<char>('0' + (i == 0 && firstNonZero ? rng.Range(2, 9) : rng.Range(0, 9)));
    return text;
}

// A North American number: area code and local number, neither beginning with 0 or 1.
std::string TenDigits(Rng& rng) {
    return Digits(rng, 3, true) + Digits(rng, 7, true);
}

struct Party {
    std::string callerId;
    std::string calledParty;
    uint32_t callType;
    std::string direction;  // what the recorder states, if anything
};

// One draw splits the calls: 45% incoming, 40% outgoing, 15% internal. Internal calls leave
// direction empty, which PlanTree takes as nothing to state.
Party PickParty(Rng& rng, const std::string& extension) {
    const double kind = rng.Real();
    Party p;
    if (kind < 0.45) {  // incoming from outside
        const double shape = rng.Real();
        // The thresholds are cumulative: 0.6 to 0.75 means 15% with a leading 1, and a shape of
        // 0.9 yields the empty, withheld caller.
        p.callerId = shape < 0.6    ? TenDigits(rng)
                     : shape < 0.75 ? "1" + TenDigits(rng)
                     : shape < 0.85 ? Digits(rng, 7, true)
                     : shape < 0.93 ? ""  // withheld
                                    : "Anonymous";
        p.calledParty = extension;
        // Listing 2 twice gives it a larger share than the other values.
        p.callType = static_cast<uint32_t>(rng.Pick(std::vector<int>{2, 2, 5, 0, 9}));
        p.direction = "incoming";
        if (rng.Chance(0.2))
            p.callerId = ">" + p.callerId;
    } else if (kind < 0.85) {  // outgoing
        const double shape = rng.Real();
        // The inner parentheses are needed: "9" + "1" alone would try to add two character
        // pointers instead of joining strings.
        const std::string number = shape < 0.35   ? TenDigits(rng)
                                   : shape < 0.55 ? "1" + TenDigits(rng)
                                   : shape < 0.75 ? "9" + ("1" + TenDigits(rng))
                                   : shape < 0.9  ? Digits(rng, 7, true)
                                   : shape < 0.95 ? "*67" + TenDigits(rng)
                                                  : "#31#";
        p.callerId = number;
        // Both fields get the dialled number, so the marker added below touches the caller id
        // only. The extension still reaches the plan as terminal_id.
        p.calledParty = number;
        p.callType = static_cast<uint32_t>(rng.Pick(std::vector<int>{3, 3, 7, 0, 1}));
        p.direction = "outgoing";
        if (rng.Chance(0.2))
            p.callerId = "<" + p.callerId;
    } else {  // internal
        p.callerId = std::to_string(rng.Range(200, 699));
        if (rng.Chance(0.3))
            p.callerId = std::to_string(rng.Range(1000, 4999));
        p.calledParty = extension;
        p.callType = static_cast<uint32_t>(rng.Pick(std::vector<int>{4, 6, 0}));
    }
    return p;
}

// Cumulative thresholds again: 35% format 7, 25% format 6, 25% format 49 and 15% format 17. A draw
// of 0.7 gives 49.
uint32_t PickFormat(Rng& rng) {
    const double x = rng.Real();
    return x < 0.35 ? 7 : x < 0.6 ? 6 : x < 0.85 ? 49 : 17;
}

// Short calls dominate: 65% last 3 to 25 seconds, 28% last 25 to 75 and 7% last 75 to 200.
uint32_t PickSeconds(Rng& rng) {
    const double x = rng.Real();
    if (x < 0.65)
        return static_cast<uint32_t>(rng.Range(3, 25));
    if (x < 0.93)
        return static_cast<uint32_t>(rng.Range(25, 75));
    return static_cast<uint32_t>(rng.Range(75, 200));
}

annotations::ScorePage PickScorePage(Rng& rng, const std::string& title, int64_t when) {
    annotations::ScorePage page;
    page.title = title;
    page.scoredBy = rng.Pick(kUsers);
    page.scoredDate = when;
    const int questions = static_cast<int>(rng.Range(3, 6));
    for (int i = 0; i < questions; ++i) {
        annotations::ScoreQuestion q;
        q.text = "Question " + std::to_string(i + 1);
        q.type = static_cast<int>(rng.Range(0, 1));
        q.weight = static_cast<int>(rng.Range(1, 5));
        // -1 marks an open question. Otherwise the range follows the type: 0 to 4 for type 1, 0 or
        // 1 for type 0.
        q.answer = rng.Chance(0.1)
                       ? -1
                       : static_cast<int>(q.type == 1 ? rng.Range(0, 4) : rng.Range(0, 1));
        page.questions.push_back(q);
    }
    return page;
}

}  // namespace

TreePlan PlanTree(int count, uint64_t seed, const std::vector<std::string>& passPhrases,
                  const TreeOptions& options) {
    Rng rng(seed);
    TreePlan plan;
    const size_t recorders = static_cast<size_t>(rng.Range(3, 5));
    // Calls over sixty days from a fixed Monday, mostly in office hours.
    const int64_t start = 1704700800;  // 2024-01-08 00:00 UTC
    for (int i = 0; i < count; ++i) {
        const Recorder& recorder =
            kRecorders[static_cast<size_t>(rng.Range(0, int64_t(recorders) - 1))];
        CallPlan call;
        call.audioSeed = rng.Next();
        call.generation = rng.Chance(0.12) ? 4 : 6;
        call.format = PickFormat(rng);
        uint32_t seconds = PickSeconds(rng);
        // The length is derived from audioSeed, which saves an extra draw. With 10 to 20 seconds
        // and a seed of 25, 25 % 11 = 3 gives 13 seconds.
        if (options.maxSeconds > 0)  // the pick above still runs, so the seed's tree stays put
            seconds = options.minSeconds +
                      static_cast<uint32_t>(call.audioSeed %
                                            (options.maxSeconds - options.minSeconds + 1));
        call.samples = seconds * 8000;
        // The rare shift keeps the call within its day or on the midnight ending it: 07:00 less
        // seven hours is 00:00, 19:00 plus five is 24:00.
        const int64_t time = start + rng.Range(0, 59) * 86400 + rng.Range(7 * 3600, 19 * 3600) +
                             (rng.Chance(0.05) ? rng.Range(-7 * 3600, 5 * 3600) : 0);
        const std::string extension =
            std::to_string(recorder.firstExtension + static_cast<int>(rng.Range(0, 40)));
        const Party party = PickParty(rng, extension);
        const bool answered = !rng.Chance(0.06);

        call.Set("time", std::to_string(time));
        call.Set("duration", std::to_string(answered ? seconds : 0));
        call.Set("terminal_id", extension);
        call.Set("caller_id", party.callerId);
        call.Set("called_party", party.calledParty);
        // Unanswered calls ring 15 to 40 seconds and answered incoming ones 1 to 40. The others
        // mostly have no ring time.
        const uint32_t ring = party.direction == "incoming" || !answered
                                  ? static_cast<uint32_t>(rng.Range(answered ? 1 : 15, 40))
                                  : (rng.Chance(0.3) ? static_cast<uint32_t>(rng.Range(1, 20)) : 0);
        // A zero ring time is written for about half of such calls and left out for the rest, so
        // both forms occur.
        if (ring > 0 || rng.Chance(0.5))
            call.Set("ring_time", std::to_string(ring));
        if (!party.direction.empty() && rng.Chance(0.7))
            call.Set("direction", party.direction);
        call.Set("important", rng.Chance(0.08) ? "1" : "0");
        call.Set("system", recorder.system);
        call.Set("call_type", std::to_string(party.callType));
        call.Set("complete", rng.Chance(0.95) ? "1" : "0");
        if (rng.Chance(0.04))
            call.Set("silenced", "true");

        if (rng.Chance(0.3))
            call.comment = rng.Pick(kComments);
        if (rng.Chance(0.25)) {
            const int marks = static_cast<int>(rng.Range(1, 3));
            for (int m = 0; m < marks; ++m) {
                // Needs at least 8000 samples, one second: samples is unsigned and the subtraction
                // would wrap below that. In a 24000-sample call, a bookmark from 16000 with length
                // 40000 is cut to end at 24000.
                const int64_t from = rng.Range(0, call.samples - 8000);
                const int64_t length = rng.Range(4000, 40000);
                call.bookmarks.push_back({rng.Pick(kBookmarkNames), from,
                                          std::min<int64_t>(from + length, call.samples)});
            }
        }
        if (rng.Chance(0.3)) {
            const int entries = static_cast<int>(rng.Range(1, 4));
            // The first entry falls at least ten minutes after the call's end, and each later one
            // adds time, so the log stays in ascending order.
            int64_t when = time + seconds + rng.Range(600, 86400);
            for (int e = 0; e < entries; ++e) {
                const std::string user = rng.Pick(kUsers);
                const std::string what = rng.Pick(
                    std::vector<std::string>{"Audio playback", "Modified comment",
                                             "Exported as .wav file", "Added bookmark 'Promise'."});
                call.logEntries.emplace_back(when, "User '" + user + "': " + what);
                when += rng.Range(5, 7200);
            }
        }
        if (rng.Chance(0.15)) {
            call.scorePages.push_back(PickScorePage(rng, "Quality", time + 86400));
            if (rng.Chance(0.3))
                call.scorePages.push_back(PickScorePage(rng, "Compliance", time + 90000));
        }
        // The index is capped at the first two phrases, and a single phrase always yields index 0.
        if (!passPhrases.empty() && rng.Real() < options.encryptedShare)
            call.passPhrase = passPhrases[static_cast<size_t>(
                rng.Range(0, std::min<int64_t>(2, int64_t(passPhrases.size())) - 1))];

        if (call.generation == 4) {
            // Older recorders: markers in the caller id, a few systems that stored local time,
            // and header format 4 without a duration for the reader to estimate.
            call.headerFormat = static_cast<uint32_t>(rng.Pick(std::vector<int>{1, 2, 3, 4, 4}));
            if (!call.passPhrase.empty() && call.headerFormat == 1)
                call.headerFormat = 3;  // an encrypted header is always whole
            call.keyType = static_cast<int>(rng.Range(0, 2));
            if (rng.Chance(0.3))
                call.Set("system",
                         rng.Pick(std::vector<std::string>{"RDQA", "TBwQA", "Pulse Ledger"}));
            if (call.headerFormat == 4 && rng.Chance(0.5))
                call.Set("duration", "0");
            // Log entries and score pages are dropped after being drawn, as RunFile also refuses
            // them for generation 4. Comment and bookmarks stay.
            call.logEntries.clear();
            call.scorePages.clear();
        }

        char name[64];
        const time_t t = static_cast<time_t>(time);
        struct tm utc {};
        gmtime_r(&t, &utc);
        char day[16];
        strftime(day, sizeof day, "%Y-%m-%d", &utc);
        // The running number keeps names distinct even when two calls share second and extension,
        // as in 20240108-093000-215-0001.zel. Above 9999 it simply grows wider.
        snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%s-%04d.zel", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                 extension.c_str(), i + 1);
        plan.calls.emplace_back(recorder.folder + "/" + day + "/" + name, call);
    }
    return plan;
}
