/*
 * Draws a call's samples as a waveform and turns mouse, wheel and key input into a cursor, a
 * selection and a view. Painting works in two layers: RebuildPicture draws the wave and bookmarks
 * into m_picture, and Compose copies that and adds cursor, play marks and selection on top. A
 * change to samples, bookmarks, view or size sets m_stale so the lower layer is redrawn; a moved
 * cursor or selection needs only update(). Input handlers go through the same setters as outside
 * callers, so both send the same signals. Pixel and sample positions are converted by SampleAt and
 * XOf against m_view.
 */
#include "AudioWaveCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Also sets how far off screen positions are clamped, so that a bracket outside the view stays
// wholly hidden.
constexpr int kTriangle = 5;     // size of the bracket triangles, in pixels
// Moving by (2, 1) gives 4 + 1 = 5 and is still a click; (2, 2) gives 8 and starts a drag.
constexpr int kDragSquared = 5;  // a press moved further than this (squared) is a drag
constexpr int64_t kMinViewSamples = 32;

}  // namespace

AudioWaveCtrl::AudioWaveCtrl(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and PointerMoved would
    // stay silent during plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted from the composition buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
}

// ---- Positions ----

int64_t AudioWaveCtrl::SampleAt(int x) const {
    return WaveMath::PixelToSample(x, m_view, width(), SampleCount());
}

int AudioWaveCtrl::XOf(int64_t sample) const {
    // The position may lie far outside the widget and beyond int, so it is clamped in 64 bits
    // before the cast. A start bracket at -6 has its triangle reach -1 and an end bracket at
    // width() + 6 reaches back to width() + 1, so neither shows.
    const int64_t x = WaveMath::SampleToPixel(sample, m_view, width());
    return static_cast<int>(std::clamp<int64_t>(x, -kTriangle - 1, width() + kTriangle + 1));
}

// ---- Operations ----

void AudioWaveCtrl::SetSamples(const int16_t* samples, int64_t count) {
    // The samples are copied, so the caller's buffer may go away afterwards. With a count of zero
    // or less the pointer is not read.
    SetSamples(MakeSharedSamples(count > 0 ? std::vector<int16_t>(samples, samples + count)
                                           : std::vector<int16_t>{}));
}

void AudioWaveCtrl::SetSamples(SharedSamples samples) {
    if (!samples)
        samples = MakeSharedSamples({});
    // The summary has to be built before the pointer is moved into the next call.
    const WaveSummary summary(*samples);
    SetSamples(std::move(samples), summary);
}

void AudioWaveCtrl::SetSamples(SharedSamples samples, const WaveSummary& summary) {
    m_samples = samples ? std::move(samples) : MakeSharedSamples({});
    // A summary that covers a different number of samples cannot belong to these, so it is built
    // anew. This reads m_samples, which therefore has to be set first.
    m_summary = summary.Count() == static_cast<int64_t>(m_samples->size())
                    ? summary
                    : WaveSummary(*m_samples);
    m_view = {0, SampleCount()};
    m_stale = true;
    m_selStart = m_selEnd = -1;
    m_rangeStart = m_rangeEnd = -1;
    m_cursor = 0;
    m_playPosition = 0;
    // Signals go out only after every field is reset, so a receiver that reads back through the
    // getters finds one consistent state. They are sent even if a value happens to be the same as
    // before.
    emit CursorChanged(m_cursor);
    emit PlayPositionChanged(m_playPosition);
    emit SelectionChanged(m_selStart, m_selEnd);
    emit PlayRangeChanged(m_rangeStart, m_rangeEnd);
    emit ViewChanged(m_view.start, m_view.length, SampleCount());
    update();
}

void AudioWaveCtrl::SetBookmarks(const std::vector<Bookmark>& bookmarks) {
    m_bookmarks = bookmarks;
    m_stale = true;
    update();
}

void AudioWaveCtrl::SetCursor(int64_t sample) {
    // The upper limit is the count itself, so the cursor may stand just behind the last sample.
    sample = std::clamp<int64_t>(sample, 0, SampleCount());
    if (sample == m_cursor)
        return;
    m_cursor = sample;
    emit CursorChanged(m_cursor);
    update();
}

void AudioWaveCtrl::SetPlayPosition(int64_t sample) {
    sample = std::clamp<int64_t>(sample, 0, SampleCount());
    if (sample == m_playPosition)
        return;
    m_playPosition = sample;
    emit PlayPositionChanged(m_playPosition);
    update();
}

