/*
 * Turns the XML of a report definition into a Definition in one forward pass over a
 * QXmlStreamReader. Each element has its own reading method, which checks the attributes, fills a
 * structure and leaves the reader at the element's end. Texts, tables and charts go into lists of
 * their own, while the body holds blocks in document order that point into those lists by index.
 * Names of queries are noted during the pass and checked after it, so a query may stand below the
 * blocks that use it. The first fault stops the parsing and is reported with its line and column.
 */
#include "report_module/ReportDefinition.h"

#include <QFile>
#include <QMarginsF>
#include <QPageSize>
#include <QXmlStreamReader>

#include <set>

namespace report {

// The match is exact, including case. The pointer leads into the queries vector and becomes
// invalid when a query is added.
const Query* Definition::FindQuery(const QString& name) const {
    for (const Query& query : queries) {
        if (query.name == name)
            return &query;
    }
    return nullptr;
}

namespace {

// Reads one file's elements; every fault becomes an XML error so that it carries its place.
class Parser {
public:
    // Keeps a reference to the caller's definition and fills it while reading, so the definition
    // must outlive the parser.
    Parser(const QByteArray& xml, Definition& definition) : m_xml(xml), m_def(definition) {}

    bool Run(QString& fault, qint64& line, qint64& column) {
        if (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("report"))
                Fail(QStringLiteral("the root element must be <report>, not <%1>")
                         .arg(m_xml.name().toString()));
            else
                ReadReport();
        } else if (!m_xml.hasError()) {
            Fail(QStringLiteral("no <report> element"));
        }
        // References are checked only after a faultless pass; otherwise a query that was never
        // reached would be reported as unknown and hide the real fault.
        if (!m_xml.hasError())
            CheckReferences();
        if (m_xml.hasError()) {
            // A fault raised through FailAt carries its own place, which is earlier than where the
            // reader stands. For other faults the reader's position is the right one. Lines count
            // from 1, so 0 means that no place was set.
            fault = m_faultText.isEmpty() ? m_xml.errorString() : m_faultText;
            line = m_faultLine ? m_faultLine : m_xml.lineNumber();
            column = m_faultLine ? m_faultColumn : m_xml.columnNumber();
            return false;
        }
        return true;
    }

private:
    // Remembers where a query was named, so that a wrong name can be reported at that element
    // rather than at the end of the document.
    struct Reference {
        QString query;
        qint64 line;
        qint64 column;
    };

    // Keeps the first error. Later ones are often only its consequences, for example an empty
    // value returned by Required.
    void Fail(const QString& text) {
        if (!m_xml.hasError())
            m_xml.raiseError(text);
    }
    // Called after the document was read without error. Raising the error on the reader as well
    // lets Run use the same hasError() test for both kinds of fault.
    void FailAt(const QString& text, qint64 line, qint64 column) {
        m_faultText = text;
        m_faultLine = line;
        m_faultColumn = column;
        m_xml.raiseError(text);
    }

