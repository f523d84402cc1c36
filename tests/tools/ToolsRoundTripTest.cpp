/*
 * Makes recordings, folder trees and score forms with one tool and reads them back, recordings
 * through the other tool and forms through the scoring library. The expected values come from the
 * flags given to the generator, so a fault on either side shows as a difference. Recordings are
 * checked through the JSON of `info`, the size of the decoded audio and the refusal to open
 * without the right pass phrase. The last test fixes the exit statuses and messages that scripts
 * can rely on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "ToolRunner.h"
#include "scoring/ZelScoreForm.h"
#include "scoring/ZelScoreFormFile.h"
#include "tests/support/TempDir.h"

namespace {

using boost::property_tree::ptree;

// Throws on text that is not valid JSON, which fails the calling test.
ptree Json(const std::string& text) {
    std::istringstream in(text);
    ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

// Keeps the order in which `info` lists the chunks, so a test can check the sequence and not just
// the presence.
std::vector<std::string> Tags(const ptree& info) {
    std::vector<std::string> tags;
    for (const auto& [key, chunk] : info.get_child("chunks"))
        tags.push_back(chunk.get<std::string>("tag"));
    return tags;
}

// Values that are awkward to carry are chosen on purpose: a direction marker, quotes, a line
// break, a two-byte letter, and a colon inside a bookmark name.
TEST(ToolsTest, OneRecordingFromFlagsReadsBackInEveryJsonKey) {
    TempDir dir;
    const std::string path = dir.File("call.zel");
    const ToolResult made = Zelgen({"file",          path,
                                    "--format",      "49",
                                    "--seconds",     "2",
                                    "--time",        "1700000000",
                                    "--caller-id",   "<2125551234",
                                    "--call-type",   "0",
                                    "--terminal-id", "305",
                                    "--ring-time",   "12",
                                    "--system",      "QR1000",
                                    "--attr",        "custom=x y",
                                    "--comment",     "Caf\xC3\xA9 \"quoted\"\nsecond line",
                                    "--bookmark",    "Greeting:800:4000",
                                    "--bookmark",    "Odd:name:5:9",
                                    "--log",         "User 'a': Audio playback",
                                    "--log",         "User 'b': Modified comment",
                                    "--score",       "Quality:yn4-",
                                    "--score",       "Sales:",
                                    "--pass",        "s3cret"});
    ASSERT_EQ(made.status, 0) << made.err;

    // The wrong phrase comes first, so the tool must go on to the next one, and pass_index,
    // counted from zero, must be 1.
    const ToolResult info =
        Sonnexctl({"info", path, "--pass", "wrong", "--pass", "s3cret", "--json"});
    ASSERT_TRUE(info.exited);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find("s3cret"), std::string::npos);  // never the pass phrase itself
    const ptree j = Json(info.out);
    EXPECT_EQ(j.get<std::string>("path"), path);
    EXPECT_EQ(j.get<int>("generation"), 6);
    EXPECT_TRUE(j.get<bool>("encrypted"));
    EXPECT_EQ(j.get<int>("pass_index"), 1);
    EXPECT_EQ(Tags(j), (std::vector<std::string>{"HDR1", "ENC1", "LOG1", "SCR1", "WAVE"}));
    // Property trees keep array elements under empty keys, so the empty part between the two dots
    // picks the first chunk.
    EXPECT_EQ(j.get<uint64_t>("chunks..offset"), 8u);
    EXPECT_EQ(j.get<std::string>("header.caller_id"), "<2125551234");
    EXPECT_EQ(j.get<std::string>("header.ring_time"), "12");
    EXPECT_EQ(j.get<std::string>("header.custom"), "x y");
    EXPECT_EQ(j.get<std::string>("header.time"), "1700000000");
    EXPECT_EQ(j.get<std::string>("comment"), "Caf\xC3\xA9 \"quoted\"\nsecond line");
    const ptree& marks = j.get_child("bookmarks");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks.front().second.get<std::string>("name"), "Greeting");
    // The name may hold colons, as the numbers are taken from the end: "Odd:name:5:9" is the name
    // "Odd:name" with the end 9.
    EXPECT_EQ(marks.back().second.get<std::string>("name"), "Odd:name");
    EXPECT_EQ(marks.back().second.get<int>("end"), 9);
    // Call type 0 gives no direction here, so the "<" in front of the caller id has to supply it.
    EXPECT_EQ(j.get<int>("direction"), 3);  // the marker decides once the call type cannot
    EXPECT_EQ(j.get<int>("format"), 49);
    // Two seconds at 8000 samples a second.
    EXPECT_EQ(j.get<int>("samples"), 16000);
    const std::string log = j.get<std::string>("log");
    // Only the end of each log line is compared, from the space before the user on; what stands
    // before it is left open.
    EXPECT_NE(log.find(" User 'a': Audio playback\n"), std::string::npos);
    EXPECT_NE(log.find(" User 'b': Modified comment\n"), std::string::npos);
    const ptree& pages = j.get_child("score_pages");
    // "Sales:" has no answers, yet it must still come back as a page, with 0 percent.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.front().second.get<std::string>("title"), "Quality");
    // The percentage is given to one decimal: 2 of 3 is 66.66..., reported as 66.7.
    EXPECT_DOUBLE_EQ(pages.front().second.get<double>("percent"), 66.7);  // 2 of 3
    EXPECT_DOUBLE_EQ(pages.back().second.get<double>("percent"), 0.0);

    const ToolResult text = Sonnexctl({"info", path, "--pass", "s3cret"});
    EXPECT_EQ(text.status, 0);
    // The plain text counts pass phrases from one, while the JSON counts from zero.
    EXPECT_NE(text.out.find("opened by pass phrase 1"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("s3cret"), std::string::npos);
}

// Every generation, format and encryption, read back and decoded to raw samples.
TEST(ToolsTest, EveryKindOfRecordingOpensAndDecodes) {
    // What each set of flags must read back as. passIndex is the position in the list p1, p2
    // offered below, or -1 for a recording that is not encrypted. Three seconds make 24000
    // samples; in blocks of 504 that needs 48 blocks, hence 24192.
    struct Case {
        std::vector<std::string> flags;
        int generation;
        int samples;  // whole blocks of the coding
        int passIndex;
    } const cases[] = {
        {{"--format", "7"}, 6, 24000, -1},
        {{"--format", "6", "--pass", "p2"}, 6, 24000, 1},
        {{"--format", "17"}, 6, 24192, -1},  // IMA blocks of 504, the last filled with silence
        {{"--format", "49", "--pass", "p1"}, 6, 24000, 0},
        {{"--generation", "4", "--format", "7", "--header-format", "1"}, 4, 24000, -1},
        {{"--generation", "4", "--format", "49", "--header-format", "4", "--duration", "0"},
         4,
         24000,
         -1},
        {{"--generation", "4", "--format", "17", "--pass", "p2", "--key-type", "0"}, 4, 24192, 1},
        {{"--generation", "4", "--format", "6", "--pass", "p1"}, 4, 24000, 0},
        // 4950 bytes of frames: padded to whole cipher blocks, the last frame stays.
        {{"--generation", "4", "--format", "49", "--pass", "p2", "--key-type", "1"}, 4, 24000, 1},
    };
    TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        // The counter is raised first, so the first case is c1.zel, the name the piped check after
        // the loop uses.
        const std::string path = dir.File("c" + std::to_string(++n) + ".zel");
        std::vector<std::string> args = {"file", path, "--seconds", "3"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolResult made = Zelgen(args);
        ASSERT_EQ(made.status, 0) << made.err;

        const ToolResult info = Sonnexctl({"info", path, "--pass", "p1", "--pass", "p2", "--json"});
        ASSERT_EQ(info.status, 0) << n << info.err;
        const ptree j = Json(info.out);
        EXPECT_EQ(j.get<int>("generation"), c.generation) << n;
        EXPECT_EQ(j.get<int>("samples"), c.samples) << n;
        EXPECT_EQ(j.get<int>("pass_index"), c.passIndex) << n;
        EXPECT_EQ(j.get<int>("header.duration"), 3) << n;

        // The same output name serves every round, so `audio` has to replace the file left by the
        // case before.
        const std::string raw = dir.File("c.raw");
        const ToolResult audio =
            Sonnexctl({"audio", path, "--pass", "p1", "--pass", "p2", "-o", raw});
        EXPECT_EQ(audio.status, 0) << audio.err;
        // Each sample takes two bytes: 24192 samples make a file of 48384 bytes.
        EXPECT_EQ(std::filesystem::file_size(raw), size_t(c.samples) * 2) << n;

        if (c.passIndex >= 0) {
            // No phrase and a wrong phrase must be refused alike, with nothing on standard output,
            // so no part of the report appears before the refusal.
            for (const auto& passes : {std::vector<std::string>{}, {"--pass", "nope"}}) {
                std::vector<std::string> a = {"info", path};
                a.insert(a.end(), passes.begin(), passes.end());
                const ToolResult locked = Sonnexctl(a);
                EXPECT_EQ(locked.status, 1) << n;
                EXPECT_NE(locked.err.find("encrypted"), std::string::npos) << locked.err;
                EXPECT_TRUE(locked.out.empty());
            }
        }
    }
    // With "-" the samples go to standard output, and nothing else may be mixed in: 24000 samples
    // are exactly 48000 bytes.
    const ToolResult piped = Sonnexctl({"audio", dir.File("c1.zel"), "-o", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out.size(), 48000u);
}

// Maps each file's path below `root` to its whole content. Relative keys let trees made in
// different folders compare equal.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] =
                ReadWholeFile(entry.path().string());
    return files;
}

TEST(ToolsTest, TreeIsTheSameForASeedAndReadsBack) {
    TempDir dir;
    const std::string a = dir.File("a"), b = dir.File("b"), c = dir.File("c");
    ASSERT_EQ(
        Zelgen({"tree", a, "--count", "40", "--seed", "7", "--pass", "k1", "--pass", "k2"}).status,
        0);
    ASSERT_EQ(
        Zelgen({"tree", b, "--count", "40", "--seed", "7", "--pass", "k1", "--pass", "k2"}).status,
        0);
    ASSERT_EQ(
        Zelgen({"tree", c, "--count", "40", "--seed", "8", "--pass", "k1", "--pass", "k2"}).status,
        0);
    const auto first = Tree(a);
    EXPECT_EQ(first.size(), 40u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of forty recordings.
    EXPECT_TRUE(first == Tree(b));
    EXPECT_FALSE(first == Tree(c));

    std::set<std::string> folders;
    std::set<int> generations, formats, passIndexes;
    for (const auto& [relative, bytes] : first) {
        // The part before the first slash is the top folder of the recording.
        folders.insert(relative.substr(0, relative.find('/')));
        const ToolResult info =
            Sonnexctl({"info", a + "/" + relative, "--pass", "k1", "--pass", "k2", "--json"});
        ASSERT_EQ(info.status, 0) << relative << info.err;
        const ptree j = Json(info.out);
        generations.insert(j.get<int>("generation"));
        formats.insert(j.get<int>("format"));
        passIndexes.insert(j.get<int>("pass_index"));
        EXPECT_GT(j.get<int>("samples"), 0);
    }
    // The forty recordings of seed 7 must between them cover both generations, all four formats,
    // and no encryption as well as each of the two phrases. A change to the seed, the count or the
    // generator's choices can break these sets without any recording being unreadable.
    EXPECT_GE(folders.size(), 3u);
    EXPECT_EQ(generations, (std::set<int>{4, 6}));
    EXPECT_EQ(formats, (std::set<int>{6, 7, 17, 49}));
    EXPECT_EQ(passIndexes, (std::set<int>{-1, 0, 1}));
}

TEST(ToolsTest, AScoreFormFromFlagsReadsBack) {
    TempDir dir;
    const std::string path = dir.File("Call Quality.Form");
    // A question is split from its end: "Said: hello:yesno:2" is the text "Said: hello", the kind
    // yesno and the weight 2.
    ASSERT_EQ(Zelgen({"form", path, "--title", "Quality", "--question", "Said: hello:yesno:2",
                      "--question", "Tone:graded:4"})
                  .status,
              0);
    ZelScoreForm form;
    // The file is called "Call Quality" and the stored title is "Quality", so the check below
    // shows which of the two was loaded.
    ASSERT_TRUE(zelscore::LoadScoreForm(path, form, zelscore::TitleFrom::Stored));
    EXPECT_EQ(form.GetTitle(), "Quality");
    ASSERT_EQ(form.GetQuestions().size(), 2u);
    const struct {
        const char* text;
        int type;
        int weight;
    } expected[] = {{"Said: hello", ZelScoreQuestion::kYesNo, 2},
                    {"Tone", ZelScoreQuestion::kGraded, 4}};
    // The size was asserted above, so both indexes exist.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(form.GetQuestions()[i]->GetText(), expected[i].text);
        EXPECT_EQ(form.GetQuestions()[i]->GetType(), expected[i].type);
        EXPECT_EQ(form.GetQuestions()[i]->GetWeight(), expected[i].weight);
    }
}

TEST(ToolsTest, UsageErrorsAndHelp) {
    TempDir dir;
    // `zelgen` picks the tool to run. Status 2 stands for a command line that is refused, 1 for an
    // accepted command that then fails, such as a missing input or target folder, and 0 for the
    // help text.
    struct Case {
        bool zelgen;
        std::vector<std::string> args;
        int status;
    } const cases[] = {
        {true, {"--help"}, 0},
        {false, {"--help"}, 0},
        {true, {}, 2},
        {false, {}, 2},
        {true, {"file", dir.File("x.zel"), "--format", "8"}, 2},
        {true, {"file", dir.File("x.zel"), "--generation", "4", "--log", "x"}, 2},
        {true,
         {"file", dir.File("x.zel"), "--generation", "4", "--header-format", "1", "--pass", "p"},
         2},
        {true, {"tree", dir.File("t")}, 2},
        {false, {"play", "x"}, 2},
        {false, {"audio", dir.File("x.zel")}, 2},
        {false, {"info", dir.File("missing.zel")}, 1},
        {false, {"info", dir.path()}, 1},
        {true, {"file", dir.File("y.zel"), "--attr", "bad name=1"}, 1},
        {true, {"form", dir.File("f.Form")}, 2},
        {true, {"form", dir.File("f.Form"), "--question", "x:scale:1"}, 2},
        {true, {"form", dir.File("f.Form"), "--question", "no kind"}, 2},
        {true, {"form", dir.File("none/f.Form"), "--question", "x:yesno:1"}, 1},
    };
    for (const auto& c : cases) {
        const ToolResult r = c.zelgen ? Zelgen(c.args) : Sonnexctl(c.args);
        EXPECT_TRUE(r.exited);
        // Two cases pass no arguments at all, so the first one may be read only after the check
        // for an empty list.
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << r.err;
        if (c.status != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }

    // Links that lead nowhere say which way they fail.
    ASSERT_EQ(symlink("loop.zel", dir.File("loop.zel").c_str()), 0);
    // Relative targets are resolved in the link's own folder: loop.zel leads to itself, and
    // gone.zel to a name that is never made.
    ASSERT_EQ(symlink("nothing.zel", dir.File("gone.zel").c_str()), 0);
    for (const auto& [name, error] :
         {std::pair<std::string, std::string>{"loop.zel", "a symbolic link loop"},
          {"gone.zel", "a symbolic link to nothing"},
          {"missing.zel", "no such file"}}) {
        const ToolResult r = Sonnexctl({"info", dir.File(name)});
        EXPECT_EQ(r.status, 1);
        // The whole message is compared, so the path appears as it was given and nothing follows
        // the one line.
        EXPECT_EQ(r.err, "sonnexctl: " + dir.File(name) + ": " + error + "\n");
    }
}

}  // namespace
