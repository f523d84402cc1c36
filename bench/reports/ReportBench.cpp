// bench_reports [CALLS]: times building the report database of a list of CALLS calls (default
// 100,000; one in ten scored with two cards of five answers) over an index filled with SQL.
// Prints the best of three builds, each into a new file, then the time to load and lay out
// "Calls per Day" and "Calls by Weekday and Hour" over the last one and to write each as PDF.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QDir>
#include <QGuiApplication>

#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "index/ZelCallsDatabase.h"
#include "report_module/ZelReportRenderer.h"
#include "reports/ListReport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A statement that could not be made and one that failed to run end the same way: the SQL goes to
// stderr and the result is false, which stops the chain in Fill.
bool Exec(const ODBCClient::ConnectionPtr& connection, const std::string& sql) {
    auto statement = sqlrun::NewStatement(connection);
    if (statement && sqlrun::Exec(*statement, sql))
        return true;
    std::fprintf(stderr, "failed: %s\n", sql.c_str());
    return false;
}

// Each insert generates its rows inside SQL with a recursive counter, so no row data passes
// through C++. The && chain stops at the first failure and leaves the transaction open, so the
// connection is of no use for a build after false.
bool Fill(const ODBCClient::ConnectionPtr& connection, long calls) {
    const std::string n = std::to_string(calls);
    // One transaction around the inserts spares a commit for each statement. Folder ids 1+i%100
    // and extension ids 1+i%200 stay within the 100 and 200 rows inserted first. Directions cycle
    // through 'I', 'O' and NULL, and calls lie 97 seconds apart, so 100,000 of them span about 112
    // days. Cards go in pairs to every tenth call: cards 1 and 2 to call 1, cards 3 and 4 to call
    // 11. For 100,000 calls that makes 20,000 cards, the last pair on call 99991. The temporary
    // list table exists only on this connection, so the build must use the same one.
    return Exec(connection, "BEGIN;") &&
           Exec(connection,
                "INSERT INTO [folders] ([folder_id],[path]) WITH RECURSIVE f(i) AS (SELECT 1 "
                "UNION ALL SELECT i+1 FROM f WHERE i<100) SELECT i,'/srv/rec/line'||i FROM f;") &&
           Exec(connection,
                "INSERT INTO extensions ([extension_id],[name]) WITH RECURSIVE e(i) AS (SELECT 1 "
                "UNION ALL SELECT i+1 FROM e WHERE i<200) SELECT i,'Ext '||(200+i) FROM e;") &&
           Exec(connection,
                "INSERT INTO [calls] ([call_id],[folder_id],[file_name],[extension_id],"
                "[direction],[area_code],[callerid],[date_time],[duration],[ring_duration],"
                "[comment],[file_modified_date],[file_create_date],[last_seen],[read_status]) "
                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<" +
                    n +
                    ") SELECT i,1+i%100,'call'||i||'.zel',1+i%200,CASE i%3 WHEN 0 THEN 'I' "
                    "WHEN 1 THEN 'O' END,'212','212555'||(1000+i%9000),datetime(1700000000+"
                    "i*97,'unixepoch'),i%600,i%20,CASE WHEN i%50=0 THEN 'call back' END,"
                    "datetime('now'),datetime('now'),datetime('now'),0 FROM c;") &&
           Exec(connection,
                "INSERT INTO [score_cards] WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                "FROM s WHERE i<" +
                    std::to_string(calls / 5) +
                    ") SELECT i,1+((i-1)/2)*10,CASE i%2 WHEN 0 THEN 'Quality' ELSE 'Compliance' "
                    "END,datetime('now'),'supervisor',4,80 FROM s;") &&
           Exec(connection,
                "INSERT INTO [score_card_items] ([score_card_id],[question],[question_type],"
                "[answer],[weight]) SELECT [score_card_id],'Question '||q.i,1,q.i%2,1 FROM "
                "[score_cards],(WITH RECURSIVE q(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM q "
                "WHERE i<5) SELECT i FROM q) AS q;") &&
           Exec(connection, "COMMIT;") &&
           Exec(connection, "CREATE TEMP TABLE [SNX2_list1] ([call_id] INTEGER PRIMARY KEY);") &&
           Exec(connection, "INSERT INTO [SNX2_list1] SELECT [call_id] FROM [calls];");
}

