#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

namespace report {
struct Layout;
}

// A report: its definition (".rpt"), read and run over a report database, laid out in pages
// that paint, print, and export as PDF and CSV. Works without windows; the report window shows
// its pages.
class ZelReportRenderer {
public:
    ZelReportRenderer();
    ~ZelReportRenderer();
    ZelReportRenderer(const ZelReportRenderer&) = delete;
    ZelReportRenderer& operator=(const ZelReportRenderer&) = delete;

    // Reads the definition, runs its queries over a read-only connection to the report
    // database and lays the report out in pages. Never throws; false when the definition or a
    // query failed: Error() then holds a clear message (also logged to MainLog() as one line
    // "Report - *** ERROR *** ...") and the pages show that message on one page.
    bool LoadReport(const QString& definitionPath, const QString& connectionString);
    const QString& Error() const;
    QString Title() const;           // the definition's title ("" before load)
    int PageCount() const;           // >= 1 after any LoadReport
    QPageLayout PageLayout() const;  // page size, orientation, margins
    // Paints page `index` (0-based) scaled into `target` (device coordinates of the painter).
    void PaintPage(QPainter& painter, int index, const QRectF& target) const;
    // Every page on a paged device (used for PDF and by the window's printer), new page between:
    // on the report's own page, or on the device's page as it is set, each report page scaled
    // to fit inside the device's margins.
    enum PageChoice { PageOfReport, PageOfDevice };
    bool Print(QPagedPaintDevice& device, PageChoice page = PageOfReport) const;
    bool ExportPdf(const QString& path, QString& error) const;  // QPdfWriter
    // One CSV file per table of the report into `folder` ("<title> - <table name>.csv", names
    // made safe for the file system), UTF-8, quoted as RFC 4180; fills `written` with the paths.
    bool ExportCsv(const QString& folder, QStringList& written, QString& error) const;

private:
    void Fail(const QString& message);

    QString m_title;
    QString m_error;
    QPageLayout m_page;
    std::unique_ptr<report::Layout> m_layout;
};

// Copies the default report definitions (shipped inside the library as Qt resources) into
// `folder`, never overwriting a file the user may have edited (only an unedited copy of an earlier
// version is replaced); returns the number copied.
int InstallDefaultReports(const QString& folder);
// Brings the default reports in `folder` that are still as an earlier version of the program
// installed them up to this version; a report the user changed is left alone. Returns the
// number updated.
int UpdateDefaultReports(const QString& folder);
// Whether the content is a version of the named default report as the program installed it.
bool IsShippedReportVersion(const QString& fileName, const QByteArray& content);
