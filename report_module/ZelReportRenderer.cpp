/*
 * Turns a report definition into laid-out pages and hands them to a painter, a paged device, a PDF
 * file or CSV files. LoadReport does the database work: it reads the definition, runs its queries,
 * checks the fields and keeps the finished layout with its page; painting, printing and exporting
 * only read what it kept. Errors while loading go through Fail, which stores a one-page layout
 * too, so the painting path is the same for a good and a failed report. ExportPdf draws through
 * Print, and Print draws through PaintPage.
 */
#include "report_module/ZelReportRenderer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

#include <set>

#include "core/QmLogger.h"
#include "report_module/ChartPainter.h"
#include "report_module/ReportCsv.h"
#include "report_module/ReportData.h"
#include "report_module/ReportDefinition.h"
#include "report_module/ReportLayout.h"

ZelReportRenderer::ZelReportRenderer()
    : m_page(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
             QPageLayout::Point) {}

ZelReportRenderer::~ZelReportRenderer() = default;

// Replaces the layout with an error page on upright A4, whatever page the definition asked for.
// The title is used as it stands, so it is empty when the definition itself could not be read.
// Line breaks become spaces for the log only; the page and Error() keep them.
void ZelReportRenderer::Fail(const QString& message) {
    m_error = message;
    QString line = message;
    line.replace(u'\n', u' ');
    MainLog()->Log("Report - *** ERROR *** %s\n", line.toUtf8().constData());
    m_layout = std::make_unique<report::Layout>(report::ErrorLayout(m_title, message));
    m_page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
                         QPageLayout::Point);
}

bool ZelReportRenderer::LoadReport(const QString& definitionPath, const QString& connectionString) {
    // Emptied before anything can fail, so that a failed reload does not show the title or pages
    // of the report before it. The page needs no reset: both Fail and the successful end set it.
    m_title.clear();
    m_error.clear();
    m_layout.reset();
    try {
        report::Definition definition;
        QString error;
        if (!report::ReadDefinition(definitionPath, definition, error)) {
            Fail(error);
            return false;
        }
        // Set ahead of the queries, so that the error page of a failed query still carries the
        // report's title.
        m_title = definition.title;
        MainLog()->Log("Report - Loading '%s'\n", definitionPath.toUtf8().constData());

        report::LayoutInput input;
        input.definition = &definition;
        input.now = QDateTime::currentDateTime();
        report::ReportData data;
        // A definition without queries is laid out without opening a connection; the facts of the
        // database then keep their initial state.
        if (!definition.queries.empty()) {
            if (!data.Connect(connectionString, error)) {
                Fail(QStringLiteral("Report '%1': %2").arg(definitionPath, error));
                return false;
            }
            input.facts = data.Facts();
        }
        for (const report::Query& query : definition.queries) {
            report::ResultSet result;
            if (!data.Run(query, result, error)) {
                Fail(QStringLiteral("Report '%1': %2").arg(definitionPath, error));
                return false;
            }
            input.results.emplace(query.name, std::move(result));
        }
        // Runs once all results are in and before LayOut, so that a field problem ends as a
        // message and not inside the layout.
        if (!report::CheckFields(input, error)) {
            Fail(QStringLiteral("Report '%1': %2").arg(definitionPath, error));
            return false;
        }
        m_page = definition.page;
        m_layout = std::make_unique<report::Layout>(report::LayOut(input));
        return true;
    } catch (const std::exception& e) {
        Fail(QStringLiteral("Report '%1': %2").arg(definitionPath, QString::fromUtf8(e.what())));
        return false;
    }
}

const QString& ZelReportRenderer::Error() const {
    return m_error;
}

QString ZelReportRenderer::Title() const {
    return m_title;
}

int ZelReportRenderer::PageCount() const {
    return m_layout ? static_cast<int>(m_layout->pages.size()) : 0;
}

QPageLayout ZelReportRenderer::PageLayout() const {
    return m_page;
}

void ZelReportRenderer::PaintPage(QPainter& painter, int index, const QRectF& target) const {
    if (m_layout)
        report::PaintLayoutPage(painter, *m_layout, index, target);
}

