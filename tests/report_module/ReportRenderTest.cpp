#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include "report_module/ReportData.h"
#include "report_module/ReportDefinition.h"
#include "report_module/ReportLayout.h"
#include "report_module/ZelReportRenderer.h"
#include "scoring/ZelScoreArithmetic.h"
#include "tests/report_module/ReportFixture.h"

namespace {

QString DefaultReport(const std::string& folder, const QString& name) {
    InstallDefaultReports(QString::fromStdString(folder));
    return QDir(QString::fromStdString(folder)).filePath(name);
}

// Each default report over a 40-call list (Scores over one call): the PDF carries the title, a
// total and a value known from the fixture, and its first page is drawn.
TEST(ReportRenderTest, DefaultReportsRenderToPdf) {
    ReportFixture fixture(40);
    const QString all = QString::fromStdString(fixture.Build());
    const QString one = QString::fromStdString(fixture.Build({1}));
    struct Case {
        const char* file;
        QString connection;
        std::vector<const char*> texts;
    };
    // 40 calls of 60*i seconds: 49200 s in all, 13:40:00.
    const Case cases[] = {
        {"Call List.rpt",
         all,
         {"Call List", "Monday's calls", "13:40:00", "2125550017", "Sales, \"East\"",
          "Angry, \"very\" call back"}},
        {"Calls per Day.rpt", all, {"Calls per Day", "2023-11-13", "13:40:00", "Total"}},
        {"Calls by Weekday and Hour.rpt",
         all,
         {"Calls by Weekday and Hour", "Mon", "13:40:00", "Hour of the day"}},
        {"Extensions and Directions.rpt",
         all,
         {"Extensions and Directions", "Extension Front desk", "Subtotal 14 4:47:00", "13:40:00",
          "Incoming"}},
        {"Score Summary.rpt", all, {"Score Summary", "Score form: Quality", "carol", "87.5 %"}},
        {"Scores.rpt",
         one,
         {"Scores", "Quality - scored by carol, 75.0 %", "Promised a call back",
          "Tone of voice Graded 3 of 4", "2125550001", "0:01:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ZelReportRenderer renderer;
        ASSERT_TRUE(
            renderer.LoadReport(DefaultReport(fixture.File("reports"), c.file), c.connection))
            << renderer.Error().toStdString();
        EXPECT_TRUE(renderer.Error().isEmpty());
        EXPECT_FALSE(renderer.Title().isEmpty());
        const QString pdf = QString::fromStdString(fixture.File("out.pdf"));
        QString error;
        ASSERT_TRUE(renderer.ExportPdf(pdf, error)) << error.toStdString();
        EXPECT_EQ(PdfPages(pdf), renderer.PageCount());
        // Columns are laid out with blanks between them; compare with single blanks.
        const QString text = PdfText(pdf).replace(QRegularExpression(QStringLiteral("[ \\n]+")),
                                                  QStringLiteral(" "));
        for (const char* expected : c.texts)
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " not in:\n"
                                                                    << text.toStdString();
        EXPECT_GT(InkPixels(PdfFirstPage(pdf)), 500);
    }
}

// What the default reports add up and name, each over a list made to show it; `counts` are
// how often a text stands in the whole PDF (charts, tables and bands).
TEST(ReportRenderTest, DefaultReportsCountAverageAndNameWhatTheyShow) {
    struct Case {
        const char* file;
        std::vector<const char*> changes;  // SQL run on the index first
        std::vector<int> calls;
        std::vector<const char*> texts;
        std::vector<std::pair<const char*, int>> counts;
    };
    const Case cases[] = {
        // Calls 1 to 3 on Monday, 30 on Wednesday; call 1 is incoming but took no time. Tuesday
        // has no call: the two charts show it, the table has no row of it.
        {"Calls per Day.rpt",
         {"UPDATE [calls] SET [duration] = 0 WHERE [call_id] = 1;"},
         {1, 2, 3, 30},
         {"2023-11-13 3 2 0:05:00 0:01:40 0:03:00 2023-11-15 1 0 0:30:00 0:30:00 0:30:00",
          "Total 4 2 0:35:00 0:08:45 0:30:00"},
         {{"2023-11-14", 2}}},
        // Front desk: calls 1 and 7 in (0 and 420 s), 10 out (600 s); call 2 has no extension.
        {"Extensions and Directions.rpt",
         {"INSERT INTO [extensions] ([extension_id],[name]) VALUES (4,'');",
          "UPDATE [calls] SET [extension_id] = 4 WHERE [call_id] = 2;",
          "UPDATE [calls] SET [duration] = 0 WHERE [call_id] = 1;"},
         {1, 2, 7, 10},
         {"(no extension) Outgoing 1 0:02:00", "Extension Front desk Incoming 2 0:07:00 0:03:30",
          "Subtotal 3 0:17:00 0:05:40 0:10:00", "Total 4 0:19:00 0:04:45 0:10:00"},
         {{"(no extension)", 2}, {"Extension Outgoing", 0}}},
        // Call 2 (extension 201) has no direction in the index: neither incoming nor outgoing.
        {"Extensions and Directions.rpt",
         {"UPDATE [calls] SET [direction] = NULL WHERE [call_id] = 2;"},
         {1, 2, 3},
         {"Extension 201 Unknown 1 0:02:00", "Extension Front desk Incoming 1 0:01:00"},
         {{"Outgoing", 0}}},
        {"Call List.rpt",
         {"UPDATE [calls] SET [direction] = NULL WHERE [call_id] = 2;"},
         {1, 2, 3, 4},
         {"201 Unknown 2125550002"},
         {{"Unknown", 1}, {"Outgoing", 1}, {"Incoming", 2}}},
        // Calls 1 to 8 on Monday, 9 to 20 on Tuesday: 12600 s over 20 calls.
        {"Calls by Weekday and Hour.rpt",
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         {"Mon 8 0:36:00 0:04:30", "Tue 12 2:54:00 0:14:30", "Total 20 3:30:00 0:10:30"},
         {{"Mon", 3}, {"Sun", 3}, {"MON", 0}, {"SUN", 0}}},
        // The score pane's one call: the call, its comment and its cards as they were.
        {"Scores.rpt",
         {"UPDATE [score_cards] SET [score_pct] = 47.7272720336914 WHERE [score_card_id] = 2;"},
         {1},
         {"Score report", "Monday's calls", "The call Date and time", "Comment: Angry, \"very\"",
          "Compliance - scored by dave, 47.7 %", "Quality - scored by carol, 75.0 %"},
         {{"2125550001", 1}, {"Call of", 0}, {"47.72", 0}}},
        // Over a list: its scored calls only, each card under its call.
        {"Scores.rpt",
         {},
         {1, 2, 3},
         {"The scored calls: 2 of 3", "Calls without a score card are left out.",
          "Call of 2023-11-13 08:00, extension Front desk Quality carol",
          "Quality - scored by carol, 100.0 % - call of 2023-11-13 10:00, extension 201"},
         {{"2125550001", 1}, {"2125550002", 1}, {"2125550003", 0}, {"Comment:", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReportFixture fixture(40);
        for (const char* change : c.changes)
            fixture.Change(change);
        ZelReportRenderer renderer;
        ASSERT_TRUE(renderer.LoadReport(DefaultReport(fixture.File("reports"), c.file),
                                        QString::fromStdString(fixture.Build(c.calls))))
            << renderer.Error().toStdString();
        const QString pdf = QString::fromStdString(fixture.File("out.pdf"));
        QString error;
        ASSERT_TRUE(renderer.ExportPdf(pdf, error)) << error.toStdString();
        const QString text = PdfText(pdf).replace(QRegularExpression(QStringLiteral("[ \\n]+")),
                                                  QStringLiteral(" "));
        for (const char* expected : c.texts)
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " not in:\n"
                                                                    << text.toStdString();
        for (const auto& [word, times] : c.counts) {
            const QRegularExpression whole(
                QStringLiteral("(^|\\W)%1(\\W|$)")
                    .arg(QRegularExpression::escape(QString::fromUtf8(word))));
            EXPECT_EQ(text.count(whole), times) << word << " in:\n" << text.toStdString();
        }
    }
}

// Each answer as it was given on the score pane's buttons (grades 0 to 4, Yes and No), its
// points and the card's subtotal of points earned as the pane adds them up.
TEST(ReportRenderTest, ScoresPrintTheGradesGivenAndThePointsEarned) {
    ZelScoreForm form;
    const struct {
        const char* question;
        int type;
        int weight;
        int answer;
    } answers[] = {
        {"Greeted the caller", ZelScoreQuestion::kYesNo, 3, ZelScoreQuestion::kYes},
        {"Promised a call back", ZelScoreQuestion::kYesNo, 2, ZelScoreQuestion::kNo},
        {"Tone of voice", ZelScoreQuestion::kGraded, 4, 3},
        {"Knew the product", ZelScoreQuestion::kGraded, 1, 0},
        {"Closing", ZelScoreQuestion::kGraded, 1, 4},
    };
    ReportFixture fixture(3);
    fixture.Change("DELETE FROM [score_card_items];");
    fixture.Change("DELETE FROM [score_cards] WHERE [score_card_id] <> 1;");
    for (const auto& a : answers) {
        form.GetQuestions().push_back(
            std::make_shared<ZelScoreQuestion>(a.question, a.type, a.weight, a.answer));
        fixture.Change(
            "INSERT INTO [score_card_items] ([score_card_id],[question],[question_type],[answer],"
            "[weight]) VALUES (1,'" +
            std::string(a.question) + "'," + std::to_string(a.type) + "," +
            std::to_string(a.answer) + "," + std::to_string(a.weight) + ");");
    }
    // 3 + 0 + 3.0 + 0 + 1.0 points of 11.
    const QString earned = QString::asprintf("%.1f", zelscore::ScorePoints(form));
    ASSERT_EQ(earned, QStringLiteral("7.0"));
    ASSERT_EQ(zelscore::ScoreMaximum(form), 11);

    ZelReportRenderer renderer;
    ASSERT_TRUE(renderer.LoadReport(DefaultReport(fixture.File("reports"), "Scores.rpt"),
                                    QString::fromStdString(fixture.Build({1}))))
        << renderer.Error().toStdString();
    const QString pdf = QString::fromStdString(fixture.File("out.pdf"));
    QString error;
    ASSERT_TRUE(renderer.ExportPdf(pdf, error)) << error.toStdString();
    const QString text =
        PdfText(pdf).replace(QRegularExpression(QStringLiteral("[ \\n]+")), QStringLiteral(" "));
    for (const QString& expected :
         {QStringLiteral("Greeted the caller Yes/No Yes 3.0 3"),
          QStringLiteral("Promised a call back Yes/No No 0.0 2"),
          QStringLiteral("Tone of voice Graded 3 of 4 3.0 4"),
          QStringLiteral("Knew the product Graded 0 of 4 0.0 1"),
          QStringLiteral("Closing Graded 4 of 4 1.0 1"),
          QString(QStringLiteral("Subtotal ") + earned + QStringLiteral(" 11"))})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " not in:\n"
                                             << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" of 5"))) << text.toStdString();
}

// Calls on three days over three years: the table has a row for each of those days only, while
// both charts run over every day of the period.
TEST(ReportRenderTest, CallsPerDayTablesLeaveEmptyDaysOutAndChartsKeepThem) {
    ReportFixture fixture(5);
    fixture.Change("UPDATE [calls] SET [date_time] = '2024-06-01 09:00:00' WHERE [call_id] = 4;");
    fixture.Change("UPDATE [calls] SET [date_time] = '2026-11-12 09:00:00' WHERE [call_id] = 5;");
    const QString connection = QString::fromStdString(fixture.Build());
    const QString definition = DefaultReport(fixture.File("reports"), "Calls per Day.rpt");
    ZelReportRenderer renderer;
    ASSERT_TRUE(renderer.LoadReport(definition, connection)) << renderer.Error().toStdString();
    EXPECT_LE(renderer.PageCount(), 2);

    QStringList written;
    QString error;
    ASSERT_TRUE(renderer.ExportCsv(QString::fromStdString(fixture.dir.path()), written, error))
        << error.toStdString();
    ASSERT_EQ(written.size(), 1);
    QStringList days;
    for (const QString& line : QString::fromStdString(ReadWholeFile(written[0].toStdString()))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                   .mid(1))
        days << line.section(u',', 0, 1);
    EXPECT_EQ(days, (QStringList{QStringLiteral("2023-11-13,3"), QStringLiteral("2024-06-01,1"),
                                 QStringLiteral("2026-11-12,1")}));

    // The charts of the same definition over the same database.
    report::Definition parsed;
    ASSERT_TRUE(report::ReadDefinition(definition, parsed, error)) << error.toStdString();
    report::ReportData data;
    ASSERT_TRUE(data.Connect(connection, error)) << error.toStdString();
    report::LayoutInput input;
    input.definition = &parsed;
    for (const report::Query& query : parsed.queries) {
        report::ResultSet result;
        ASSERT_TRUE(data.Run(query, result, error)) << error.toStdString();
        input.results.emplace(query.name, std::move(result));
    }
    const report::Layout layout = report::LayOut(input);
    const int span = static_cast<int>(QDate(2023, 11, 13).daysTo(QDate(2026, 11, 12))) + 1;
    ASSERT_EQ(layout.charts.size(), 2u);
    for (const report::ChartData& chart : layout.charts) {
        ASSERT_EQ(chart.labels.size(), span);
        EXPECT_EQ(chart.labels.front(), QStringLiteral("2023-11-13"));
        EXPECT_EQ(chart.labels.back(), QStringLiteral("2026-11-12"));
        EXPECT_EQ(std::count(chart.values.begin(), chart.values.end(), 0.0), span - 3);
    }
}

// The window paints a page into any rectangle of its own: the page fills that rectangle and
// nothing outside it.
TEST(ReportRenderTest, PagesPaintIntoTheGivenRectangle) {
    ReportFixture fixture(10);
    ZelReportRenderer renderer;
    ASSERT_TRUE(
        renderer.LoadReport(DefaultReport(fixture.File("reports"), "Extensions and Directions.rpt"),
                            QString::fromStdString(fixture.Build())));
    EXPECT_EQ(renderer.Title(), QStringLiteral("Extensions and Directions"));
    const QSizeF page = renderer.PageLayout().fullRectPoints().size();
    EXPECT_NEAR(page.width(), 595, 1);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    const QRectF target(200, 10, 150, 150 * page.height() / page.width());
    {
        QPainter painter(&image);
        renderer.PaintPage(painter, 0, target);
        renderer.PaintPage(painter, 5, QRectF(0, 0, 400, 300));  // no such page: nothing
    }
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool in = target.adjusted(-1, -1, 1, 1).contains(x + 0.5, y + 0.5);
            if (!in && image.pixel(x, y) != QColor(255, 0, 255).rgb())
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(InkPixels(image.copy(target.toRect())), 500);
    EXPECT_EQ(image.pixel(210, 15), QColor(Qt::white).rgb());  // the page's margin
}

// A list without calls (or a call without score cards) still gives every report, with its
// tables and charts saying there is nothing to show.
TEST(ReportRenderTest, EmptyListsGiveEveryReport) {
    ReportFixture fixture(3);
    const QString none = QString::fromStdString(fixture.Build({99}));
    const QString unscored = QString::fromStdString(fixture.Build({3}));
    for (const char* file : {"Call List.rpt", "Calls per Day.rpt", "Calls by Weekday and Hour.rpt",
                             "Extensions and Directions.rpt", "Score Summary.rpt", "Scores.rpt"}) {
        for (const QString& connection : {none, unscored}) {
            SCOPED_TRACE(file);
            ZelReportRenderer renderer;
            ASSERT_TRUE(
                renderer.LoadReport(DefaultReport(fixture.File("reports"), file), connection))
                << renderer.Error().toStdString();
            const QString pdf = QString::fromStdString(fixture.File("empty.pdf"));
            QString error;
            ASSERT_TRUE(renderer.ExportPdf(pdf, error)) << error.toStdString();
            // The week's grid always has its seven days; the other reports show the gap.
            const bool gap =
                QLatin1String(file).startsWith(QLatin1String("Score")) ||
                (connection == none && std::string(file) != "Calls by Weekday and Hour.rpt");
            if (gap) {
                EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("No data")));
            }
        }
    }
}

// A list longer than a page: rows move whole to the next page, under the header again, and
// the page footer counts the pages.
TEST(ReportRenderTest, LongTablesBreakBetweenRowsUnderARepeatedHeader) {
    ReportFixture fixture(120);
    ZelReportRenderer renderer;
    ASSERT_TRUE(renderer.LoadReport(DefaultReport(fixture.File("reports"), "Call List.rpt"),
                                    QString::fromStdString(fixture.Build())))
        << renderer.Error().toStdString();
    ASSERT_GE(renderer.PageCount(), 3);
    const QString pdf = QString::fromStdString(fixture.File("list.pdf"));
    QString error;
    ASSERT_TRUE(renderer.ExportPdf(pdf, error)) << error.toStdString();
    const int pages = PdfPages(pdf);
    ASSERT_EQ(pages, renderer.PageCount());
    std::map<QString, int> seen;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfText(pdf, page, page);
        SCOPED_TRACE(page);
        EXPECT_TRUE(text.contains(QStringLiteral("Date and time"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)));
        // Each row's caller and its date stand together on one line of one page.
        const QRegularExpression row(
            QStringLiteral("2023-\\d\\d-\\d\\d \\d\\d:\\d\\d .*(2125550\\d\\d\\d)"));
        for (const QString& line : text.split(u'\n')) {
            const auto match = row.match(line);
            if (match.hasMatch())
                ++seen[match.captured(1)];
        }
        // The total closes the last page only.
        EXPECT_EQ(text.contains(QStringLiteral("Total: 120")), page == pages);
    }
    EXPECT_EQ(seen.size(), 120u);
    for (const auto& [caller, count] : seen)
        EXPECT_EQ(count, 1) << caller.toStdString();
    const QString last = PdfText(pdf, pages, pages);
    // 120 calls of 60*i seconds: 435600 s = 121:00:00.
    EXPECT_TRUE(last.contains(QStringLiteral("121:00:00"))) << last.toStdString();
}

}  // namespace