    // Every attribute of the current element must be one of `allowed`.
    bool Attributes(std::initializer_list<const char*> allowed) {
        // A misspelt attribute thus stops the report instead of quietly giving a default. Like the
        // other attribute helpers, this looks at the start tag the reader stands on, so it must
        // run before any child or text is read.
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || attribute.name() == QLatin1String(name);
            if (!known) {
                Fail(QStringLiteral("unknown attribute \"%1\" on <%2>")
                         .arg(attribute.name().toString(), m_xml.name().toString()));
                return false;
            }
        }
        return true;
    }
    // The fallback stands in only for an absent attribute; one written as "" gives an empty text.
    // Number and Choice, by contrast, treat both cases as absent.
    QString Attr(const char* name, const QString& fallback = {}) const {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        return attributes.hasAttribute(QLatin1String(name))
                   ? attributes.value(QLatin1String(name)).toString()
                   : fallback;
    }
    // A value of blanks counts as missing. The method returns even after raising the error, so
    // callers go on with an empty text until the next hasError() test ends their loop.
    QString Required(const char* name) {
        const QString value = Attr(name).trimmed();
        if (value.isEmpty())
            Fail(QStringLiteral("<%1> needs the attribute \"%2\"")
                     .arg(m_xml.name().toString(), QLatin1String(name)));
        return value;
    }
    // Both limits are allowed values. The text is read in the C locale, so the decimal sign is a
    // point on every system. On a fault the value read is still returned, but the raised error
    // makes the whole parse fail.
    double Number(const char* name, double fallback, double low, double high) {
        const QString text = Attr(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || value < low || value > high)
            Fail(QStringLiteral("\"%1\" must be a number from %2 to %3, not \"%4\"")
                     .arg(QLatin1String(name))
                     .arg(low)
                     .arg(high)
                     .arg(text));
        return value;
    }
    // Maps a word to its value with exact case: "A4" is accepted, "a4" is not. The words passed
    // over are collected on the way, so the error message can list them all.
    template <typename T>
    T Choice(const char* name, std::initializer_list<std::pair<const char*, T>> choices,
             T fallback) {
        const QString text = Attr(name);
        if (text.isEmpty())
            return fallback;
        QStringList names;
        for (const auto& [word, value] : choices) {
            if (text == QLatin1String(word))
                return value;
            names << QLatin1String(word);
        }
        Fail(QStringLiteral("\"%1\" must be one of %2, not \"%3\"")
                 .arg(QLatin1String(name), names.join(QStringLiteral(", ")), text));
        return fallback;
    }
    Qt::Alignment Align(Qt::Alignment fallback) {
        return Choice<Qt::Alignment>(
            "align",
            {{"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}},
            fallback);
    }
    ValueFormat Format() {
        ValueFormat format;
        format.kind = Choice<ValueFormat::Kind>("format",
                                                {{"text", ValueFormat::Text},
                                                 {"integer", ValueFormat::Integer},
                                                 {"number", ValueFormat::Number},
                                                 {"percent", ValueFormat::Percent},
                                                 {"duration", ValueFormat::Duration},
                                                 {"date", ValueFormat::Date},
                                                 {"datetime", ValueFormat::DateTime},
                                                 {"time", ValueFormat::Time}},
                                                ValueFormat::Text);
        // Numbers and percentages get one decimal by default, the other kinds none. The attribute
        // is read as a double and cut to an integer, so "2.7" gives 2.
        const double fallback =
            format.kind == ValueFormat::Number || format.kind == ValueFormat::Percent ? 1 : 0;
        format.decimals = static_cast<int>(Number("decimals", fallback, 0, 6));
        return format;
    }
    // Must be called while the reader still stands on the start tag, since it records the reader's
    // current position.
    void Refer(const QString& query) {
        m_references.push_back({query, m_xml.lineNumber(), m_xml.columnNumber()});
    }
    void Unknown() { Fail(QStringLiteral("unknown element <%1>").arg(m_xml.name().toString())); }

    // Choices left out give A4, portrait and a margin of 40. A second page-header or page-footer
    // replaces the one before it.
    void ReadReport() {
        if (!Attributes({"title", "page-size", "orientation", "margin"}))
            return;
        m_def.title = Attr("title");
        const QPageSize size(Choice<QPageSize::PageSizeId>("page-size",
                                                           {{"A4", QPageSize::A4},
                                                            {"A3", QPageSize::A3},
                                                            {"A5", QPageSize::A5},
                                                            {"Letter", QPageSize::Letter},
                                                            {"Legal", QPageSize::Legal}},
                                                           QPageSize::A4));
        const auto orientation = Choice<QPageLayout::Orientation>(
            "orientation",
            {{"portrait", QPageLayout::Portrait}, {"landscape", QPageLayout::Landscape}},
            QPageLayout::Portrait);
        // In points, 72 to the inch: the default of 40 is about 0.56 inch and the upper limit of
        // 144 is two inches. The same margin applies to all four sides.
        const double margin = Number("margin", 40, 0, 144);
        m_def.page = QPageLayout(size, orientation, QMarginsF(margin, margin, margin, margin),
                                 QPageLayout::Point);
        // readNextStartElement() returns false at the end tag of the element it is in. Each branch
        // must therefore consume its element up to its own end tag; otherwise this loop would stop
        // too early or take a nested element for a child of the report.
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("query"))
                ReadQuery();
            else if (name == QLatin1String("page-header"))
                ReadBand(m_def.header);
            else if (name == QLatin1String("page-footer"))
                ReadBand(m_def.footer);
            else if (name == QLatin1String("text"))
                ReadText();
            else if (name == QLatin1String("table"))
                ReadTable();
            else if (name == QLatin1String("chart"))
                ReadChart();
            else if (name == QLatin1String("page-break"))
                ReadEmpty(Block{Block::PageBreak, 0, 0});
            else if (name == QLatin1String("space"))
                ReadSpace();
            else
                Unknown();
        }
    }

