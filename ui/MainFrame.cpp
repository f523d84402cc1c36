/*
 * Holds the program's main window together: the ribbon, the dock panes, the tabbed child windows
 * and the status bar. Each command is a number with one action; RunAction gives it to a handler
 * set with SetCommand or, without one, to the active child window, and UpdateCommands enables the
 * actions by the same rule. The pane layout is saved and loaded per settings section, which needs
 * the panes added first and KeepDefaultLayout called before the first LoadLayout. Once closeEvent
 * has set m_closing, the signals about calls and pane commands are held back.
 */
#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDataStream>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "CallCountSource.h"
#include "CommandIds.h"
#include "OutputWnd.h"
#include "ProblemsHint.h"
#include "RibbonBar.h"
#include "core/StringIds.h"
#include "core/StringTable.h"
#include "settings/Base32.h"
#include "settings/SettingsStore.h"

namespace {

// Bumped when the panes change, so that a layout saved by an older program is not applied.
constexpr int kLayoutVersion = 1;
const char* const kStateValue = "MainFrameState";
const char* const kGeometryValue = "MainFrameGeometry";

constexpr Qt::DockWidgetAreas kTopBottom = Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea;

// saveState and restoreState know a pane by its object name, so changing an id loses the place
// saved for that pane.
QString PaneName(int id) {
    return QStringLiteral("Pane-%1").arg(id);
}

std::vector<uint8_t> Bytes(const QByteArray& data) {
    return {data.begin(), data.end()};
}

// The stored text decodes to the saved bytes plus a byte of padding bits now and then; the
// window's state must come back exactly, so the length follows from the text.
std::optional<QByteArray> ReadLayoutBytes(const SettingsStore& store, const char* valueName) {
    std::string text;
    // A missing value and an empty one both count as no saved layout.
    if (!store.Read(valueName, text) || text.empty())
        return std::nullopt;
    try {
        const std::vector<uint8_t> bytes = Base32Decode(text);
        // Each character carries 5 bits. Four bytes are 32 bits and take 7 characters; 7 * 5 / 8
        // is 4 again, even when the decoder hands back a fifth byte from the 3 spare bits.
        const size_t length = std::min(bytes.size(), text.size() * 5 / 8);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(length));
    } catch (const Base32Exception&) {
        // Damaged text is treated like a missing value, so the window still comes up with its
        // default layout.
        return std::nullopt;
    }
}

// The window's own area as saveGeometry stored it, when it was neither maximized nor full
// screen. restoreGeometry keeps a title bar's height of room above the window whatever frame it
// really has, so a window at the screen's top (always so without a window manager) would come
// back that much lower each time; the stored place is put back as it was.
std::optional<QRect> StoredNormalPlace(const QByteArray& geometry) {
    QDataStream stream(geometry);
    // saveGeometry writes with this stream version; another one could read the rectangles
    // differently.
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    QRect place;
    stream >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 3)  // older layouts did not keep the window's own area
        return std::nullopt;
    // The fields come in the order saveGeometry writes them. Those not used must still be read to
    // get to the last one.
    stream >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> place;
    // Data that ends early shows in the stream's status, so a half-read place is not used. A
    // maximized or full-screen window is left to restoreGeometry.
    if (stream.status() != QDataStream::Ok || maximized || fullScreen || !place.isValid())
        return std::nullopt;
    return place;
}

}  // namespace

