/*
 * Loads report definitions through ZelReportRenderer and checks how faults in the definition, the
 * query or the connection come back: LoadReport returns false, Error() holds the expected words
 * and one page remains to be shown. Each test builds its own fixture database and writes its
 * definitions into the fixture's folder. Afterwards the tests look at the files themselves, to see
 * that no query changed, created or exported anything. The parameter test loads valid definitions
 * instead and reads the results from the text of an exported PDF.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

#include "core/QmLogger.h"
#include "report_module/ZelReportRenderer.h"
#include "tests/report_module/ReportFixture.h"
#include "tests/support/Sqlite3Cli.h"

namespace {

QString Report(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\"?>\n<report title=\"Broken\">\n%1\n</report>\n")
        .arg(body);
}

// The table reads the field n, so a query must give a column of that name to get past the table;
// "SELECT 1 AS [m]" runs but fails there. The SQL is inserted without escaping, so characters
// special to XML must arrive as entities.
QString Query(const QString& sql) {
    return QStringLiteral(
               "<query name=\"q\"><sql>%1</sql></query>\n"
               "<table query=\"q\"><column field=\"n\"/></table>")
        .arg(sql);
}

// Faulty definitions and queries: LoadReport says what is wrong and where, logs it, shows it
// on a single page, and the report database stays exactly as it was.
TEST(ReportErrorsTest, FaultyDefinitionsAndQueriesAreReportedAndChangeNothing) {
    ReportFixture fixture(5);
    const QString connection = QString::fromStdString(fixture.Build());
    // Taken after Build(), so the comparison at the end starts from the finished database.
    const std::string before = ReadWholeFile(fixture.reportFile);
    std::vector<std::string> log;
    MainLog()->SetLineCallback([&](const std::string& line) { log.push_back(line); });

    // The name is both the trace label and the file name: "bad xml" is written as "bad xml.rpt",
    // which that case then expects in its message.
    struct Case {
        const char* name;
        QString xml;
        std::vector<const char*> message;  // all of these in Error()
    };
    const Case cases[] = {
        {"bad xml",
         QStringLiteral("<?xml version=\"1.0\"?>\n<report title=\"x\">\n  <text>open\n"),
         {"bad xml.rpt", "line 4"}},
        {"not closed", Report(QStringLiteral("<text>a</txt>")), {"line 3, column"}},
        {"unknown element",
         Report(QStringLiteral("<picture/>")),
         {"line 3", "unknown element <picture>"}},
        {"unknown attribute",
         Report(QStringLiteral("<table query=\"q\" colour=\"red\"/>")),
         {"unknown attribute \"colour\""}},
        {"unknown query",
         Report(QStringLiteral("<query name=\"a\"><sql>SELECT 1 AS n</sql></query>\n"
                               "<table query=\"b\"><column field=\"n\"/></table>")),
         {"line 4", "unknown query \"b\""}},
        {"bad format",
         Report(QStringLiteral("<query name=\"q\"><sql>SELECT 1 AS n</sql></query>"
                               "<table query=\"q\"><column field=\"n\" "
                               "format=\"money\"/></table>")),
         {"\"format\" must be one of", "money"}},
        {"weight without an average",
         Report(QStringLiteral("<query name=\"q\"><sql>SELECT 1 AS n</sql></query>"
                               "<table query=\"q\"><column field=\"n\" total=\"sum\" "
                               "weight=\"n\"/></table>")),
         {"line 3", "\"weight\" on column \"n\" needs total=\"avg\""}},
        {"unknown weight",
         Report(QStringLiteral("<query name=\"q\"><sql>SELECT 1 AS n</sql></query>"
                               "<table query=\"q\"><column field=\"n\" total=\"avg\" "
                               "weight=\"calls\"/></table>")),
         {"Table", "'calls'", "query 'q' does not give"}},
        {"unknown table",
         Report(Query(QStringLiteral("SELECT COUNT(*) AS n FROM [Calls2]"))),
         {"Query 'q' failed", "no such table: Calls2"}},
        {"unknown column",
         Report(Query(QStringLiteral("SELECT [nothing] AS n FROM [ReportTable]"))),
         {"Query 'q' failed", "no such column: nothing"}},
        {"syntax", Report(Query(QStringLiteral("SELECT FROM WHERE"))), {"Query 'q' failed"}},
        {"unknown field",
         Report(Query(QStringLiteral("SELECT 1 AS [m]"))),
         {"Table", "'n'", "query 'q' does not give"}},
        {"delete",
         Report(Query(QStringLiteral("DELETE FROM [ReportTable]"))),
         {"Query 'q' is refused", "DELETE"}},
        {"second statement",
         Report(Query(QStringLiteral("SELECT 1 AS n; DROP TABLE [ReportTable];"))),
         {"Query 'q' is refused", "single statement"}},
        {"hidden in a comment",
         Report(Query(QStringLiteral("/* SELECT */ UPDATE [ReportTable] SET [duration]=0"))),
         {"Query 'q' is refused", "UPDATE"}},
        {"with delete",
         Report(Query(QStringLiteral("WITH x AS (SELECT 1) DELETE FROM [ReportTable]"))),
         {"Query 'q' failed"}},
        // The driver would load a shared library, or write or read any file, for a report file.
        {"load extension",
         Report(Query(QStringLiteral("SELECT \"LOAD_Extension\"('/tmp/x.so') AS n"))),
         {"Query 'q' is refused", "may not call load_extension()"}},
        {"file export",
         Report(Query(QStringLiteral("SELECT Blob_Export(X'41', '%1') AS n")
                          .arg(QString::fromStdString(fixture.File("written.txt"))))),
         {"Query 'q' is refused", "may not call blob_export()"}},
        {"file import",
         Report(Query(QStringLiteral("SELECT blob_import('/etc/passwd') AS n"))),
         {"Query 'q' is refused", "may not call blob_import()"}},
        {"empty", Report(Query(QStringLiteral("  -- nothing\n"))), {"the query is empty"}},
        {"attach",
         Report(Query(QStringLiteral("ATTACH DATABASE '/tmp/x.db' AS x"))),
         {"Query 'q' is refused", "ATTACH"}},
        {"query only switched off",
         Report(QStringLiteral("<query name=\"off\"><sql>SELECT * FROM pragma_query_only(0)</sql>"
                               "</query>\n") +
                Query(QStringLiteral("WITH x AS (SELECT 1) DELETE FROM [ReportTable]"))),
         {"Query 'off' failed"}},
        {"with insert",
         Report(
             Query(QStringLiteral("WITH x AS (SELECT 1) INSERT INTO [Comments] VALUES ('a','b')"))),
         {"Query 'q' failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count of error lines below would include those of earlier cases.
        log.clear();
        const QString path =
            WriteDefinition(fixture.dir.path(), QString::fromUtf8(c.name) + ".rpt", c.xml);
        // A new renderer for each case, so that no error text or page is left over from the one
        // before.
        ZelReportRenderer renderer;
        EXPECT_FALSE(renderer.LoadReport(path, connection));
        for (const char* part : c.message)
            EXPECT_TRUE(renderer.Error().contains(QString::fromUtf8(part)))
                << part << " not in: " << renderer.Error().toStdString();
        EXPECT_EQ(renderer.PageCount(), 1);
        // Counts instead of searching, so an error logged twice fails as well as one not logged at
        // all.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.find("Report - *** ERROR *** ") !=
                                           std::string::npos;
                                }),
                  1);
        // The page shows the message, and a PDF of it can still be made.
        QString error;
        const QString pdf = QString::fromStdString(fixture.File("error.pdf"));
        // An ASSERT, because PdfText below needs the file that this call makes.
        ASSERT_TRUE(renderer.ExportPdf(pdf, error));
        EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("The report cannot be shown")));
    }
    // The callback refers to the local log, which ends with this function; a line logged later
    // would be added to a vector that is gone.
    MainLog()->SetLineCallback({});
    // Comparing bytes also finds changes that keep the number of rows, such as the UPDATE that
    // sets durations to 0. EXPECT_TRUE keeps a failure from printing two whole database files.
    EXPECT_TRUE(ReadWholeFile(fixture.reportFile) == before) << "the report database changed";
    // This is the target of the "file export" case, so its absence shows that blob_export did not
    // write.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fixture.File("written.txt"))));
    EXPECT_EQ(Sqlite3(fixture.reportFile, "SELECT count(*) FROM [ReportTable];"), "5");
}

