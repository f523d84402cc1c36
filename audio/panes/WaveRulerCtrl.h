#pragma once

#include <QWidget>
#include <vector>

#include "audio/WaveRuler.h"
#include "audio/WaveShape.h"

// The time ruler under the waveform: marks and "mm:ss" labels for the stretch the waveform
// shows, spaced to its zoom and width. It sits in the same column as the waveform, so that a
// mark stands under its sample.
class WaveRulerCtrl : public QWidget {
    Q_OBJECT
public:
    explicit WaveRulerCtrl(QWidget* parent = nullptr);

    // The stretch of samples the waveform shows now.
    void SetView(qint64 start, qint64 length);
    // The marks as they are drawn at the present width.
    std::vector<RulerTick> Ticks() const;
    // Pixels a label needs, with room on either side.
    int MinLabelGap() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WaveView m_view;
};