bool ZelReportRenderer::Print(QPagedPaintDevice& device, PageChoice page) const {
    if (!m_layout || m_layout->pages.empty())
        return false;
    if (page == PageOfReport) {
        // The pages carry their own margins; the device's are taken off again below, so that a
        // printer that insists on margins of its own still gets the page where it belongs.
        QPageLayout layout = m_page;
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        // Must come before the painter begins, so that the first page already has the report's
        // size and orientation.
        device.setPageLayout(layout);
    }
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Read back from the device, which may have kept margins of its own.
    const QPageLayout used = device.pageLayout();
    const int dpi = device.logicalDpiX();
    const QRect full = used.fullRectPixels(dpi);
    const QRect paint = used.paintRectPixels(dpi);
    // The painter's origin is the corner of the printable area, not of the paper. With 40 pixel
    // margins the target starts at (-40, -40) and so covers the whole sheet.
    QRectF target(QPointF(full.left() - paint.left(), full.top() - paint.top()),
                  QSizeF(full.size()));
    if (page == PageOfDevice) {
        // The page set-up chosen for the printer: the report page, its proportions kept, as
        // large as fits between the margins, centred across.
        const QSizeF own = m_page.fullRectPoints().size();
        const QSizeF room(paint.size());
        // Example: an A4 page of 595 by 842 points in a room of 1000 by 1000 pixels becomes about
        // 707 by 1000 and starts at x = 147, y = 0.
        const QSizeF fitted = own.scaled(room, Qt::KeepAspectRatio);
        target = QRectF(QPointF((room.width() - fitted.width()) / 2, 0), fitted);
    }
    for (int i = 0; i < PageCount(); ++i) {
        // Asked for between pages only, so that no blank sheet follows the last one.
        if (i > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        PaintPage(painter, i, target);
    }
    return painter.end();
}

bool ZelReportRenderer::ExportPdf(const QString& path, QString& error) const {
    if (!m_layout) {
        error = QStringLiteral("No report is loaded");
        return false;
    }
    // Written whole or not at all: an old file is only replaced by a finished one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    {
        // The writer lives in a block of its own, so that it is gone before the file is committed
        // below.
        QPdfWriter writer(&file);
        writer.setTitle(m_title);
        writer.setCreator(QStringLiteral("Sonnex"));
        writer.setResolution(300);
        // Uses the default choice, so the PDF has the report's own page size and nothing is scaled
        // to fit.
        if (!Print(writer)) {
            file.cancelWriting();
            error = QStringLiteral("Cannot write '%1': the pages could not be drawn").arg(path);
            return false;
        }
    }
    if (!file.commit()) {
        error = QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Stops at the first table that fails; the files finished before it stay in the folder and in
// `written`.
bool ZelReportRenderer::ExportCsv(const QString& folder, QStringList& written,
                                  QString& error) const {
    written.clear();
    if (!m_layout) {
        error = QStringLiteral("No report is loaded");
        return false;
    }
    const QDir dir(folder);
    // An empty name needs its own test because QDir takes it as the current folder, which exists.
    if (folder.isEmpty() || !dir.exists()) {
        error = QStringLiteral("The folder '%1' does not exist").arg(folder);
        return false;
    }
    // Symbolic links are resolved here once, so that the folder check on each file below compares
    // like with like.
    const QString root = QFileInfo(dir.absolutePath()).canonicalFilePath();
    std::set<QString> used;
    for (const report::TableRows& table : m_layout->tables) {
        const QString base =
            report::SafeFileName((m_title.isEmpty() ? QStringLiteral("Report") : m_title) +
                                 QStringLiteral(" - ") + table.name);
        // Two tables of one name each get a file: " (2)", " (3)", ... for the later ones.
        QString name = base + QStringLiteral(".csv");
        // Names are compared in lower case because some file systems treat "Calls.csv" and
        // "calls.csv" as one file; the second becomes "calls (2).csv".
        for (int n = 2; used.count(name.toLower()); ++n)
            name = QStringLiteral("%1 (%2).csv").arg(base).arg(n);
        used.insert(name.toLower());
        const QString path = QDir(root).filePath(name);
        // A name holding a separator, such as "sub/x.csv", would have the parent "<root>/sub" and
        // is refused before anything is written for it.
        if (QFileInfo(path).absolutePath() != root) {
            error = QStringLiteral("The file name '%1' leaves the folder").arg(name);
            return false;
        }
        if (!report::WriteCsv(path, table.header, table.rows, error))
            return false;
        written << path;
    }
    return true;
}
