/*
 * Checks the two report commands of sonnexctl against calls whose number or listing is known. Both
 * tests generate recordings, index them under a data root of their own and then run the command
 * with and without a selection. The database report is compared with the CSV listing of the same
 * filter, both brought to one "n|total|incoming" text. The PDF report is turned back into text,
 * and the count in its total row is compared with the number of recordings generated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "index/ZelFilterConfig.h"
#include "tests/support/Sqlite3Cli.h"
#include "tests/support/TempDir.h"

namespace {

// The rows of a CSV listing (fields may be quoted and hold commas, quotes and line breaks),
// titles dropped.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    // One character at a time, with one row open from the start. Separators count only outside
    // quotes: "a ""b"", c" in quotes becomes the single field a "b", c.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A doubled quote inside a quoted field stands for one quote. This must be tested before
        // the plain quote, which would otherwise close the field.
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            rows.back().push_back(std::move(field));
            // A moved-from string has no defined content, so it is cleared before the next field
            // is gathered.
            field.clear();
        } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // Each CR LF has already opened the next row, so a text ending in CR LF leaves an empty one to
    // drop.
    rows.pop_back();  // after the last line break
    rows.erase(rows.begin());
    return rows;
}

// Count, total duration and total duration of incoming calls, as "n|total|incoming".
std::string Totals(const ToolResult& list) {
    // Column 7 holds the duration and column 2 the direction, counted from 0. Rows of 5 with "I"
    // and 7 with another direction give "2|12|5". A missing column or a duration that is no number
    // throws and so fails the test.
    long long count = 0, total = 0, incoming = 0;
    for (const auto& row : CsvRows(list.out)) {
        const long long duration = std::stoll(row.at(7));
        ++count;
        total += duration;
        if (row.at(2) == "I")
            incoming += duration;
    }
    return std::to_string(count) + "|" + std::to_string(total) + "|" + std::to_string(incoming);
}

TEST(ReportDbToolTest, TheFileHoldsWhatTheSameFilterLists) {
    TempDir dir;
    setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
    const std::string rec = dir.File("rec");
    ASSERT_EQ(Zelgen({"tree", rec, "--count", "40", "--seed", "5"}).status, 0);
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec}).status, 0);

    ZelFilterConfig config;
    config.callerIdMask = "5*";
    ASSERT_TRUE(config.Save(dir.File("fives.xml")));

    struct Case {
        std::vector<std::string> filter;
        const char* listName;
    };
    // The list name expected in the file is "All calls" without a filter, and otherwise the filter
    // file's name without its extension.
    const Case cases[] = {{{}, "All calls"}, {{"--filter", dir.File("fives.xml")}, "fives"}};
    for (const Case& c : cases) {
        const std::string file = dir.File(std::string(c.listName) + ".db");
        std::vector<std::string> args = {"report-db", "-o", file};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        const ToolResult built = Sonnexctl(args);
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(built.out, file + "\n");

        std::vector<std::string> list = {"list", "--csv"};
        list.insert(list.end(), c.filter.begin(), c.filter.end());
        const std::string expected = Totals(Sonnexctl(list));
        // Guards against a filter that picks nothing, where the comparison would prove little. A
        // count of 12 gives "12" here; only a count of zero gives "0|".
        EXPECT_NE(expected.substr(0, 2), "0|") << c.listName;
        // The query joins its three sums with bars, so the result has the very form Totals builds.
        EXPECT_EQ(Sqlite3(file,
                          "SELECT count(*)||'|'||sum([duration])||'|'||sum([duration_in]) "
                          "FROM [ReportTable];"),
                  expected);
        EXPECT_EQ(Sqlite3(file, "SELECT [value] FROM [Comments] WHERE [name]='ListName';"),
                  c.listName);

        // An existing file is somebody's data: never filled over.
        const ToolResult again = Sonnexctl(args);
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("the file exists"), std::string::npos);
    }
    // Without -o there is no file to write, which counts as bad usage.
    const ToolResult usage = Sonnexctl({"report-db", "--filter", dir.File("fives.xml")});
    EXPECT_EQ(usage.status, 2);
}

// The "Total" row of a Calls per Day PDF: its count of calls, or -1.
int PdfTotalCalls(const std::string& pdf) {
    const ToolResult text = RunTool("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    // The last match is taken, first one that begins a line after a single space, then one
    // anywhere.
    size_t at = text.out.rfind("\n Total");
    if (at == std::string::npos)
        at = text.out.rfind("Total ");
    if (at == std::string::npos)
        return -1;
    // atoi stops at the first character that is no digit, so " Total   19   1:02" gives 19.
    return std::atoi(text.out.c_str() + text.out.find_first_of("0123456789", at));
}

TEST(ReportToolTest, RendersADefinitionOverTheSelectedCallsIntoAPdf) {
    TempDir dir;
    setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
    const std::string rec = dir.File("rec");
    ASSERT_EQ(Zelgen({"tree", rec + "/north", "--count", "12", "--seed", "5", "--plain"}).status,
              0);
    ASSERT_EQ(Zelgen({"tree", rec + "/south", "--count", "7", "--seed", "6", "--plain"}).status, 0);
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec}).status, 0);
    const std::string definition =
        std::string(SOURCE_DIR) + "/report_module/reports/Calls per Day.rpt";

    struct Case {
        std::vector<std::string> selection;
        int calls;
    };
    // 12 recordings in north and 7 in south: 19 without a selection, 7 for the south folder alone.
    // The counts also keep the two PDF names apart.
    const Case cases[] = {{{}, 19}, {{"--folder", rec + "/south"}, 7}};
    for (const Case& c : cases) {
        const std::string pdf = dir.File("calls-" + std::to_string(c.calls) + ".pdf");
        std::vector<std::string> args = {"report", definition, "-o", pdf};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        const ToolResult rendered = Sonnexctl(args);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_EQ(PdfTotalCalls(pdf), c.calls);
    }

    // A definition that is not XML fails with its reason and writes nothing.
    const std::string broken = dir.File("broken.rpt");
    FILE* file = std::fopen(broken.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The table tag is left open, so the text cannot be parsed as XML.
    std::fputs("<report title='x'><table", file);
    std::fclose(file);
    const ToolResult failed = Sonnexctl({"report", broken, "-o", dir.File("broken.pdf")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("broken.rpt"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("broken.pdf")));
    EXPECT_EQ(Sonnexctl({"report", definition}).status, 2);
}

}  // namespace