// AddPane accepts just the ids listed here and takes the title, the allowed areas and the first
// place from the row.
const std::array<CMainFrame::PaneRow, 8>& CMainFrame::Panes() {
    static const std::array<PaneRow, 8> panes = {{
        {kFolderTreePane, 155, Qt::AllDockWidgetAreas, Qt::LeftDockWidgetArea},
        {kLogPane, 164, kTopBottom, Qt::BottomDockWidgetArea},
        {kPlayerPane, 154, kTopBottom, Qt::BottomDockWidgetArea},
        {kBookmarksPane, 163, Qt::AllDockWidgetAreas, Qt::RightDockWidgetArea},
        {kQueriesPane, 238, Qt::AllDockWidgetAreas, Qt::LeftDockWidgetArea},
        {kCallListsPane, 293, Qt::AllDockWidgetAreas, Qt::LeftDockWidgetArea},
        {kScoreFormsPane, 319, Qt::AllDockWidgetAreas, Qt::RightDockWidgetArea},
        {kScoreCallsPane, 329, Qt::AllDockWidgetAreas, Qt::RightDockWidgetArea},
    }};
    return panes;
}

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent),
      m_mdiArea(new QMdiArea(this)),
      m_ribbon(new CRibbonBar(this)),
      m_messages(new QLabel(this)),
      m_callCounts(new QLabel(this)),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Sonnex"));
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setTabsMovable(true);
    m_mdiArea->setDocumentMode(true);
    setCentralWidget(m_mdiArea);
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);
    // The side areas get the bottom corners, so panes at the left and right reach down to the
    // status bar and the log and player lie between them.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);

    m_messages->setObjectName(QStringLiteral("StatusPane%1").arg(kStatusPaneMessages));
    statusBar()->addWidget(m_messages, 1);
    m_callCounts->setObjectName(QStringLiteral("StatusPane%1").arg(kStatusPaneCallCounts));
    // Wide enough for the largest counts, so that the pane does not jump as they grow.
    m_callCounts->setMinimumWidth(m_callCounts->fontMetrics().horizontalAdvance(
        QString::asprintf(LoadString(kIdsCallsTotalSelected).c_str(), 999999, 999999)));
    m_callCounts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addPermanentWidget(m_callCounts);
    m_problemsHint = new CProblemsHint(this);
    statusBar()->addPermanentWidget(m_problemsHint);
    // Only for a user who may open the Logs pane (its command is enabled).
    connect(m_problemsHint, &CProblemsHint::clicked, this, [this] {
        // Looked up at the click, because the panes are added after this constructor has run.
        QAction* view = Action(Command::ViewLogs);
        auto* logs = qobject_cast<COutputWnd*>(Pane(kLogPane));
        if (view && view->isEnabled() && logs)
            logs->ShowProblems();
    });

    // Has to run before the window area's signal is connected: UpdateCommands goes through
    // m_reports, which is made here.
    CreateRibbon();
    setMenuWidget(m_ribbon);
    // Also sent when the last window closes; with no active window the commands meant for one are
    // then disabled and the call counts emptied.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateCommands();
        UpdateCallCountPane();
    });
    // A starting size that FitOnScreen cuts down on a smaller screen; LoadLayout may replace it.
    resize(1200, 800);
    FitOnScreen();
}

CMainFrame::~CMainFrame() {
    // Windows still open are hidden as the base class goes, which activates another of them:
    // the handlers would then reach members that are gone.
    disconnect(m_mdiArea, nullptr, this, nullptr);
}

// The action starts disabled and stays so until UpdateCommands finds a handler or a window that
// takes the command. Each command should be made once, as a second action would take the first
// one's place in m_actions and the first would no longer be updated.
QAction* CMainFrame::MakeAction(int command, const QString& text, const QIcon& icon) {
    auto* action = new QAction(icon, text, this);
    action->setData(command);
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, command] { RunAction(command); });
    m_actions[command] = action;
    return action;
}

// The tool tip gets the keys appended in the platform's spelling, for example "Save the list
// (Ctrl+S)".
void CMainFrame::SetShortcut(QAction* action, const QKeySequence& keys, const QString& tip) {
    action->setShortcut(keys);
    action->setToolTip(tip + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) +
                       QLatin1Char(')'));
    // The shortcut works whichever ribbon category is shown.
    addAction(action);
}

