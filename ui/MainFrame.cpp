#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTabBar>

#include "CallCountSource.h"
#include "CommandIds.h"
#include "core/StringIds.h"
#include "core/StringTable.h"

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent), m_mdiArea(new QMdiArea(this)), m_callCounts(new QLabel(this)) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Sonnex"));
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setTabsMovable(true);
    m_mdiArea->setDocumentMode(true);
    setCentralWidget(m_mdiArea);
    setAcceptDrops(true);
    m_callCounts->setObjectName(QStringLiteral("StatusPane%1").arg(kStatusPaneCallCounts));
    statusBar()->addPermanentWidget(m_callCounts);
    CreateMenus();
    resize(1100, 720);
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* newList = file->addAction(tr("&New call list"), this, &CMainFrame::fileNewRequested);
    newList->setShortcut(QKeySequence::New);
    newList->setData(Command::FileNew);
    m_folderLists = file->addMenu(tr("Call list of a &watched folder"));
    QAction* open = file->addAction(tr("&Open..."), this, &CMainFrame::fileOpenRequested);
    open->setShortcut(QKeySequence::Open);
    open->setData(Command::FileOpen);
    file->addSeparator();
    // Enabled by the application for users who may edit settings.
    m_settings = file->addAction(tr("&Settings..."), this, &CMainFrame::settingsRequested);
    m_settings->setData(Command::EditSettings);
    m_settings->setEnabled(false);
    file->addSeparator();
    QAction* quit = file->addAction(tr("E&xit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    quit->setData(Command::AppExit);
}

void CMainFrame::ActivateFromOtherCopy() {
    if (isMinimized())
        showNormal();
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = this;
    target->raise();
    target->activateWindow();
}

void CMainFrame::SendCommandToPanes(int /*command*/) {}

void CMainFrame::UpdateCallCountPane() {
    QString text;
    if (QMdiSubWindow* active = m_mdiArea->activeSubWindow()) {
        if (const auto* source = dynamic_cast<const CallCountSource*>(active->widget())) {
            text = QString::asprintf(LoadString(kIdsCallsTotalSelected).c_str(),
                                     source->TotalCallCount(), source->SelectedCallCount());
        }
    }
    if (m_callCounts->text() != text)
        m_callCounts->setText(text);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        emit filesDropped(paths);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_closing = true;
    event->accept();
}
