// bench_lists [CALLS]: times a call list over an index of CALLS calls (default 1,000,000),
// made with the calls table's bulk insert. Prints one line per measure.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "index/CallsTables.h"
#include "index/SqlTimestamps.h"
#include "index/ZelDBCache.h"
#include "lists/CSonnexDoc.h"
#include "lists/ListJobs.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelListColumns.h"
#include "settings/XMLSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Returns the number on the first line of the process status that starts with key, or -1 if none
// does. The key must include the colon; std::stol then skips the blanks and stops at the unit, so
// "VmRSS:   5124 kB" gives 5124.
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// A failure is only printed, and the caller carries on without being told.
void Exec(ZelDBCache& cache, const std::string& sql) {
    auto statement = sqlrun::NewStatement(cache.GetConnection());
    if (!statement || !sqlrun::Exec(*statement, sql))
        std::fprintf(stderr, "failed: %s\n", sql.c_str());
}

// Fills the index with generated calls while holding the connection. False means that the
// preparation, a row or the final flush failed.
bool Fill(ZelDBCache& cache, int calls) {
    auto lock = cache.UseConnection();
    std::vector<uint64_t> folders, extensions;
    // Ten sites of ten lines each: i = 37 becomes site3/line37.
    for (int i = 0; i < 100; ++i)
        folders.push_back(cache.AddFolder("/srv/recordings/site" + std::to_string(i / 10) +
                                          "/line" + std::to_string(i)));
    for (int i = 0; i < 200; ++i)
        extensions.push_back(cache.AddExtension(std::to_string(200 + i), {}));
    // The seed is fixed, so each run with the same number of calls draws the same values. Adding,
    // removing or moving a draw below changes the data that follows and makes timings hard to
    // compare with earlier ones.
    std::mt19937_64 random(1);
    auto& table = *cache.CallsTable();
    Exec(cache, "BEGIN TRANSACTION;");
    bool ok = table.PrepareInsertOrUpdateBulk(1000);
    const int64_t start = 1577836800;  // 2020
    for (int i = 0; ok && i < calls; ++i) {
        // The offset is below 126,144,000 seconds, four years of 365 days, so call times spread
        // over 2020 to 2023 in random order, not in the order of insertion.
        const int64_t when = start + static_cast<int64_t>(random() % (4ull * 365 * 86400));
        // Folders are used in turn, while the counter in the file name keeps each name distinct.
        table.folder_id.Set(folders[static_cast<size_t>(i) % folders.size()]);
        char name[64];
        std::snprintf(name, sizeof name, "call-%08d.zel", i);
        table.file_name.Set(std::string(name));
        table.extension_id.Set(extensions[random() % extensions.size()]);
        // Gives 2120000000 to 2129999998, ten digits that agree with the area code 212 set below.
        table.dialledid.Set(std::to_string(2120000000 + random() % 9999999));
        table.operator_id.Set(0);
        table.direction.Set(std::string(random() % 2 ? "I" : "O"));
        table.area_code.Set(std::string("212"));
        table.callerid.Set(std::to_string(3000000000ull + random() % 999999999));
        table.date_time.Set(UtcTimestamp(when));
        table.important.Set(random() % 20 == 0);
        table.encrypted.Set(false);
        table.silenced.Set(false);
        table.complete.Set(true);
        table.has_score.Set(random() % 50 == 0);
        table.bookmarks.Set(random() % 30 == 0);
        table.duration.Set(static_cast<uint32_t>(random() % 3600));
        table.ring_duration.Set(static_cast<uint32_t>(random() % 30));
        table.comment.Set(random() % 10 == 0 ? std::string("follow up") : std::string());
        table.transfers_list.Set(std::string());
        table.file_modified_date.Set(UtcTimestamp(when + 60));
        table.file_create_date.Set(UtcTimestamp(when));
        table.last_seen.Set(UtcTimestamp(when + 120));
        table.read_status.Set(0);
        table.pass_hash.Set(0);
        table.score.Set(std::string());
        table.system.Set(std::string("bench"));
        ok = table.InsertRow();
    }
    // The flush comes after the last row, since a bulk insert may still hold rows that do not fill
    // a batch. It is skipped after a failure, but the commit runs either way so that the
    // transaction does not stay open.
    ok = ok && table.InsertFlushBulk();
    Exec(cache, "COMMIT TRANSACTION;");
    return ok;
}

