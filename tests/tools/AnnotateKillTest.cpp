/*
 * Makes one recording with known annotations, then saves new ones over fresh copies of it while
 * strace kills the tool at a chosen system call. The outer loop picks the kind of call and the
 * inner one its ordinal, which grows until a run ends by itself. After each run the copy is opened
 * through the tool again and compared with what was read from the untouched original.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <sstream>

#include "ToolRunner.h"
#include "tests/support/TempDir.h"

// `sonnexctl annotate` killed at every write, truncation, flush, rename and removal it makes, one
// run per stop point: what is left must open with the old annotations or the new, whole, with the
// same audio, and the journal of the stopped save must be gone after the next open.
namespace {

using boost::property_tree::ptree;

// What the tool says of one recording; the defaults stand for a recording that did not open.
struct Annotated {
    bool opens = false;
    std::string comment;
    size_t bookmarks = 0;
    std::string audio;
};

// Reads a recording through the tool alone, in two runs: info for the annotations, then audio
// written to standard output. A failed info run gives opens = false and skips the rest, so a wrong
// pass phrase is an answer here and not a test failure.
Annotated Look(const std::string& path, const std::string& pass) {
    Annotated a;
    const ToolResult info = Sonnexctl({"info", path, "--pass", pass, "--json"});
    if (!info.exited || info.status != 0)
        return a;
    std::istringstream in(info.out);
    ptree j;
    boost::property_tree::read_json(in, j);
    a.opens = true;
    a.comment = j.get<std::string>("comment", "");
    a.bookmarks = j.get_child("bookmarks").size();
    a.audio = Sonnexctl({"audio", path, "--pass", pass, "-o", "-"}).out;
    return a;
}

TEST(AnnotateKillTest, KilledAtAnySystemCallLeavesTheOldRecordingOrTheNew) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "strace is needed for the kill test (scripts/install-deps)";
    TempDir dir;
    const std::string original = dir.File("original.zel");
    ASSERT_EQ(Zelgen({"file", original, "--format", "49", "--seconds", "20", "--comment", "before",
                      "--pass", "old"})
                  .status,
              0);
    // The audio read here is the yardstick for each later run; the comment and bookmark count are
    // compared with literals instead.
    const Annotated before = Look(original, "old");
    ASSERT_TRUE(before.opens);

    int kills = 0;
    for (const char* call :
         {"write", "pwrite64", "ftruncate", "fsync", "fdatasync", "rename", "unlink"}) {
        // There is no count of calls known beforehand. If the tool renames twice, n = 1 and n = 2
        // are killed, n = 3 finds no third rename, runs to its end and leaves the loop.
        for (int n = 1;; ++n) {
            const std::string path = dir.File("call.zel");
            // Each run starts from the old recording again, because the run before may have left
            // the new one under this name.
            ASSERT_EQ(std::system(("cp '" + original + "' '" + path + "'").c_str()), 0);
            const std::string inject =
                "inject=" + std::string(call) + ":signal=KILL:when=" + std::to_string(n);
            // The leak checker cannot run under a tracer; the other checks still do.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Set through env, so it holds for the traced run and not for the test's own process.
            const std::string options =
                "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
            const std::vector<std::string> args = {options,
                                                   "/usr/bin/strace",
                                                   "-f",
                                                   "-o",
                                                   "/dev/null",
                                                   "-e",
                                                   "trace=" + std::string(call),
                                                   "-e",
                                                   inject,
                                                   SONNEXCTL_PATH,
                                                   "annotate",
                                                   path,
                                                   "--pass",
                                                   "new",
                                                   "--pass",
                                                   "old",
                                                   "--reencrypt",
                                                   "--comment",
                                                   "after",
                                                   "--bookmark",
                                                   "Greeting:800:4000",
                                                   "--log",
                                                   "annotated"};
            const ToolResult run = RunTool("/usr/bin/env", args);
            // A run that ends in any way other than status 0 counts as stopped.
            const bool killed = !run.exited || run.status != 0;
            // Both pass phrases are given: a whole recording opens under one of them.
            Annotated left = Look(path, "new");
            // The save also changes the pass phrase, so a copy that was stopped before the new
            // content took its place opens under the old one.
            if (!left.opens)
                left = Look(path, "old");
            ASSERT_TRUE(left.opens) << call << " #" << n;
            // Comment and bookmarks must agree: "after" with no bookmark would be a half-made save
            // and matches neither side.
            const bool isOld = left.comment == "before" && left.bookmarks == 0;
            const bool isNew = left.comment == "after" && left.bookmarks == 1;
            EXPECT_TRUE(isOld || isNew) << call << " #" << n << ": comment '" << left.comment
                                        << "', " << left.bookmarks << " bookmarks";
            EXPECT_EQ(left.audio, before.audio) << call << " #" << n;
            // This comes after Look on purpose: the journal may still lie there right after the
            // kill, and it is the next open that has to clear it.
            EXPECT_NE(access((dir.path() + "/.call.zel.sonnex-journal").c_str(), F_OK), 0)
                << call << " #" << n;
            if (!killed) {
                EXPECT_TRUE(isNew) << call << ": the run that was not stopped saved";
                break;
            }
            ++kills;
            // A bound on the loop, should the runs go on failing for a reason that has nothing to
            // do with n.
            ASSERT_LT(n, 400) << call << " never ran to the end";
        }
    }
    // If the injection did not work, each kind of call would leave its loop at n = 1 with a good
    // save, and the test would pass without a single kill.
    EXPECT_GT(kills, 5);
}

}  // namespace