    // Accepts param and sql children in any order; if there are several sql elements, the last one
    // counts. The check for a missing sql comes after the loop for that reason.
    void ReadQuery() {
        if (!Attributes({"name"}))
            return;
        Query query;
        query.name = Required("name");
        // Taken before the children are read, while the reader is still at the query's own tag.
        query.line = static_cast<int>(m_xml.lineNumber());
        if (m_def.FindQuery(query.name))
            Fail(QStringLiteral("a second query named \"%1\"").arg(query.name));
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("param")) {
                if (!Attributes({"name", "default"}))
                    return;
                // The order of the param elements is significant: ReportData::Run binds the values
                // by position, so swapping two of them swaps the values in the SQL.
                query.parameters.push_back({Required("name"), Attr("default")});
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == QLatin1String("sql")) {
                query.sql = m_xml.readElementText().trimmed();
            } else {
                Unknown();
            }
        }
        if (!m_xml.hasError() && query.sql.isEmpty())
            Fail(QStringLiteral("query \"%1\" has no <sql>").arg(query.name));
        m_def.queries.push_back(query);
    }

    // The three parts are attributes, so anything inside the element is skipped. Parts that are
    // left out become empty texts.
    void ReadBand(Band& band) {
        if (!Attributes({"left", "center", "right"}))
            return;
        band = {Attr("left"), Attr("center"), Attr("right")};
        m_xml.skipCurrentElement();
    }

    void ReadText() {
        if (!Attributes({"style", "align", "query"}))
            return;
        TextBlock text;
        text.style = Choice<TextBlock::Style>("style",
                                              {{"title", TextBlock::Title},
                                               {"heading", TextBlock::Heading},
                                               {"normal", TextBlock::Normal},
                                               {"note", TextBlock::Note}},
                                              TextBlock::Normal);
        text.align = Align(Qt::AlignLeft);
        // A text needs no query, so only a name that was given is recorded for the later check.
        text.query = Attr("query");
        if (!text.query.isEmpty())
            Refer(text.query);
        text.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        // The index is the size of the list before the push, which is where the new text will
        // land: the third text gets index 2. Block and text must be added together, or later
        // blocks would point to the wrong entry.
        m_def.body.push_back({Block::Text, static_cast<int>(m_def.texts.size()), 0});
        m_def.texts.push_back(text);
    }

    void ReadTable() {
        if (!Attributes(
                {"name", "title", "query", "group-by", "group-header", "subtotals", "totals"}))
            return;
        Table table;
        table.title = Attr("title");
        // The name falls back to the title, and then to a number: an unnamed, untitled table after
        // two others becomes "Table 3".
        table.name = Attr("name", table.title);
        if (table.name.isEmpty())
            table.name = QStringLiteral("Table %1").arg(m_def.tables.size() + 1);
        table.query = Required("query");
        Refer(table.query);
        table.groupBy = Attr("group-by");
        // By default the header is the grouping field in braces: group-by="Day" gives "{Day}".
        table.groupHeader = Attr("group-header", QStringLiteral("{%1}").arg(table.groupBy));
        table.subtotals = Choice<bool>("subtotals", {{"true", true}, {"false", false}}, true);
        table.totals = Choice<bool>("totals", {{"true", true}, {"false", false}}, true);
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("column")) {
                Unknown();
                break;
            }
            if (!Attributes(
                    {"title", "field", "format", "decimals", "align", "width", "total", "weight"}))
                return;
            // Only the presence of a field name is checked here. Whether the query delivers such a
            // column is known only once it has run.
            Column column;
            column.field = Required("field");
            column.title = Attr("title", column.field);
            column.format = Format();
            // Durations and times of day count as numeric and are right-aligned unless "align"
            // says otherwise; dates and date-times go left like text.
            const bool numeric = column.format.kind != ValueFormat::Text &&
                                 column.format.kind != ValueFormat::Date &&
                                 column.format.kind != ValueFormat::DateTime;
            column.align = Align(numeric ? Qt::AlignRight : Qt::AlignLeft);
            column.width = Number("width", 1, 0.01, 100);
            column.total = Choice<Total>("total",
                                         {{"sum", Total::Sum},
                                          {"count", Total::Count},
                                          {"avg", Total::Avg},
                                          {"min", Total::Min},
                                          {"max", Total::Max}},
                                         Total::None);
            column.weight = Attr("weight").trimmed();
            // Only an average can use a weight. Reporting it here keeps a weight on a sum or a
            // count from being silently ignored.
            if (!column.weight.isEmpty() && column.total != Total::Avg)
                Fail(QStringLiteral("\"weight\" on column \"%1\" needs total=\"avg\"")
                         .arg(column.field));
            table.columns.push_back(column);
            m_xml.skipCurrentElement();
        }
        // The test for hasError() comes first so that a fault inside a column is not followed by a
        // complaint about missing columns.
        if (!m_xml.hasError() && table.columns.empty())
            Fail(QStringLiteral("table \"%1\" has no <column>").arg(table.name));
        m_def.body.push_back({Block::Table, static_cast<int>(m_def.tables.size()), 0});
        m_def.tables.push_back(table);
    }

    // Which attributes are required depends on the kind: a heat map needs day and hour, the other
    // kinds need a label. The kind therefore has to be read first.
    void ReadChart() {
        if (!Attributes({"type", "title", "query", "label", "value", "day", "hour", "x-axis",
                         "y-axis", "format", "decimals", "height"}))
            return;
        Chart chart;
        chart.kind = Choice<Chart::Kind>("type",
                                         {{"bar", Chart::Bar},
                                          {"line", Chart::Line},
                                          {"pie", Chart::Pie},
                                          {"heatmap", Chart::HeatMap}},
                                         Chart::Bar);
        // Choice turns an absent type into a bar chart without complaint; this makes the attribute
        // mandatory all the same. A wrong word was already reported by Choice.
        if (Attr("type").isEmpty())
            Required("type");
        chart.title = Attr("title");
        chart.query = Required("query");
        Refer(chart.query);
        chart.value = Required("value");
        if (chart.kind == Chart::HeatMap) {
            chart.day = Required("day");
            chart.hour = Required("hour");
        } else {
            chart.label = Required("label");
        }
        chart.xAxis = Attr("x-axis");
        chart.yAxis = Attr("y-axis");
        chart.format = Format();
        // A heat map is 200 high by default, the other kinds 220; values from 60 to 700 are
        // accepted.
        chart.height = Number("height", chart.kind == Chart::HeatMap ? 200 : 220, 60, 700);
        m_xml.skipCurrentElement();
        m_def.body.push_back({Block::Chart, static_cast<int>(m_def.charts.size()), 0});
        m_def.charts.push_back(chart);
    }

    void ReadSpace() {
        if (!Attributes({"height"}))
            return;
        // The height is read as the argument is built, before ReadEmpty moves the reader past the
        // element.
        ReadEmpty(Block{Block::Space, 0, Number("height", 12, 0, 700)});
    }

    void ReadEmpty(const Block& block) {
        // Used for both page-break and space. Only page-break is checked here, as it takes no
        // attributes; ReadSpace has already checked its own, and an empty list would refuse its
        // height.
        if (m_xml.name() == QLatin1String("page-break") && !Attributes({}))
            return;
        m_def.body.push_back(block);
        m_xml.skipCurrentElement();
    }

    // Stops at the first unknown name in document order. Names must match a query exactly,
    // including case.
    void CheckReferences() {
        for (const Reference& reference : m_references) {
            if (!m_def.FindQuery(reference.query)) {
                FailAt(QStringLiteral("unknown query \"%1\"").arg(reference.query), reference.line,
                       reference.column);
                return;
            }
        }
    }

    QXmlStreamReader m_xml;
    Definition& m_def;
    // In the order in which they were read, which makes the first fault reported the topmost one
    // in the file.
    std::vector<Reference> m_references;
    QString m_faultText;
    qint64 m_faultLine = 0;
    qint64 m_faultColumn = 0;
};

}  // namespace