TEST(ReportErrorsTest, MissingFilesAndDatabasesAreReported) {
    ReportFixture fixture(1);
    // A valid definition, so the cases that use it can fail only because of their connection.
    const QString good =
        WriteDefinition(fixture.dir.path(), QStringLiteral("good.rpt"),
                        Report(Query(QStringLiteral("SELECT COUNT(*) AS n FROM [ReportTable]"))));
    // Names a file in the fixture's folder that is never created. SQLite by default makes a
    // missing database when it opens one, which would leave an empty file behind; the last check
    // of this test looks for it.
    const QString missingDb =
        QStringLiteral("driver={SQLite3 ODBC Driver};database=file://%1;Server=;")
            .arg(QString::fromStdString(fixture.File("none.db")));
    struct Case {
        QString definition;
        QString connection;
        const char* message;
    };
    // The first case has neither a definition file nor a connection and expects the message about
    // the file, so the definition has to be read before the connection is judged.
    const Case cases[] = {
        {QString::fromStdString(fixture.File("absent.rpt")), QString(),
         "absent.rpt' cannot be read"},
        {good, QString(), "no report database was given"},
        {good, missingDb, "does not exist"},
        {good, QString::fromStdString(fixture.Build()) + QStringLiteral("LoadExt=/tmp/x.so;"),
         "may not load extensions"},
    };
    for (const Case& c : cases) {
        ZelReportRenderer renderer;
        EXPECT_FALSE(renderer.LoadReport(c.definition, c.connection));
        EXPECT_TRUE(renderer.Error().contains(QLatin1String(c.message)))
            << renderer.Error().toStdString();
        EXPECT_EQ(renderer.PageCount(), 1);
    }
    // The driver was never asked to make the missing database.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fixture.File("none.db"))));
}