void AudioWaveCtrl::ClearSelection() {
    m_selStart = m_selEnd = -1;
    emit SelectionChanged(m_selStart, m_selEnd);
    update();
}

void AudioWaveCtrl::SetSelection(int64_t a, int64_t b) {
    // The ends may come in either order, as in a drag to the left. Equal ends are stored as given,
    // and HasSelection then reports no selection.
    m_selStart = std::min(a, b);
    m_selEnd = std::max(a, b);
    emit SelectionChanged(m_selStart, m_selEnd);
    update();
}

void AudioWaveCtrl::SetPlayRange(int64_t a, int64_t b) {
    // An empty range is stored as -1, -1, the same as having none.
    if (a == b) {
        m_rangeStart = m_rangeEnd = -1;
    } else {
        m_rangeStart = std::min(a, b);
        m_rangeEnd = std::max(a, b);
    }
    emit PlayRangeChanged(m_rangeStart, m_rangeEnd);
    update();
}

void AudioWaveCtrl::SetPlayPhase(int phase) {
    if (phase == m_playPhase)
        return;
    m_playPhase = phase;
    update();
}

void AudioWaveCtrl::SetShowPlayRange(bool show) {
    m_showPlayRange = show;
    update();
}

void AudioWaveCtrl::SetShowBookmarkNames(bool show) {
    // The names are part of m_picture, so switching them needs a rebuild and not just a repaint.
    m_showNames = show;
    m_stale = true;
    update();
}

// ---- Zoom and scroll ----

void AudioWaveCtrl::SetView(WaveView view) {
    const int64_t count = SampleCount();
    // The length is limited first because the start's upper limit depends on it. A call of 10
    // samples has a lower limit of min(10, 32) = 10, which keeps the limits in order. With 1000
    // samples, a view of 100 from 990 is moved back to start at 900.
    view.length = std::clamp<int64_t>(view.length, std::min(count, kMinViewSamples), count);
    view.start = std::clamp<int64_t>(view.start, 0, count - view.length);
    // A request that changes nothing, such as scrolling on at the end of the call, costs no
    // rebuild and sends no signal.
    if (view.start == m_view.start && view.length == m_view.length)
        return;
    m_view = view;
    m_stale = true;
    emit ViewChanged(m_view.start, m_view.length, count);
    update();
}

void AudioWaveCtrl::SetViewStart(int64_t start) {
    SetView({start, m_view.length});
}

void AudioWaveCtrl::ZoomAt(int x, double factor) {
    if (SampleCount() == 0 || width() <= 0)
        return;
    // The new start puts the anchor sample back under x. If 8000 samples from 0 fill 800 pixels
    // and sample 4000 is at x 400, a factor of 0.8 gives 6400 samples and a start of 4000 - 400 *
    // 6400 / 800 = 800.
    const int64_t anchor = SampleAt(x);
    const auto length =
        static_cast<int64_t>(std::llround(static_cast<double>(m_view.length) * factor));
    SetView({anchor - x * length / width(), std::max<int64_t>(length, 1)});
}

void AudioWaveCtrl::ShowWholeCall() {
    SetView({0, SampleCount()});
}

// ---- Drawing ----

void AudioWaveCtrl::DrawBrackets(QPainter& painter, int startX, int endX,
                                 const QColor& colour) const {
    const int h = height();
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawLine(startX, 0, startX, h - 1);
    painter.drawLine(endX, 0, endX, h - 1);
    // Triangles at top and bottom, pointing into the range.
    painter.drawPolygon(QPolygon({{startX, 0}, {startX + kTriangle, 0}, {startX, kTriangle}}));
    painter.drawPolygon(
        QPolygon({{startX, h - 1}, {startX + kTriangle, h - 1}, {startX, h - 1 - kTriangle}}));
    painter.drawPolygon(QPolygon({{endX, 0}, {endX - kTriangle, 0}, {endX, kTriangle}}));
    painter.drawPolygon(
        QPolygon({{endX, h - 1}, {endX - kTriangle, h - 1}, {endX, h - 1 - kTriangle}}));
    painter.setBrush(Qt::NoBrush);
}