// Null for a command that MakeAction was not called for.
QAction* CMainFrame::Action(int command) const {
    const auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

// Runs once, from the constructor. Later code relies on what it makes without checking: m_reports,
// m_windows and the actions for ViewReport and WindowNew.
void CMainFrame::CreateRibbon() {
    QStyle* look = style();
    const auto icon = [look](QStyle::StandardPixmap pixmap) { return look->standardIcon(pixmap); };

    QAction* newList = MakeAction(Command::FileNew, tr("&New"));
    newList->setIcon(icon(QStyle::SP_FileIcon));
    // Set directly because the tip has its own wording; the window itself gets this action, with
    // open and exit, through addActions below.
    newList->setShortcut(QKeySequence::New);
    newList->setToolTip(tr("New empty list, to paste or drop calls into (Ctrl+N)"));
    QAction* open = MakeAction(Command::FileOpen, tr("&Open..."));
    open->setIcon(icon(QStyle::SP_DialogOpenButton));
    open->setShortcut(QKeySequence::Open);
    open->setToolTip(tr("Open a recording, a saved call list or a report (Ctrl+O)"));
    QAction* save = MakeAction(Command::FileSave, tr("&Save"));
    save->setIcon(icon(QStyle::SP_DialogSaveButton));
    SetShortcut(save, QKeySequence(QKeySequence::Save), tr("Save the list"));
    QAction* saveAs = MakeAction(Command::FileSaveAs, tr("Save &As..."));
    QAction* print = MakeAction(Command::FilePrint, tr("Print"));
    QAction* quickPrint = MakeAction(Command::FilePrintDirect, tr("&Quick Print"));
    quickPrint->setIcon(icon(QStyle::SP_DriveFDIcon));
    QAction* preview = MakeAction(Command::FilePrintPreview, tr("Print Pre&view"));
    QAction* printSetup = MakeAction(Command::FilePrintSetup, tr("Print Set&up"));
    QAction* closeWindow = MakeAction(Command::FileClose, tr("&Close"));
    QAction* exit = MakeAction(Command::AppExit, tr("E&xit"));
    exit->setShortcut(QKeySequence::Quit);

    auto* applicationMenu = new QMenu(this);
    applicationMenu->setObjectName(QStringLiteral("ApplicationMenu"));
    applicationMenu->addAction(newList);
    applicationMenu->addAction(open);
    applicationMenu->addAction(save);
    applicationMenu->addAction(saveAs);
    applicationMenu->addSeparator();
    QMenu* printMenu = applicationMenu->addMenu(tr("Print"));
    printMenu->menuAction()->setData(Command::FilePrint);
    printMenu->addAction(print);
    printMenu->addAction(quickPrint);
    printMenu->addAction(preview);
    printMenu->addAction(printSetup);
    applicationMenu->addSeparator();
    applicationMenu->addAction(closeWindow);
    applicationMenu->addSeparator();
    // Recent documents are not kept.
    applicationMenu->addAction(exit);
    m_ribbon->SetApplicationMenu(applicationMenu);
    // The shortcuts work with the application menu closed.
    addActions({newList, open, exit});
    // Ctrl+0 puts the keyboard focus into the active list or report window.
    auto* toWindow = new QAction(tr("Active Window"), this);
    toWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(toWindow, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* active = m_mdiArea->activeSubWindow())
            active->widget()->setFocus(Qt::ShortcutFocusReason);
    });
    addAction(toWindow);

    m_ribbon->AddQuickAccess(newList);
    m_ribbon->AddQuickAccess(open);
    m_ribbon->AddQuickAccess(save);
    m_ribbon->AddQuickAccess(quickPrint);

    QAction* help = MakeAction(Command::HelpFinder, tr("&Help Topics"));
    help->setIcon(icon(QStyle::SP_DialogHelpButton));
    QAction* about = MakeAction(Command::AppAbout, tr("&About Sonnex..."));
    auto* helpMenu = new QMenu(this);
    helpMenu->addAction(help);
    helpMenu->addAction(about);
    m_ribbon->SetHelpButton(help, helpMenu);

    const int home = m_ribbon->AddCategory(tr("&Home"));
    CRibbonBar::Panel clipboard = m_ribbon->AddPanel(home, tr("Clipboard"));
    clipboard.AddButton(
        MakeAction(Command::EditPaste, tr("Paste"), icon(QStyle::SP_DialogApplyButton)), true);
    clipboard.AddButton(MakeAction(Command::EditCut, tr("Cut")));
    clipboard.AddButton(MakeAction(Command::EditCopy, tr("Copy")));

    CRibbonBar::Panel search = m_ribbon->AddPanel(home, tr("Search"));
    search.AddButton(
        MakeAction(Command::Search, tr("Search"), icon(QStyle::SP_FileDialogContentsView)), true);
    search.AddButton(
        MakeAction(Command::Query, tr("Query"), icon(QStyle::SP_FileDialogDetailedView)), true);

    CRibbonBar::Panel exportPanel = m_ribbon->AddPanel(home, tr("Export"));
    QAction* mail =
        MakeAction(Command::MailTo, tr("email"), icon(QStyle::SP_MessageBoxInformation));
    SetShortcut(mail, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), tr("Send by email"));
    exportPanel.AddButton(mail, true);
    QAction* wav =
        MakeAction(Command::ConvertToWav, tr("as Wav File"), icon(QStyle::SP_MediaVolume));
    SetShortcut(wav, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), tr("Export as WAV files"));
    exportPanel.AddButton(wav, true);

    CRibbonBar::Panel view = m_ribbon->AddPanel(home, tr("View"));
    // Ctrl+1 to Ctrl+6 bring a pane forward with the keyboard focus in it.
    const std::pair<int, QString> panes[] = {
        {Command::ViewFolders, tr("Folders")},     {Command::ViewCallLists, tr("Call Lists")},
        {Command::ViewQueries, tr("Queries")},     {Command::ViewPlayer, tr("Player")},
        {Command::ViewBookmarks, tr("Bookmarks")}, {Command::ViewScoreForms, tr("Scoring Forms")},
    };
    // The position in the table gives the key: row 0 is Ctrl+1 and row 5 is Ctrl+6. Ctrl+7 belongs
    // to the logs below, so a seventh row would clash with it.
    for (size_t i = 0; i < std::size(panes); ++i) {
        QAction* pane = MakeAction(panes[i].first, panes[i].second);
        SetShortcut(pane, QKeySequence(Qt::CTRL | (Qt::Key_1 + static_cast<int>(i))),
                    panes[i].second);
        view.AddButton(pane);
    }
    QAction* scoreCalls = MakeAction(Command::ViewScoreCalls, tr("Score Calls"));
    scoreCalls->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    scoreCalls->setToolTip(tr("Score Calls (Ctrl+Shift+K)"));
    addAction(scoreCalls);
    view.AddButton(scoreCalls);
    QAction* logs = MakeAction(Command::ViewLogs, tr("Logs"));
    SetShortcut(logs, QKeySequence(Qt::CTRL | Qt::Key_7), tr("Logs"));
    view.AddButton(logs);
    QAction* report = MakeAction(Command::ViewReport, tr("Report"));
    SetShortcut(report, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), tr("Reports"));
    // Stays empty until SetReports fills it.
    m_reports = new QMenu(this);
    m_reports->setObjectName(QStringLiteral("ReportsMenu"));
    report->setMenu(m_reports);
    view.AddButton(report);

    CRibbonBar::Panel window = m_ribbon->AddPanel(home, tr("Window"));
    QAction* windows = MakeAction(Command::WindowManager, tr("Windows"));
    m_windows = new QMenu(this);
    m_windows->setObjectName(QStringLiteral("WindowsMenu"));
    // Has no button of its own; FillWindowsMenu puts it at the end of the windows menu.
    MakeAction(Command::WindowNew, tr("&New Window"));
    // Filled afresh at each opening, so windows opened, closed or renamed since need no tracking.
    connect(m_windows, &QMenu::aboutToShow, this, &CMainFrame::FillWindowsMenu);
    windows->setMenu(m_windows);
    window.AddButton(windows);
    window.AddButton(MakeAction(Command::Refresh, tr("Refresh"), icon(QStyle::SP_BrowserReload)));

    CRibbonBar::Panel user = m_ribbon->AddPanel(home, tr("User"));
    QAction* logOff =
        MakeAction(Command::LogOff, tr("Log Off"), icon(QStyle::SP_DialogCloseButton));
    SetShortcut(logOff, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), tr("Log Off"));
    user.AddButton(logOff, true);
    MakeAction(Command::LogIn, tr("Log In"));  // run by the program, not offered on the ribbon
    // Ctrl+Space plays or stops the player's call from anywhere in the window; not on the ribbon.
    SetShortcut(MakeAction(Command::Play, tr("Play")), QKeySequence(Qt::CTRL | Qt::Key_Space),
                tr("Play or stop the player's call"));

    const int settings = m_ribbon->AddCategory(tr("&Settings"));
    CRibbonBar::Panel security = m_ribbon->AddPanel(settings, tr("Security"));
    security.AddButton(MakeAction(Command::ManageUsers, tr("Users"), icon(QStyle::SP_DirHomeIcon)),
                       true);
    security.AddButton(MakeAction(Command::EncryptionOptions, tr("&Encryption"),
                                  icon(QStyle::SP_MessageBoxWarning)),
                       true);
    CRibbonBar::Panel settingsPanel = m_ribbon->AddPanel(settings, tr("Settings"));
    settingsPanel.AddButton(
        MakeAction(Command::EditSettings, tr("Settings"), icon(QStyle::SP_FileDialogListView)),
        true);
    settingsPanel.AddButton(
        MakeAction(Command::ScoreConfiguration, tr("Scoring"), icon(QStyle::SP_FileDialogInfoView)),
        true);

    // Commands the main window always runs itself.
    SetCommand(Command::AppExit, [this] { close(); });
    // A window may keep the close command for itself (a report window is closed by its frame).
    SetCommand(
        Command::FileClose,
        [this] {
            // The active window is asked first. The tab is closed from here when that window does
            // not offer the command or returns false from running it.
            CommandTarget* target = ActiveTarget();
            if (!target || !target->IsCommandEnabled(Command::FileClose) ||
                !target->RunCommand(Command::FileClose))
                m_mdiArea->closeActiveSubWindow();
        },
        [this] { return m_mdiArea->activeSubWindow() != nullptr; });
    // Showing the menu this way also sends aboutToShow, so it is filled first. Without an enabler
    // the command stays enabled even with no window open.
    SetCommand(Command::WindowManager, [this] { m_windows->popup(QCursor::pos()); });
    SetCommand(
        Command::ViewReport, [this] { m_reports->popup(QCursor::pos()); },
        [this] {
            // The first report stands for them all: a window that does not take it leaves the
            // whole button disabled.
            const CommandTarget* target = ActiveTarget();
            return !m_reports->isEmpty() && target &&
                   target->IsCommandEnabled(Command::ReportFirst);
        });
}

