#pragma once

#include <QPainter>
#include <QRectF>

#include "report_module/ReportLayout.h"

// Drawing laid-out pages and their charts with QPainter, in points. The one drawing path for
// the screen, the printer and PDF files.
namespace report {

void PaintChart(QPainter& painter, const ChartData& data, const QRectF& rect);

// Paints page `index` of the layout scaled into `target` (device coordinates of the painter).
void PaintLayoutPage(QPainter& painter, const Layout& layout, int index, const QRectF& target);

}  // namespace report