void AudioWaveCtrl::RebuildPicture() {
    // The background is filled before the test for samples, so an empty call still gives a defined
    // picture.
    m_picture.fill(kBackground);
    m_stale = false;
    if (m_samples->empty())
        return;
    QPainter painter(&m_picture);
    const WaveShape shape = BuildWaveShape(m_summary, m_bookmarks, m_view, width(), height());
    const QPen wave(kWave), marked(kBookmark);
    if (shape.polyline) {
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const WavePoint& p = shape.points[i];
            painter.setPen(p.marked ? marked : wave);
            // The first point has no predecessor and is joined to itself, which draws a single
            // dot.
            const WavePoint& from = i == 0 ? p : shape.points[i - 1];
            painter.drawLine(from.x, from.y, p.x, p.y);
        }
    } else {
        for (size_t i = 0; i < shape.strokes.size(); ++i) {
            const WaveStroke& s = shape.strokes[i];
            painter.setPen(s.marked ? marked : wave);
            // Continue from the end of the previous stroke, so that steep edges stay joined.
            if (i > 0)
                painter.drawLine(shape.strokes[i - 1].x, shape.strokes[i - 1].yMax, s.x, s.yMin);
            painter.drawLine(s.x, s.yMin, s.x, s.yMax);
        }
    }
    for (const WaveMarker& m : shape.markers) {
        // Clamped to the same limits as in XOf, for the same reason.
        const int startX = static_cast<int>(
            std::clamp<int64_t>(m.startX, -kTriangle - 1, width() + kTriangle + 1));
        const int endX =
            static_cast<int>(std::clamp<int64_t>(m.endX, -kTriangle - 1, width() + kTriangle + 1));
        DrawBrackets(painter, startX, endX, kBookmark);
        if (m_showNames) {
            const QString text =
                QLatin1Char(' ') + QString::fromStdString(m.name) + QLatin1Char(' ');
            const QRect box = painter.fontMetrics().boundingRect(text);
            // The name sits just right of the start triangle. When the bookmark begins left of the
            // view, startX is clamped to -6 and the name starts at -6 + 5 + 1 = 0, still readable
            // at the edge.
            const QRect at(startX + kTriangle + 1, 1, box.width(), box.height());
            painter.fillRect(at, kBackground);
            painter.setPen(kBookmark);
            painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
}

void AudioWaveCtrl::Compose() {
    // Drawn at the screen's density, so that a high-density screen shows it sharp rather than
    // stretched; the painting itself stays in the widget's coordinates.
    const qreal density = devicePixelRatioF();
    if (m_picture.deviceIndependentSize() != QSizeF(size()) ||
        m_picture.devicePixelRatio() != density) {
        // A new QImage holds undefined pixels, which is why m_stale has to be set along with it.
        m_picture = QImage(size() * density, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(density);
        m_composition = m_picture;
        m_stale = true;
    }
    if (m_stale)
        RebuildPicture();
    // A real copy is needed: the marks painted below must not get into m_picture, which is reused
    // for the next blink or cursor move.
    m_composition = m_picture.copy();
    if (m_samples->empty())
        return;
    QPainter painter(&m_composition);
    const int h = height();
    const auto shown = [](int phase) { return phase == 2 || phase == 4; };
    if (shown(m_cursorPhase) && m_cursor >= 0)
        painter.fillRect(XOf(m_cursor), 0, 2, h, kCursor);
    if (shown(m_playPhase) && m_playPosition >= 0)
        painter.fillRect(XOf(m_playPosition), 0, 1, h, kPlay);
    if (m_showPlayRange && m_rangeStart >= 0 && m_rangeStart < m_rangeEnd)
        DrawBrackets(painter, XOf(m_rangeStart), XOf(m_rangeEnd), kPlay);
    if (HasSelection()) {
        const int a = std::max(0, XOf(m_selStart));
        const int b = std::min(width(), XOf(m_selEnd));
        // XOR with white inverts the colours below, so wave, bookmarks and cursor stay visible
        // inside the selection. It comes last so that it covers the other marks too.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        if (b > a)  // a zoomed view may hold none of it
            painter.fillRect(QRect(a, 0, b - a, h), Qt::white);
    }
}

void AudioWaveCtrl::paintEvent(QPaintEvent*) {
    // The blink timer starts with the first paint, so a widget that is never shown does not run
    // one.
    if (!m_blink.isActive())
        m_blink.start(kBlinkMs, this);
    Compose();
    QPainter(this).drawImage(0, 0, m_composition);
}

void AudioWaveCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The wave's shape is computed for a given width and height.
    m_stale = true;
}

void AudioWaveCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_blink.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    Blink();
}

