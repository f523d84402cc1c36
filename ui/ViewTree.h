#pragma once

#include <QTreeWidget>

// The tree control of the folder tree pane: it tells the pane how a context menu was asked
// for, by mouse at an item or by keyboard.
class CViewTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CViewTree(QWidget* parent = nullptr);

signals:
    void contextMenuAsked(const QPoint& position, bool byKeyboard);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
