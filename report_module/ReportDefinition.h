#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <vector>

// A report definition as read from its ".rpt" file: what to query and how to show it. Nothing
// here touches a database or a painter.
namespace report {

// How a value is written (ReportFormat).
struct ValueFormat {
    enum Kind { Text, Integer, Number, Percent, Duration, Date, DateTime, Time };
    Kind kind = Text;
    int decimals = 0;  // Number and Percent
};

enum class Total { None, Sum, Count, Avg, Min, Max };

struct Parameter {
    QString name;
    QString value;  // the default; bound in the order the parameters are listed
};

struct Query {
    QString name;
    QString sql;
    std::vector<Parameter> parameters;
    int line = 0;  // where it stands in the file, for messages
};

struct Column {
    QString title;
    QString field;
    ValueFormat format;
    Qt::Alignment align = Qt::AlignLeft;
    double width = 1;  // share of the table's width
    Total total = Total::None;
    // With Total::Avg: a field whose values weigh each row, as the number of calls a row of
    // per-group averages stands for. Empty: every row counts once.
    QString weight;
};

struct Table {
    QString name;   // names the CSV file; defaults to the title or "Table <n>"
    QString title;  // printed above the table; may be empty
    QString query;
    std::vector<Column> columns;
    QString groupBy;        // a field; empty for no groups
    QString groupHeader;    // text with "{field}" placeholders, from the group's first row
    bool subtotals = true;  // per group, when any column has a total
    bool totals = true;     // the grand total row, when any column has a total
};

struct Chart {
    enum Kind { Bar, Line, Pie, HeatMap };
    Kind kind = Bar;
    QString title;
    QString query;
    QString label;  // bar, line, pie: the category field
    QString value;  // every kind: the measured field
    QString day;    // heat map: field with the day, 0 Monday to 6 Sunday
    QString hour;   // heat map: field with the hour, 0 to 23 (a leading number, "13:00" is 13)
    QString xAxis;
    QString yAxis;
    ValueFormat format;   // of the values on the axis, the labels and the legend
    double height = 220;  // points
};

struct TextBlock {
    enum Style { Title, Heading, Normal, Note };
    Style style = Normal;
    QString text;   // "{name}" placeholders: facts, page data, or the query's first row
    QString query;  // optional
    Qt::Alignment align = Qt::AlignLeft;
};

struct Block {
    enum Kind { Text, Table, Chart, PageBreak, Space };
    Kind kind = Text;
    int index = 0;      // into texts, tables or charts
    double points = 0;  // Space
};

// A band across the top or bottom of every page: three texts.
struct Band {
    QString left;
    QString center;
    QString right;
};

struct Definition {
    QString title;
    QPageLayout page;
    std::vector<Query> queries;
    Band header;
    Band footer;
    std::vector<TextBlock> texts;
    std::vector<Table> tables;
    std::vector<Chart> charts;
    std::vector<Block> body;

    const Query* FindQuery(const QString& name) const;
};

// Reads a definition. On failure returns false with a message naming the file and, for XML
// faults, the line and column.
bool ReadDefinition(const QString& path, Definition& definition, QString& error);
bool ParseDefinition(const QByteArray& xml, const QString& fileName, Definition& definition,
                     QString& error);

}  // namespace report
