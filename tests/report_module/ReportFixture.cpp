/*
 * Makes the data the report tests run on and reads the finished PDFs back. The constructor fills
 * an index database with calls and score cards computed from the call number, Change alters it by
 * SQL, and Build puts the chosen call ids into a temporary table and has list_report::Build write
 * a report database from it. The PDF helpers run pdftotext, pdfinfo and pdftoppm as child
 * processes, so these programs must be installed where the tests run.
 */
#include "tests/report_module/ReportFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "reports/ListReport.h"

namespace {

// ASSERT returns from this function only: a failing statement is reported with its SQL, and the
// caller carries on with the next one.
void Exec(const ODBCClient::ConnectionPtr& connection, const std::string& sql) {
    const auto statement = sqlrun::NewStatement(connection);
    ASSERT_TRUE(statement && sqlrun::Exec(*statement, sql)) << sql;
}

QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Neither a timeout nor a bad exit code stops the test; the caller then gets whatever output
    // there was.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

void GuiApplication() {
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does. The
    // static pointer makes later calls do nothing, and the object is never deleted.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

ReportFixture::ReportFixture(int calls) : m_calls(calls) {
    GuiApplication();
    // tzset makes the C library take up the new zone; both hold for the rest of the process, not
    // just for this fixture.
    setenv("TZ", "UTC", 1);
    tzset();
    MainLog()->SetFolder(dir.path());
    EXPECT_TRUE(db.Open(dir.File("CallsData.db")));
    const auto connection = db.GetConnection();
    Exec(connection, "INSERT INTO [folders] ([folder_id],[path]) VALUES (1,'/srv/rec');");
    Exec(connection,
         "INSERT INTO [extensions] ([extension_id],[name]) VALUES (1,'Front desk'),(2,'201'),"
         "(3,'Sales, \"East\"');");
    // The recursive query counts i from 1 to `calls`; its first row is there regardless, so
    // `calls` should be at least 1. Call 2, for example, gets extension 1+(2-1)%3 = 2, direction
    // 'O', caller 2125550002, 10:00 and 120 seconds. The CASE for the comment has no ELSE, so it
    // is NULL except for call 1.
    Exec(connection,
         "INSERT INTO [calls] ([call_id],[folder_id],[file_name],[extension_id],[direction],"
         "[area_code],[callerid],[dialledid],[date_time],[duration],[ring_duration],[comment],"
         "[file_modified_date],[file_create_date],[last_seen],[read_status]) "
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<" +
             std::to_string(calls) +
             ") SELECT i,1,'call'||i||'.zel',1+(i-1)%3,CASE i%2 WHEN 1 THEN 'I' ELSE 'O' END,"
             "'212',printf('2125550%03d',i),'555',datetime(1699862400+(i-1)*7200,'unixepoch'),"
             "60*i,i%7,CASE i WHEN 1 THEN 'Angry, \"very\"'||char(10)||'call back' END,"
             "datetime('now'),datetime('now'),datetime('now'),0 FROM c;");
    // The two Quality cards average (75+100)/2 = 87.5 percent, a figure the render tests look for.
    // Calls from 3 on have no card.
    Exec(connection,
         "INSERT INTO [score_cards] ([score_card_id],[call_id],[title],[date_scored],"
         "[scored_by],[score],[score_pct]) VALUES "
         "(1,1,'Quality','2023-11-14 10:00:00','carol',3,75),"
         "(2,1,'Compliance','2023-11-14 10:05:00','dave',1,50),"
         "(3,2,'Quality','2023-11-14 11:00:00','carol',4,100);");
    // Each SELECT runs over all three cards, which makes nine rows.
    Exec(connection,
         "INSERT INTO [score_card_items] ([score_card_id],[question],[question_type],[answer],"
         "[weight]) SELECT [score_card_id],'Greeted the caller by name?',0,0,1 FROM "
         "[score_cards] UNION ALL SELECT [score_card_id],'Promised a call back',0,1,2 FROM "
         "[score_cards] UNION ALL SELECT [score_card_id],'Tone of voice',1,3,1 FROM "
         "[score_cards];");
}

void ReportFixture::Change(const std::string& sql) {
    Exec(db.GetConnection(), sql);
}

std::string ReportFixture::Build(const std::vector<int>& calls) {
    const auto connection = db.GetConnection();
    // A temporary table lasts as long as its connection, so the list of an earlier Build may still
    // be there. Only this connection sees it, which is why the same one goes to
    // list_report::Build.
    Exec(connection, "DROP TABLE IF EXISTS [SNX2_list1];");
    Exec(connection, "CREATE TEMP TABLE [SNX2_list1] ([call_id] INTEGER PRIMARY KEY);");
    if (calls.empty()) {
        Exec(connection, "INSERT INTO [SNX2_list1] SELECT [call_id] FROM [calls];");
    } else {
        // Ids are not checked against the calls: {99} over three calls gives a list that matches
        // none. A repeated id breaks the primary key and is reported as a failure.
        for (const int id : calls)
            Exec(connection, "INSERT INTO [SNX2_list1] VALUES (" + std::to_string(id) + ");");
    }
    // A new file for each Build (report1.db, report2.db) keeps the connection strings returned
    // earlier usable; `reportFile` names the latest.
    reportFile = dir.File("report" + std::to_string(++m_builds) + ".db");
    const auto result =
        list_report::Build(connection, "SNX2_list1", {"alice", "Monday's calls", {}}, reportFile);
    EXPECT_FALSE(result.connectionString.empty());
    return result.connectionString;
}

QString PdfText(const QString& pdf, int first, int last) {
    QStringList arguments{QStringLiteral("-layout")};
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
                  << QString::number(last);
    // The final "-" sends the text to standard output, where Run collects it.
    arguments << pdf << QStringLiteral("-");
    return Run(QStringLiteral("pdftotext"), arguments);
}

int PdfPages(const QString& pdf) {
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    // "Pages:" is six characters long, so mid(6) leaves the padded number. Without such a line the
    // result is 0.
    for (const QString& line : info.split(u'\n')) {
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return 0;
}

QImage PdfFirstPage(const QString& pdf) {
    // With -singlefile, pdftoppm adds only ".png" to the prefix and no page number: out.pdf gives
    // out.pdf.page.png. If that cannot be read, the image is null and InkPixels counts 0.
    const QString prefix = pdf + QStringLiteral(".page");
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
         QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

int InkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // One channel below 200 is enough, so strong colours count as well as black, while
            // light greys such as 220 do not.
            if (qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200)
                ++ink;
        }
    }
    return ink;
}

QString WriteDefinition(const std::string& folder, const QString& name, const QString& xml) {
    const QString path = QDir(QString::fromStdString(folder)).filePath(name);
    // An existing file of that name is overwritten. The text is complete on disk once the QFile
    // closes on return.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    return path;
}
