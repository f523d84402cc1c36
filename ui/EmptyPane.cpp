/*
 * Shows the given text centred, wrapped and greyed out as the dock's only content.
 */
#include "EmptyPane.h"

#include <QLabel>

EmptyPane::EmptyPane(const QString& text, QWidget* parent) : QDockWidget(parent) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setEnabled(false);
    setWidget(label);
}
