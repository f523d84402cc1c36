/*
 * Draws report charts and laid-out pages with a QPainter. PaintLayoutPage maps a page onto the
 * target and paints its items in order, passing chart items to PaintChart, which picks the axis,
 * pie or heat map painter by the chart's kind. These painters share the palette, the Text helper
 * and AxisText for values. The two public functions save and restore the painter, while the
 * helpers leave pen, brush and font changed, so each drawing step sets what it needs first.
 */
#include "report_module/ChartPainter.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "report_module/ReportFormat.h"

namespace report {

namespace {

const QColor kPalette[] = {QColor(0x2F, 0x6D, 0xB5), QColor(0xE0, 0x7B, 0x39),
                           QColor(0x3C, 0x9D, 0x5D), QColor(0xC4, 0x44, 0x4E),
                           QColor(0x7E, 0x5C, 0xAD), QColor(0x8C, 0x6D, 0x46),
                           QColor(0xD4, 0x6F, 0xB0), QColor(0x6F, 0x7C, 0x8A),
                           QColor(0xB8, 0xB0, 0x2E), QColor(0x2F, 0xA8, 0xB8)};
// Also the most slices a pie shows: adding a colour to kPalette lets one more value keep its own
// slice.
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];
const QColor kAxis(0x5B, 0x67, 0x78);
const QColor kGridLine(0xE1, 0xE5, 0xEB);
const QColor kInk(0x1F, 0x29, 0x37);

// A round step for about `ticks` divisions of the range: whole numbers for counts, whole
// minutes and hours for durations.
double NiceStep(double range, int ticks, const ValueFormat& format) {
    // An empty range still gets a usable step, since the caller divides by it and the logarithm
    // below needs a positive number.
    if (range <= 0)
        return 1;
    const double raw = range / ticks;
    // Durations are in seconds here. A range of 1000 in 5 ticks gives 200 per division, so the
    // step is 300, five minutes. Divisions under 30 seconds or over a day fall through to the
    // decimal search.
    if (format.kind == ValueFormat::Duration && raw >= 30) {
        for (const double step : {60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0,
                                  21600.0, 43200.0, 86400.0}) {
            if (raw <= step)
                return step;
        }
    }
    const bool whole = format.kind == ValueFormat::Integer || format.kind == ValueFormat::Duration;
    // The power of ten at or below the raw step: 37 gives 10, so the candidates are 10, 20, 25, 50
    // and 100, and 50 is the first that is large enough.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = factor * magnitude;
        // Counts and durations skip fractional steps: a raw step of 2.2 passes over 2.5 and takes
        // 5.
        if (whole && (step < 1 || std::fabs(step - std::round(step)) > 1e-9))
            continue;
        if (raw <= step)
            return step;
    }
    // Reached when every candidate was skipped, as for a count with a raw step of 0.04, whose
    // largest candidate is 0.1; the step is then 1.
    return std::max(whole ? 1.0 : 0.0, 10 * magnitude);
}

QString AxisText(double value, const ValueFormat& format) {
    ValueFormat axis = format;
    // A computed axis value has no sensible text or date form, so these kinds fall back to a plain
    // number without decimals.
    if (axis.kind == ValueFormat::Text || axis.kind == ValueFormat::Date ||
        axis.kind == ValueFormat::DateTime || axis.kind == ValueFormat::Time)
        axis = {ValueFormat::Number, 0};
    // Steps such as 2.5 put fractional values on the axis even when the format asks for no
    // decimals; these get at least one.
    if (axis.kind == ValueFormat::Number && std::fabs(value - std::round(value)) > 1e-9)
        axis.decimals = std::max(axis.decimals, 1);
    return FormatNumber(value, axis);
}

void Text(QPainter& painter, const QRectF& rect, int flags, const QString& text, FontRole role,
          const QColor& color = kInk) {
    painter.setFont(FontFor(role));
    painter.setPen(color);
    // Wrapped text keeps its line breaks and is not shortened; only the single-line case below is
    // fitted to the width.
    if (flags & Qt::TextWordWrap) {
        painter.drawText(rect, flags, text);
        return;
    }
    // One line: breaks in a value become blanks, and what does not fit ends in an ellipsis.
    const QFontMetricsF& metrics = MetricsFor(role);
    if (!text.contains(u'\n') && !text.contains(u'\r') &&
        metrics.horizontalAdvance(text) <= rect.width()) {
        painter.drawText(rect, flags, text);
        return;
    }
    QString line = text;
    // Without this, drawText would start a new line at each break and leave the one-line
    // rectangle.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    painter.drawText(rect, flags, metrics.elidedText(line, Qt::ElideRight, rect.width()));
}

