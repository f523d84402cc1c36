#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "audio/SharedSamples.h"
#include "audio/WaveShape.h"
#include "audio/WaveSummary.h"
#include "recording/Bookmark.h"

// The loaded call as a waveform: a blinking cursor, a selection made by dragging, bookmarks as
// bracketed regions and, while playing, the play range and position. Positions are samples;
// every change is reported through the signals. Ctrl+wheel zooms around the mouse, the wheel
// scrolls a zoomed view; the whole call is shown after each load.
class AudioWaveCtrl : public QWidget {
    Q_OBJECT
public:
    // Phases of the cursor and the play position: shown in 2 and 4, hidden otherwise.
    static constexpr int kPlayStopped = 1;
    static constexpr int kPlayPlaying = 2;
    static constexpr int kPlayBlinking = 3;
    static constexpr int kBlinkMs = 500;

    static inline const QColor kBackground{255, 255, 255};
    static inline const QColor kWave{128, 128, 255};
    static inline const QColor kBookmark{0, 64, 0};
    static inline const QColor kCursor{0, 0, 128};
    static inline const QColor kPlay{192, 0, 0};

    explicit AudioWaveCtrl(QWidget* parent = nullptr);

    void SetSamples(const int16_t* samples, int64_t count);
    void SetSamples(SharedSamples samples);
    // `summary` was made over *samples (by the call loader, off this thread).
    void SetSamples(SharedSamples samples, const WaveSummary& summary);
    void SetBookmarks(const std::vector<Bookmark>& bookmarks);
    void SetCursor(int64_t sample);
    void SetPlayPosition(int64_t sample);
    void ClearSelection();
    void SetSelection(int64_t a, int64_t b);
    void SetPlayRange(int64_t a, int64_t b);
    void SetPlayPhase(int phase);
    void SetShowPlayRange(bool show);
    void SetShowBookmarkNames(bool show);

    int64_t SampleCount() const { return static_cast<int64_t>(m_samples->size()); }
    const std::vector<int16_t>& Samples() const { return *m_samples; }
    const std::vector<Bookmark>& Bookmarks() const { return m_bookmarks; }
    int64_t Cursor() const { return m_cursor; }
    int64_t PlayPosition() const { return m_playPosition; }
    int64_t SelectionStart() const { return m_selStart; }
    int64_t SelectionEnd() const { return m_selEnd; }
    bool HasSelection() const { return m_selStart >= 0 && m_selStart < m_selEnd; }
    int64_t PlayRangeStart() const { return m_rangeStart; }
    int64_t PlayRangeEnd() const { return m_rangeEnd; }
    int PlayPhase() const { return m_playPhase; }
    int CursorPhase() const { return m_cursorPhase; }

    // The stretch of samples across the width.
    WaveView View() const { return m_view; }
    void SetViewStart(int64_t start);
    // Scales the view's length by `factor` (below 1 zooms in), keeping the sample at x in place.
    void ZoomAt(int x, double factor);
    void ShowWholeCall();

    // One step of the blink timer: the cursor phase moves on, the play phase follows it.
    void Blink();

    // The composed picture as last painted (for checks without a screen).
    const QImage& Composition() const { return m_composition; }

signals:
    void CursorChanged(qint64 sample);
    void PlayPositionChanged(qint64 sample);
    void SelectionChanged(qint64 start, qint64 end);
    void PlayRangeChanged(qint64 start, qint64 end);
    void PointerMoved(qint64 sample);
    void CursorClicked(qint64 sample);
    void ViewChanged(qint64 start, qint64 length, qint64 count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Drag { Idle, Pressed, Dragging };

    int64_t SampleAt(int x) const;
    int XOf(int64_t sample) const;
    void RebuildPicture();
    void Compose();
    void DrawBrackets(QPainter& painter, int startX, int endX, const QColor& colour) const;
    void SetView(WaveView view);
    void Changed();

    SharedSamples m_samples = MakeSharedSamples({});
    WaveSummary m_summary;
    std::vector<Bookmark> m_bookmarks;
    WaveView m_view;
    bool m_stale = true;
    QImage m_picture;
    QImage m_composition;

    QPoint m_pressPoint;
    int64_t m_pressSample = 0;
    Drag m_drag = Drag::Idle;
    int64_t m_selStart = -1;
    int64_t m_selEnd = -1;
    int64_t m_cursor = -1;
    int m_cursorPhase = 0;
    int64_t m_rangeStart = -1;
    int64_t m_rangeEnd = -1;
    int64_t m_playPosition = -1;
    int m_playPhase = kPlayStopped;
    bool m_showPlayRange = false;
    bool m_showNames = false;
    QBasicTimer m_blink;
};
