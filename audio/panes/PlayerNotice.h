#pragma once

#include <QLabel>

// A message laid over the player's waveform: why the call cannot be played, or plays only in
// part. It follows the size of the widget it covers and lets its clicks through.
class PlayerNotice : public QLabel {
    Q_OBJECT
public:
    explicit PlayerNotice(QWidget* covered);

    // Shows the text centred over the covered widget; an empty text hides the notice.
    void Show(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
};