bool ParseDefinition(const QByteArray& xml, const QString& fileName, Definition& definition,
                     QString& error) {
    // Starts from an empty definition, because the parser only appends to the lists. On failure
    // the caller is left with whatever was read before the fault and must not use it; the error
    // text is set only then.
    definition = Definition{};
    Parser parser(xml, definition);
    QString fault;
    qint64 line = 0;
    qint64 column = 0;
    if (parser.Run(fault, line, column))
        return true;
    error = QStringLiteral("Report definition '%1', line %2, column %3: %4")
                .arg(fileName)
                .arg(line)
                .arg(column)
                .arg(fault);
    return false;
}

bool ReadDefinition(const QString& path, Definition& definition, QString& error) {
    QFile file(path);
    // The empty path is tested first and gets its own message, since the file would have no useful
    // error text for it.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("Report definition '%1' cannot be read: %2")
                .arg(path, path.isEmpty() ? QStringLiteral("no file given") : file.errorString());
        return false;
    }
    // A definition is a few kilobytes; anything huge is not one.
    if (file.size() > 4 * 1024 * 1024) {
        error = QStringLiteral("Report definition '%1' is too large").arg(path);
        return false;
    }
    // The path doubles as the name shown in parse errors, so the user can see which file is meant.
    return ParseDefinition(file.readAll(), path, definition, error);
}

}  // namespace report