void NoData(QPainter& painter, const QRectF& rect) {
    painter.setPen(QPen(kGridLine, 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    Text(painter, rect, Qt::AlignCenter, QStringLiteral("No data"), FontRole::Note, kAxis);
}

// Bars or a line over category labels, with a value axis from zero.
void PaintAxes(QPainter& painter, const ChartData& data, const QRectF& rect) {
    const Chart& chart = data.chart;
    const int n = static_cast<int>(data.values.size());
    // Must return before the layout below, which divides the plot width by n.
    if (n == 0)
        return NoData(painter, rect);
    // Both ends start at zero, so zero is inside the range even when the values are all positive
    // or all negative, and the bars have a baseline within the plot.
    double top = 0;
    double bottom = 0;
    for (const double value : data.values) {
        top = std::max(top, value);
        bottom = std::min(bottom, value);
    }
    const double step = NiceStep(top - bottom, 5, chart.format);
    // The ends move outwards to whole steps: a plain-number range of 0 to 37 gets step 10 and
    // becomes 0 to 40.
    top = std::ceil(top / step) * step;
    bottom = std::floor(bottom / step) * step;
    // When every value is zero both ends are zero; one step of height keeps yOf from dividing by
    // zero.
    if (top <= bottom)
        top = bottom + step;

    const double small = MetricsFor(FontRole::Small).height();
    double axisWidth = 0;
    // The half step of slack absorbs rounding error from repeated addition, which could otherwise
    // drop the top label. The grid loop below must use the same bounds, so that the widest label
    // it draws is the one measured here.
    for (double v = bottom; v <= top + step / 2; v += step)
        axisWidth = std::max(
            axisWidth, MetricsFor(FontRole::Small).horizontalAdvance(AxisText(v, chart.format)));
    const double yTitle = chart.yAxis.isEmpty() ? 0 : small + 4;
    const double xTitle = chart.xAxis.isEmpty() ? 0 : small + 4;
    // The plot starts half a text height down because the top label is centred on its grid line.
    // Its height is set below, once the space for category labels and the axis title is known.
    QRectF plot(rect.left() + yTitle + axisWidth + 6, rect.top() + small / 2,
                rect.width() - yTitle - axisWidth - 10, 0);
    const double labelHeight = small + 4;
    plot.setBottom(rect.bottom() - xTitle - labelHeight);
    // Painter coordinates grow downwards, so the value is subtracted from the bottom edge: bottom
    // lands on plot.bottom() and top on plot.top().
    auto yOf = [&](double v) {
        return plot.bottom() - (v - bottom) / (top - bottom) * plot.height();
    };

    // Grid and value axis.
    painter.setFont(FontFor(FontRole::Small));
    for (double v = bottom; v <= top + step / 2; v += step) {
        const double y = yOf(v);
        painter.setPen(QPen(kGridLine, 0.5));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        Text(painter, QRectF(plot.left() - axisWidth - 6, y - small / 2, axisWidth + 2, small),
             Qt::AlignRight | Qt::AlignVCenter, AxisText(v, chart.format), FontRole::Small, kAxis);
    }
    painter.setPen(QPen(kAxis, 0.75));
    painter.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()));
    // The zero line is drawn apart from the plot's edge, since negative values lift it above the
    // bottom.
    painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));

    // Category labels: as many as fit, evenly spread.
    const double slot = plot.width() / n;
    double widest = 0;
    for (const QString& label : data.labels)
        widest = std::max(widest, MetricsFor(FontRole::Small).horizontalAdvance(label));
    // With slots 20 wide and a widest label of 50, 56 / 20 rounds up to 3: every third label is
    // drawn, in a box 60 wide. The added 6 keeps neighbours apart.
    const int every = std::max(1, static_cast<int>(std::ceil((widest + 6) / slot)));
    for (int i = 0; i < n; i += every) {
        const double center = plot.left() + slot * (i + 0.5);
        const double width = slot * every;
        Text(painter, QRectF(center - width / 2, plot.bottom() + 3, width, small),
             Qt::AlignHCenter | Qt::AlignTop, data.labels.value(i), FontRole::Small, kAxis);
    }
    if (!chart.xAxis.isEmpty())
        Text(painter, QRectF(plot.left(), rect.bottom() - small, plot.width(), small),
             Qt::AlignHCenter | Qt::AlignVCenter, chart.xAxis, FontRole::Small, kAxis);
    if (!chart.yAxis.isEmpty()) {
        painter.save();
        // After the turn by -90 degrees x runs up the page and y runs to the right, so the
        // rectangle is as long as the plot is high and lies along the left edge.
        painter.translate(rect.left(), plot.center().y());
        painter.rotate(-90);
        Text(painter, QRectF(-plot.height() / 2, 0, plot.height(), small),
             Qt::AlignHCenter | Qt::AlignVCenter, chart.yAxis, FontRole::Small, kAxis);
        painter.restore();
    }

    if (chart.kind == Chart::Bar) {
        // The bar takes 70 % of its slot and is centred in it: a slot of 30 gives a bar of 21 with
        // 4.5 on each side.
        const double barWidth = std::max(0.5, slot * 0.7);
        const bool values = slot >= 18;
        for (int i = 0; i < n; ++i) {
            const double x = plot.left() + slot * i + (slot - barWidth) / 2;
            const double y0 = yOf(0);
            const double y1 = yOf(data.values[static_cast<size_t>(i)]);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kPalette[0]);
            // A negative value puts y1 below y0; the smaller y and the absolute height keep the
            // rectangle upright for both signs.
            painter.drawRect(QRectF(x, std::min(y0, y1), barWidth, std::fabs(y1 - y0)));
            if (values)
                Text(painter, QRectF(x - 10, std::min(y0, y1) - small - 1, barWidth + 20, small),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     AxisText(data.values[static_cast<size_t>(i)], chart.format), FontRole::Small);
        }
    } else {
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            const QPointF point(plot.left() + slot * (i + 0.5),
                                yOf(data.values[static_cast<size_t>(i)]));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        // With a brush set, drawPath would also fill the area enclosed by the line.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kPalette[0], 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPalette[0]);
        // The path has one element per value, so its elements serve as the marker positions. Dots
        // 3.6 across would run together in slots under 4. A single value has no line to draw and
        // shows only as its dot.
        if (slot >= 4) {
            for (int i = 0; i < path.elementCount(); ++i)
                painter.drawEllipse(QPointF(path.elementAt(i).x, path.elementAt(i).y), 1.8, 1.8);
        }
    }
}

