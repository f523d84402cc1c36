#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include "audio/WavExport.h"
#include "lists/CSonnexDoc.h"
#include "lists/ListJobs.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelListColumns.h"
#include "recording/ZelFile.h"
#include "tests/lists/ListFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

using namespace list_columns;

namespace {

// The figures of a call as the list shows them, the exported call list writes them and a report
// counts them, over an index of a few calls made to show them. Each case runs on every engine.
class CallFiguresTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        config.Load();
    }
    // `change` is run on the index before the list is made.
    void Index(const std::vector<ListCall>& calls, const std::string& change = {}) {
        index = std::make_unique<ListIndex>(UsableEngine(GetParam()), calls);
        if (!change.empty())
            index->Query(change);
        Relist();
    }
    // A new list of every call, as the index has them now.
    void Relist() {
        model.reset();
        document = index->MakeList();
        model = std::make_unique<ZelDBListModel>(document.get(), &config);
        model->SetDialingPlan("United Kingdom", "89");
        model->Setup();
        ASSERT_TRUE(WaitForView(*model));
    }
    // The row the list shows a file in, -1 when it shows none.
    int RowOf(const std::string& name) {
        const std::vector<std::string> names = ShownNames(*model);
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }
    // The lines of the call list an export of every call writes, by caller id.
    std::map<std::string, std::vector<std::string>> ExportedCallList() {
        TempDir out;
        CSonnexDoc::SetWavExporter([&](const std::vector<std::string>& paths,
                                       const std::unordered_map<std::string, char>& directions) {
            WavExport::Options options;
            options.formatTag = 1;
            options.report = wav_report::Format::Csv;
            options.indexedDirections = directions;
            WavExport(options).ExportCalls(paths, out.path());
        });
        index->Query("CREATE TEMP TABLE [every_call] AS SELECT [call_id] FROM [calls]");
        document->ExportToWav("every_call");
        CSonnexDoc::SetWavExporter({});
        std::map<std::string, std::vector<std::string>> lines;
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            if (entry.path().extension() != ".csv")
                continue;
            std::istringstream text(ReadWholeFile(entry.path().string()));
            std::string line;
            std::getline(text, line);  // the titles
            while (std::getline(text, line)) {
                std::vector<std::string> fields;
                std::istringstream split(line.substr(0, line.find('\r')));
                for (std::string field; std::getline(split, field, ',');)
                    fields.push_back(field);
                if (fields.size() > 2 && fields[0] != "Total")
                    lines[fields[2]] = fields;
            }
        }
        return lines;
    }

    int argc = 1;
    char programName[8] = "test";
    char* argv[2] = {programName, nullptr};
    QCoreApplication app{argc, argv};
    XMLAppConfig config;
    std::unique_ptr<ListIndex> index;
    std::unique_ptr<CSonnexDoc> document;
    std::unique_ptr<ZelDBListModel> model;
};

ListCall Call(const std::string& name, const std::string& callerId, uint32_t callType,
              uint32_t ringTime, const std::string& headerDirection) {
    ListCall call;
    call.folder = "main";
    call.name = name;
    call.call.callerId = callerId;
    call.call.callType = callType;
    call.call.ringTime = ringTime;
    call.call.headerDirection = headerDirection;
    return call;
}

