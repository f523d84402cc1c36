#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QScrollArea;
class QToolBar;
class ReportPagesWidget;
class ZelReportRenderer;

// The report control of a report window: renders a report definition over a report database
// and shows its pages, with print, print preview and export to PDF and CSV.
class ZelReportFormControl : public QWidget {
    Q_OBJECT
public:
    explicit ZelReportFormControl(QWidget* parent = nullptr);
    ~ZelReportFormControl() override;

    // The printer the host keeps for its session, or nullptr while none is set up: reports
    // then print on a printer of their own, on the page of their definition. On the host's
    // printer they print on its page, each report page scaled to fit.
    using PrinterSource = std::function<QPrinter*()>;
    static void SetPrinterSource(PrinterSource source);

    // Builds the report away from the user-interface thread; the pages show when it is done.
    void LoadReport(const QString& definitionPath, const QString& connectionString);
    bool IsLoading() const { return m_loading; }
    // The rendered report, or nullptr while loading or before any load.
    const ZelReportRenderer* Renderer() const;

    // The printer's own dialog; false when cancelled or nothing to print.
    bool Print();
    // Prints on the default printer without a dialog.
    bool PrintDirect();
    void PrintPreview();
    // Asks for a file and writes the report as PDF there.
    void ExportPdf();
    // Asks for a folder and writes one CSV file per table of the report there.
    void ExportCsv();

    void SetZoom(double zoom);
    // Pages as wide as the window.
    void FitWidth();
    double Zoom() const;

signals:
    void loaded(bool ok);

private:
    void OnLoaded(std::shared_ptr<ZelReportRenderer> renderer);
    // The host's printer, or `own` set to the report's page.
    QPrinter& ChoosePrinter(QPrinter& own) const;
    void PrintOn(QPrinter& printer, QPrinter& own) const;
    void UpdateActions();

    QToolBar* m_toolBar;
    QLabel* m_status;
    QScrollArea* m_scroll;
    ReportPagesWidget* m_pages;
    std::shared_ptr<ZelReportRenderer> m_renderer;
    bool m_loading = false;
};