void PaintPie(QPainter& painter, const ChartData& data, const QRectF& rect) {
    // Slices beyond the palette are gathered into one.
    QStringList labels;
    std::vector<double> values;
    double total = 0;
    for (size_t i = 0; i < data.values.size(); ++i) {
        // A negative value cannot be a slice and counts as zero, both here and in the total.
        const double value = std::max(0.0, data.values[i]);
        total += value;
        // Grouping goes by position, not size. Of 12 values the first nine keep their slices, the
        // tenth opens the Other slice and the last two are added to it. Exactly ten values need no
        // grouping, as each has a colour.
        if (static_cast<int>(i) < kPaletteSize - 1 || data.values.size() == size_t(kPaletteSize)) {
            labels << data.labels.value(static_cast<qsizetype>(i));
            values.push_back(value);
        } else if (static_cast<int>(values.size()) < kPaletteSize) {
            labels << QStringLiteral("Other");
            values.push_back(value);
        } else {
            values.back() += value;
        }
    }
    // The angles and shares below divide by the total.
    if (total <= 0)
        return NoData(painter, rect);
    const double diameter = std::min(rect.height() - 8, rect.width() * 0.45);
    const QRectF circle(rect.left() + 8, rect.top() + (rect.height() - diameter) / 2, diameter,
                        diameter);
    // drawPie counts in sixteenths of a degree, from three o'clock and counterclockwise. Starting
    // at 90 degrees with negative spans makes the slices run clockwise from the top; a quarter
    // share spans -1440.
    double angle = 90 * 16;
    for (size_t i = 0; i < values.size(); ++i) {
        const double span = -values[i] / total * 360 * 16;
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(kPalette[i % kPaletteSize]);
        painter.drawPie(circle, static_cast<int>(std::lround(angle)),
                        static_cast<int>(std::lround(span)));
        // The running angle stays unrounded, so rounding each slice does not add up to a gap at
        // the end.
        angle += span;
    }
    // The legend: colour, label, value and share.
    const double line = MetricsFor(FontRole::Cell).height() + 4;
    const double left = circle.right() + 24;
    // The legend is centred vertically, or starts at the top edge when it is taller than the
    // rectangle.
    double y = rect.top() + std::max(0.0, (rect.height() - line * values.size()) / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPalette[i % kPaletteSize]);
        painter.drawRect(QRectF(left, y + line / 2 - 4, 8, 8));
        const double width = rect.right() - left - 14;
        Text(painter, QRectF(left + 14, y, width * 0.55, line), Qt::AlignLeft | Qt::AlignVCenter,
             labels[static_cast<qsizetype>(i)], FontRole::Cell);
        const QString amount = QStringLiteral("%1  (%2 %)")
                                   .arg(AxisText(values[i], data.chart.format))
                                   .arg(values[i] / total * 100, 0, 'f', 1);
        Text(painter, QRectF(left + 14 + width * 0.55, y, width * 0.45, line),
             Qt::AlignRight | Qt::AlignVCenter, amount, FontRole::Cell);
        y += line;
    }
}