// The index decides a call's direction; the recording's own direction field, which says
// otherwise here, is not consulted. A call of no known direction is neither incoming nor outgoing
// anywhere.
TEST_P(CallFiguresTest, EachDirectionIsShownAlikeInTheListTheExportedCallListAndTheReport) {
    const struct {
        const char* name;
        ListCall call;
        int image;
        const char* tip;
        const char* csv;       // the call list's Direction field
        const char* reported;  // the report table's direction, time in and time out
    } cases[] = {
        {"in.zel", Call("in.zel", "2125551234", 2, 3, "outgoing"), ZelDBListModel::kIncomingImage,
         "Incoming", "I", "73 1 0"},
        {"out.zel", Call("out.zel", "2125559876", 3, 0, "incoming"), ZelDBListModel::kOutgoingImage,
         "Outgoing", "O", "79 0 1"},
        {"unknown.zel", Call("unknown.zel", "1234", 0, 0, "outgoing"),
         ZelDBListModel::kUnknownDirectionImage, "Direction unknown", "", "none 0 0"},
        // Indexed under an earlier dialing plan, which made it outgoing: the index's word
        // stands until the index is built again.
        {"earlier.zel", Call("earlier.zel", "2125550000", 2, 3, "incoming"),
         ZelDBListModel::kOutgoingImage, "Outgoing", "O", "79 0 1"},
    };
    std::vector<ListCall> calls;
    for (const auto& c : cases)
        calls.push_back(c.call);
    Index(calls, "UPDATE [calls] SET [direction]='O' WHERE [file_name]='earlier.zel'");

    const std::map<std::string, std::vector<std::string>> exported = ExportedCallList();
    // The report database of the list.
    TempDir temp;
    setenv("TMPDIR", temp.path().c_str(), 1);
    CSonnexDoc::SetReportList({"/reports/Call List.rpt"});
    QSignalSpy opened(document.get(), &CSonnexDoc::reportReady);
    document->OpenReport(0);
    ASSERT_TRUE(opened.wait(20000));
    unsetenv("TMPDIR");
    CSonnexDoc::SetReportList({});
    std::string completed;
    const auto report = ODBCClient::DriverConnect(
        opened.front().at(0).toString().section(QLatin1Char('|'), 1, 1).toStdString(), completed);
    ASSERT_TRUE(report);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = RowOf(c.name);
        ASSERT_GE(row, 0);
        model->CacheCalls(row, row);
        EXPECT_EQ(model->GetItemImage(row, kDirection), c.image);
        EXPECT_EQ(model->data(model->index(row, model->SectionOf(kDirection)), Qt::ToolTipRole)
                      .toString()
                      .toStdString(),
                  c.tip);
        const auto line = exported.find("=\"" + c.call.call.callerId + "\"");
        ASSERT_NE(line, exported.end());
        EXPECT_EQ(line->second.at(3), c.csv);
        // Its duration counts as incoming or outgoing time only with that direction.
        EXPECT_EQ(
            QueryColumn(report,
                        "SELECT ifnull([direction], 'none') || ' ' || [duration_in] || ' ' || "
                        "[duration_out] FROM [ReportTable] WHERE [caller_id]='" +
                            c.call.call.callerId + "'"),
            std::vector<std::string>{c.reported});
    }
    // A report's counts: each direction apart, none folded into another.
    EXPECT_EQ(QueryColumn(report,
                          "SELECT sum([direction] = 73) || ' ' || sum([direction] = 79) || ' ' || "
                          "sum([direction] IS NULL) FROM [ReportTable]"),
              std::vector<std::string>{"1 2 1"});
}

