#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "ToolRunner.h"
#include "index/ZelFilterConfig.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Recordings of three codings, one of them encrypted, in an index of their own.
class ExportCommandTest : public ::testing::Test {
protected:
    // The environment comes first, since the tools run below it, and both folders are made here
    // because an export into a missing folder fails.
    void SetUp() override {
        setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
        setenv("TZ", "UTC", 1);  // the tool names files after local times
        setenv("LC_ALL", "C", 1);
        fs::create_directories(rec);
        fs::create_directories(out);
        // 1393751103 is 09:05:03 UTC on 2 March 2014, the time in this call's exported name. The
        // other two calls follow 97 and 197 seconds later, at 09:06:40 and 09:08:20.
        Make(a, {"--format", "49", "--terminal-id", "101", "--caller-id", "5551", "--time",
                 "1393751103", "--duration", "2"});
        Make(b, {"--format", "17", "--terminal-id", "102", "--caller-id", "777", "--time",
                 "1393751200", "--duration", "1", "--pass", "k1", "--direction", "incoming"});
        Make(c, {"--format", "7", "--terminal-id", "103", "--caller-id", "5552", "--time",
                 "1393751300", "--duration", "3", "--silenced"});
    }
    // Puts the command, the path and a common length in front of the given options. A failed
    // ASSERT leaves only this helper, but googletest then skips the test body.
    void Make(const std::string& path, std::vector<std::string> options) {
        options.insert(options.begin(), {"file", path, "--seconds", "1"});
        const ToolResult made = Zelgen(options);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static std::set<std::string> FilesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    // What sox calls the coding, with its line break; empty when sox cannot read the file. The
    // quotes are needed because exported names hold spaces.
    static std::string Encoding(const std::string& wav) {
        std::string command = "sox --i -e '" + wav + "' 2>/dev/null";
        std::string out;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }

    // The order of these members matters: each initializer uses the ones above it, and dir, built
    // first, is destroyed last.
    TempDir dir;
    const std::string rec = dir.File("rec"), out = dir.File("out");
    const std::string a = rec + "/a.zel", b = rec + "/b.zel", c = rec + "/c.zel";
};

// The files named, then the indexed calls the filter picks, oldest first, each in the coding
// asked for and readable by sox, with the call list in the folder and the export in each
// recording's file log.
TEST_F(ExportCommandTest, ExportsTheGivenFilesAndTheFilteredCallsWithTheirList) {
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec, "--pass", "k1"}).status, 0);
    ZelFilterConfig filter;
    filter.callerIdMask = "5*";
    ASSERT_TRUE(filter.Save(dir.File("filter.xml")));

    const ToolResult run = Sonnexctl({"export", b, "--filter", dir.File("filter.xml"), "-o", out,
                                      "--codec", "adpcm", "--report", "csv", "--pass", "k1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "3 of 3 calls exported");
    const std::string names[] = {"Ext102 - 777 - 2014-Mar-02-09.06.40.wav",
                                 "Ext101 - 5551 - 2014-Mar-02-09.05.03.wav",
                                 "Ext103 - 5552 - 2014-Mar-02-09.08.20.wav"};
    std::string report;
    for (const std::string& name : FilesIn(out)) {
        if (name.rfind("Call List - ", 0) == 0)
            report = ReadWholeFile(out + "/" + name);
        else
            EXPECT_EQ(Encoding(out + "/" + name), "IMA ADPCM\n") << name;
    }
    EXPECT_EQ(FilesIn(out).size(), 4u);
    // Each direction as the index gives it (call type 2: incoming), whatever the header's own
    // direction field says.
    EXPECT_EQ(
        report,
        "\"File Name\",\"Extension\",\"Caller ID\",\"Direction\",\"Silenced\",\"Duration\"\r\n" +
            names[0] + ",=\"102\",=\"777\",I,,00:00:01\r\n" + names[1] +
            ",=\"101\",=\"5551\",I,,00:00:02\r\n" + names[2] +
            ",=\"103\",=\"5552\",I,S,00:00:03\r\nTotal,3,,,,00:00:06\r\n");
    const ToolResult info = Sonnexctl({"info", b, "--pass", "k1"});
    EXPECT_NE(info.out.find("Exported as .wav file"), std::string::npos) << info.out;

    // Again into the same folder: new names, nothing overwritten.
    const ToolResult again = Sonnexctl({"export", a, "-o", out});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fs::exists(out + "/Ext101 - 5551 - 2014-Mar-02-09.05.03 (1).wav"));
    EXPECT_EQ(Encoding(out + "/Ext101 - 5551 - 2014-Mar-02-09.05.03 (1).wav"), "GSM\n");
}

// A filter on the extension selects by the extension's name, which the export's query joins.
TEST_F(ExportCommandTest, AFilterOnTheExtensionExportsThatExtensionsCalls) {
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec, "--pass", "k1"}).status, 0);
    ZelFilterConfig filter;
    filter.extensionMask = "10*";
    filter.durationMin = 2;
    ASSERT_TRUE(filter.Save(dir.File("filter.xml")));
    const ToolResult run = Sonnexctl({"export", "--filter", dir.File("filter.xml"), "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2 of 2 calls exported\n");
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"Ext101 - 5551 - 2014-Mar-02-09.05.03.wav",
                                                   "Ext103 - 5552 - 2014-Mar-02-09.08.20.wav"}));
}

TEST_F(ExportCommandTest, FailuresAreNamedAndBadUsageIsRefused) {
    // The encrypted call without its pass phrase, and a recording that is gone: the other is
    // still exported, and the call list names only its file.
    const std::string gone = rec + "/gone.zel";
    const ToolResult run =
        Sonnexctl({"export", b, gone, c, "-o", out, "--codec", "pcm", "--report", "csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "1 of 3 calls exported");
    EXPECT_NE(run.err.find(b + ": the recording cannot be opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(gone + ": the recording cannot be opened: there is no such file"),
              std::string::npos)
        << run.err;
    const std::string wav = "Ext103 - 5552 - 2014-Mar-02-09.08.20.wav";
    std::string list;
    for (const std::string& name : FilesIn(out)) {
        if (name.rfind("Call List - ", 0) == 0)
            list = ReadWholeFile(out + "/" + name);
        else
            EXPECT_EQ(name, wav);
    }
    EXPECT_EQ(FilesIn(out).size(), 2u);
    EXPECT_EQ(
        list,
        "\"File Name\",\"Extension\",\"Caller ID\",\"Direction\",\"Silenced\",\"Duration\"\r\n" +
            wav + ",=\"103\",=\"5552\",I,S,00:00:03\r\nTotal,1,,,,00:00:03\r\n");

    EXPECT_EQ(Sonnexctl({"export", c, "-o", dir.File("missing")}).status, 1);
    const std::vector<std::vector<std::string>> usage = {
        {"export", c},
        {"export", "-o", out},
        {"export", c, "-o", out, "--codec", "mp3"},
        {"export", c, "-o", out, "--report", "pdf"},
        {"export", c, "-o", out, "--bogus"},
    };
    for (const auto& args : usage)
        EXPECT_EQ(Sonnexctl(args).status, 2) << args.back();
    EXPECT_EQ(Sonnexctl({"export", "--filter", dir.File("none.xml"), "-o", out}).status, 1);
}

}  // namespace
