#pragma once

#include <QDockWidget>

// A pane whose content is still to come: one line saying what will be shown there.
class EmptyPane : public QDockWidget {
    Q_OBJECT
public:
    EmptyPane(const QString& text, QWidget* parent = nullptr);
};