// Replaces an earlier handler for the command. Leaving out the enabler also removes an earlier
// one, which makes the command enabled at all times. The action itself changes with the next
// UpdateCommands. An empty handler still claims the command, so it is not passed on to the active
// window.
void CMainFrame::SetCommand(int command, Handler handler, Enabler enabled) {
    m_handlers[command] = std::move(handler);
    if (enabled)
        m_enablers[command] = std::move(enabled);
    else
        m_enablers.erase(command);
}

// Null when no window is active or when its widget does not take commands. The result belongs to
// that window, so ask again each time and do not keep it.
CommandTarget* CMainFrame::ActiveTarget() const {
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    return active ? dynamic_cast<CommandTarget*>(active->widget()) : nullptr;
}

// The window's own handlers come first: a command with a handler does not reach the active window
// unless the handler passes it on, as the one for FileClose does.
void CMainFrame::RunAction(int command) {
    if (const auto own = m_handlers.find(command); own != m_handlers.end()) {
        if (own->second)
            own->second();
    } else if (CommandTarget* target = ActiveTarget()) {
        // The action may still show a state from the last update, so the window is asked again
        // before it runs anything.
        if (target->IsCommandEnabled(command))
            target->RunCommand(command);
    }
    // A command often changes what is possible next, such as by opening or closing a window.
    UpdateCommands();
}

