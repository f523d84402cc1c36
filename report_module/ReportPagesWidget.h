#pragma once

#include <QWidget>
#include <memory>

class ZelReportRenderer;

// The pages of a rendered report one under the other, as paper on a grey desk, at a zoom.
class ReportPagesWidget : public QWidget {
    Q_OBJECT
public:
    explicit ReportPagesWidget(QWidget* parent = nullptr);

    void SetRenderer(std::shared_ptr<const ZelReportRenderer> renderer);
    void SetZoom(double zoom);
    double Zoom() const { return m_zoom; }
    // Where page `index` is drawn, in this widget's coordinates.
    QRect PageRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize PageSize() const;

    std::shared_ptr<const ZelReportRenderer> m_renderer;
    double m_zoom = 1.0;
};
