#include "report_module/ZelReportModule.h"

#include <QWidget>

#include "core/WinApp.h"
#include "report_module/ZelReportDoc.h"
#include "report_module/ZelReportView.h"

namespace {

constexpr int kReportResource = 4000;

// The open sequence of a document window: the document reads its path, then the frame and
// view are made and the view's first update loads the report.
CDocument* OpenReport(ChildFrameClass frameClass, const QString& documentPath) {
    auto* document = new ZelReportDoc;
    document->OnOpenDocument(documentPath);
    document->SetPathName(documentPath);
    auto* view = new ZelReportView(document);
    QWidget* frame = frameClass ? frameClass(view) : nullptr;
    if (!frame) {
        delete view;
        return nullptr;
    }
    frame->setWindowTitle(document->GetTitle());
    view->OnInitialUpdate();
    return document;
}

}  // namespace

extern "C" void LoadExtDll_ZelReportView(ChildFrameClass frameClass) {
    CWinApp* application = CWinApp::AfxGetApp();
    if (!application)
        return;
    // No document strings: reports have no file type of their own in the template.
    application->AddDocTemplate(std::make_unique<CDocTemplate>(
        kReportResource, QString(),
        [frameClass](const QString& path) { return OpenReport(frameClass, path); }));
}
