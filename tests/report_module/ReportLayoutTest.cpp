#include <gtest/gtest.h>

#include <map>

#include "report_module/ReportDefinition.h"
#include "report_module/ReportLayout.h"
#include "tests/report_module/ReportFixture.h"

// Tables laid out from answers made here, without a database: what each page's lines say.
namespace {

using Rows = std::vector<std::vector<const char*>>;  // nullptr is NULL

report::ResultSet Answer(const QStringList& columns, const Rows& rows) {
    report::ResultSet result;
    result.columns = columns;
    for (const auto& row : rows) {
        QStringList texts;
        std::vector<bool> nulls;
        for (const char* value : row) {
            texts << QString::fromUtf8(value ? value : "");
            nulls.push_back(value == nullptr);
        }
        result.rows.push_back(texts);
        result.nulls.push_back(nulls);
    }
    return result;
}

// Each page's lines, top to bottom; the texts of one line joined by single blanks.
std::vector<QStringList> LayOutLines(const QString& xml, const report::ResultSet& answer) {
    GuiApplication();
    report::Definition definition;
    QString error;
    EXPECT_TRUE(report::ParseDefinition(xml.toUtf8(), QStringLiteral("t.rpt"), definition, error))
        << error.toStdString();
    report::LayoutInput input;
    input.definition = &definition;
    input.results.emplace(QStringLiteral("q"), answer);
    EXPECT_TRUE(report::CheckFields(input, error)) << error.toStdString();
    const report::Layout layout = report::LayOut(input);
    std::vector<QStringList> pages;
    for (const report::Page& page : layout.pages) {
        std::map<double, std::map<double, QString>> lines;
        for (const report::Item& item : page.items) {
            if (item.kind == report::Item::Text && !item.text.isEmpty())
                lines[item.rect.top()][item.rect.left()] = item.text;
        }
        QStringList texts;
        for (const auto& [top, cells] : lines) {
            QStringList line;
            for (const auto& [left, text] : cells)
                line << text;
            texts << line.join(u' ');
        }
        pages.push_back(texts);
    }
    return pages;
}

// A subtotal or total of per-group averages is the average over what the rows stand for:
// each row weighs as many calls as it counts, and a row without calls (and so without an
// average) weighs nothing.
TEST(ReportLayoutTest, AveragesInSubtotalsAndTotalsWeighTheirRows) {
    const QString xml = QStringLiteral(
        "<report><query name=\"q\"><sql>SELECT 1</sql></query>"
        "<table query=\"q\" group-by=\"ext\" group-header=\"Extension {ext}\">"
        "<column field=\"dir\"/><column field=\"calls\" format=\"integer\" total=\"sum\"/>"
        "<column field=\"average\" format=\"duration\" total=\"avg\" weight=\"calls\"/>"
        "</table></report>");
    const auto pages = LayOutLines(xml, Answer({QStringLiteral("ext"), QStringLiteral("dir"),
                                                QStringLiteral("calls"), QStringLiteral("average")},
                                               {{"212", "Incoming", "1", "7"},
                                                {"212", "Outgoing", "4", "33.75"},
                                                {"300", "Incoming", "0", nullptr},
                                                {"300", "Outgoing", "2", "10"},
                                                {"400", "Incoming", "0", nullptr}}));
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& lines = pages[0];
    // 212: 7 + 135 seconds over 5 calls, not (7 + 33.75) / 2; all: 162 seconds over 7 calls.
    const QStringList expected{QStringLiteral("Subtotal 5 0:00:28"),
                               QStringLiteral("Subtotal 2 0:00:10"), QStringLiteral("Subtotal 0"),
                               QStringLiteral("Total 7 0:00:23")};
    QStringList totals;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Subtotal")) || line.startsWith(QLatin1String("Total")))
            totals << line;
    }
    EXPECT_EQ(totals, expected) << lines.join(u'\n').toStdString();
}

// A group that goes on over a page break goes on under its heading: the new page starts with
// the table's header, then "<heading> (continued)", then the group's next row or its subtotal.
// A group that starts on the new page has its own heading only, and a group whose heading is
// empty has none at all. Groups of many sizes put the break at every place in a group.
TEST(ReportLayoutTest, AGroupCrossingAPageBreakRepeatsItsHeading) {
    const QString xml = QStringLiteral(
        "<report page-size=\"A5\"><query name=\"q\"><sql>SELECT 1</sql></query>"
        "<table query=\"q\" group-by=\"name\" group-header=\"{label}\">"
        "<column title=\"Row\" field=\"row\"/>"
        "<column title=\"Value\" field=\"value\" format=\"integer\" total=\"sum\"/>"
        "</table></report>");
    const std::map<QString, QString> labels{{QStringLiteral("A"), QStringLiteral("Group A")},
                                            {QStringLiteral("B"), QStringLiteral("Group B")},
                                            {QStringLiteral("C"), QString()}};
    int continuedRows = 0, continuedSubtotals = 0, freshGroups = 0;
    for (int size = 20; size < 50; ++size) {
        SCOPED_TRACE(size);
        report::ResultSet answer;
        answer.columns = QStringList{QStringLiteral("row"), QStringLiteral("name"),
                                     QStringLiteral("label"), QStringLiteral("value")};
        for (const auto& [name, label] : labels) {
            for (int i = 1; i <= size; ++i) {
                answer.rows.push_back(
                    {QStringLiteral("%1 %2").arg(name).arg(i), name, label, QStringLiteral("1")});
                answer.nulls.emplace_back(4, false);
            }
        }
        const auto pages = LayOutLines(xml, answer);
        ASSERT_GE(pages.size(), 2u);
        QString open;  // the group whose subtotal is still to come
        for (size_t p = 0; p < pages.size(); ++p) {
            const QStringList& lines = pages[p];
            SCOPED_TRACE(lines.join(u'\n').toStdString());
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines[0], QStringLiteral("Row Value"));
            if (p > 0) {
                const bool continued = lines[1].endsWith(QLatin1String(" (continued)"));
                if (!open.isEmpty() && !labels.at(open).isEmpty()) {
                    EXPECT_EQ(lines[1], labels.at(open) + QStringLiteral(" (continued)"));
                    ASSERT_GE(lines.size(), 3);
                    if (lines[2].startsWith(QLatin1String("Subtotal")))
                        ++continuedSubtotals;
                    else if (lines[2].startsWith(open + u' '))
                        ++continuedRows;
                    else
                        ADD_FAILURE() << "the page goes on with " << lines[2].toStdString();
                } else {
                    EXPECT_FALSE(continued);
                    if (open.isEmpty() && lines[1].startsWith(QLatin1String("Group ")))
                        ++freshGroups;
                }
            }
            for (qsizetype l = 1; l < lines.size(); ++l) {
                const QString& line = lines[l];
                if (l > 1 || p == 0) {
                    EXPECT_FALSE(line.contains(QLatin1String("continued")));
                }
                if (line.startsWith(QLatin1String("Subtotal"))) {
                    EXPECT_EQ(line, QStringLiteral("Subtotal %1").arg(size));
                    open.clear();
                } else if (line.size() > 2 && line[1] == u' ' && labels.count(line.left(1))) {
                    open = line.left(1);
                }
            }
        }
        EXPECT_TRUE(open.isEmpty());
        EXPECT_EQ(pages.back().last(), QStringLiteral("Total %1").arg(3 * size));
    }
    EXPECT_GT(continuedRows, 0);
    EXPECT_GT(continuedSubtotals, 0);
    EXPECT_GT(freshGroups, 0);
}

}  // namespace
