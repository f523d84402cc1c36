// zelgen: writes call recordings for tests, demonstrations and benchmarks.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "scoring/ZelScoreForm.h"
#include "scoring/ZelScoreFormFile.h"
#include "tools/common/ToolLog.h"
#include "tools/zelgen/RecordingWriter.h"
#include "tools/zelgen/TreeGenerator.h"

namespace {

// The defaults quoted here are set elsewhere, such as 10 seconds in RunFile and the 20 percent
// share in TreeOptions, so a changed default has to be changed in this text too.
const char* kUsage =
    "Usage:\n"
    "  zelgen file OUT [options]       write one recording\n"
    "  zelgen tree DIR --count N --seed S [--pass P]...\n"
    "                                  write N varied recordings below DIR\n"
    "  zelgen form OUT --title T --question TEXT:yesno|graded:WEIGHT...\n"
    "                                  write a score form\n"
    "\n"
    "Options of 'file':\n"
    "  --generation 6|4        container generation (default 6)\n"
    "  --format 6|7|17|49      A-law, mu-law, IMA ADPCM, GSM 06.10 (default 7)\n"
    "  --seconds N             length of the synthetic speech (default 10)\n"
    "  --seed S                seed of the synthetic speech (default 1)\n"
    "  --time T                call start, seconds since 1970 UTC\n"
    "  --duration N  --ring-time N  --call-type N  --important 0|1  --complete 0|1\n"
    "  --terminal-id X  --caller-id X  --called-party X  --system NAME\n"
    "  --direction incoming|outgoing  --silenced\n"
    "  --attr NAME=VALUE       any other header attribute (repeatable)\n"
    "  --comment TEXT\n"
    "  --bookmark NAME:START:END   sample positions (repeatable)\n"
    "  --log TEXT              one file-log entry (repeatable)\n"
    "  --score TITLE:ANSWERS   a score page; one question per character: y/n answer a\n"
    "                          yes/no question, 0-4 a graded one, '-' leaves one open\n"
    "  --pass P                encrypt under this pass phrase\n"
    "  --header-format 1-4     generation 4 only (default 3); 1 only unencrypted\n"
    "  --key-type 0-2          generation 4 encryption: AES-128/192/256 (default 2)\n"
    "\n"
    "Options of 'tree':\n"
    "  --count N               number of recordings (required)\n"
    "  --seed S                the same seed writes the same tree (default 1)\n"
    "  --pass P                up to two pass phrases; about one call in five is encrypted\n"
    "                          (default: zelgen-one and zelgen-two)\n"
    "  --plain                 encrypt nothing\n"
    "  --encrypt PERCENT       share of calls encrypted (default 20)\n"
    "  --seconds A-B           call lengths evenly spread from A to B seconds (default: a\n"
    "                          realistic mix of seconds to minutes)\n";

// Marks a mistake on the command line. main answers it with a hint to --help and exit code 2,
// while other failures exit with 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Accepts plain decimal digits only: no sign, space or empty text. The limit of 19 characters is
// tested before std::stoull runs, and since 9999999999999999999 still fits into 64 bits, the
// conversion cannot overflow. Leading zeros count towards the 19.
uint64_t Number(const std::string& option, const std::string& text, uint64_t max) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 19 || std::stoull(text) > max)
        throw UsageError("bad value for " + option + ": '" + text + "'");
    return std::stoull(text);
}

