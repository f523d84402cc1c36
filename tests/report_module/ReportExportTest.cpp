/*
 * Tests reports as files: tables exported to CSV, file names made from free text, and the default
 * definitions installed into a folder and updated there. The CSV test runs the whole path, from a
 * fixture database and a written definition through LoadReport and ExportCsv, and reads the result
 * back with a parser of its own, so the writer's quoting is not checked against itself. The
 * install tests put known texts into a temporary folder, call the installer or the updater, and
 * check the returned count and the files left behind, partly against the definitions in the Qt
 * resources under ":/reports".
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "report_module/ReportCsv.h"
#include "report_module/ZelReportRenderer.h"
#include "tests/report_module/ReportFixture.h"

namespace {

// Reads CSV as a spreadsheet program would (RFC 4180).
std::vector<QStringList> ParseCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // One pass with a single state, `quoted`: inside quotes, commas and line breaks are field
    // text; outside, a comma ends the field and only CR LF ends the row. A lone LF outside quotes
    // stays in the field, so an export that ended its lines with LF would not give the expected
    // rows.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tried before the single one, which closes the quoted
            // part. "x""y" reads as x, then one quote for the pair, whose second half ++i skips,
            // then y.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // CR LF empties both field and row, so anything left over here belongs to a last row that is
    // not in the result.
    EXPECT_TRUE(field.isEmpty() && row.isEmpty()) << "the last line has no line end";
    return rows;
}

QString ReadUtf8(const QString& path) {
    QFile file(path);
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failed
    // open the text comes back empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// One file per table, named after the report and the table; every value comes back as the
// report shows it, commas, quotes and line breaks included.
TEST(ReportExportTest, CsvFilesRoundTripTheShownValues) {
    // Three calls take the three extensions in turn, so the operator column holds a plain name, a
    // number, and a name with a comma and quotes.
    ReportFixture fixture(3);
    const QString connection = QString::fromStdString(fixture.Build());
    // The title and the second table's name hold characters that must not reach a file name, and
    // the first and third tables share a name, so their files would collide without a number.
    const QString path = WriteDefinition(
        fixture.dir.path(), QStringLiteral("csv.rpt"),
        QStringLiteral(
            "<report title=\"Calls/Day: &lt;all&gt;\">"
            "<query name=\"calls\"><sql>SELECT [operator],[duration],[comment] FROM "
            "[ReportTable] ORDER BY [call_id]</sql></query>"
            "<query name=\"odd\"><sql>SELECT ' padded ' AS [a], 'x\"y' AS [b], '' AS "
            "[c]</sql></query>"
            "<table name=\"Calls\" query=\"calls\"><column title=\"Who, exactly\" "
            "field=\"operator\"/>"
            "<column title=\"Time\" field=\"duration\" format=\"duration\" total=\"sum\"/>"
            "<column title=\"Note\" field=\"comment\"/></table>"
            "<table name=\"../Odd\" query=\"odd\"><column field=\"a\"/><column field=\"b\"/>"
            "<column field=\"c\"/></table>"
            "<table name=\"Calls\" query=\"odd\"><column field=\"b\"/></table>"
            "</report>"));
    ZelReportRenderer renderer;
    ASSERT_TRUE(renderer.LoadReport(path, connection)) << renderer.Error().toStdString();
    const QString folder = QString::fromStdString(fixture.File("csv"));
    // The folder has to exist first: ExportCsv is expected to fail on a missing one, as checked
    // further down.
    QDir().mkpath(folder);
    QStringList written;
    QString error;
    ASSERT_TRUE(renderer.ExportCsv(folder, written, error)) << error.toStdString();
    QStringList names;
    for (const QString& file : written) {
        // canonicalFilePath resolves links and is empty for a folder that does not exist, so this
        // also pins the form of the returned paths.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).canonicalFilePath());
        names << QFileInfo(file).fileName();
    }
    // Files come in the order of the tables. In "Calls/Day: <all>" the slash, colon and angle
    // brackets each become an underscore while the blank stays. The dots of "../Odd" survive
    // because they are not at the start of the whole name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Calls_Day_ _all_ - Calls.csv"),
                                  QStringLiteral("Calls_Day_ _all_ - .._Odd.csv"),
                                  QStringLiteral("Calls_Day_ _all_ - Calls (2).csv")}));
    // The lines below index into `written`, so a wrong count has to stop the test here.
    ASSERT_EQ(written.size(), 3);
    const auto calls = ParseCsv(ReadUtf8(written[0]));
    // Call i lasts 60*i seconds, so the times run from 0:01:00 to 0:03:00. Calls 2 and 3 have a
    // NULL comment, which becomes an empty field. The "sum" total of the Time column adds no row
    // to the CSV.
    const std::vector<QStringList> expected{
        {QStringLiteral("Who, exactly"), QStringLiteral("Time"), QStringLiteral("Note")},
        {QStringLiteral("Front desk"), QStringLiteral("0:01:00"),
         QStringLiteral("Angry, \"very\"\ncall back")},
        {QStringLiteral("201"), QStringLiteral("0:02:00"), QString()},
        {QStringLiteral("Sales, \"East\""), QStringLiteral("0:03:00"), QString()},
    };
    EXPECT_EQ(calls, expected);
    // Columns without a title take their field name as the heading.
    EXPECT_EQ(ParseCsv(ReadUtf8(written[1])),
              (std::vector<QStringList>{
                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                  {QStringLiteral(" padded "), QStringLiteral("x\"y"), QString()}}));
    // The raw text is checked too, because ParseCsv gives the same value for a padded field with
    // or without quotes. The blanks must be quoted; the empty last field is written as nothing.
    EXPECT_TRUE(ReadUtf8(written[1]).contains(QStringLiteral("\" padded \",\"x\"\"y\",\r\n")));

    // A folder that is not there is an error, not a crash; so is a PDF that cannot be written,
    // and an earlier file of that name is left as it was.
    EXPECT_FALSE(renderer.ExportCsv(folder + QStringLiteral("/missing"), written, error));
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the message checked next can only come from ExportPdf.
    error.clear();
    EXPECT_FALSE(renderer.ExportPdf(folder + QStringLiteral("/missing/r.pdf"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("/missing/r.pdf"))) << error.toStdString();
    ZelReportRenderer unloaded;
    EXPECT_EQ(unloaded.PageCount(), 0);
    EXPECT_TRUE(unloaded.Title().isEmpty());
    // Without a loaded report the export must fail even though the folder exists, and must leave
    // no empty file behind.
    EXPECT_FALSE(unloaded.ExportPdf(folder + QStringLiteral("/r.pdf"), error));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/r.pdf")));
}

TEST(ReportExportTest, FileNamesStayInTheirFolder) {
    // Separators, reserved characters and line breaks each become one underscore, and dots and
    // blanks at either end are dropped: "../../etc/passwd" gives ".._.._etc_passwd" and then
    // "_.._etc_passwd". A name with nothing left, such as "..", falls back to "Report".
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Calls per Day - Days", "Calls per Day - Days"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", "Report"},
        {"a:b*c?d\"e<f>g|h\\i", "a_b_c_d_e_f_g_h_i"},
        {" .hidden. ", "hidden"},
        {"line\nbreak", "line_break"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::SafeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe))
            << c.name;
}

TEST(ReportExportTest, DefaultReportsInstallOnceAndNeverOverwrite) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.File("reports"));
    // The result counts the files written by this call: six into a new folder, and below just the
    // one that was deleted.
    EXPECT_EQ(InstallDefaultReports(folder), 6);
    const QString scores = QDir(folder).filePath(QStringLiteral("Scores.rpt"));
    {
        // The inner scope closes the file, so its text is on disk before the next install looks at
        // the folder.
        QFile file(scores);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<report title=\"Mine\"/>");
    }
    QFile::remove(QDir(folder).filePath(QStringLiteral("Call List.rpt")));
    EXPECT_EQ(InstallDefaultReports(folder), 1);
    EXPECT_EQ(ReadWholeFile(scores.toStdString()), "<report title=\"Mine\"/>");
    // Files in Qt resources are read-only, and QFile::copy takes the permissions along, so an
    // installed report needs write permission of its own for the user to edit it.
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Call List.rpt"))).isWritable());
}

// A default report still as an earlier version installed it takes this version's; one the user
// edited, or a copy under a name of its own, stays as it is.
TEST(ReportExportTest, UnchangedEarlierDefaultsAreUpdatedAndEditedOnesKept) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.File("reports"));
    ASSERT_EQ(InstallDefaultReports(folder), 6);
    const std::string earlier =
        ReadWholeFile(std::string(SONNEX_REPORT_TEST_DATA) + "/Scores earlier.rpt");
    ASSERT_FALSE(earlier.empty());
    const std::string edited = earlier + "<!-- mine -->\n";
    // ASSERT leaves only the lambda here; the test itself goes on after a failed write.
    auto write = [&](const QString& name, const std::string& content) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    };
    auto read = [&](const QString& name) {
        return ReadWholeFile(QDir(folder).filePath(name).toStdString());
    };
    QFile resource(QStringLiteral(":/reports/Scores.rpt"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const std::string current = resource.readAll().toStdString();
    // If both texts were the same, there would be nothing to update and the count of 1 below could
    // not be reached.
    ASSERT_NE(current, earlier);

    // Three cases, of which only the first is replaced: a shipped text under its own name, a text
    // with an added comment that matches no shipped one, and a shipped text under a name that is
    // not a default report's.
    write(QStringLiteral("Scores.rpt"), earlier);
    write(QStringLiteral("Calls per Day.rpt"), edited);
    write(QStringLiteral("Old Scores.rpt"), earlier);
    EXPECT_EQ(UpdateDefaultReports(folder), 1);
    EXPECT_EQ(read(QStringLiteral("Scores.rpt")), current);
    EXPECT_EQ(read(QStringLiteral("Calls per Day.rpt")), edited);
    EXPECT_EQ(read(QStringLiteral("Old Scores.rpt")), earlier);
    // Up to date: nothing more to do.
    EXPECT_EQ(UpdateDefaultReports(folder), 0);

    // Every report that comes with the program is known as shipped, so that the next version
    // can update it.
    QDir resources(QStringLiteral(":/reports"));
    for (const QString& name : resources.entryList({QStringLiteral("*.rpt")}, QDir::Files)) {
        QFile file(resources.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A default report whose text was changed without being made known as shipped fails here
        // under its name.
        EXPECT_TRUE(IsShippedReportVersion(name, file.readAll())) << name.toStdString();
    }
}

// A copy of an earlier default report that counted calls of no direction as outgoing, never
// edited, gives way to the current one; an edited copy stays.
TEST(ReportExportTest, AnUneditedEarlierDefaultReportIsReplaced) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.File("reports"));
    // The folder is made by hand rather than by InstallDefaultReports, so it holds just the two
    // files written below.
    QDir().mkpath(folder);
    const QString callList = QDir(folder).filePath(QStringLiteral("Call List.rpt"));
    const QString scores = QDir(folder).filePath(QStringLiteral("Scores.rpt"));
    // The first shipped Call List, and an edited copy of the first Scores.
    const QByteArray earlier =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- Every call of the list, oldest first, with the number of calls and their total "
        "time. -->\n"
        "<report title=\"Call List\" page-size=\"A4\" orientation=\"landscape\" "
        "margin=\"36\">\n"
        "  <query name=\"calls\">\n"
        "    <sql>\n"
        "      SELECT [date_time], [operator],\n"
        "             CASE [direction] WHEN 73 THEN 'Incoming' ELSE 'Outgoing' END AS "
        "[direction],\n";
    QFile original(QStringLiteral(":/reports/Call List.rpt"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray current = original.readAll();
    // The earlier text is rebuilt from the current one by undoing its one difference: a direction
    // other than 73 or 79 is now 'Unknown' and used to count as 'Outgoing'.
    QByteArray shipped = current;
    shipped.replace("WHEN 73 THEN 'Incoming' WHEN 79 THEN 'Outgoing' ELSE 'Unknown' END",
                    "WHEN 73 THEN 'Incoming' ELSE 'Outgoing' END");
    // QByteArray::replace does nothing when its pattern is not found, so this stops the test if
    // the current report's wording has moved away from the pattern.
    ASSERT_TRUE(shipped.startsWith(earlier));
    for (const auto& [path, text] : {std::pair{callList, shipped},
                                     std::pair{scores, QByteArray("<report title=\"Mine\"/>")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Only Call List counts: Scores matches no shipped text, and the default reports that are
    // absent from the folder add nothing.
    EXPECT_EQ(UpdateDefaultReports(folder), 1);
    EXPECT_EQ(QString::fromStdString(ReadWholeFile(callList.toStdString())).toUtf8(), current);
    EXPECT_EQ(ReadWholeFile(scores.toStdString()), "<report title=\"Mine\"/>");
    EXPECT_TRUE(QFileInfo(callList).isWritable());
}

}  // namespace
