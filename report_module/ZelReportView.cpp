/*
 * Hosts the report control inside a document window and passes the window's commands on to it. The
 * constructor only lays out a placeholder; OnInitialUpdate has to follow, and it makes the
 * control, stretches it over the view and starts the load. The control may be missing, so sizing,
 * loading and commands each test m_control first.
 */
#include "report_module/ZelReportView.h"

#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

#include "core/QmLogger.h"
#include "report_module/ZelReportDoc.h"
#include "report_module/ZelReportFormControl.h"
#include "ui/CommandIds.h"

namespace {

// A static inside a function is built on first use, so a factory can be set at any time, even
// during static initialisation. While it is empty, the view makes the control itself.
ZelReportView::ControlFactory& Factory() {
    static ZelReportView::ControlFactory factory;
    return factory;
}

constexpr int kPlaceholderId = 4000;

}  // namespace

void ZelReportView::SetControlFactory(ControlFactory factory) {
    Factory() = std::move(factory);
}

ZelReportView::ZelReportView(ZelReportDoc* document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    // Qt's parent link is what ties the document's lifetime to the view; m_document is a plain
    // pointer.
    m_document->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    // The place the report control takes when the view is first updated.
    auto* placeholder = new QFrame(this);
    placeholder->setObjectName(QString::number(kPlaceholderId));
    placeholder->setGeometry(7, 7, 8, 8);
    m_placeholder = placeholder;
    setWindowTitle(m_document->GetTitle());
    connect(m_document, &ZelReportDoc::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title);
        if (parentWidget())
            parentWidget()->setWindowTitle(title);
    });
}

// Can be called again: once a control exists it returns true and makes no second one.
bool ZelReportView::DoDataExchange() {
    if (m_control)
        return true;
    ZelReportFormControl* control = Factory() ? Factory()(this) : new ZelReportFormControl(this);
    if (!control) {
        MainLog()->Log("Report - *** ERROR *** The report control could not be created.\n");
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Sonnex"),
                                    tr("Internal application error."), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Opens without blocking, so the method returns while the message is still up; the box
        // deletes itself when closed.
        box->open();
        return false;
    }
    // A factory may have ignored the parent it was given, so it is set here in either case.
    control->setParent(this);
    setFocusProxy(control);  // the window's focus goes to the control and its shortcuts
    control->setObjectName(QString::number(kPlaceholderId));
    if (m_placeholder) {
        // Position and stacking are taken over before the placeholder is deleted; the QPointer
        // then turns null by itself.
        control->setGeometry(m_placeholder->geometry());
        control->stackUnder(m_placeholder);
        delete m_placeholder;
    }
    // A child added to a window that is already visible stays hidden until it is shown.
    control->show();
    m_control = control;
    return true;
}

void ZelReportView::OnInitialUpdate() {
    DoDataExchange();
    // A resize that came before the control existed did not reach it, so the fit is done here once
    // more.
    FitControl();
    LoadReport(m_document->GetReportFileName());
}

void ZelReportView::LoadReport(const QString& definitionPath) {
    // Without a control there is nothing to load into.
    if (m_control)
        m_control->LoadReport(definitionPath, m_document->GetConnectionString());
}

void ZelReportView::FitControl() {
    if (m_control)
        m_control->setGeometry(rect());
}

void ZelReportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitControl();
}

void ZelReportView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The main window's commands go to the window the user works in.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // The nearest MDI window ends the walk; under a frame of another kind the loop runs out at
        // the top and activates nothing.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
            if (QMdiArea* area = frame->mdiArea(); area && area->activeSubWindow() != frame)
                area->setActiveSubWindow(frame);
            break;
        }
    }
}

bool ZelReportView::RunCommand(int command) {
    switch (command) {
        case Command::FileClose:
            m_document->OnFileClose();
            return true;
        case Command::FilePrint:
            // False also when the user cancels the dialog, not only when there is no control.
            return m_control && m_control->Print();
        case Command::FilePrintDirect:
            return m_control && m_control->PrintDirect();
        case Command::FilePrintPreview:
            if (m_control)
                m_control->PrintPreview();
            return m_control != nullptr;
        default:
            return false;
    }
}

bool ZelReportView::IsCommandEnabled(int command) const {
    switch (command) {
        case Command::FileClose:
            return true;
        case Command::FilePrint:
        case Command::FilePrintDirect:
        case Command::FilePrintPreview:
            // Off while a report is loading, since Renderer() is null then.
            return m_control && m_control->Renderer() != nullptr;
        default:
            return false;
    }
}
