#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "report_module/ReportData.h"
#include "report_module/ReportDefinition.h"

// Laying a report out in pages: every position in points on the full page, top left at 0, 0.
// The pages hold finished drawing items, so painting needs neither the data nor the definition.
namespace report {

enum class FontRole { Title, Heading, Normal, Note, Band, Cell, CellBold, Small };
// Made once per thread and kept: a big report measures and draws hundreds of thousands of
// texts.
const QFont& FontFor(FontRole role);
const QFontMetricsF& MetricsFor(FontRole role);

// A chart's numbers, ready to paint.
struct ChartData {
    Chart chart;
    QStringList labels;          // bar, line, pie
    std::vector<double> values;  // bar, line, pie
    double grid[7][24] = {};     // heat map: day (Monday first) by hour
};

struct Item {
    enum Kind { Text, Box, Chart };
    Kind kind = Text;
    QRectF rect;
    QString text;
    FontRole font = FontRole::Normal;
    int flags = Qt::AlignLeft | Qt::AlignVCenter;  // alignment, and Qt::TextWordWrap for blocks
    QColor color = Qt::black;  // text colour, or the box's line (invalid: no line)
    QColor fill;               // box fill (invalid: none)
    int chart = -1;            // into Layout::charts
    bool pageNumbers = false;  // "{page}" and "{pages}" still to be filled in
};

struct Page {
    std::vector<Item> items;
};

// One table's rows as the report shows them, for the CSV export.
struct TableRows {
    QString name;
    QStringList header;
    std::vector<QStringList> rows;
};

struct Layout {
    QSizeF pageSize;  // points
    std::vector<Page> pages;
    std::vector<ChartData> charts;
    std::vector<TableRows> tables;
};

struct LayoutInput {
    const Definition* definition = nullptr;
    std::map<QString, ResultSet> results;  // by query name
    std::map<QString, QString> facts;      // [Comments] names and values
    QDateTime now;
};

// Checks that every field a table, chart or text names is a column of its query's answer.
bool CheckFields(const LayoutInput& input, QString& error);

Layout LayOut(const LayoutInput& input);

// A single page that shows the message: what a report that failed to load displays.
Layout ErrorLayout(const QString& title, const QString& message);

}  // namespace report