void AudioWaveCtrl::Blink() {
    // The cursor blinks, and stays visible while the button is held.
    m_cursorPhase = (m_cursorPhase != 0 && m_cursorPhase != 3 && m_drag == Drag::Idle) ? 3 : 4;
    // Phase 1 (stopped, hidden) and phase 2 (playing, steadily shown) are left alone; the others
    // copy the cursor's phase, so both marks blink in step.
    if (m_playPhase == 0 || m_playPhase == 3 || m_playPhase == 4)
        m_playPhase = m_cursorPhase;
    update();
}

// ---- Mouse and keys ----

void AudioWaveCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag != Drag::Idle)
        return;
    m_pressPoint = event->position().toPoint();
    m_pressSample = SampleAt(m_pressPoint.x());
    m_drag = Drag::Pressed;
    ClearSelection();
    SetCursor(m_pressSample);
    // Sent for every accepted press, whereas SetCursor is silent when the cursor already stands
    // there.
    emit CursorClicked(m_pressSample);
}

void AudioWaveCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int64_t sample = SampleAt(at.x());
    // Once in Dragging the state stays there until release or Escape, so moving back to the press
    // point does not turn the drag into a click.
    if (m_drag == Drag::Pressed) {
        const QPoint moved = at - m_pressPoint;
        if (moved.x() * moved.x() + moved.y() * moved.y() > kDragSquared)
            m_drag = Drag::Dragging;
    }
    if (m_drag == Drag::Dragging)
        SetSelection(std::clamp<int64_t>(m_pressSample, 0, std::max<int64_t>(0, SampleCount() - 1)),
                     sample);
    emit PointerMoved(sample);
}

void AudioWaveCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag == Drag::Idle)
        return;
    const int64_t sample = SampleAt(event->position().toPoint().x());
    // After a drag the cursor stays at the press position, which makes it one end of the selection
    // for a later Shift+arrow.
    if (m_drag == Drag::Pressed)
        SetCursor(sample);
    else
        SetSelection(std::clamp<int64_t>(m_pressSample, 0, std::max<int64_t>(0, SampleCount() - 1)),
                     sample);
    m_drag = Drag::Idle;
}

// Picks the shortest bookmark under the mouse, so that one nested inside another can be reached;
// among equally long ones the first wins. Qt sends this event in place of the second press, so
// m_drag stays Idle and the release that follows changes nothing.
void AudioWaveCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    const Bookmark* shortest = nullptr;
    for (const Bookmark& b : m_bookmarks) {
        if (b.start >= b.end || x < XOf(b.start) || x > XOf(b.end))
            continue;
        if (!shortest || b.end - b.start < shortest->end - shortest->start)
            shortest = &b;
    }
    if (!shortest)
        return;
    // Copied because SetSelection emits a signal, and a receiver that calls SetBookmarks would
    // leave the pointer dangling.
    const Bookmark chosen = *shortest;
    SetSelection(chosen.start, chosen.end);
    SetCursor(chosen.start);
}

void AudioWaveCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_drag != Drag::Idle) {
        // With the state back to Idle, the later button release is ignored and cannot bring the
        // selection back.
        m_drag = Drag::Idle;
        ClearSelection();
        return;
    }
    // Shift+Right and Shift+Left move the selection's free end a second at a time, from the
    // cursor: a selection to bookmark made without the mouse.
    const bool left = event->key() == Qt::Key_Left, right = event->key() == Qt::Key_Right;
    if ((left || right) && (event->modifiers() & Qt::ShiftModifier) && SampleCount() > 0) {
        constexpr int64_t kSecond = 8000;
        // The free end is the one away from the cursor. From cursor 16000, Shift+Right selects
        // 16000 to 24000; Shift+Left shrinks that to nothing, and another selects 8000 to 16000.
        const int64_t edge = !HasSelection()          ? m_cursor
                             : m_selStart == m_cursor ? m_selEnd
                                                      : m_selStart;
        const int64_t moved =
            std::clamp<int64_t>(edge + (right ? kSecond : -kSecond), 0, SampleCount());
        SetSelection(m_cursor, moved);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AudioWaveCtrl::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a usual wheel. A notch away from the user gives +1: with
    // Ctrl a factor of 0.8, zooming in, otherwise a scroll towards the start by a tenth of the
    // view. Two notches back give 0.8^-2, about 1.56.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || m_samples->empty()) {
        // An ignored event is passed on to the parent widget.
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier)
        ZoomAt(event->position().toPoint().x(), std::pow(0.8, steps));
    else
        SetViewStart(m_view.start - steps * std::max<int64_t>(1, m_view.length / 10));
    event->accept();
}