// Follows the same choice as RunAction, so that an enabled action has something to run. Call it
// after any change that an enabler or a window's IsCommandEnabled depends on, since nothing polls
// for them.
void CMainFrame::UpdateCommands() {
    const CommandTarget* target = ActiveTarget();
    for (const auto& [command, action] : m_actions) {
        bool enabled = false;
        if (m_handlers.count(command)) {
            const auto rule = m_enablers.find(command);
            enabled = rule == m_enablers.end() || rule->second();
        } else if (target) {
            enabled = target->IsCommandEnabled(command);
        }
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
    }
    // The report entries are not in m_actions, so they are updated here by the command number kept
    // in their data.
    for (QAction* report : m_reports->actions()) {
        const bool enabled = target && target->IsCommandEnabled(report->data().toInt());
        if (report->isEnabled() != enabled)
            report->setEnabled(enabled);
    }
}

// Numbers the reports by position: the first title runs ReportFirst, the third ReportFirst + 2.
// The order of the titles must therefore match what the list windows run for these numbers.
void CMainFrame::SetReports(const QStringList& titles) {
    // Deletes the entries of the former list, which the menu owns.
    m_reports->clear();
    int command = Command::ReportFirst;
    for (const QString& title : titles) {
        if (command > Command::ReportLast)
            break;  // the list windows take ten reports
        QAction* entry = m_reports->addAction(title);
        entry->setData(command);
        connect(entry, &QAction::triggered, this, [this, command] {
            // The target is found when the entry is chosen, so the report runs for the window
            // active at that moment.
            if (CommandTarget* target = ActiveTarget())
                target->RunCommand(command);
        });
        ++command;
    }
    // With no titles the button loses its menu. New entries start enabled, so UpdateCommands
    // should follow.
    Action(Command::ViewReport)->setMenu(titles.isEmpty() ? nullptr : m_reports);
}