// Runs events until the model's ordering is done; gives the longest time the event loop went
// without running a 2 ms timer, while "painting" a page of rows on each tick.
struct Wait {
    double totalMs = 0;
    double longestStallMs = 0;
};

// Must be called while the model is already busy: otherwise the loop is skipped and the longest
// stall stays 0.
Wait WaitForView(ZelDBListModel& model, int first, int rows) {
    Wait wait;
    const auto start = Clock::now();
    auto last = start;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        wait.longestStallMs = std::max(wait.longestStallMs, Ms(now - last));
        // What a repaint of the visible rows asks.
        for (int item = first; item < std::min(first + rows, model.rowCount()); ++item)
            for (int column = 0; column < model.columnCount(); ++column)
                model.data(model.index(item, column), Qt::DisplayRole);
        // Taken again after the cells were read, so the painting itself is not counted as a stall,
        // only the time between ticks.
        last = Clock::now();
    });
    tick.start();
    while (model.IsBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto now = Clock::now();
        // Also measured outside the timer, so that a long block counts even if ordering ends
        // before another tick can run.
        wait.longestStallMs = std::max(wait.longestStallMs, Ms(now - last));
        // A short sleep keeps this loop from using a whole core that the ordering work could need.
        QThread::usleep(200);
    }
    wait.totalMs = Ms(Clock::now() - start);
    return wait;
}

// Rows whose full path came back empty, added up over every PageMs call, including those that only
// move the window away.
int g_emptyRows = 0;

// The time to answer every cell of a page, as a repaint asks them.
double PageMs(ZelDBListModel& model, int first, int rows) {
    // The path serves as the sign that a row was really loaded, so a fast time made of blank rows
    // shows up in the count.
    const int pathSection = model.SectionOf(list_columns::kFullPath);
    const auto start = Clock::now();
    for (int item = first; item < std::min(first + rows, model.rowCount()); ++item) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QVariant value = model.data(model.index(item, column), Qt::DisplayRole);
            if (column == pathSection && value.toString().isEmpty())
                ++g_emptyRows;
        }
    }
    return Ms(Clock::now() - start);
}