// A header without a length: the index keeps the audio's, so the list shows it, says where it
// comes from and sorts by it, and the exported call list gives it too.
TEST_P(CallFiguresTest, ACallWhoseHeaderGivesNoLengthIsAsLongAsItsAudio) {
    const struct {
        const char* name;
        uint32_t header;  // the header's duration
        uint32_t audio;   // seconds of audio
        const char* shown;
        const char* tip;
    } cases[] = {
        {"a.zel", 19, 1, "00:19", "00:19"},
        {"b.zel", 18, 1, "00:18", "00:18"},
        {"c.zel", 0, 18, "00:18", "Length of the audio; the recording's header gives none"},
        {"d.zel", 18, 2, "00:18", "00:18"},
        {"e.zel", 17, 1, "00:17", "00:17"},
        {"silent.zel", 0, 0, "", ""},  // no audio either: no length to tell
    };
    std::vector<ListCall> calls;
    for (const auto& c : cases) {
        ListCall call;
        call.folder = "main";
        call.name = c.name;
        call.call.callerId = "212555010" + std::to_string(calls.size());
        call.call.duration = c.header;
        call.call.audioSeconds = c.audio;
        calls.push_back(call);
    }
    Index(calls);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = RowOf(c.name);
        ASSERT_GE(row, 0);
        model->CacheCalls(row, row);
        EXPECT_EQ(model->GetItemText(row, kDuration), c.shown);
        EXPECT_EQ(model->data(model->index(row, model->SectionOf(kDuration)), Qt::ToolTipRole)
                      .toString()
                      .toStdString(),
                  c.tip);
    }

    // Shortest first: the measured call among those of 18 seconds, in the order of their ids
    // (scan order, here the names').
    for (const ColumnInfoPtr& column : model->Columns())
        if (column->id == kDuration)
            model->SetSort(column, false);
    ASSERT_TRUE(WaitForView(*model));
    EXPECT_EQ(ShownNames(*model), (std::vector<std::string>{"silent.zel", "e.zel", "b.zel", "c.zel",
                                                            "d.zel", "a.zel"}));

    const auto exported = ExportedCallList();
    const auto measured = exported.find("=\"2125550102\"");  // c.zel
    ASSERT_NE(measured, exported.end());
    EXPECT_EQ(measured->second.back(), "00:00:18");
}

// A row's length is read again when its recording changes (a recorder that wrote the length
// into the header at the end of the call), and once for a row of no length that an earlier
// version indexed without measuring it.
TEST_P(CallFiguresTest, ALengthIsReadAgainWhenTheRecordingChangesAndAfterAnUpgrade) {
    std::vector<ListCall> calls(3);
    for (size_t i = 0; i < calls.size(); ++i) {
        calls[i].folder = "main";
        calls[i].call.callerId = "212555020" + std::to_string(i);
        calls[i].call.duration = 0;
    }
    calls[0].name = "growing.zel";
    calls[0].call.audioSeconds = 5;
    calls[1].name = "earlier.zel";
    calls[1].call.audioSeconds = 18;
    calls[2].name = "silent.zel";
    calls[2].call.audioSeconds = 0;
    Index(calls);
    // What an earlier version left in the index.
    index->Query(
        "UPDATE [calls] SET [duration_measured]=NULL WHERE [file_name] IN "
        "('earlier.zel','silent.zel')");
    index->Query("UPDATE [calls] SET [duration]=0 WHERE [file_name]='earlier.zel'");
    // The call went on, and its header got its length.
    ListCall grown = calls[0];
    grown.call.duration = 60;
    grown.call.audioSeconds = 60;
    const std::string path = index->Path(grown);
    const std::string written = index->dir.File("grown.zel");  // outside the watched folders
    WriteRecording(written, grown.call);
    std::filesystem::rename(written, path);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    ASSERT_TRUE(index->cache->FullScan());

    Relist();
    const struct {
        const char* name;
        const char* shown;
        const char* tip;
    } expected[] = {
        {"growing.zel", "01:00", "01:00"},
        {"earlier.zel", "00:18", "Length of the audio; the recording's header gives none"},
        {"silent.zel", "", ""},
    };
    for (const auto& c : expected) {
        SCOPED_TRACE(c.name);
        const int row = RowOf(c.name);
        ASSERT_GE(row, 0);
        model->CacheCalls(row, row);
        EXPECT_EQ(model->GetItemText(row, kDuration), c.shown);
        EXPECT_EQ(model->data(model->index(row, model->SectionOf(kDuration)), Qt::ToolTipRole)
                      .toString()
                      .toStdString(),
                  c.tip);
    }
    // The row of no audio was read once, and is not read again by the next pass.
    EXPECT_EQ(index->Query("SELECT [duration_measured] FROM [calls] WHERE "
                           "[file_name]='silent.zel'"),
              std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Engines, CallFiguresTest, SONNEX_TEST_ENGINES);

}  // namespace