void CMainFrame::FillWindowsMenu() {
    // The open windows, the active one checked; choosing one brings it forward.
    m_windows->clear();
    for (QMdiSubWindow* child : m_mdiArea->subWindowList()) {
        // Named as on its tab, where a window without a title is "(Untitled)".
        const QString title = child->windowTitle();
        QAction* entry = m_windows->addAction(title.isEmpty() ? tr("(Untitled)") : title);
        entry->setCheckable(true);
        entry->setChecked(child == m_mdiArea->activeSubWindow());
        // The bare pointer is enough because the entries are made anew each time the menu opens,
        // from the windows there are at that moment.
        connect(entry, &QAction::triggered, m_mdiArea,
                [this, child] { m_mdiArea->setActiveSubWindow(child); });
    }
    if (!m_windows->isEmpty())
        m_windows->addSeparator();
    // This action belongs to the main window, so clearing the menu takes it out without deleting
    // it.
    m_windows->addAction(Action(Command::WindowNew));
}

// Returns false and changes nothing for a null pane or an id without a row in Panes. All panes
// have to be added before LoadLayout, as restoreState places those it finds.
bool CMainFrame::AddPane(int id, QDockWidget* pane) {
    if (!pane)
        return false;
    const PaneRow* found = nullptr;
    for (const PaneRow& row : Panes())
        if (row.id == id)
            found = &row;
    if (!found)
        return false;
    pane->setObjectName(PaneName(id));
    pane->setWindowTitle(QString::fromStdString(LoadString(found->titleId)));
    pane->setAllowedAreas(found->areas);
    pane->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    // The window now owns the pane and deletes it; m_panes keeps plain pointers.
    pane->setParent(this);
    addDockWidget(found->initialArea, pane);
    m_panes[id] = pane;
    return true;
}

