/*
 * Turns a report definition and its query results into pages of positioned texts, boxes and
 * charts, without painting them. LayOut runs a Layouter once: it walks the body from top to bottom
 * with the cursor m_y, opens a new page when a block does not fit, and copies table rows and chart
 * data into the output on the way. Headers, footers and page numbers come in a last pass, when the
 * number of pages is known. CheckFields belongs before LayOut, since the table code uses field
 * positions without testing them again. ErrorLayout sends a message down the same path.
 */
#include "report_module/ReportLayout.h"

#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "report_module/ReportFormat.h"

namespace report {

namespace {

// The font and metrics lists hold one entry for each role up to Small, so Small has to stay the
// last enumerator: a role after it would index past their end.
constexpr int kRoles = static_cast<int>(FontRole::Small) + 1;

QFont MakeFont(FontRole role) {
    // Pixel sizes stand for points: pages are laid out and painted in points, so a size set
    // in pixels of that space scales with the page on every device.
    QFont font(QStringLiteral("DejaVu Sans"));
    // The hint lets Qt fall back on another sans serif where the named family is missing. Without
    // hinting, glyph widths scale in proportion, so text measured here keeps its line breaks
    // better at other resolutions.
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    switch (role) {
        case FontRole::Title:
            font.setPixelSize(18);
            font.setBold(true);
            break;
        case FontRole::Heading:
            font.setPixelSize(12);
            font.setBold(true);
            break;
        case FontRole::Normal:
            font.setPixelSize(10);
            break;
        case FontRole::Note:
            font.setPixelSize(8);
            font.setItalic(true);
            break;
        case FontRole::Band:
        case FontRole::Small:
            font.setPixelSize(7);
            break;
        case FontRole::Cell:
            font.setPixelSize(8);
            break;
        case FontRole::CellBold:
            font.setPixelSize(8);
            font.setBold(true);
            break;
    }
    return font;
}

}  // namespace

// One set per thread: reports are laid out beside the window while it paints others, and Qt's
// fonts and their metrics may not be shared between threads.
const QFont& FontFor(FontRole role) {
    // Built on a thread's first call and kept until the thread ends, so the returned reference may
    // be held within that thread but not handed to another.
    thread_local const std::vector<QFont> fonts = [] {
        std::vector<QFont> all;
        for (int i = 0; i < kRoles; ++i)
            all.push_back(MakeFont(static_cast<FontRole>(i)));
        return all;
    }();
    return fonts[static_cast<size_t>(role)];
}

const QFontMetricsF& MetricsFor(FontRole role) {
    // Built through FontFor, so that the measured sizes belong to the very fonts the text items
    // name.
    thread_local const std::vector<QFontMetricsF> metrics = [] {
        std::vector<QFontMetricsF> all;
        for (int i = 0; i < kRoles; ++i)
            all.emplace_back(FontFor(static_cast<FontRole>(i)));
        return all;
    }();
    return metrics[static_cast<size_t>(role)];
}

namespace {

const QColor kHeaderFill(0xE3, 0xE9, 0xF2);
const QColor kGroupFill(0xEE, 0xF2, 0xF8);
const QColor kStripeFill(0xF7, 0xF8, 0xFA);
const QColor kRule(0x8A, 0x96, 0xA8);
const QColor kInk(0x1F, 0x29, 0x37);
const QColor kQuiet(0x5B, 0x67, 0x78);

constexpr double kCellPad = 4;
constexpr double kBlockGap = 10;

double LineHeight(FontRole role) {
    return MetricsFor(role).height();
}

// Gives 0 for Monday to 6 for Sunday, from a number or from an English name of which only the
// first three letters count: "tue" gives 1, "Sunday" gives 6. Other text gives -1. A number is not
// held to the range here; PlaceChart drops the rows outside it.
int DayIndex(const QString& text) {
    if (const auto number = ToNumber(text))
        return static_cast<int>(*number);
    static const char* names[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    for (int i = 0; i < 7; ++i) {
        if (text.trimmed().left(3).compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Reads the leading digits only: "13:00" gives 13 and "07" gives 7. Text that starts with no digit
// leaves an empty string, on which toInt fails, and gives -1. The upper limit is checked in
// PlaceChart.
int HourIndex(const QString& text) {
    qsizetype end = 0;
    const QString trimmed = text.trimmed();
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    bool ok = false;
    const int hour = trimmed.left(end).toInt(&ok);
    return ok ? hour : -1;
}

// The running total of one column over a run of rows.
struct Accumulator {
    double sum = 0;
    // Starting from the infinities lets the first number replace both. If no number comes they
    // stay infinite, and by that Text knows to leave the cell empty.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    long long count = 0;    // values that are not NULL
    long long numbers = 0;  // of them, those that are numbers
    // The weighted average's sums; the weight of a row without a number is left out with it.
    double weighted = 0;
    double weights = 0;

    void Add(const QString& text, bool isNull, std::optional<double> weight) {
        if (isNull)
            return;
        const std::optional<double> number = ToNumber(text);
        // Counted before the test for a number, so that Total::Count works on text columns too,
        // while sums and averages see only numbers.
        ++count;
        if (!number)
            return;
        ++numbers;
        sum += *number;
        min = std::min(min, *number);
        max = std::max(max, *number);
        if (weight) {
            weighted += *number * *weight;
            weights += *weight;
        }
    }
    QString Text(const Column& column) const {
        ValueFormat format = column.format;
        switch (column.total) {
            case Total::None:
                return {};
            case Total::Count:
                // A count is a whole number whatever the column holds: 12 rows of durations show
                // 12, not 0:00:12.
                format.kind = ValueFormat::Integer;
                return FormatNumber(static_cast<double>(count), format);
            case Total::Sum:
                return FormatNumber(sum, format);
            case Total::Avg:
                // An average of whole numbers is often not whole: 1 and 2 average to 1.5, which
                // the Integer format would show as 2.
                if (format.kind == ValueFormat::Integer)
                    format = {ValueFormat::Number, 1};
                // Row averages of 10 for 1 call and 20 for 3 calls give (10 + 60) / 4 = 17.5,
                // where the plain mean would be 15. Without a positive sum of weights the cell
                // stays empty instead of dividing by zero.
                if (!column.weight.isEmpty())
                    return weights > 0 ? FormatNumber(weighted / weights, format) : QString();
                return numbers ? FormatNumber(sum / static_cast<double>(numbers), format)
                               : QString();
            case Total::Min:
                return std::isfinite(min) ? FormatNumber(min, format) : QString();
            case Total::Max:
                return std::isfinite(max) ? FormatNumber(max, format) : QString();
        }
        return {};
    }
};

// Holds references to the input and its definition, so both must outlive it, and serves a single
// run, because Run moves the result out. Positions are in points from the page's top left corner:
// m_top and m_bottom bound the body between the bands, and m_y is where the next block starts.
class Layouter {
public:
    explicit Layouter(const LayoutInput& input) : m_in(input), m_def(*input.definition) {
        const QRectF full = m_def.page.fullRectPoints();
        const QRectF paint = m_def.page.paintRectPoints();
        m_out.pageSize = full.size();
        m_left = paint.left();
        m_width = paint.width();
        m_top = paint.top();
        m_bottom = paint.bottom();
        const bool hasHeader = !(m_def.header.left.isEmpty() && m_def.header.center.isEmpty() &&
                                 m_def.header.right.isEmpty());
        const bool hasFooter = !(m_def.footer.left.isEmpty() && m_def.footer.center.isEmpty() &&
                                 m_def.footer.right.isEmpty());
        const double band = LineHeight(FontRole::Band);
        // A band takes its line of text plus 8 points for the rule and the gap. AddBands
        // recognises a band by m_top or m_bottom having moved off the paint rectangle, so nothing
        // else may move them.
        if (hasHeader)
            m_top += band + 8;
        if (hasFooter)
            m_bottom -= band + 8;
    }

    Layout Run() {
        // The Place methods write to the last page, so one has to exist before the first block. A
        // report with an empty body still gets one page.
        NewPage();
        for (const Block& block : m_def.body) {
            switch (block.kind) {
                case Block::Text:
                    PlaceText(m_def.texts[static_cast<size_t>(block.index)]);
                    break;
                case Block::Table:
                    PlaceTable(m_def.tables[static_cast<size_t>(block.index)]);
                    break;
                case Block::Chart:
                    PlaceChart(m_def.charts[static_cast<size_t>(block.index)]);
                    break;
                case Block::PageBreak:
                    // At the top of a page a break does nothing, so two breaks in a row leave no
                    // blank page between them.
                    if (m_y > m_top)
                        NewPage();
                    break;
                case Block::Space:
                    // This may run past the bottom. Room() is then negative, and the next text,
                    // table or chart starts a new page.
                    m_y += block.points;
                    break;
            }
        }
        AddBands();
        return std::move(m_out);
    }

private:
    std::optional<QString> Fact(const QString& name) const {
        // The caller's facts are asked first, so a fact called "date" or "title" replaces the
        // built-in one. An unknown name gives nothing, which leaves its braces in the text.
        const auto found = m_in.facts.find(name);
        if (found != m_in.facts.end())
            return found->second;
        if (name == QLatin1String("date"))
            return m_in.now.toString(QStringLiteral("yyyy-MM-dd"));
        if (name == QLatin1String("time"))
            return m_in.now.toString(QStringLiteral("HH:mm"));
        if (name == QLatin1String("title"))
            return m_def.title;
        return std::nullopt;
    }
    // Facts, then the given row's fields, leaving page numbers for the last pass.
    QString Fill(const QString& text, const ResultSet* result = nullptr,
                 const QStringList* row = nullptr) const {
        // A column of the result is asked first, then the page names, then the facts, so a column
        // called "title" hides the report's title. "page" and "pages" give themselves back in
        // braces; FillPlaceholders does not scan inserted text again, so they last until AddBands.
        return FillPlaceholders(text, [&](const QString& name) -> std::optional<QString> {
            // A field of a query without rows is shown empty.
            if (result && result->ColumnOf(name) >= 0)
                return row ? row->value(result->ColumnOf(name)) : QString();
            if (name == QLatin1String("page") || name == QLatin1String("pages"))
                return QStringLiteral("{%1}").arg(name);
            return Fact(name);
        });
    }

    Page& CurrentPage() { return m_out.pages.back(); }
    void NewPage() {
        m_out.pages.emplace_back();
        m_y = m_top;
    }
    double Room() const { return m_bottom - m_y; }
    double PageRoom() const { return m_bottom - m_top; }

    void AddText(const QRectF& rect, const QString& text, FontRole font, int flags,
                 const QColor& color = kInk) {
        Item item;
        item.kind = Item::Text;
        item.rect = rect;
        item.text = text;
        item.font = font;
        item.flags = flags;
        item.color = color;
        CurrentPage().items.push_back(item);
    }
    // Rows add their fill before their texts, so that a painter taking the items in order puts the
    // text on top.
    void AddBox(const QRectF& rect, const QColor& fill, const QColor& line = QColor()) {
        Item item;
        item.kind = Item::Box;
        item.rect = rect;
        item.fill = fill;
        item.color = line;
        CurrentPage().items.push_back(item);
    }
    void AddRule(double y, double width = 0.5) { AddBox(QRectF(m_left, y, m_width, width), kRule); }

    void PlaceText(const TextBlock& block) {
        const ResultSet* result = nullptr;
        const QStringList* row = nullptr;
        if (!block.query.isEmpty()) {
            // at() throws for a missing key, so the results need an entry for this query, if only
            // one without rows.
            result = &m_in.results.at(block.query);
            if (!result->rows.empty())
                row = &result->rows.front();
        }
        const QString text = Fill(block.text, result, row);
        const FontRole font = block.style == TextBlock::Title     ? FontRole::Title
                              : block.style == TextBlock::Heading ? FontRole::Heading
                              : block.style == TextBlock::Note    ? FontRole::Note
                                                                  : FontRole::Normal;
        const int flags = static_cast<int>(block.align) | Qt::AlignTop | Qt::TextWordWrap;
        // The wrapped text is measured at the body's width in a practically endless height. The
        // result is then held between one line, which an empty text still takes up, and a whole
        // page.
        double height =
            MetricsFor(font).boundingRect(QRectF(0, 0, m_width, 1e6), flags, text).height();
        height = std::min(std::max(height, LineHeight(font)), PageRoom());
        // A heading stays with what follows it.
        const double keep = block.style == TextBlock::Heading ? 60 : 0;
        // A heading 15 points high moves on unless 75 points are left. At the top of a page there
        // is no more room to gain, so the block is placed as it is; without the second test a
        // block that needs too much would leave a blank page before it.
        if (height + keep > Room() && m_y > m_top)
            NewPage();
        AddText(QRectF(m_left, m_y, m_width, height), text, font, flags,
                block.style == TextBlock::Note ? kQuiet : kInk);
        // Marks the item just added for AddBands, which puts in the page numbers.
        CurrentPage().items.back().pageNumbers = true;
        m_y += height + (block.style == TextBlock::Title ? 8 : 6);
    }

    // ----- tables -----

    struct TableState {
        const Table* table = nullptr;
        const ResultSet* result = nullptr;
        // Field positions are looked up once for each table, so that the rows are read by index
        // and not by name.
        std::vector<int> fields;    // result column of each table column
        std::vector<int> weights;   // result column of each column's weight, -1 for none
        std::vector<double> lefts;  // x of each column
        std::vector<double> widths;
        double rowHeight = 0;
        QString group;  // the heading of the group being printed; empty outside one
    };

    // Draws at m_y without asking for room. TableRoom calls this on the page it has just opened,
    // and a check in here would lead back into TableRoom. GroupRow keeps to the same rule.
    void HeaderRow(const TableState& state) {
        const double h = state.rowHeight + 2;
        AddBox(QRectF(m_left, m_y, m_width, h), kHeaderFill);
        for (size_t i = 0; i < state.table->columns.size(); ++i) {
            const Column& column = state.table->columns[i];
            AddText(QRectF(state.lefts[i] + kCellPad, m_y, state.widths[i] - 2 * kCellPad, h),
                    column.title, FontRole::CellBold,
                    static_cast<int>(column.align) | Qt::AlignVCenter);
        }
        // The rule takes the last 0.75 points inside the row, so the row's height stays h.
        AddRule(m_y + h - 0.75, 0.75);
        m_y += h;
    }

    void GroupRow(const TableState& state, const QString& text) {
        const double h = state.rowHeight + 2;
        AddBox(QRectF(m_left, m_y, m_width, h), kGroupFill);
        AddText(QRectF(m_left + kCellPad, m_y, m_width - 2 * kCellPad, h), text, FontRole::CellBold,
                Qt::AlignLeft | Qt::AlignVCenter);
        m_y += h;
    }

    // Makes room for `height` below the current line; on a new page the header comes again,
    // and the heading of a group that goes on there, so that no row stands under no name.
    void TableRoom(const TableState& state, double height) {
        // This call can move m_y to another page, so callers make it before they draw and read m_y
        // only afterwards.
        if (height <= Room())
            return;
        NewPage();
        HeaderRow(state);
        if (!state.group.isEmpty())
            GroupRow(state, state.group + QStringLiteral(" (continued)"));
    }

    void CellRow(const TableState& state, const QStringList& texts, FontRole font,
                 const QColor& fill) {
        TableRoom(state, state.rowHeight);
        // An invalid colour, as QColor() gives, stands for no fill.
        if (fill.isValid())
            AddBox(QRectF(m_left, m_y, m_width, state.rowHeight), fill);
        for (size_t i = 0; i < state.table->columns.size(); ++i) {
            // value() gives an empty string past the end of the list, so the "No data" row can
            // pass a single text for any number of columns.
            const QString& text = texts.value(static_cast<qsizetype>(i));
            if (text.isEmpty())
                continue;
            AddText(QRectF(state.lefts[i] + kCellPad, m_y, state.widths[i] - 2 * kCellPad,
                           state.rowHeight),
                    text, font, static_cast<int>(state.table->columns[i].align) | Qt::AlignVCenter);
        }
        m_y += state.rowHeight;
    }

    // The label shares the first cell with that column's own total: "Total" alone, or "Total: 42"
    // when the first column has one. The table must have at least one column.
    QStringList TotalTexts(const TableState& state, const std::vector<Accumulator>& sums,
                           const QString& label) const {
        QStringList texts;
        for (size_t i = 0; i < state.table->columns.size(); ++i)
            texts << sums[i].Text(state.table->columns[i]);
        texts[0] = texts[0].isEmpty() ? label : label + QStringLiteral(": ") + texts[0];
        return texts;
    }

    void PlaceTable(const Table& table) {
        TableState state;
        state.table = &table;
        state.result = &m_in.results.at(table.query);
        state.rowHeight = LineHeight(FontRole::Cell) + 5;
        double shares = 0;
        for (const Column& column : table.columns) {
            // These positions later index the row's null flags directly, so each column's field
            // must exist in the result. CheckFields reports the names that do not.
            state.fields.push_back(state.result->ColumnOf(column.field));
            state.weights.push_back(
                column.weight.isEmpty() ? -1 : state.result->ColumnOf(column.weight));
            shares += column.width;
        }
        double x = m_left;
        for (const Column& column : table.columns) {
            state.lefts.push_back(x);
            // Shares of 2, 1 and 1 on a width of 500 points give 250, 125 and 125.
            state.widths.push_back(m_width * column.width / shares);
            x += state.widths.back();
        }
        const int groupField = table.groupBy.isEmpty() ? -1 : state.result->ColumnOf(table.groupBy);
        bool anyTotal = false;
        for (const Column& column : table.columns)
            anyTotal = anyTotal || column.total != Total::None;

        // Collects the table as data beside the pages: column titles and formatted rows, without
        // group headings, subtotals or the grand total.
        TableRows rows;
        rows.name = table.name;
        for (const Column& column : table.columns)
            rows.header << column.title;

        // The title, the header and a first row start together.
        const double titleHeight = table.title.isEmpty() ? 0 : LineHeight(FontRole::Heading) + 4;
        // Three row heights cover the header, which is 2 points higher than a row, and one data
        // row, with some to spare.
        if (titleHeight + 3 * state.rowHeight > Room() && m_y > m_top)
            NewPage();
        if (!table.title.isEmpty()) {
            AddText(QRectF(m_left, m_y, m_width, titleHeight), Fill(table.title), FontRole::Heading,
                    Qt::AlignLeft | Qt::AlignVCenter);
            m_y += titleHeight;
        }
        HeaderRow(state);

        const size_t count = table.columns.size();
        // Both sets take in every row. The group's set starts afresh with each group, while the
        // grand one runs through the whole table.
        std::vector<Accumulator> grand(count), group(count);
        QString currentGroup;
        // Tells the first row from a mere change of value: currentGroup starts empty, so a first
        // group whose own value is empty would otherwise go unnoticed.
        bool inGroup = false;
        // The subtotal is printed while state.group is still set, so that on a new page it stands
        // under its group's heading. The name is cleared afterwards, or the next heading or the
        // grand total, when moved to a new page, would follow the old group's "(continued)" line.
        auto closeGroup = [&] {
            if (inGroup && anyTotal && table.subtotals)
                CellRow(state, TotalTexts(state, group, QStringLiteral("Subtotal")),
                        FontRole::CellBold, QColor());
            state.group.clear();
        };
        if (state.result->rows.empty())
            CellRow(state, {QStringLiteral("No data")}, FontRole::Note, QColor());
        int stripe = 0;
        for (size_t r = 0; r < state.result->rows.size(); ++r) {
            const QStringList& row = state.result->rows[r];
            const std::vector<bool>& nulls = state.result->nulls[r];
            // A group is a run of neighbouring rows with the same value, so the query has to sort
            // by this field: A, B, A makes three groups.
            if (groupField >= 0 && (!inGroup || row.value(groupField) != currentGroup)) {
                closeGroup();
                currentGroup = row.value(groupField);
                inGroup = true;
                group.assign(count, Accumulator{});
                // Striping starts again, so a group's first row is plain and its second one
                // shaded.
                stripe = 0;
                // A heading that comes out empty is left out: a query may so name its groups
                // only when there is more than one.
                const QString heading = Fill(table.groupHeader, state.result, &row).trimmed();
                if (!heading.isEmpty()) {
                    // A group heading never ends a page: it goes with its first row.
                    TableRoom(state, 2 * state.rowHeight + 2);
                    GroupRow(state, heading);
                }
                // Set only after the heading is drawn. Any earlier, a page change in TableRoom
                // would print the heading as "(continued)" and then once more as itself.
                state.group = heading;
            }
            QStringList texts;
            for (size_t i = 0; i < count; ++i) {
                const int field = state.fields[i];
                const QString value = row.value(field);
                // NULL is told apart from empty text by the flag: both show an empty cell under a
                // text format, but only empty text is counted by Total::Count.
                const bool isNull = nulls[static_cast<size_t>(field)];
                const int weightField = state.weights[i];
                // A weight that is NULL or not a number leaves the row out of the weighted average
                // only; its value still enters the sum, the minimum and the maximum.
                const std::optional<double> weight =
                    weightField >= 0 && !nulls[static_cast<size_t>(weightField)]
                        ? ToNumber(row.value(weightField))
                        : std::nullopt;
                texts << (isNull ? QString() : FormatValue(value, table.columns[i].format));
                // Totals take the raw value and not the rounded text: three values of 0.4, each
                // shown as 0 under the Integer format, add up to 1.2 and show 1.
                grand[i].Add(value, isNull, weight);
                group[i].Add(value, isNull, weight);
            }
            CellRow(state, texts, FontRole::Cell, stripe++ % 2 ? kStripeFill : QColor());
            rows.rows.push_back(texts);
        }
        closeGroup();
        if (anyTotal && table.totals && !state.result->rows.empty()) {
            // Room for the rule and the row is made in one step. If only CellRow asked for it, the
            // rule could stay behind on the old page while the total moves on.
            TableRoom(state, state.rowHeight + 2);
            AddRule(m_y, 0.75);
            CellRow(state, TotalTexts(state, grand, QStringLiteral("Total")), FontRole::CellBold,
                    kHeaderFill);
        }
        m_y += kBlockGap;
        m_out.tables.push_back(std::move(rows));
    }

    // ----- charts -----

    void PlaceChart(const Chart& chart) {
        ChartData data;
        data.chart = chart;
        const ResultSet& result = m_in.results.at(chart.query);
        const int value = result.ColumnOf(chart.value);
        if (chart.kind == Chart::HeatMap) {
            const int day = result.ColumnOf(chart.day);
            const int hour = result.ColumnOf(chart.hour);
            for (const QStringList& row : result.rows) {
                const int d = DayIndex(row.value(day));
                const int h = HourIndex(row.value(hour));
                // Rows for the same day and hour add up in one cell. A day or hour out of range,
                // such as "24:00", is dropped, which also keeps the indexes inside the grid.
                if (d >= 0 && d < 7 && h >= 0 && h < 24)
                    data.grid[d][h] += ToNumber(row.value(value)).value_or(0);
            }
        } else {
            const int label = result.ColumnOf(chart.label);
            for (const QStringList& row : result.rows) {
                data.labels << row.value(label);
                // A value that is not a number goes in as 0 instead of being skipped, so that
                // labels and values keep the same length and match by index.
                data.values.push_back(ToNumber(row.value(value)).value_or(0));
            }
        }
        const double titleHeight = chart.title.isEmpty() ? 0 : LineHeight(FontRole::Heading) + 4;
        // Title and chart share one height, cut to a page if need be: on a body of 762 points, a
        // 1000 point chart with an 18 point title is drawn 744 points high.
        const double height = std::min(chart.height + titleHeight, PageRoom());
        if (height > Room() && m_y > m_top)
            NewPage();
        if (!chart.title.isEmpty())
            AddText(QRectF(m_left, m_y, m_width, titleHeight), Fill(chart.title), FontRole::Heading,
                    Qt::AlignLeft | Qt::AlignVCenter);
        Item item;
        item.kind = Item::Chart;
        item.rect = QRectF(m_left, m_y + titleHeight, m_width, height - titleHeight);
        // Taken before the push below, while the size is still the index this chart is about to
        // get.
        item.chart = static_cast<int>(m_out.charts.size());
        CurrentPage().items.push_back(item);
        m_out.charts.push_back(data);
        m_y += height + kBlockGap;
    }

    // ----- bands and page numbers -----

    void AddBands() {
        // The bands are placed from the paint rectangle, because m_top and m_bottom already leave
        // them out.
        const QRectF paint = m_def.page.paintRectPoints();
        const double band = LineHeight(FontRole::Band);
        const QString pages = QString::number(m_out.pages.size());
        for (size_t p = 0; p < m_out.pages.size(); ++p) {
            Page& page = m_out.pages[p];
            const QString number = QString::number(p + 1);
            auto pageFields = [&](const QString& text) {
                return FillPlaceholders(text, [&](const QString& name) -> std::optional<QString> {
                    if (name == QLatin1String("page"))
                        return number;
                    if (name == QLatin1String("pages"))
                        return pages;
                    return std::nullopt;
                });
            };
            // The loop has to end before `place` appends to the same vector, since growing it
            // could move the items being visited.
            for (Item& item : page.items) {
                if (item.pageNumbers) {
                    item.text = pageFields(item.text);
                    item.pageNumbers = false;
                }
            }
            auto place = [&](const Band& texts, double y) {
                // The three texts share one rectangle across the page and differ only in
                // alignment.
                const std::pair<const QString*, int> parts[] = {{&texts.left, Qt::AlignLeft},
                                                                {&texts.center, Qt::AlignHCenter},
                                                                {&texts.right, Qt::AlignRight}};
                for (const auto& [text, align] : parts) {
                    if (text->isEmpty())
                        continue;
                    Item item;
                    item.rect = QRectF(paint.left(), y, paint.width(), band);
                    // Fill settles the facts and hands "{page}" and "{pages}" through; pageFields
                    // then puts the numbers in.
                    item.text = pageFields(Fill(*text));
                    item.font = FontRole::Band;
                    item.flags = align | Qt::AlignVCenter;
                    item.color = kQuiet;
                    page.items.push_back(item);
                }
            };
            // True only when the constructor reserved a header. The rule lies 3 points under the
            // text and is 0.5 thick, which leaves 4.5 of the 8 points before the body.
            if (m_top > paint.top()) {
                place(m_def.header, paint.top());
                Item rule;
                rule.kind = Item::Box;
                rule.rect = QRectF(paint.left(), paint.top() + band + 3, paint.width(), 0.5);
                rule.fill = kRule;
                rule.color = QColor();
                page.items.push_back(rule);
            }
            // The header's measures mirrored: 4.5 points of gap after the body, the rule, 3
            // points, then the text down to the edge of the paint rectangle.
            if (m_bottom < paint.bottom()) {
                Item rule;
                rule.kind = Item::Box;
                rule.rect = QRectF(paint.left(), paint.bottom() - band - 3.5, paint.width(), 0.5);
                rule.fill = kRule;
                rule.color = QColor();
                page.items.push_back(rule);
                place(m_def.footer, paint.bottom() - band);
            }
        }
    }

    const LayoutInput& m_in;
    const Definition& m_def;
    Layout m_out;
    double m_left = 0;
    double m_width = 0;
    double m_top = 0;
    double m_bottom = 0;
    double m_y = 0;
};

}  // namespace

// Stops at the first field that its query's result lacks and describes it in `error`, with the
// columns there are. On success `error` is left untouched.
bool CheckFields(const LayoutInput& input, QString& error) {
    const Definition& def = *input.definition;
    auto check = [&](const QString& what, const QString& query, const QString& field) {
        // Fields that are not set need no column, such as an absent groupBy or weight, or a bar
        // chart's day and hour.
        if (field.isEmpty())
            return true;
        // A query without an entry in the results passes, as there are no columns to compare with.
        const auto found = input.results.find(query);
        if (found == input.results.end() || found->second.ColumnOf(field) >= 0)
            return true;
        error =
            QStringLiteral("%1 names the field '%2', which query '%3' does not give (it gives: %4)")
                .arg(what, field, query, found->second.columns.join(QStringLiteral(", ")));
        return false;
    };
    for (const Table& table : def.tables) {
        const QString what = QStringLiteral("Table '%1'").arg(table.name);
        if (!check(what, table.query, table.groupBy))
            return false;
        for (const Column& column : table.columns) {
            if (!check(what, table.query, column.field) || !check(what, table.query, column.weight))
                return false;
        }
    }
    for (const Chart& chart : def.charts) {
        const QString what =
            QStringLiteral("Chart '%1'").arg(chart.title.isEmpty() ? chart.query : chart.title);
        // All four are checked whatever the chart's kind, so a field that is set has to exist even
        // where this kind does not read it.
        for (const QString* field : {&chart.label, &chart.value, &chart.day, &chart.hour}) {
            if (!check(what, chart.query, *field))
                return false;
        }
    }
    return true;
}

Layout LayOut(const LayoutInput& input) {
    return Layouter(input).Run();
}

// Builds a small definition of its own, without queries or bands, and lays it out like any other.
// A4 with margins of 40 points leaves a body of about 515 by 762 points.
Layout ErrorLayout(const QString& title, const QString& message) {
    Definition definition;
    definition.title = title;
    definition.page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(40, 40, 40, 40), QPageLayout::Point);
    definition.texts.push_back({TextBlock::Heading, QStringLiteral("The report cannot be shown"),
                                QString(), Qt::AlignLeft});
    definition.texts.push_back({TextBlock::Normal, message, QString(), Qt::AlignLeft});
    // The second number is the index into texts: 0 is the heading, 1 the message.
    definition.body.push_back({Block::Text, 0, 0});
    definition.body.push_back({Block::Text, 1, 0});
    LayoutInput input;
    // Only a pointer to the local definition is passed, which is enough because LayOut has
    // finished with it by the time it returns.
    input.definition = &definition;
    // The message may hold braces of its own: it must be shown as it is.
    Layout layout = LayOut(input);
    // Without a header or footer AddBands appends nothing, so the message stays the last item.
    // Writing it again undoes what Fill may have replaced, such as a "{title}" inside the message.
    layout.pages.front().items.back().text = message;
    return layout;
}

}  // namespace report