// The steady clock never runs backwards, so a result is not negative and Render can use -1 for
// failure.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Loads one report and writes it as PDF, printing both times; the sum of both, or a negative
// number on failure.
double Render(const QString& folder, const QString& name, const std::string& connection) {
    // Constructed before the clock starts, so its set-up is not counted as loading.
    ZelReportRenderer renderer;
    auto start = Clock::now();
    if (!renderer.LoadReport(QDir(folder).filePath(name), QString::fromStdString(connection))) {
        std::fprintf(stderr, "%s\n", renderer.Error().toUtf8().constData());
        return -1;
    }
    const double load = Seconds(start);
    // Restarted so that the PDF time leaves out loading and layout.
    start = Clock::now();
    QString error;
    // The suffix is added to the whole name, giving "Calls per Day.rpt.pdf" beside the report.
    if (!renderer.ExportPdf(QDir(folder).filePath(name + QStringLiteral(".pdf")), error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return -1;
    }
    const double pdf = Seconds(start);
    std::printf("%-32s load and lay out %.3f s, PDF %.3f s (%d pages)\n", name.toUtf8().constData(),
                load, pdf, renderer.PageCount());
    return load + pdf;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and painting need a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must come after the platform variable is set, because the constructor reads it.
    QGuiApplication app(argc, argv);
    const long calls = argc > 1 ? std::atol(argv[1]) : 100000;
    // The process id keeps runs going on at the same time in separate folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_reports." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    MainLog()->SetFolder(folder.string());
    // Larger than any real build time, so the first run replaces it.
    double best = 1e9;
    std::uintmax_t bytes = 0;
    // Declared outside the block because the reports need it after the index object is gone.
    std::string connection;
    {
        // The block ends the index object's life before rendering, which is given only the
        // connection string of the last report database.
        ZelCallsDatabase db;
        if (!db.Open((folder / "CallsData.db").string()) || !Fill(db.GetConnection(), calls))
            return 1;
        for (int run = 0; run < 3; ++run) {
            const std::string file = (folder / ("report" + std::to_string(run) + ".db")).string();
            const auto start = Clock::now();
            // The list name must match the temporary table made by Fill.
            const auto result =
                list_report::Build(db.GetConnection(), "SNX2_list1", {"bench", "All", {}}, file);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // An empty connection string is how a failed build shows here.
            if (result.connectionString.empty()) {
                std::fprintf(stderr, "the report database was not built\n");
                return 1;
            }
            // The time is the minimum of the runs, while size and connection are overwritten each
            // time and so belong to the last file.
            best = std::min(best, seconds);
            bytes = std::filesystem::file_size(file);
            connection = result.connectionString;
        }
    }
    std::printf("report database of %ld calls: best of 3 %.3f s, file %.1f MB\n", calls, best,
                bytes / 1e6);
    const QString reports = QString::fromStdString((folder / "reports").string());
    // Render opens its .rpt files from this folder, so they must be installed first.
    InstallDefaultReports(reports);
    const double perDay = Render(reports, QStringLiteral("Calls per Day.rpt"), connection);
    const double weekHours =
        Render(reports, QStringLiteral("Calls by Weekday and Hour.rpt"), connection);
    // Tested after both renders, so a failure of the first does not keep the second from running
    // and printing its own result.
    if (perDay < 0 || weekHours < 0)
        return 1;
    std::printf("build and both reports: %.3f s\n", best + perDay + weekHours);
    // For scale, not part of the sum above: every call listed on its own row.
    if (Render(reports, QStringLiteral("Call List.rpt"), connection) < 0)
        return 1;
    // Reached only on success; the earlier returns leave the folder with its databases, PDFs and
    // log in place.
    std::filesystem::remove_all(folder);
    return 0;
}