// Null for a pane that was not added, which callers have to expect.
QDockWidget* CMainFrame::Pane(int id) const {
    const auto found = m_panes.find(id);
    return found == m_panes.end() ? nullptr : found->second;
}

void CMainFrame::ShowPane(int id, bool show) {
    if (QDockWidget* pane = Pane(id))
        pane->setVisible(show);
}

void CMainFrame::ActivatePane(int id) {
    if (QDockWidget* pane = Pane(id)) {
        pane->show();
        pane->raise();  // the front tab when it shares a place with other panes
        // A pane may hand the focus on, as CFileView does to its tree through a focus proxy.
        pane->setFocus();
    }
}

void CMainFrame::HideAllPanes() {
    for (const auto& [id, pane] : m_panes) {
        // Docked again first, so that a pane shown later appears in the window and not floating on
        // its own.
        if (pane->isFloating())
            pane->setFloating(false);
        pane->hide();
    }
}

std::string CMainFrame::WorkspaceSection(const std::string& user) {
    return user.empty() ? std::string("Workspace\\") : "Workspace\\" + user + "\\";
}

// Stores the panes' state and the window's geometry as two values. LoadLayout must pass the same
// version number, as restoreState refuses a state saved under another.
void CMainFrame::SaveLayout(const std::string& section) {
    SettingsStore store;
    store.CreateKey(section);
    store.WriteBytes(kStateValue, Bytes(saveState(kLayoutVersion)));
    store.WriteBytes(kGeometryValue, Bytes(saveGeometry()));
}

// Call it when the panes stand in their first places and no saved layout is loaded yet; otherwise
// the layout of whoever was loaded last becomes the default.
void CMainFrame::KeepDefaultLayout() {
    m_defaultState = saveState(kLayoutVersion);
}

// Makes the window smaller where needed but neither enlarges nor moves it. A maximized or
// full-screen window has its size from the screen already.
void CMainFrame::FitOnScreen() {
    if (isMaximized() || isFullScreen())
        return;
    if (QLayout* frameLayout = layout())
        frameLayout->activate();  // the panes just shown take their room first
    // The room the frame and title bar take around the window. With 2 by 30 of it and 1024 by 768
    // available, 1200 by 800 becomes 1022 by 738.
    const QSize frameExtra = frameGeometry().size() - size();
    const QSize fitted = size().boundedTo(screen()->availableGeometry().size() - frameExtra);
    if (fitted != size())
        resize(fitted);
}

// The result speaks for the panes alone: false means that the default state was used, if one was
// kept, although the window's size and place may have been restored.
bool CMainFrame::LoadLayout(const std::string& section) {
    SettingsStore store;
    std::optional<QByteArray> state;
    if (store.Open(section)) {
        if (const auto geometry = ReadLayoutBytes(store, kGeometryValue)) {
            // A place off every screen now (one unplugged since) is left to restoreGeometry,
            // which brings the window back into sight.
            const std::optional<QRect> place = StoredNormalPlace(*geometry);
            // restoreGeometry runs first for the size, screen and maximized state; the stored
            // place then corrects the position it chose.
            if (restoreGeometry(*geometry) && place) {
                const QScreen* onScreen = QGuiApplication::screenAt(place->topLeft());
                // The place must fit whole into the free area of the screen its top left corner is
                // on; otherwise the position from restoreGeometry stands.
                if (onScreen && onScreen->availableGeometry().contains(*place))
                    setGeometry(*place);
            }
        }
        // Read whether or not a geometry was found, so damage to one value does not cost the
        // other.
        state = ReadLayoutBytes(store, kStateValue);
    }
    // Comes after the geometry, so that the panes are laid out in a window that has its final
    // size.
    if (state && restoreState(*state, kLayoutVersion))
        return true;
    // Someone new starts from the panes' first places, not from the last user's.
    if (!m_defaultState.isEmpty())
        restoreState(m_defaultState, kLayoutVersion);
    return false;
}

