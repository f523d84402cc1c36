/*
 * Replaces the tree's own context menu handling with a signal carrying the position and whether
 * the keyboard asked, leaving the menu to the receiver.
 */
#include "ui/ViewTree.h"

#include <QContextMenuEvent>

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
}

void CViewTree::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuAsked(event->pos(), event->reason() == QContextMenuEvent::Keyboard);
    event->accept();
}
