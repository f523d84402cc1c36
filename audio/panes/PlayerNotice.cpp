/*
 * Lays a text label over another widget and keeps it fitted there. The constructor makes it a
 * child of the covered widget and an event filter on it; Show and, while the notice is visible,
 * each resize of that widget go through Place.
 */
#include "PlayerNotice.h"

#include <QEvent>

PlayerNotice::PlayerNotice(QWidget* covered) : QLabel(covered) {
    setObjectName(QStringLiteral("PlayerNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Over a waveform the text needs a ground of its own to be read.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameShape(QFrame::Box);
    covered->installEventFilter(this);
    hide();
}

void PlayerNotice::Show(const QString& text) {
    setText(text);
    setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        Place();
        raise();
    }
}

bool PlayerNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        Place();
    return QLabel::eventFilter(watched, event);
}

void PlayerNotice::Place() {
    const QWidget* covered = parentWidget();
    const int margin = 8;
    const int width = std::max(40, covered->width() - 2 * margin);
    // The text's own height, capped: a covered height of 100 allows 92, and the cap never falls
    // below 20.
    const int height = std::min(heightForWidth(width), std::max(20, covered->height() - margin));
    setGeometry(margin, (covered->height() - height) / 2, width, height);
}