// A change from one call to another sends two signals, first cleared and then changed with the new
// path. An empty path sends just the first, and the same path again sends none. During closing the
// path is still kept but nothing is sent.
void CMainFrame::OnListCurrentCall(const QString& path) {
    if (path == m_currentCall)
        return;
    if (!m_currentCall.isEmpty()) {
        // Emptied before the signal, so that a slot calling back in finds no current call and does
        // not send the signal a second time.
        m_currentCall.clear();
        if (!m_closing)
            emit currentCallCleared();
    }
    m_currentCall = path;
    if (!m_closing && !path.isEmpty())
        emit currentCallChanged(path);
}

// Sends the signal even for the path that is already current, which OnListCurrentCall would pass
// over. The kept path is not changed.
void CMainFrame::NotifyRecordingChanged(const QString& path) {
    if (!m_closing && !path.isEmpty())
        emit currentCallChanged(path);
}

// Reaches whatever is connected to paneCommand; CFileView::OnCommand, for one, picks out the
// numbers it knows and ignores the rest.
void CMainFrame::SendCommandToPanes(int command) {
    if (!m_closing)
        emit paneCommand(command);
}

// The dialog writes the choices into m_printer. Cancelling returns false and leaves m_pageSetUp as
// it was, so an earlier accepted setup still counts.
bool CMainFrame::RunPageSetup() {
    QPageSetupDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_pageSetUp = true;
    return true;
}

void CMainFrame::ActivateFromOtherCopy() {
    if (isMinimized())
        showNormal();
    // An open modal dialog blocks the main window, so it is the one to bring forward; raising the
    // window behind it would leave nothing to work with.
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = this;
    target->raise();
    target->activateWindow();
}

// The text is empty when no window is active or the active one does not count calls. It has to be
// called again when the counts change, as only a switch of windows is followed here.
void CMainFrame::UpdateCallCountPane() {
    QString text;
    if (QMdiSubWindow* active = m_mdiArea->activeSubWindow()) {
        if (const auto* source = dynamic_cast<const CallCountSource*>(active->widget())) {
            // The string must hold two integer places, the total first and the selected count
            // second.
            text = QString::asprintf(LoadString(kIdsCallsTotalSelected).c_str(),
                                     source->TotalCallCount(), source->SelectedCallCount());
        }
    }
    if (m_callCounts->text() != text)
        m_callCounts->setText(text);
}

void CMainFrame::SetStatusText(const QString& text) {
    if (m_messages->text() != text)
        m_messages->setText(text);
}

// The hint and the log pane get the same snapshot, so they agree. Without a log pane the hint
// alone is updated, and a pane added later has to wait for the next call.
void CMainFrame::SetReadProblems(const ReadProblems::Snapshot& problems) {
    m_problemsHint->SetProblems(problems);
    if (auto* logs = qobject_cast<COutputWnd*>(Pane(kLogPane)))
        logs->SetReadProblems(problems);
}

// Takes any drag with addresses in it; whether they are local files is checked at the drop.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // Without a local file the drop is not accepted and no signal is sent. In a mixed drop the
    // other addresses are left out.
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        emit filesDropped(paths);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The guard is asked while closing has not begun. If it refuses, m_closing is still false and
    // the program goes on as before.
    if (!m_closing && m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    const bool wasClosing = m_closing;
    // Set before aboutToClose is sent, so that whatever its slots set off no longer reaches the
    // panes. A second close event finds it set and neither asks the guard nor sends the signal
    // again.
    m_closing = true;
    if (!wasClosing)
        emit aboutToClose();
    event->accept();
}