struct Stats {
    double median, p99, worst;
};
// Sorts its own copy, and needs at least one value. With 21 values the median is index 10 and p99
// is index 20, the same as the worst; with 1000 they are indexes 500 and 990.
Stats Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 99 / 100], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000000;
    constexpr int kPage = 40;

    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/bench_lists_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    MainLog()->SetFolder(folder);
    MainLog()->SetEnabled(true);
    auto cache = std::make_shared<ZelDBCache>();
    // SONNEX_BENCH_PG ("host=...;port=...;database=...;user=...;password=..."): the index on
    // that (empty) PostgreSQL database instead of an SQLite file.
    DatabaseLocation location;
    location.file = std::string(folder) + "/CallsData.db";
    if (const char* server = std::getenv("SONNEX_BENCH_PG"))
        location = DatabaseLocation::FromServerText(server);
    if (!cache->Connect(location))
        return 1;
    std::printf("engine                        %s\n", location.Dialect().Name());

    auto t = Clock::now();
    if (!Fill(*cache, calls))
        return 1;
    std::printf("calls                         %d\n", calls);
    std::printf("fill (bulk insert)            %.0f ms\n", Ms(Clock::now() - t));
    // Read after the fill, so the growth printed at the end leaves out what the insert had already
    // taken.
    const long rssBefore = StatusKb("VmRSS:");

    // The list and its window go before the jobs they leave are waited for: a job that drops
    // their tables must not outlive the index it works on.
    {
        XMLSettings config;
        // The model holds pointers to the document and the settings, so it is declared after both
        // and destroyed before them.
        CSonnexDoc document(cache);
        document.SetAccess(
            {false, true, {}, {}});  // the encrypted restriction applies, as for most users
        ZelDBListModel model(&document, &config);
        model.SetRowsPerPage(kPage);
        model.Setup();

        t = Clock::now();
        document.CreateCallsListAsync(false);
        while (document.IsBuilding())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double listMs = Ms(Clock::now() - t);
        // Runs what the finished build has queued, to let the model start its ordering before
        // WaitForView asks whether it is busy.
        QCoreApplication::processEvents();
        const Wait open = WaitForView(model, 0, kPage);
        std::printf("open: list table               %.0f ms\n", listMs);
        std::printf("open: view (call time desc)    %.0f ms, longest stall %.1f ms, rows %d\n",
                    open.totalMs, open.longestStallMs, model.rowCount());

        // Sorts by the column with this id and times it until the order is ready, painting the
        // first page meanwhile.
        auto resort = [&](int columnId, bool descending, const char* what) {
            ColumnInfoPtr column;
            for (const auto& known : model.Columns())
                if (known->id == columnId)
                    column = known;
            model.SetSort(column, descending);
            const Wait wait = WaitForView(model, 0, kPage);
            std::printf("re-sort %-22s %.0f ms, longest stall %.1f ms\n", what, wait.totalMs,
                        wait.longestStallMs);
        };
        resort(list_columns::kCallTime, false, "call time (indexed)");
        resort(list_columns::kCallerId, false, "caller id (no index)");
        resort(list_columns::kDuration, true, "duration (no index)");
        // The last sort also sets the order in which the page and scroll measures below read the
        // list.
        resort(list_columns::kCallTime, true, "call time desc");

        // Old view tables are dropped on the list thread after a re-sort; rows wait for that.
        list_jobs::WaitForAll();
        const int count = model.rowCount();
        // For 1,000,000 rows these are 0, 500,000 and 999,960, the last being the final full page.
        const int positions[] = {0, count / 2, count - kPage};
        const char* names[] = {"top", "middle", "end"};
        for (int p = 0; p < 3; ++p) {
            std::vector<double> times;
            for (int round = 0; round < 21; ++round) {
                // Move the window away first so that each fetch is a fresh one.
                PageMs(model, positions[(p + 1) % 3], 1);
                times.push_back(PageMs(model, positions[p], kPage));
            }
            const Stats s = Summarise(times);
            std::printf("page at %-6s                median %.2f ms, worst %.2f ms\n", names[p],
                        s.median, s.worst);
        }

        std::vector<double> pages;
        // The scroll covers 40,000 rows from a third of the way down: 333,333 to 373,332 of a
        // million. It needs a list of at least 60,000 rows to stay inside, as PageMs reads nothing
        // past the end.
        const int start = count / 3;
        for (int page = 0; page < 1000; ++page)
            pages.push_back(PageMs(model, start + page * kPage, kPage));
        const Stats scroll = Summarise(pages);
        std::printf("scroll 1000 pages             median %.3f ms, p99 %.2f ms, worst %.2f ms\n",
                    scroll.median, scroll.p99, scroll.worst);

        std::printf("rows not shown                %d\n", g_emptyRows);
        // The peak is that of the whole process, fill included, while the growth compares resident
        // memory now with the value after the fill.
        std::printf("memory                        peak %ld KiB; list work grew RSS by %ld KiB\n",
                    StatusKb("VmHWM:"), StatusKb("VmRSS:") - rssBefore);
    }

    // Closing the list can leave jobs running, and they must end before the folder with the SQLite
    // file and the log is removed.
    list_jobs::WaitForAll();
    std::filesystem::remove_all(folder);
    return 0;
}
