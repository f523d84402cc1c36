#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "ToolRunner.h"
#include "tests/support/TempDir.h"

namespace {

// Damaged recordings must end in a clean answer: a report (exit 0, one JSON object) or a
// message on standard error (exit 1), never a crash or a hang.
void ExpectCleanAnswer(const std::string& path, const std::string& what) {
    const ToolResult r = Sonnexctl({"info", path, "--pass", "k1", "--json"});
    ASSERT_TRUE(r.exited) << what << ": killed by signal " << r.status;
    ASSERT_TRUE(r.status == 0 || r.status == 1) << what << ": status " << r.status;
    if (r.status == 1) {
        EXPECT_EQ(r.err.rfind("sonnexctl: ", 0), 0u) << what;
        EXPECT_TRUE(r.out.empty()) << what;
        return;
    }
    std::istringstream in(r.out);
    boost::property_tree::ptree json;
    EXPECT_NO_THROW(boost::property_tree::read_json(in, json)) << what << "\n" << r.out;
}

class SonnexctlFuzzTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SonnexctlFuzzTest, TruncatedAndBitFlippedRecordingsGiveACleanAnswer) {
    TempDir dir;
    const std::string original = dir.File("original.zel");
    std::vector<std::string> args = {"file", original, "--seconds", "1"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const ToolResult made = Zelgen(args);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string bytes = ReadWholeFile(original);
    const std::string path = dir.File("damaged.zel");

    // Cut at every length through the structured start, then in steps through the rest.
    std::vector<size_t> lengths;
    for (size_t n = 0; n < std::min<size_t>(bytes.size(), 72); ++n)
        lengths.push_back(n);
    for (size_t n = 72; n < bytes.size(); n += n < 1600 ? 37 : 1999)
        lengths.push_back(n);
    for (size_t n : lengths) {
        WriteWholeFile(path, bytes.substr(0, n));
        ExpectCleanAnswer(path, "cut at " + std::to_string(n));
    }

    // Flip bits, mostly where the chunk headers, the header text and the older fixed header
    // live; the positions come from a fixed sequence so a failure can be replayed.
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 90; ++round) {
        std::string damaged = bytes;
        const size_t span =
            round % 3 == 0 ? damaged.size() : std::min<size_t>(damaged.size(), 1600);
        const int flips = 1 + static_cast<int>(next() % 3);
        std::string what = "flipped";
        for (int f = 0; f < flips; ++f) {
            const size_t at = next() % span;
            const int bit = static_cast<int>(next() % 8);
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            what += " " + std::to_string(at) + ":" + std::to_string(bit);
        }
        WriteWholeFile(path, damaged);
        ExpectCleanAnswer(path, what);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SonnexctlFuzzTest,
    ::testing::Values(
        std::vector<std::string>{"--format", "7", "--comment", "note", "--bookmark", "B:10:900",
                                 "--log", "User 'a': Audio playback", "--score", "Q:y4-"},
        std::vector<std::string>{"--format", "49", "--pass", "k1", "--log", "entry", "--score",
                                 "Q:yn"},
        std::vector<std::string>{"--generation", "4", "--format", "17", "--header-format", "4",
                                 "--duration", "0", "--comment", "old", "--bookmark", "B:1:2"},
        std::vector<std::string>{"--generation", "4", "--format", "6", "--pass", "k1"}));

}  // namespace
