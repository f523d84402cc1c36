/*
 * Draws a report's pages as white sheets stacked on a dark ground, and sizes itself to hold them
 * all so that a surrounding scroll area can move over it. The renderer supplies page size, count
 * and content. PageSize turns the size into pixels, and placing, sizing and painting all start
 * from it.
 */
#include "report_module/ReportPagesWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include "report_module/ZelReportRenderer.h"

namespace {
constexpr int kGap = 16;  // pixels around and between pages
}

ReportPagesWidget::ReportPagesWidget(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
}

void ReportPagesWidget::SetRenderer(std::shared_ptr<const ZelReportRenderer> renderer) {
    m_renderer = std::move(renderer);
    // A scroll area told not to resize its widget does not follow sizeHint, so the widget resizes
    // itself here and in SetZoom.
    resize(sizeHint());
    updateGeometry();
    update();
}

void ReportPagesWidget::SetZoom(double zoom) {
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize ReportPagesWidget::PageSize() const {
    if (!m_renderer)
        return {};
    // Points at 96 dots per inch on screen, times the zoom.
    const QSizeF points = m_renderer->PageLayout().fullRectPoints().size();
    // A page of 595 by 842 points at zoom 1 becomes 793 by 1123 pixels.
    return (points * (96.0 / 72.0) * m_zoom).toSize();
}

QRect ReportPagesWidget::PageRect(int index) const {
    const QSize page = PageSize();
    const int left = std::max(kGap, (width() - page.width()) / 2);
    // With pages 1123 pixels high, the page at index 1 starts at 16 + 1139 = 1155.
    return {QPoint(left, kGap + index * (page.height() + kGap)), page};
}

QSize ReportPagesWidget::sizeHint() const {
    if (!m_renderer)
        return {200, 200};
    const QSize page = PageSize();
    const int pages = m_renderer->PageCount();
    return {page.width() + 2 * kGap, pages * (page.height() + kGap) + kGap};
}

void ReportPagesWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!m_renderer)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Only the pages in sight are drawn: a long report stays quick to scroll.
    for (int index = 0; index < m_renderer->PageCount(); ++index) {
        const QRect page = PageRect(index);
        // Tops grow with the index, so no later page can be in sight.
        if (page.top() > event->rect().bottom())
            break;
        if (!page.intersects(event->rect()))
            continue;
        painter.fillRect(page.translated(3, 3), QColor(0, 0, 0, 60));
        painter.fillRect(page, Qt::white);
        painter.save();
        // Keeps page content off the desk; restore lifts the clip before the next page's shadow.
        painter.setClipRect(page);
        m_renderer->PaintPage(painter, index, page);
        painter.restore();
    }
}
