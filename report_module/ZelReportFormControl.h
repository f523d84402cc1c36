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

    // The printer the host keeps for its session (without one, each print has a printer of its
    // own). Until a page set-up was chosen there, a report prints on the page of its
    // definition; after that on the chosen page, each report page scaled to fit.
    struct HostPrinter {
        QPrinter* printer = nullptr;
        bool pageChosen = false;
    };
    using PrinterSource = std::function<HostPrinter()>;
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
    // The host's printer or `own`, on the report's page unless the host's page was chosen.
    QPrinter& ChoosePrinter(QPrinter& own, bool& onChosenPage) const;
    void PrintOn(QPrinter& printer, bool onChosenPage) const;
    void UpdateActions();

    QToolBar* m_toolBar;
    QLabel* m_status;
    QScrollArea* m_scroll;
    ReportPagesWidget* m_pages;
    std::shared_ptr<ZelReportRenderer> m_renderer;
    bool m_loading = false;
};
