#include "lists/panes/ListIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "lists/CSonnexDoc.h"
#include "lists/ZelDBListModel.h"

namespace {

// An arrow from one corner to the opposite one, its head at `to`.
void DrawArrow(QPainter& painter, QPointF from, QPointF to) {
    painter.drawLine(from, to);
    const QPointF along = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y());
    const QPointF across(-along.y(), along.x());
    QPolygonF head;
    head << to << to + along * 6 + across * 3.5 << to + along * 6 - across * 3.5;
    painter.drawPolygon(head);
}

QPolygonF Star(QPointF centre, double outer, double inner) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? inner : outer;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return star;
}

}  // namespace

QPixmap ListIcon(int image, qreal scale) {
    QColor color;
    switch (image) {
        case ZelDBListModel::kIncomingImage:
            color = QColor(0, 128, 0);
            break;
        case ZelDBListModel::kOutgoingImage:
            color = QColor(0, 64, 192);
            break;
        case ZelDBListModel::kImportantImage:
            color = QColor(200, 0, 0);
            break;
        case ZelDBListModel::kBookmarksImage:
            color = QColor(200, 120, 0);
            break;
        case ZelDBListModel::kEncryptedImage:
            color = QColor(120, 0, 160);
            break;
        case ZelDBListModel::kScoreImage:
            color = QColor(0, 128, 128);
            break;
        case ZelDBListModel::kSilencedImage:
        case ZelDBListModel::kUnknownDirectionImage:
            color = Qt::darkGray;
            break;
        default:
            return {};
    }
    scale = std::clamp(scale, 1.0, 8.0);
    QPixmap pixmap(static_cast<int>(std::ceil(16 * scale)),
                   static_cast<int>(std::ceil(16 * scale)));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    switch (image) {
        case ZelDBListModel::kIncomingImage:
            DrawArrow(painter, {13, 3}, {3.5, 12.5});
            break;
        case ZelDBListModel::kOutgoingImage:
            DrawArrow(painter, {3, 13}, {12.5, 3.5});
            break;
        case ZelDBListModel::kImportantImage:
            painter.drawLine(QPointF(8, 2.5), QPointF(8, 9.5));
            painter.drawEllipse(QPointF(8, 13), 1.3, 1.3);
            break;
        case ZelDBListModel::kBookmarksImage:
            painter.drawPolygon(QPolygonF() << QPointF(8, 2) << QPointF(14, 8) << QPointF(8, 14)
                                            << QPointF(2, 8));
            break;
        case ZelDBListModel::kEncryptedImage: {
            // A padlock: the shackle above a filled body.
            painter.setBrush(Qt::NoBrush);
            QPainterPath shackle;
            shackle.moveTo(5, 8);
            shackle.lineTo(5, 5.5);
            shackle.arcTo(QRectF(5, 2, 6, 6), 180, -180);
            shackle.lineTo(11, 8);
            painter.drawPath(shackle);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(3, 7.5, 10, 7), 1.5, 1.5);
            break;
        }
        case ZelDBListModel::kScoreImage:
            painter.setPen(QPen(color, 1));
            painter.drawPolygon(Star({8, 8.5}, 7, 3));
            break;
        case ZelDBListModel::kSilencedImage:
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(8, 8), 5, 5);
            painter.drawLine(QPointF(3, 13), QPointF(13, 3));
            break;
        case ZelDBListModel::kUnknownDirectionImage: {
            // A question mark: a hook over a dot.
            painter.setBrush(Qt::NoBrush);
            QPainterPath hook;
            hook.arcMoveTo(QRectF(4.5, 2, 7, 6.5), 160);
            hook.arcTo(QRectF(4.5, 2, 7, 6.5), 160, -250);
            hook.lineTo(8, 10);
            painter.drawPath(hook);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(8, 13.3), 1.3, 1.3);
            break;
        }
        default:
            break;
    }
    return pixmap;
}

QIcon ListIconSet(int image) {
    if (ListIcon(image).isNull())
        return {};
    QIcon icon;
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0, 3.0})
        icon.addPixmap(ListIcon(image, scale));
    return icon;
}