// Rows are days from Monday and columns are the hours 0 to 23, so data.grid must hold at least 7
// rows of 24 values.
void PaintHeatMap(QPainter& painter, const ChartData& data, const QRectF& rect) {
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const double small = MetricsFor(FontRole::Small).height();
    double top = 0;
    for (const auto& row : data.grid)
        for (const double value : row)
            top = std::max(top, value);
    const double labelWidth = 28;
    const double legendHeight = small + 12;
    // What remains after the hour labels above, the day labels on the left, and the scale and
    // optional axis title below.
    const QRectF grid(
        rect.left() + labelWidth, rect.top() + small + 4, rect.width() - labelWidth,
        rect.height() - small - 4 - legendHeight - (data.chart.xAxis.isEmpty() ? 0 : small + 2));
    const double cw = grid.width() / 24;
    const double ch = grid.height() / 7;
    const QColor low(0xF4, 0xF7, 0xFB);
    const QColor high(0x1B, 0x4F, 0x8F);
    auto shade = [&](double value) {
        // Blends linearly from low to high by share of the largest value, so half of top gives the
        // midpoint of both colours. A grid without positive values is drawn wholly in the low
        // colour, with no division by zero.
        const double t = top > 0 ? std::clamp(value / top, 0.0, 1.0) : 0;
        return QColor::fromRgbF(
            static_cast<float>(low.redF() + (high.redF() - low.redF()) * t),
            static_cast<float>(low.greenF() + (high.greenF() - low.greenF()) * t),
            static_cast<float>(low.blueF() + (high.blueF() - low.blueF()) * t));
    };
    for (int h = 0; h < 24; ++h)
        Text(painter, QRectF(grid.left() + cw * h, rect.top(), cw, small), Qt::AlignCenter,
             QString::number(h), FontRole::Small, QColor(0x5B, 0x67, 0x78));
    // Cells too small for text show their value by shade alone.
    const bool numbers = cw >= 14 && ch >= small;
    for (int d = 0; d < 7; ++d) {
        Text(painter, QRectF(rect.left(), grid.top() + ch * d, labelWidth - 4, ch),
             Qt::AlignRight | Qt::AlignVCenter, QLatin1String(days[d]), FontRole::Small, kAxis);
        for (int h = 0; h < 24; ++h) {
            const QRectF cell(grid.left() + cw * h, grid.top() + ch * d, cw, ch);
            const double value = data.grid[d][h];
            painter.setPen(QPen(Qt::white, 0.75));
            painter.setBrush(shade(value));
            painter.drawRect(cell);
            // Zero cells stay blank. Above 55 % of top the shade is too dark for ink: with a top
            // of 20, the number 12 is white and 10 is dark.
            if (numbers && value != 0)
                Text(painter, cell, Qt::AlignCenter, AxisText(value, data.chart.format),
                     FontRole::Small, top > 0 && value / top > 0.55 ? QColor(Qt::white) : kInk);
        }
    }
    double y = grid.bottom() + 4;
    if (!data.chart.xAxis.isEmpty()) {
        Text(painter, QRectF(grid.left(), y, grid.width(), small),
             Qt::AlignHCenter | Qt::AlignVCenter, data.chart.xAxis, FontRole::Small, kAxis);
        y += small + 2;
    }
    // Scale from nothing to the busiest hour.
    const double barWidth = std::min(160.0, grid.width() / 2);
    const QRectF bar(grid.right() - barWidth, y + 4, barWidth, 6);
    // Dividing by 39 makes the last of the 40 strips reach exactly top, and the first is the shade
    // of zero. Each strip is 0.2 wider than its share, so antialiasing leaves no seams between
    // them.
    for (int i = 0; i < 40; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade(top * i / 39));
        painter.drawRect(QRectF(bar.left() + bar.width() * i / 40, bar.top(),
                                bar.width() / 40 + 0.2, bar.height()));
    }
    Text(painter, QRectF(bar.left() - 64, y, 60, small + 6), Qt::AlignRight | Qt::AlignVCenter,
         AxisText(0, data.chart.format), FontRole::Small, kAxis);
    Text(painter, QRectF(bar.right() + 4, y, 80, small + 6), Qt::AlignLeft | Qt::AlignVCenter,
         AxisText(top, data.chart.format), FontRole::Small, kAxis);
    // The 70 leaves room for the scale's left label, which starts 64 before the bar, and a small
    // gap.
    if (!data.chart.yAxis.isEmpty())
        Text(painter, QRectF(grid.left(), y, grid.width() - barWidth - 70, small + 6),
             Qt::AlignLeft | Qt::AlignVCenter, data.chart.yAxis, FontRole::Small, kAxis);
}

}  // namespace