// Strips one leading minus and leaves the rest to Number, so "-5" gives -5 while "--5" is refused.
// The bound INT64_MAX keeps the negation in range.
int64_t SignedNumber(const std::string& option, const std::string& text) {
    if (!text.empty() && text[0] == '-')
        return -static_cast<int64_t>(Number(option, text.substr(1), INT64_MAX));
    return static_cast<int64_t>(Number(option, text, INT64_MAX));
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part, so
// the result is never empty.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(separator, from);
        // For the last part, at is npos and the count becomes huge; substr cuts it off at the end
        // of the text.
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

annotations::ScorePage ParseScore(const std::string& text, int64_t when) {
    // Searching from the right lets the title hold colons.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        throw UsageError("--score needs TITLE:ANSWERS");
    annotations::ScorePage page;
    page.title = text.substr(0, colon);
    page.scoredBy = "zelgen";
    page.scoredDate = when;
    int n = 0;
    // Each character becomes one question, so "Quality:y3-" gives a yes/no question answered 0, a
    // graded one answered 3 and an open yes/no one with -1. Nothing after the colon gives a page
    // without questions.
    for (char c : text.substr(colon + 1)) {
        annotations::ScoreQuestion q;
        q.text = "Question " + std::to_string(++n);
        if (c == 'y' || c == 'n' || c == '-') {
            q.type = 0;
            // Yes is stored as 0 and no as 1, the order of the choices and not a truth value.
            q.answer = c == 'y' ? 0 : c == 'n' ? 1 : -1;
        } else if (c >= '0' && c <= '4') {
            q.type = 1;
            q.answer = c - '0';
        } else {
            throw UsageError(std::string("bad score answer '") + c + "'");
        }
        page.questions.push_back(q);
    }
    return page;
}

// Collects the options first and checks their combinations after the loop, because they may come
// in any order. Nothing is written until all checks have passed.
int RunFile(const std::vector<std::string>& args) {
    // rfind with position 0 only tests for the prefix "--", so an option standing where the path
    // belongs is refused and not taken as a file name.
    if (args.empty() || args[0].rfind("--", 0) == 0)
        throw UsageError("'file' needs the output path");
    const std::string out = args[0];
    CallPlan plan;
    uint64_t seconds = 10;
    std::vector<std::string> scores;
    std::map<std::string, std::string> attributes = {
        {"time", "1704790800"}, {"terminal_id", "201"}, {"caller_id", "2125551234"},
        {"call_type", "2"},     {"complete", "1"},      {"important", "0"},
    };
    // Fixes the sequence in which attributes go into the plan. The duration has its place here but
    // no value in the map above, since its default depends on --seconds.
    std::vector<std::string> order = {"time",      "duration", "terminal_id", "caller_id",
                                      "call_type", "complete", "important"};
    // Appends a name only when neither the map nor the order knows it. Checking the order too
    // stops --duration from being listed twice; a repeated option just replaces the value.
    auto setAttr = [&](const std::string& name, const std::string& value) {
        if (!attributes.count(name) && std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
        attributes[name] = value;
    };
    const std::map<std::string, std::string> plainAttributes = {{"--terminal-id", "terminal_id"},
                                                                {"--caller-id", "caller_id"},
                                                                {"--called-party", "called_party"},
                                                                {"--system", "system"}};
    const std::map<std::string, std::string> numberAttributes = {{"--duration", "duration"},
                                                                 {"--ring-time", "ring_time"},
                                                                 {"--call-type", "call_type"},
                                                                 {"--important", "important"},
                                                                 {"--complete", "complete"}};
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--silenced") {
            setAttr("silenced", "true");
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError("missing value for " + option);
        // Takes the next argument as the value whatever it looks like and moves i past it. Options
        // without a value must therefore be handled above, as --silenced is.
        const std::string value = args[++i];
        if (option == "--generation") {
            plan.generation = static_cast<int>(Number(option, value, 6));
            if (plan.generation != 4 && plan.generation != 6)
                throw UsageError("--generation is 4 or 6");
        } else if (option == "--format") {
            // Number only bounds the value so that the cast is harmless; the list below decides
            // which formats are accepted.
            plan.format = static_cast<uint32_t>(Number(option, value, 255));
            if (plan.format != 6 && plan.format != 7 && plan.format != 17 && plan.format != 49)
                throw UsageError("--format is 6, 7, 17 or 49");
        } else if (option == "--seconds") {
            seconds = Number(option, value, 3600);
        } else if (option == "--seed") {
            // The bound is 2^63 - 1, which has 19 digits and so fits the length limit in Number.
            plan.audioSeed = Number(option, value, UINT64_MAX >> 1);
        } else if (option == "--time") {
            setAttr("time", std::to_string(SignedNumber(option, value)));
        } else if (plainAttributes.count(option)) {
            setAttr(plainAttributes.at(option), value);
        } else if (numberAttributes.count(option)) {
            // Going through Number and back normalizes the text: "007" is stored as "7".
            setAttr(numberAttributes.at(option), std::to_string(Number(option, value, UINT32_MAX)));
        } else if (option == "--direction") {
            if (value != "incoming" && value != "outgoing")
                throw UsageError("--direction is incoming or outgoing");
            setAttr("direction", value);
        } else if (option == "--attr") {
            // Splits at the first equals sign, so the value may contain more of them. The name
            // must not be empty, but the value may.
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--attr needs NAME=VALUE");
            setAttr(value.substr(0, eq), value.substr(eq + 1));
        } else if (option == "--comment") {
            plan.comment = value;
        } else if (option == "--bookmark") {
            const std::vector<std::string> parts = Split(value, ':');
            if (parts.size() < 3)
                throw UsageError("--bookmark needs NAME:START:END");
            // The last two parts are the positions and all parts before them form the name.
            // "a:b:0:800" has four parts: the loop joins "a" and "b", leaving 0 and 800 as start
            // and end.
            const size_t n = parts.size();
            std::string name = parts[0];
            for (size_t k = 1; k + 2 < n; ++k)
                name += ":" + parts[k];
            plan.bookmarks.push_back(
                {name, static_cast<int64_t>(Number(option, parts[n - 2], INT32_MAX)),
                 static_cast<int64_t>(Number(option, parts[n - 1], INT32_MAX))});
        } else if (option == "--log") {
            // The time 0 is a placeholder: --time may still follow, so the real time is filled in
            // after the loop.
            plan.logEntries.emplace_back(0, value);
        } else if (option == "--score") {
            // Kept as raw text until the call's time is known, because ParseScore needs the
            // scoring date.
            scores.push_back(value);
        } else if (option == "--pass") {
            // An empty pass phrase stands for no encryption in the plan, so it cannot be accepted
            // as a phrase.
            if (value.empty())
                throw UsageError("--pass needs a pass phrase");
            plan.passPhrase = value;
        } else if (option == "--header-format") {
            plan.headerFormat = static_cast<uint32_t>(Number(option, value, 4));
            if (plan.headerFormat < 1)
                throw UsageError("--header-format is 1 to 4");
        } else if (option == "--key-type") {
            plan.keyType = static_cast<int>(Number(option, value, 2));
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    // The cap of 3600 seconds makes this at most 28,800,000 samples, well within 32 bits.
    plan.samples = static_cast<uint32_t>(seconds * 8000);
    // An explicit --duration wins, even when it differs from the length of the audio.
    if (!attributes.count("duration"))
        attributes["duration"] = std::to_string(seconds);
    for (const auto& name : order)
        if (attributes.count(name))
            plan.Set(name, attributes[name]);
    // Read back from the plan so that a time set through --attr counts as much as one from --time.
    const int64_t time = std::stoll(plan.Get("time", "0"));
    // Log entries are dated one hour after the call's start and score pages two hours after it.
    for (auto& entry : plan.logEntries)
        entry.first = time + 3600;
    for (const auto& score : scores)
        plan.scorePages.push_back(ParseScore(score, time + 7200));
    if (plan.generation == 4 && (!plan.logEntries.empty() || !plan.scorePages.empty()))
        throw UsageError("generation-4 recordings hold no file log and no score pages");
    // Readers accept an encrypted header only whole (1440 bytes); header format 1 is shorter.
    if (plan.generation == 4 && plan.headerFormat == 1 && !plan.passPhrase.empty())
        throw UsageError(
            "an encrypted generation-4 recording has a 1440-byte header: "
            "--header-format 1 cannot be encrypted");

    ToolLog log;
    std::string error;
    if (!WriteRecording(out, plan, log, error)) {
        std::fprintf(stderr, "zelgen: %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// Reads the options, lets PlanTree lay out the whole tree, then writes the calls one by one. The
// first failure ends the run, and recordings written before it stay on disk.
int RunTree(const std::vector<std::string>& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0)
        throw UsageError("'tree' needs the folder");
    const std::string root = args[0];
    // -1 means not given, which tells a missing --count from --count 0; the latter is accepted and
    // writes no recordings.
    int64_t count = -1;
    uint64_t seed = 1;
    bool plain = false;
    std::vector<std::string> passes;
    TreeOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--plain") {
            plain = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError("missing value for " + option);
        const std::string value = args[++i];
        if (option == "--count")
            count = static_cast<int64_t>(Number(option, value, 1000000));
        else if (option == "--seed")
            seed = Number(option, value, UINT64_MAX >> 1);
        else if (option == "--pass" && !value.empty())
            passes.push_back(value);
        else if (option == "--encrypt")
            options.encryptedShare = static_cast<double>(Number(option, value, 100)) / 100.0;
        else if (option == "--seconds") {
            // Splits at the first dash; a second one, as in "5-10-20", ends up in the upper bound,
            // where Number refuses it.
            const auto dash = value.find('-');
            if (dash == std::string::npos)
                throw UsageError("--seconds needs A-B");
            options.minSeconds = static_cast<uint32_t>(Number(option, value.substr(0, dash), 3600));
            options.maxSeconds =
                static_cast<uint32_t>(Number(option, value.substr(dash + 1), 3600));
            // Zero is refused because a maxSeconds of 0 selects the realistic mix in PlanTree, and
            // its bookmark positions need calls of at least one second.
            if (options.minSeconds == 0 || options.minSeconds > options.maxSeconds)
                throw UsageError("--seconds needs 1 <= A <= B");
        } else
            throw UsageError("unknown option " + option);
    }
    if (count < 0)
        throw UsageError("'tree' needs --count N");
    // The counters in encrypted below have two slots, one per phrase, so this limit must hold
    // before they are used.
    if (passes.size() > 2)
        throw UsageError("'tree' takes at most two pass phrases");
    if (passes.empty() && !plain)
        passes = {"zelgen-one", "zelgen-two"};
    // --plain wins over any --pass, wherever the two stand on the command line.
    if (plain)
        passes.clear();

    // The cast to int is lossless, as --count is capped at 1000000.
    const TreePlan plan = PlanTree(static_cast<int>(count), seed, passes, options);
    ToolLog log;
    int older = 0, encrypted[2] = {0, 0};
    for (const auto& [relative, call] : plan.calls) {
        const std::filesystem::path path = std::filesystem::path(root) / relative;
        std::error_code ec;
        // The outcome is judged by ec and not by the return value, which is also false when the
        // folder already exists, as it does for the second call of a day.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "zelgen: cannot create %s: %s\n", path.parent_path().c_str(),
                         ec.message().c_str());
            return 1;
        }
        std::string error;
        if (!WriteRecording(path.string(), call, log, error)) {
            std::fprintf(stderr, "zelgen: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        older += call.generation == 4;
        // An unencrypted call has an empty phrase and matches none of these, since empty phrases
        // are never put into passes.
        for (size_t p = 0; p < passes.size(); ++p)
            encrypted[p] += call.passPhrase == passes[p];
    }
    std::printf("zelgen: wrote %zu recordings below %s (%d of generation 4", plan.calls.size(),
                root.c_str(), older);
    // Phrases are reported by position, counted from 1, and their text is not printed.
    for (size_t p = 0; p < passes.size(); ++p)
        std::printf(", %d encrypted under pass phrase %zu", encrypted[p], p + 1);
    std::printf(")\n");
    return 0;
}

// "TEXT:yesno:WEIGHT" or "TEXT:graded:WEIGHT"; the text may hold colons.
ZelScoreQuestionPtr ParseQuestion(const std::string& text) {
    const auto weightAt = text.rfind(':');
    // Finds the second colon from the right and passes npos on if there was none. For "Tone:
    // ok?:graded:3" the text is "Tone: ok?". With ":5" the search wraps to npos, finds the colon
    // at 0 again and is refused below, like any empty text.
    const auto kindAt = weightAt == std::string::npos ? weightAt : text.rfind(':', weightAt - 1);
    if (kindAt == std::string::npos || kindAt == 0)
        throw UsageError("--question needs TEXT:yesno|graded:WEIGHT");
    const std::string kind = text.substr(kindAt + 1, weightAt - kindAt - 1);
    if (kind != "yesno" && kind != "graded")
        throw UsageError("bad question kind '" + kind + "'");
    // Weights from 0 to 1000 pass; a missing one is refused by Number as empty text.
    const int weight = static_cast<int>(Number("--question", text.substr(weightAt + 1), 1000));
    return std::make_shared<ZelScoreQuestion>(
        text.substr(0, kindAt),
        kind == "graded" ? ZelScoreQuestion::kGraded : ZelScoreQuestion::kYesNo, weight);
}

// Each option here takes exactly one value, so the loop steps in pairs. Questions are added in
// command-line order. At least one is required, while a title is not.
int RunForm(const std::vector<std::string>& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0)
        throw UsageError("'form' needs the output path");
    ZelScoreForm form;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError("missing value for " + args[i]);
        if (args[i] == "--title")
            form.SetTitle(args[i + 1]);
        else if (args[i] == "--question")
            form.GetQuestions().push_back(ParseQuestion(args[i + 1]));
        else
            throw UsageError("unknown option " + args[i]);
    }
    if (form.GetQuestions().empty())
        throw UsageError("'form' needs at least one --question");
    if (!zelscore::SaveScoreForm(args[0], form)) {
        std::fprintf(stderr, "zelgen: cannot write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Only character handling changes; number formatting stays in the "C" locale, so decimal
    // points do not depend on the environment.
    setlocale(LC_CTYPE, "C.UTF-8");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // Requested help goes to stdout with code 0; a call without arguments is an error, so the
        // same text goes to stderr with code 2.
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // Help wins wherever it stands, so a command line containing it writes no recording.
    for (const auto& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    try {
        // Drops the command word, so that index 0 is the output path in each Run function.
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "file")
            return RunFile(rest);
        if (args[0] == "tree")
            return RunTree(rest);
        if (args[0] == "form")
            return RunForm(rest);
        throw UsageError("unknown command '" + args[0] + "'");
    } catch (const UsageError& e) {
        // UsageError derives from std::exception, so its handler has to stay ahead of the general
        // one, or exit code 2 would never be returned.
        std::fprintf(stderr, "zelgen: %s\nTry 'zelgen --help'.\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelgen: %s\n", e.what());
        return 1;
    }
}
