/*
 * Joins a tool bar, a status line and the scrolled pages of one report, and runs its loading,
 * zooming, printing and export. Loading and PDF export work in a thread of their own and come back
 * to the control's thread through the thread's finished signal. While either runs, m_loading makes
 * Renderer() return null, which greys out the actions and turns the print and export methods away.
 * Printing, direct printing and preview share ChoosePrinter and PrintOn, so they differ only in
 * the dialog around them.
 */
#include "report_module/ZelReportFormControl.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QStandardPaths>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/QmLogger.h"
#include "report_module/ReportPagesWidget.h"
#include "report_module/ZelReportRenderer.h"

namespace {

// One source for the whole process, made on first use and shared by all controls.
ZelReportFormControl::PrinterSource& HostPrinterSource() {
    static ZelReportFormControl::PrinterSource source;
    return source;
}

// Turns a report title into a suggested file name: "Sales 1/2" becomes "Sales 1_2", and a title
// that is empty or only spaces becomes "Report".
QString SafeFileName(QString name) {
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name.trimmed().isEmpty() ? QStringLiteral("Report") : name.trimmed();
}

}  // namespace

ZelReportFormControl::ZelReportFormControl(QWidget* parent)
    : QWidget(parent),
      m_toolBar(new QToolBar(this)),
      m_status(new QLabel(this)),
      m_scroll(new QScrollArea(this)),
      m_pages(new ReportPagesWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_status);
    layout->addWidget(m_scroll, 1);
    m_status->setContentsMargins(8, 4, 8, 4);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area takes ownership of the pages widget, which was made without a parent.
    m_scroll->setWidget(m_pages);
    // The pages widget sets its own size from page count and zoom; a resizable one would be
    // stretched to the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);

    // Returns the action so that a shortcut can be chained on to the call.
    auto add = [this](const QString& text, const QString& tip, auto slot) {
        QAction* action = m_toolBar->addAction(text, this, slot);
        action->setToolTip(tip);
        return action;
    };
    add(tr("Print..."), tr("Print the report (Ctrl+P)"), [this] {
        Print();
    })->setShortcut(QKeySequence::Print);
    add(tr("Print Preview"), tr("See the printed pages"), [this] { PrintPreview(); });
    add(tr("Export PDF..."), tr("Save the report as a PDF file (Ctrl+E)"), [this] {
        ExportPdf();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    add(tr("Export CSV..."), tr("Save each table of the report as a CSV file"),
        [this] { ExportCsv(); });
    m_toolBar->addSeparator();
    add(tr("Zoom Out"), tr("Smaller pages (Ctrl+-)"), [this] {
        // Zooming in and out use the same factor, so one undoes the other unless the pages
        // widget's limits of 0.25 and 4 cut in.
        SetZoom(Zoom() / 1.25);
    })->setShortcut(QKeySequence::ZoomOut);
    add(tr("Zoom In"), tr("Larger pages (Ctrl++)"), [this] {
        SetZoom(Zoom() * 1.25);
    })->setShortcut(QKeySequence::ZoomIn);
    add(tr("Fit Width"), tr("Pages as wide as the window"), [this] { FitWidth(); });
    // The shortcuts work wherever the focus is in the control, not only in its tool bar.
    for (QAction* action : m_toolBar->actions()) {
        // This context counts from the widgets an action belongs to, so each action is added to
        // the control as well as to the tool bar.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    UpdateActions();
}

ZelReportFormControl::~ZelReportFormControl() = default;

void ZelReportFormControl::SetPrinterSource(PrinterSource source) {
    HostPrinterSource() = std::move(source);
}

// Null while a load or a PDF export runs, even though m_renderer may still hold the report on
// screen. Code that needs a finished report asks here and not m_renderer.
const ZelReportRenderer* ZelReportFormControl::Renderer() const {
    return m_loading ? nullptr : m_renderer.get();
}

void ZelReportFormControl::LoadReport(const QString& definitionPath,
                                      const QString& connectionString) {
    m_loading = true;
    m_status->setText(tr("Building the report..."));
    m_status->setStyleSheet(QString());
    m_status->show();
    UpdateActions();
    MainLog()->Log("Report - Loading report '%s'.\n", definitionPath.toUtf8().constData());
    // Queries over a big list take a moment; the window keeps answering meanwhile.
    auto renderer = std::make_shared<ZelReportRenderer>();
    QPointer<ZelReportFormControl> self(this);
    // The worker touches only the new renderer and its own copies of the strings, never a widget.
    // The shared pointer keeps the renderer alive for both the thread and the finished handler.
    QThread* thread = QThread::create([renderer, definitionPath, connectionString] {
        renderer->LoadReport(definitionPath, connectionString);
    });
    // The thread goes when done, also when the window went first.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With the control as context, the handler runs in the control's thread, where widgets may be
    // touched, and is dropped if the control is destroyed first.
    connect(thread, &QThread::finished, this, [self, renderer] {
        if (self)
            self->OnLoaded(renderer);
    });
    thread->start();
}

void ZelReportFormControl::OnLoaded(std::shared_ptr<ZelReportRenderer> renderer) {
    m_renderer = std::move(renderer);
    m_loading = false;
    // Must come before the width check and FitWidth, as PageRect takes the page size from the
    // renderer.
    m_pages->SetRenderer(m_renderer);
    // A page wider than the window is shown whole across at first.
    if (m_pages->PageRect(0).width() > m_scroll->viewport()->width() - 40)
        FitWidth();
    // A failed load also hands over its renderer: the error text goes to the status line, and
    // loaded is emitted with false.
    const bool ok = m_renderer->Error().isEmpty();
    if (ok) {
        m_status->hide();
    } else {
        m_status->setText(m_renderer->Error());
        m_status->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
        m_status->show();
    }
    UpdateActions();
    emit loaded(ok);
}

void ZelReportFormControl::UpdateActions() {
    const bool ready = Renderer() != nullptr;
    for (QAction* action : m_toolBar->actions())
        action->setEnabled(ready);
}

void ZelReportFormControl::FitWidth() {
    // Dividing by the zoom gives the width at zoom 1. A page 992 pixels wide at zoom 1.25 is 793.6
    // at zoom 1, so a viewport of 1000 leaves 960 and a zoom of about 1.21. The 40 pixels cover
    // the 16 pixel gap on both sides with 8 to spare.
    const double page = m_pages->PageRect(0).width() / Zoom();
    const int room = m_scroll->viewport()->width() - 40;
    // Without a renderer the page width is negative, and a window not yet laid out may have next
    // to no room; the zoom then stays as it is.
    if (page > 0 && room > 100)
        SetZoom(room / page);
}

void ZelReportFormControl::SetZoom(double zoom) {
    m_pages->SetZoom(zoom);
}

double ZelReportFormControl::Zoom() const {
    return m_pages->Zoom();
}

// Picks the host's printer if there is one, else the caller's own, which must outlive the returned
// reference. Needs a non-null Renderer(). onChosenPage comes back true only for a host printer
// whose page was chosen; otherwise the report's page layout is set on the printer, the host's
// included.
QPrinter& ZelReportFormControl::ChoosePrinter(QPrinter& own, bool& onChosenPage) const {
    const HostPrinter host = HostPrinterSource() ? HostPrinterSource()() : HostPrinter{};
    QPrinter& printer = host.printer ? *host.printer : own;
    onChosenPage = host.printer && host.pageChosen;
    if (!onChosenPage)
        printer.setPageLayout(Renderer()->PageLayout());
    return printer;
}

void ZelReportFormControl::PrintOn(QPrinter& printer, bool onChosenPage) const {
    // Asked again here because a load can start while a dialog is open; nothing is printed then.
    if (const ZelReportRenderer* renderer = Renderer())
        renderer->Print(printer, onChosenPage ? ZelReportRenderer::PageOfDevice
                                              : ZelReportRenderer::PageOfReport);
}

bool ZelReportFormControl::Print() {
    if (!Renderer())
        return false;
    // Declared before the dialog so that it outlives it, as the dialog keeps a pointer to the
    // printer.
    QPrinter own(QPrinter::HighResolution);
    bool onChosenPage = false;
    QPrinter& printer = ChoosePrinter(own, onChosenPage);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PrintOn(printer, onChosenPage);
    return true;
}

// Prints without a dialog, on the printer as ChoosePrinter leaves it.
bool ZelReportFormControl::PrintDirect() {
    if (!Renderer())
        return false;
    QPrinter own(QPrinter::HighResolution);
    bool onChosenPage = false;
    QPrinter& printer = ChoosePrinter(own, onChosenPage);
    PrintOn(printer, onChosenPage);
    return true;
}

void ZelReportFormControl::PrintPreview() {
    if (!Renderer())
        return;
    QPrinter own(QPrinter::HighResolution);
    bool onChosenPage = false;
    QPrinter& printer = ChoosePrinter(own, onChosenPage);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print Preview - %1").arg(Renderer()->Title()));
    dialog.resize(900, 700);
    // The dialog asks for the pages whenever it has to build them, so this can run several times.
    // It draws through PrintOn, as real printing does.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, onChosenPage](QPrinter* target) { PrintOn(*target, onChosenPage); });
    dialog.exec();
}

void ZelReportFormControl::ExportPdf() {
    if (!Renderer())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export PDF"), QDir(folder).filePath(SafeFileName(Renderer()->Title()) + ".pdf"),
        tr("PDF files (*.pdf)"));
    if (path.isEmpty())
        return;
    // A long report takes a while to write; the window keeps answering meanwhile.
    m_loading = true;
    // With m_loading set, this disables the tool bar, so no second export or print can start from
    // it.
    UpdateActions();
    m_status->setText(tr("Writing %1...").arg(path));
    m_status->setStyleSheet(QString());
    m_status->show();
    // Taken from m_renderer because Renderer() is null by now. The copy keeps the report alive
    // until the file is written, even if the control goes.
    auto renderer = m_renderer;
    // The worker fills these two and the handler reads them only after the thread has finished, so
    // they need no lock.
    auto error = std::make_shared<QString>();
    auto written = std::make_shared<bool>(false);
    QPointer<ZelReportFormControl> self(this);
    QThread* thread = QThread::create(
        [renderer, path, error, written] { *written = renderer->ExportPdf(path, *error); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [self, path, error, written] {
        if (*written)
            MainLog()->Log("Report - Exported '%s'.\n", path.toUtf8().constData());
        else
            MainLog()->Log("Report - *** ERROR *** Could not export '%s': %s\n",
                           path.toUtf8().constData(), error->toUtf8().constData());
        if (!self)
            return;
        // The control is made usable before the warning, whose dialog runs its own event loop
        // until it is closed.
        self->m_loading = false;
        self->m_status->hide();
        self->UpdateActions();
        if (!*written)
            QMessageBox::warning(self, tr("Export PDF"), *error);
    });
    thread->start();
}

// Writes in the control's thread, unlike the PDF export, so the outcome is known when the call
// returns and m_loading is not needed.
void ZelReportFormControl::ExportCsv() {
    if (!Renderer())
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Export CSV"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (folder.isEmpty())
        return;
    QStringList written;
    QString error;
    if (!Renderer()->ExportCsv(folder, written, error)) {
        MainLog()->Log("Report - *** ERROR *** Could not export to '%s': %s\n",
                       folder.toUtf8().constData(), error.toUtf8().constData());
        QMessageBox::warning(this, tr("Export CSV"), error);
        return;
    }
    // The count is the number of entries the renderer put in the list; it also picks the singular
    // or plural wording in a translation.
    QMessageBox::information(this, tr("Export CSV"),
                             tr("%n table(s) written to %1.", nullptr, written.size()).arg(folder));
}