void PaintChart(QPainter& painter, const ChartData& data, const QRectF& rect) {
    // Keeps the antialiasing hint and the painters' pens, brushes and fonts from reaching whatever
    // is drawn next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (data.chart.kind) {
        case Chart::Bar:
        case Chart::Line:
            PaintAxes(painter, data, rect);
            break;
        case Chart::Pie:
            PaintPie(painter, data, rect);
            break;
        case Chart::HeatMap:
            PaintHeatMap(painter, data, rect);
            break;
    }
    painter.restore();
}

void PaintLayoutPage(QPainter& painter, const Layout& layout, int index, const QRectF& target) {
    // An index outside the pages draws nothing, and neither does an empty page size, which the
    // scaling below would divide by.
    if (index < 0 || index >= static_cast<int>(layout.pages.size()) || layout.pageSize.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // From here on coordinates are in page units. The two directions scale separately, so a target
    // of other proportions stretches the page.
    painter.scale(target.width() / layout.pageSize.width(),
                  target.height() / layout.pageSize.height());
    // Painted before the items, which would otherwise be covered; among the items, later ones lie
    // over earlier ones.
    painter.fillRect(QRectF(QPointF(0, 0), layout.pageSize), Qt::white);
    for (const Item& item : layout.pages[static_cast<size_t>(index)].items) {
        switch (item.kind) {
            case Item::Box:
                // An invalid colour means no border, and an invalid fill no background; both are
                // set for each box, as the previous item's pen and brush are still active.
                painter.setPen(item.color.isValid() ? QPen(item.color, 0.5) : QPen(Qt::NoPen));
                painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
                painter.drawRect(item.rect);
                break;
            case Item::Text:
                Text(painter, item.rect, item.flags, item.text, item.font, item.color);
                break;
            case Item::Chart:
                // The item refers to its chart by index into layout.charts; an index outside it
                // leaves the space empty.
                if (item.chart >= 0 && item.chart < static_cast<int>(layout.charts.size()))
                    PaintChart(painter, layout.charts[static_cast<size_t>(item.chart)], item.rect);
                break;
        }
    }
    painter.restore();
}

}  // namespace report
