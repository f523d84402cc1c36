/*
 * Draws the time scale for the stretch of samples set by SetView. Painting asks Ticks for the
 * marks each time, computed from that stretch, the current width and the label gap, so no marks
 * are stored that could go stale.
 */
#include "audio/panes/WaveRulerCtrl.h"

#include <QPainter>

namespace {

constexpr int kLabelledMark = 6;  // pixels
constexpr int kSmallMark = 3;

}  // namespace

WaveRulerCtrl::WaveRulerCtrl(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt no longer clears the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveRulerCtrl::SetView(qint64 start, qint64 length) {
    // An unchanged stretch costs no repaint.
    if (start == m_view.start && length == m_view.length)
        return;
    m_view = {start, length};
    update();
}

int WaveRulerCtrl::MinLabelGap() const {
    return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 8;
}

std::vector<RulerTick> WaveRulerCtrl::Ticks() const {
    return BuildRulerTicks(m_view, width(), MinLabelGap());
}

QSize WaveRulerCtrl::sizeHint() const {
    return {200, fontMetrics().height() + kLabelledMark + 2};
}

void WaveRulerCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().windowText().color());
    painter.drawLine(0, 0, width(), 0);
    const int textTop = kLabelledMark + 1;
    for (const RulerTick& tick : Ticks()) {
        painter.drawLine(tick.x, 0, tick.x, tick.labelled ? kLabelledMark : kSmallMark);
        if (!tick.labelled)
            continue;
        const QString label = QString::fromStdString(tick.label);
        // Labels stand right of their mark; one that would be cut at the right edge is left out.
        const int textWidth = fontMetrics().horizontalAdvance(label);
        const int left = tick.x + 2;
        // At width 200, a mark at 170 with a text 30 wide would end at 202, so only its mark is
        // drawn.
        if (left + textWidth > width())
            continue;
        painter.drawText(QRect(left, textTop, textWidth + 1, height() - textTop),
                         Qt::AlignLeft | Qt::AlignTop, label);
    }
}