// Parameters are bound values: a default that looks like SQL is only ever a value.
TEST(ReportErrorsTest, ParametersAreBoundNeverPasted) {
    ReportFixture fixture(6);
    const QString connection = QString::fromStdString(fixture.Build());
    // The question marks are filled in the order of the param elements: "who" goes to the operator
    // and "min" to the duration. In the text, {n} is the query's column, while {ListName} is not
    // among the query's columns and still has to be filled in.
    const QString path = WriteDefinition(
        fixture.dir.path(), QStringLiteral("param.rpt"),
        Report(QStringLiteral(
                   "<query name=\"q\"><param name=\"who\" default=\"%1\"/><param name=\"min\" "
                   "default=\"120\"/><sql>SELECT COUNT(*) AS [n] FROM [ReportTable] WHERE "
                   "[operator] = ? "
                   "AND [duration] &gt;= ?</sql></query>\n"
                   "<text query=\"q\">Found {n} calls for {ListName}</text>")
                   .arg(QStringLiteral("Front desk"))));
    ZelReportRenderer renderer;
    ASSERT_TRUE(renderer.LoadReport(path, connection)) << renderer.Error().toStdString();
    QString error;
    const QString pdf = QString::fromStdString(fixture.File("param.pdf"));
    ASSERT_TRUE(renderer.ExportPdf(pdf, error));
    // Front desk has calls 1 and 4; only call 4 lasts two minutes or more.
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Found 1 calls for Monday's calls")));

    // Pasted between quotes, this default would end the string, make the condition true for all
    // rows and add a DELETE. Bound, it is one odd operator name that matches no call, so the count
    // is 0.
    const QString hostile = WriteDefinition(
        fixture.dir.path(), QStringLiteral("hostile.rpt"),
        Report(QStringLiteral(
            "<query name=\"q\"><param name=\"who\" default=\"x' OR 1=1; DELETE FROM "
            "[ReportTable]; --\"/><sql>SELECT COUNT(*) AS [n] FROM [ReportTable] WHERE "
            "[operator] = ?</sql></query>\n<text query=\"q\">Found {n} calls</text>")));
    // The same renderer and PDF path are used again, so the second load and export must replace
    // the first; "Found 0 calls" can only come from the new report.
    ASSERT_TRUE(renderer.LoadReport(hostile, connection)) << renderer.Error().toStdString();
    ASSERT_TRUE(renderer.ExportPdf(pdf, error));
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Found 0 calls")));
    // All six calls are still there, so the DELETE inside the value did not run.
    EXPECT_EQ(Sqlite3(fixture.reportFile, "SELECT count(*) FROM [ReportTable];"), "6");
}

}  // namespace
