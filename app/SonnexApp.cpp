#include "app/SonnexApp.h"

#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "SonnexVersion.h"
#include "app/HandOff.h"
#include "app/InstanceChecker.h"
#include "app/LoadingDlg.h"
#include "app/UserGuide.h"
#include "audio/panes/AudioPlayerPane.h"
#include "audio/panes/BookmarksPane.h"
#include "audio/panes/WavExportFlow.h"
#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "email/dialogs/MailFlow.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelDBCache.h"
#include "lists/CSonnexDoc.h"
#include "lists/ListJobs.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelListClipboard.h"
#include "lists/dialogs/QueryDlg.h"
#include "lists/panes/CallListsPane.h"
#include "lists/panes/ZelDBListView.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFileLog.h"
#include "report_module/ZelReportFormControl.h"
#include "report_module/ZelReportModule.h"
#include "report_module/ZelReportRenderer.h"
#include "scoring/panes/ScoreCallsPane.h"
#include "scoring/panes/ScoreFormEditorDlg.h"
#include "scoring/panes/ScoreFormsPane.h"
#include "scoring/panes/ZelScoreFormCtrl.h"
#include "security/ZelLoginCredentials.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "security/dialogs/EncryptionOptionsDlg.h"
#include "security/dialogs/FirstStart.h"
#include "security/dialogs/LoginDlg.h"
#include "security/dialogs/UsersDlg.h"
#include "settings/DialingPlan.h"
#include "settings/EncryptionKeys.h"
#include "settings/SettingsStore.h"
#include "ui/CommandIds.h"
#include "ui/CommandTarget.h"
#include "ui/DesktopTheme.h"
#include "ui/FileView.h"
#include "ui/MainFrame.h"
#include "ui/MainFrameCommands.h"
#include "ui/OutputWnd.h"
#include "ui/SettingsPropSheet.h"
#include "ui/ShortcutsPane.h"

namespace {

const char* const kAsterisks =
    "********************************************************************************\n";

constexpr int kCallListResource = 130;
constexpr int kAllCallsTitle = 129;  // "All Calls"
// Split at the line breaks into the seven strings of CDocTemplate::DocString. The leading break
// leaves WindowTitle empty, so FileNewName, at index 2, is "Recorded Calls".
const char* const kCallListDocStrings =
    "\nUntitled\nRecorded Calls\nCalls List\n.zll\nSonnex.zll\nSonnex.zll";

// Global because a signal handler gets no object to work with: OnQuitSignal writes to [1], and a
// notifier on the event loop reads from [0].
int g_signalPipe[2] = {-1, -1};

// Runs inside a signal handler, where logging and Qt calls are not allowed but write() is. It only
// wakes the event loop; the real work is done by the notifier set up in InstallQuitOnSignals.
void OnQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

// The program's arguments as the words of a command line, exactly as given.
std::vector<std::string> ArgumentWords(const QStringList& arguments) {
    std::vector<std::string> words;
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    return words;
}

// The words handed to the running copy, which has a working folder of its own: a file named
// relative to this copy's working folder goes over as an absolute path.
std::vector<std::string> HandOffWords(const QStringList& arguments) {
    std::vector<std::string> words = ArgumentWords(arguments);
    for (std::string& word : words)
        if (!word.empty() && !IsSwitchWord(word))
            word = QFileInfo(QString::fromStdString(word)).absoluteFilePath().toStdString();
    return words;
}

// Returns a temporary array, so constData() of the result is good only until the end of the
// statement that calls it; keep the array itself in a variable for longer use.
QByteArray Local(const QString& text) {
    return text.toLocal8Bit();
}

}  // namespace

CSonnexApp::CSonnexApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QString::fromLatin1(kCompanyName));
    setApplicationName(QString::fromLatin1(kProductName));
    setApplicationVersion(GetVersionText());
    // The installed desktop entry and icon: the window manager matches the windows to them.
    setDesktopFileName(QStringLiteral("sonnex"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("sonnex")));
    desktop_theme::Apply(*this, desktop_theme::Choose(desktop_theme::ReadSources()));
}

CSonnexApp::~CSonnexApp() = default;

CSonnexApp* CSonnexApp::Instance() {
    // Null when there is no application object or when it is of another class.
    return qobject_cast<CSonnexApp*>(QCoreApplication::instance());
}

QString CSonnexApp::GetVersionText() {
    const QString version = QString::fromLatin1(kSonnexVersion);
    return version.split(QLatin1Char('.')).size() == 4 ? version : QStringLiteral("Unknown");
}

void CSonnexApp::WriteBanner(const char* line) {
    // The line goes in as an argument, not as the format, so a percent sign in it stays plain
    // text.
    MainLog()->Log("%s", line);
    LogSecurity("%s", line);
}

bool CSonnexApp::InitInstance() {
    // One copy per user: wait for the lock, then hand over to a copy that already runs.
    m_instance = std::make_unique<CInstanceChecker>();
    if (!m_instance->TakeLock()) {
        std::fprintf(stderr, "Sonnex: cannot use the lock file '%s'.\n",
                     Local(m_instance->LockPath()).constData());
        return false;
    }
    if (m_instance->IsOtherRunning()) {
        m_instance->ActivateOther(
            QString::fromStdString(JoinCommandLine(HandOffWords(arguments().mid(1)))));
        m_instance->ReleaseLock();
        return false;
    }

    SetFolderNames(kCompanyName, kProductName);

    const std::string logFolder = GetLogFolder();
    if (access(logFolder.c_str(), W_OK) != 0)
        std::fprintf(stderr, "Sonnex: cannot write logs to '%s'; continuing without them.\n",
                     logFolder.c_str());
    auto mainLog = MainLog();
    mainLog->SetName("SNX_Debug");
    mainLog->SetFolder(logFolder);
    mainLog->SetEnabled(true);
    mainLog->SetLineCallback(
        [](const std::string& line) { CQmAppLogs::Get().OnMainLogLine(line); });
    CQmLogger& securityLog = CQmAppLogs::Get().SecurityLogger();
    securityLog.SetName("SNX_Sec");
    securityLog.SetFolder(logFolder);
    securityLog.SetEnabled(true);

    const QByteArray version = Local(GetVersionText());
    WriteBanner("\n");
    WriteBanner(kAsterisks);
    mainLog->Log("Sonnex 2 Version %s starting up.\n", version.constData());
    LogSecurity("Sonnex 2 Version %s starting up.\n", version.constData());
    m_startBannerWritten = true;

    if (!LoadGlobalSettings())
        return false;
    // A day of a busy program's log spans several files: how many old ones each log keeps.
    const int oldFiles =
        m_globalSettings.GetInt("Log.OldFiles", static_cast<int>(CQmLogger::kDefaultOldFiles));
    const unsigned kept = static_cast<unsigned>(std::max(1, oldFiles));
    mainLog->SetOldFiles(kept);
    securityLog.SetOldFiles(kept);
    InstallEncryptionKeys();
    LoadDialingPlan();
    InstallDefaultReports();
    BuildReportList();

    AddDocTemplate(std::make_unique<CDocTemplate>(kCallListResource,
                                                  QString::fromLatin1(kCallListDocStrings)));
    m_callListTemplate = GetDocTemplate(0);
    m_callListTemplate->SetOpener([this](const QString& path) -> CDocument* {
        if (!IsUserLoggedIn())
            return nullptr;
        if (!path.isEmpty())
            return OpenSavedList(path);
        ZelFilterConfig filter;
        filter.name = m_callListTemplate->GetDocString(CDocTemplate::FileNewName).toStdString();
        // A new list starts empty: calls are pasted or dropped into it.
        return OpenCallList(filter, true);
    });
    LoadReportModule();

    m_mainFrame = new CMainFrame();
    m_mainFrame->setAttribute(Qt::WA_DeleteOnClose);
    if (!CreatePanes()) {
        MainLog()->Log("Failed to create main panes.\n");
        QMessageBox::critical(nullptr, QString::fromLatin1(kProductName),
                              QStringLiteral("Failed to create main panes."));
        delete m_mainFrame;
        return false;
    }
    QStringList reportTitles;
    for (const Report& report : m_reports)
        reportTitles << report.title;
    m_mainFrame->SetReports(reportTitles);
    InstallCommands();
    // Reports print on the main window's printer, on the page set up there.
    ZelReportFormControl::SetPrinterSource([frame = m_mainFrame] {
        return frame ? ZelReportFormControl::HostPrinter{frame->SessionPrinter(),
                                                         frame->HasPageSetup()}
                     : ZelReportFormControl::HostPrinter{};
    });
    // The login screen has a layout of its own; with a login required it shows no panes.
    m_mainFrame->LoadLayout(CMainFrame::WorkspaceSection({}));
    if (ZelSecurity::Instance()->IsLoginRequired()) {
        m_mainFrame->HideAllPanes();
        m_mainFrame->SaveLayout(CMainFrame::WorkspaceSection({}));
    }

    // The score pane follows the current call of the active list.
    connect(m_mainFrame->MdiArea(), &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* window) {
                auto* list = window ? qobject_cast<ZelDBListView*>(window->widget()) : nullptr;
                if (m_bookmarksPane)
                    m_bookmarksPane->SetListActive(list != nullptr);
                if (!m_scorePane || !list)
                    return;
                m_scorePane->Session()->SetList(list->Model());
                m_scorePane->Session()->ShowCall(list->Model()->GetCurrentPath());
            });
    m_mainFrame->SetCloseGuard([this] { return !IsUserLoggedIn() || SettleUnsavedWork(); });
    connect(m_mainFrame, &CMainFrame::aboutToClose, this, [this] {
        if (IsUserLoggedIn())
            LogOffProcessing();
    });
    connect(m_playerPane, &AudioPlayerPane::BookmarksChanged, this,
            &CSonnexApp::OnBookmarksChanged);
    // A change refused for want of a right is told once the edit that asked is over (a cell
    // editor may still be closing).
    ZelSecurity::Instance()->SetRefusalHandler([this](const std::string& text) {
        const QString message = QString::fromStdString(text);
        QTimer::singleShot(0, m_mainFrame, [this, message] {
            QMessageBox::warning(m_mainFrame, QString::fromLatin1(kProductName), message);
        });
    });
    // "Convert to .wav..." of a list window: the export's choosers and progress belong to the
    // main window and start once the list's command is over.
    CSonnexDoc::SetWavExporter([this](const std::vector<std::string>& paths,
                                      const std::unordered_map<std::string, char>& directions) {
        if (!m_mainFrame)
            return;
        const auto security = ZelSecurity::Instance();
        auto* flow = new WavExportFlow(m_mainFrame, m_appConfig, security->CurrentUserName());
        flow->SetFieldAccess(security->FieldAccess());
        QMetaObject::invokeMethod(
            flow, [flow, paths, directions] { flow->Start(paths, directions); },
            Qt::QueuedConnection);
    });
    // "Mail to..." of a list window: the dialogs start once the list's command is over.
    CSonnexDoc::SetMailSender([this](const std::vector<std::string>& paths) {
        if (!m_mainFrame)
            return;
        QMetaObject::invokeMethod(
            m_mainFrame,
            [this, paths] {
                MailFlow flow(m_mainFrame, m_appConfig);
                flow.SetFieldAccess(ZelSecurity::Instance()->FieldAccess());
                flow.SendCalls(paths);
            },
            Qt::QueuedConnection);
    });
    connect(m_mainFrame, &CMainFrame::filesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths)
            OpenDocumentByType(path);
    });
    connect(m_instance.get(), &CInstanceChecker::activateRequested, this, [this] {
        if (m_mainFrame)
            m_mainFrame->ActivateFromOtherCopy();
    });
    connect(m_instance.get(), &CInstanceChecker::commandLineReceived, this,
            [this](quint32 identifier, const QByteArray& data, int* result) {
                *result = HandleCommandLine(identifier, data);
            });

    const CommandLineInfo info = ParseCommandLine(ArgumentWords(arguments().mid(1)));
    ProcessShellCommand(info);
    m_pendingDocument = QString::fromStdString(info.fileName);

    m_mainFrame->show();
    InstallQuitOnSignals();

    // Commands are enabled by one pass at idle time, as their state changes with the lists.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] {
        if (!m_mainFrame)
            return;
        m_mainFrame->UpdateCommands();
        m_mainFrame->UpdateCallCountPane();
        if (m_playerPane)
            m_playerPane->UpdateCommands();
        if (m_scorePane)
            m_scorePane->UpdateCommands();
        if (m_bookmarksPane)
            m_bookmarksPane->UpdateCommands();
    });
    idle->start(250);

    m_initialised = true;
    StartLoading();
    return true;
}

bool CSonnexApp::CreatePanes() {
    // In the order the panes are created and docked; a pane that cannot be made ends start-up.
    m_fileView = new CFileView(m_mainFrame);
    const auto watchedFolders = [this] {
        return m_globalSettings.GetList("Cache.Folders", "Folder");
    };
    m_fileView->SetWatchedFolders(watchedFolders);
    m_fileView->SetListOpener([this](const ZelFilterConfig& filter) { OpenCallList(filter); });
    QueryDlg::SetWatchedFoldersSource(watchedFolders);
    connect(m_mainFrame, &CMainFrame::paneCommand, m_fileView, &CFileView::OnCommand);
    if (!m_mainFrame->AddPane(CMainFrame::kFolderTreePane, m_fileView))
        return false;

    m_logPane = new COutputWnd(m_mainFrame);
    connect(m_mainFrame, &CMainFrame::currentCallChanged, m_logPane, &COutputWnd::OnCurrentCall);
    connect(m_mainFrame, &CMainFrame::currentCallCleared, m_logPane, &COutputWnd::OnCallCleared);
    // Lines are added on whichever thread changed the recording, which may still hold it open.
    SetFileLogChangedCallback([pane = QPointer<COutputWnd>(m_logPane)](const std::string& path) {
        QMetaObject::invokeMethod(
            pane,
            [pane, path = QString::fromStdString(path)] {
                if (pane)
                    pane->OnFileLogChanged(path);
            },
            Qt::QueuedConnection);
    });
    if (!m_mainFrame->AddPane(CMainFrame::kLogPane, m_logPane))
        return false;

    m_playerPane = new AudioPlayerPane(m_mainFrame);
    connect(m_mainFrame, &CMainFrame::currentCallChanged, m_playerPane,
            &AudioPlayerPane::OnCallSelected);
    connect(m_mainFrame, &CMainFrame::currentCallCleared, m_playerPane,
            &AudioPlayerPane::OnCallCleared);
    // The player's keys work wherever the focus is in the window.
    m_mainFrame->addActions(m_playerPane->PlayerMenu()->actions());
    if (!m_mainFrame->AddPane(CMainFrame::kPlayerPane, m_playerPane))
        return false;

    m_bookmarksPane = new BookmarksPane(m_mainFrame);
    m_bookmarksPane->SetConfiguration(&m_appConfig);
    connect(m_mainFrame, &CMainFrame::currentCallChanged, m_bookmarksPane,
            &BookmarksPane::OnCurrentCall);
    connect(m_mainFrame, &CMainFrame::currentCallCleared, m_bookmarksPane,
            &BookmarksPane::OnCallCleared);
    connect(m_bookmarksPane, &BookmarksPane::rangeSelected, m_playerPane,
            &AudioPlayerPane::SelectRange);
    connect(m_bookmarksPane, &BookmarksPane::playRequested, m_playerPane,
            &AudioPlayerPane::PlaySelectionUnlessPlaying);
    connect(m_bookmarksPane, &BookmarksPane::bookmarksChanged, this,
            &CSonnexApp::OnBookmarksChanged);
    connect(m_bookmarksPane, &BookmarksPane::recordingChanged, m_mainFrame,
            &CMainFrame::NotifyRecordingChanged);
    // A bookmark added in the player shows in the list of bookmarks at once.
    connect(m_playerPane, &AudioPlayerPane::BookmarksChanged, m_bookmarksPane,
            [this](const QString& path) {
                if (path == m_bookmarksPane->CurrentPath())
                    m_bookmarksPane->OnCurrentCall(path);
            });
    if (!m_mainFrame->AddPane(CMainFrame::kBookmarksPane, m_bookmarksPane))
        return false;
    m_queriesPane = new ShortcutsPane(m_mainFrame);
    m_queriesPane->SetRunQuery([this](const ZelFilterConfig& filter) { OpenCallList(filter); });
    m_queriesPane->SetEditQuery(
        [this](const ZelFilterConfig& filter) { return QueryDlg::Edit(filter, m_mainFrame); });
    QueryDlg::SetQuerySavedHandler(
        [pane = QPointer<ShortcutsPane>(m_queriesPane)](const QString& folder) {
            if (pane)
                pane->RefreshIfShowing(folder.toStdString());
        });
    if (!m_mainFrame->AddPane(CMainFrame::kQueriesPane, m_queriesPane))
        return false;
    m_callListsPane = new CallListsPane(m_mainFrame);
    m_callListsPane->SetIndex(ZelDBCache::Instance());
    m_callListsPane->SetOpenList([this](const QString& path) {
        return m_callListTemplate && m_callListTemplate->OpenDocumentFile(path);
    });
    if (!m_mainFrame->AddPane(CMainFrame::kCallListsPane, m_callListsPane))
        return false;
    auto* scoreFormsPane = new ScoreFormsPane(m_mainFrame);
    scoreFormsPane->SetConfiguration(&m_appConfig);
    if (!m_mainFrame->AddPane(CMainFrame::kScoreFormsPane, scoreFormsPane))
        return false;

    m_scorePane = new ScoreCallsPane(m_mainFrame);
    connect(scoreFormsPane, &ScoreFormsPane::scoreFormRequested, m_scorePane,
            [this](const QString& path) {
                m_mainFrame->ActivatePane(CMainFrame::kScoreCallsPane);
                m_scorePane->Session()->OpenTemplate(path.toStdString());
            });
    connect(m_scorePane->Session(), &ScoreCallsSession::reportReady, this,
            &CSonnexApp::OpenReportDocument);
    for (QAction* action : m_scorePane->ScoreMenu()->actions())
        if (action != m_scorePane->toggleViewAction())  // shown by the ribbon, by the rights
            m_mainFrame->addAction(action);
    if (!m_mainFrame->AddPane(CMainFrame::kScoreCallsPane, m_scorePane))
        return false;
    // Panes that share a side are tabs of one place, the first in front.
    m_mainFrame->tabifyDockWidget(m_fileView, m_mainFrame->Pane(CMainFrame::kQueriesPane));
    m_mainFrame->tabifyDockWidget(m_fileView, m_mainFrame->Pane(CMainFrame::kCallListsPane));
    m_mainFrame->tabifyDockWidget(m_mainFrame->Pane(CMainFrame::kBookmarksPane),
                                  m_mainFrame->Pane(CMainFrame::kScoreFormsPane));
    m_mainFrame->tabifyDockWidget(m_mainFrame->Pane(CMainFrame::kPlayerPane),
                                  m_mainFrame->Pane(CMainFrame::kLogPane));
    m_fileView->raise();
    m_playerPane->raise();
    m_mainFrame->KeepDefaultLayout();
    return true;
}

void CSonnexApp::InstallCommands() {
    FrameCommandHooks hooks;
    hooks.fileNew = [this] { OnFileNew(); };
    hooks.fileOpen = [this] { OnFileOpen(); };
    hooks.logIn = [this] { Login(); };
    hooks.logOff = [this] { OnLogOff(); };
    hooks.query = [this] { OnQuery(); };
    hooks.editSettings = [this] { OnEditSettings(); };
    hooks.manageUsers = [this] { OnManageUsers(); };
    hooks.encryptionOptions = [this] {
        EncryptionOptionsDlg(*ZelSecurity::Instance(), m_globalSettings, m_mainFrame).exec();
    };
    hooks.scoreConfiguration = [this] {
        ScoreFormEditorDlg::EditPredefinedQuestions(
            ZelSecurity::Instance()->HasRight(ZelRight::kManageScores), &m_appConfig, m_mainFrame);
    };
    hooks.about = [this] {
        QMessageBox::about(
            m_mainFrame, tr("About Sonnex"),
            tr("Sonnex %1\n\nReview recorded telephone calls.").arg(GetVersionText()));
    };
    hooks.helpTopics = [this] { user_guide::Open(m_mainFrame); };
    hooks.newWindow = [this] { OnNewWindow(); };
    hooks.hasActiveList = [this] {
        return m_mainFrame && ListViewOf(m_mainFrame->MdiArea()->activeSubWindow()) != nullptr;
    };
    hooks.play = [this] { OnPlayKey(); };
    InstallFrameCommands(*m_mainFrame, hooks);
}

void CSonnexApp::OnPlayKey() {
    if (!m_playerPane || !m_mainFrame)
        return;
    if (m_playerPane->HoldsCall()) {
        // The player comes forward, the focus stays where it is.
        m_playerPane->show();
        m_playerPane->raise();
        m_playerPane->RunCommand(AudioPlayerPane::kPlay);
        return;
    }
    CommandTarget* list = m_mainFrame->ActiveTarget();
    if (list && list->IsCommandEnabled(Command::Play))
        list->RunCommand(Command::Play);
}

void CSonnexApp::OnBookmarksChanged(const QString& path, const std::vector<Bookmark>& bookmarks) {
    // The list windows show the call's bookmark flag from the index: it is written once, through
    // the first list, and every other list reads its rows again, so that each window that
    // holds the call shows the change.
    if (!m_mainFrame)
        return;
    std::vector<CSonnexDoc*> lists;
    for (QMdiSubWindow* window : m_mainFrame->MdiArea()->subWindowList()) {
        ZelDBListView* view = ListViewOf(window);
        if (view && view->Document() &&
            std::find(lists.begin(), lists.end(), view->Document()) == lists.end())
            lists.push_back(view->Document());
    }
    if (lists.empty() || !lists.front()->UpdateBookmarks(bookmarks, path.toStdString()))
        return;
    for (size_t i = 1; i < lists.size(); ++i)
        lists[i]->UpdateAllViews(CSonnexDoc::kHintValuesChanged);
}

void CSonnexApp::OnManageUsers() {
    const auto security = ZelSecurity::Instance();
    if (!security->HasRight(ZelRight::kManageUsers))
        return;
    std::vector<CUsersDlg::DataField> fields;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        fields.push_back({field.key, field.display});
    // A connection of its own for the folder tree: the index service's belongs to its thread.
    ZelCallsDatabase database;
    const bool haveDatabase = database.Open(ZelDBCache::Instance()->GetLocation());
    CUsersDlg dialog(*security, m_appConfig, m_globalSettings, haveDatabase ? &database : nullptr,
                     std::move(fields), m_mainFrame);
    dialog.exec();
}

void CSonnexApp::StartLoading() {
    m_loading = new LoadingDlg(GetVersionText(), m_mainFrame);
    m_loading->setAttribute(Qt::WA_DeleteOnClose);
    m_loading->show();
    // The window stays disabled until OnIndexNotification sees kScanComplete, so nothing can be
    // opened while the first scan runs.
    m_mainFrame->setEnabled(false);
    // Lets the box appear before the work of starting the service holds up the event loop.
    processEvents();

    // An old journal next to the data folder is left from a crash of an older database layout;
    // the database's own journal in "Data" is never touched.
    std::error_code ignored;
    std::filesystem::remove(GetDataFolder() + "/CallsData.db-journal", ignored);

    StartIndexService();
}

// Maps a notice of the index service to the command that lists and panes understand. 0 means that
// nothing is sent on; the failure notice never gets this far, as OnIndexNotification deals with it
// first.
int CSonnexApp::CommandForNotice(int code) {
    switch (code) {
        case ZelDBCache::kCallsChanged:
            return Command::CallsChanged;
        case ZelDBCache::kProgress:
            return Command::ScanProgress;
        case ZelDBCache::kWatchListChanged:
            return Command::DirChange;
        case ZelDBCache::kFullScanEnd:
            return Command::DirScanEnd;
        case ZelDBCache::kGatheringStarts:
            return Command::CacheScanStart;
        case ZelDBCache::kGatheringEnds:
            return Command::CacheScanEnd;
        case ZelDBCache::kScanComplete:
            return Command::CacheReady;
        default:
            return 0;
    }
}

// Handles each notice on the user-interface thread. The order matters: the window is enabled again
// before the command goes out, then the documents and panes hear of it, and the login comes last.
void CSonnexApp::OnIndexNotification(int code) {
    if (code == ZelDBCache::kServiceFailed) {
        OnIndexServiceFailed();
        return;
    }
    // Folders added on the library page have been gathered: index their calls now rather than
    // at the next poll, so that they show in lists at once.
    if (code == ZelDBCache::kWatchListChanged && m_scanAddedFolders) {
        // Cleared before the request, so one change of the folders leads to one extra scan;
        // OnEditSettings sets it only when a folder was added.
        m_scanAddedFolders = false;
        ZelDBCache::Instance()->RequestScan();
    }
    if (code == ZelDBCache::kProgress && m_loading) {
        // The dialog passes its own fields by reference, and this reader fills them from one
        // status snapshot, so total, count and item belong together.
        m_loading->OnProgress([](int64_t& total, int64_t& count, std::string& item) {
            const ZelDBCache::Status status = ZelDBCache::Instance()->ReadStatus();
            total = status.total;
            count = status.counter;
            item = status.text;
        });
    }
    if (m_mainFrame)
        ShowScanProgress(code);
    if (code == ZelDBCache::kScanComplete) {
        m_cacheReady = true;
        // Closing also deletes the box, whether StartLoading or RebuildIndexUnderDialingPlan
        // opened it.
        if (m_loading)
            m_loading->close();
        if (m_mainFrame)
            m_mainFrame->setEnabled(true);
    }
    const int command = CommandForNotice(code);
    if (command == 0)
        return;
    emit documentCommand(command);
    if (m_mainFrame && !m_mainFrame->IsClosing())
        m_mainFrame->SendCommandToPanes(command);
    // Login can run a modal dialog, so it waits until the documents and panes have been told.
    // Later scans come through here too, but Login returns at once when somebody is logged in.
    if (command == Command::CacheReady)
        OnCacheReady();
}

std::optional<QString> CSonnexApp::ScanStatusText(int code, const ZelDBCache::Status& status) {
    switch (code) {
        case ZelDBCache::kProgress:
            return status.total >= 0
                       ? tr("Indexing calls: %L1 of %L2").arg(status.counter).arg(status.total)
                       : tr("Looking for calls: %L1 found").arg(status.counter);
        case ZelDBCache::kFullScanEnd:
        case ZelDBCache::kScanComplete:
        case ZelDBCache::kScanEnd:
            if (status.indexed == 0)
                return QString();
            return status.indexed == 1 ? tr("1 call indexed")
                                       : tr("%L1 calls indexed").arg(status.indexed);
        default:
            return std::nullopt;
    }
}

void CSonnexApp::ShowScanProgress(int code) {
    // A scan after the first one runs while people work: the status bar says how far it is,
    // and what it did once it has ended.
    if (const auto text = ScanStatusText(code, ZelDBCache::Instance()->ReadStatus()))
        m_mainFrame->SetStatusText(*text);
}

void CSonnexApp::OnCacheReady() {
    Login();
}

void CSonnexApp::Login() {
    // The dialogs of RunLogin run an event loop of their own, in which another scan can end and
    // call Login again; m_loginShown stops a second login box.
    if (IsUserLoggedIn() || m_loginShown || !m_mainFrame || m_mainFrame->IsClosing())
        return;
    m_loginShown = true;
    const bool accepted = RunLogin();
    m_loginShown = false;
    if (!accepted) {
        // A refused or cancelled login ends the program. As nobody is logged in, the aboutToClose
        // handler does no log-off work, and the layout of the login screen is not saved under a
        // user.
        m_mainFrame->SetClosing(true);
        m_mainFrame->close();
        return;
    }
    AfterLogin();
}

bool CSonnexApp::SettleUnsavedWork() {
    if (!m_mainFrame)
        return true;
    if (m_scorePane && !m_scorePane->Session()->SettleUnsavedAnswers())
        return false;
    // A list shown in several windows is asked about once.
    std::vector<CSonnexDoc*> asked;
    for (QMdiSubWindow* window : m_mainFrame->MdiArea()->subWindowList()) {
        ZelDBListView* view = ListViewOf(window);
        if (!view || !view->Document() || !view->Document()->IsModified() ||
            std::find(asked.begin(), asked.end(), view->Document()) != asked.end())
            continue;
        asked.push_back(view->Document());
        m_mainFrame->MdiArea()->setActiveSubWindow(window);
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(kProductName),
                        tr("Save changes to \"%1\"?").arg(view->Document()->GetTitle()),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                        m_mainFrame);
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        if (answer == QMessageBox::Discard)
            continue;
        // A save that did not happen (its file box cancelled, or the file not written) keeps
        // the person where they were.
        if (answer != QMessageBox::Save || !view->SaveList())
            return false;
    }
    return true;
}

void CSonnexApp::OnLogOff() {
    if (!IsUserLoggedIn() || !m_mainFrame)
        return;
    if (!SettleUnsavedWork()) {
        MainLog()->Log("App - Log-off cancelled.\n");
        return;
    }
    LogOffProcessing();
    ZelSecurity::Instance()->LogOff();
    m_mainFrame->UpdateCommands();
    Login();
}

void CSonnexApp::LogOffProcessing() {
    const std::string user = ZelSecurity::Instance()->CurrentUserName();
    m_mainFrame->SaveLayout(CMainFrame::WorkspaceSection(user));
    m_mainFrame->HideAllPanes();
    // The login screen, the next start's too, shows the window where this user left it.
    if (ZelSecurity::Instance()->IsLoginRequired())
        m_mainFrame->SaveLayout(CMainFrame::WorkspaceSection({}));
    try {
        SettingsStore::SaveShared();
    } catch (const std::exception& error) {
        MainLog()->Log("App - *** ERROR *** Could not save the window layout: %s.\n", error.what());
    }
    if (m_fileView)
        m_fileView->Clear();
    if (m_logPane)
        m_logPane->SetSecurityLogAllowed(false);
    CloseDocumentWindows();
    // The next user starts without the last user's call in the panes.
    m_mainFrame->OnListCurrentCall(QString());
    if (m_playerPane)
        m_playerPane->OnCallCleared();
    // The score grid closes with the user's session; its columns are the user's.
    if (m_scorePane) {
        m_scorePane->Grid()->StoreColumns(m_appConfig);
        try {
            m_appConfig.Save();
        } catch (const std::exception& error) {
            MainLog()->Log("App - *** ERROR *** Could not save the user configuration: %s.\n",
                           error.what());
        }
        // Nor the last user's call, form or answers in the score pane.
        m_scorePane->Session()->Close();
    }
    m_appConfig.Clear();
}

void CSonnexApp::CloseDocumentWindows() {
    // The score pane no longer follows a list that is going away.
    if (m_scorePane)
        m_scorePane->Session()->SetList(nullptr);
    for (QMdiSubWindow* window : m_mainFrame->MdiArea()->subWindowList())
        delete window;
    // Lists made for a report file alone go too: the next user is not shown their report.
    for (CSonnexDoc* list : findChildren<CSonnexDoc*>(QString(), Qt::FindDirectChildrenOnly))
        delete list;
}

bool CSonnexApp::IsUserLoggedIn() const {
    return ZelSecurity::Instance()->CurrentUser() != nullptr;
}

// Returns true once a user is logged in, either from a credentials file or through the login box.
// m_loggedInAtTheDesktop tells AfterLogin which way it was, so that it asks questions only when a
// person is there.
bool CSonnexApp::RunLogin() {
    const auto security = ZelSecurity::Instance();
    std::string name = security->LastLoginUserName();
    const bool neverLoggedIn = name.empty();
    m_loggedInAtTheDesktop = false;

    // "--login-file=<path>" names a private file with a user name and password, for a start
    // without a person at the desktop. It serves the first login of the run only; a login that
    // fails with it falls back to the login box.
    static bool credentialsTried = false;
    const QString option = QStringLiteral("--login-file=");
    for (const QString& argument : arguments().mid(1)) {
        // Only the first such argument counts; the flag is static, so a login after a log-off
        // skips the file as well.
        if (credentialsTried || !argument.startsWith(option))
            continue;
        credentialsTried = true;
        // Everything after the equals sign is the path, so "--login-file=/tmp/a=b" names
        // "/tmp/a=b".
        const std::string path = argument.mid(option.size()).toStdString();
        try {
            const ZelLoginCredentials credentials = ZelLoginCredentials::Read(path);
            MainLog()->Log("App - Logging in with the credentials file '%s'.\n", path.c_str());
            if (security->Login(credentials.name, credentials.password))
                return true;
            // Reached when the name and password were refused: the login box then offers the name
            // from the file in place of the last one used.
            name = credentials.name;
        } catch (const ZelLoginCredentials::Exception& error) {
            MainLog()->Log("App - *** ERROR *** Credentials file '%s' not used: %s.\n",
                           path.c_str(), error.what());
        }
    }
    credentialsTried = true;

    // A new installation, also one the command-line tools made before the program's first
    // start: nobody has logged in yet.
    if ((m_installation.WasCreated() || neverLoggedIn) && !m_firstStartShown) {
        // WasCreated stays true for the whole run, so this flag keeps the first-start box from
        // returning at each later login.
        m_firstStartShown = true;
        FirstStartDlg(QString::fromLatin1(ZelSecurity::kAdministrator),
                      QString::fromStdString(InstallSettings::DefaultPath()), m_mainFrame)
            .exec();
    }
    m_loggedInAtTheDesktop = true;
    LoginDlg dialog(*security, m_mainFrame);
    dialog.SetUserName(QString::fromStdString(name));
    // Leaving the box in any other way than by a login gives false, on which Login closes the main
    // window.
    return dialog.exec() == QDialog::Accepted;
}

void CSonnexApp::AfterLogin() {
    LoadUserConfiguration();
    if (m_scorePane)
        m_scorePane->Grid()->ApplyColumns(m_appConfig);
    // Nobody at the desktop to ask when the login came from a credentials file.
    if (m_loggedInAtTheDesktop &&
        UsesInitialPassword(*ZelSecurity::Instance(),
                            m_installation.InitialAdministratorPassword()))
        OfferNewPassword(*ZelSecurity::Instance(), m_mainFrame);
    // Each user has a layout of their own; the rights then decide which panes show.
    m_mainFrame->LoadLayout(
        CMainFrame::WorkspaceSection(ZelSecurity::Instance()->CurrentUserName()));
    ApplyRightsToPanes(*m_mainFrame);
    if (m_logPane)
        m_logPane->SetSecurityLogAllowed(
            ZelSecurity::Instance()->HasRight(ZelRight::kViewSecurityLogs));
    m_mainFrame->ShowPane(CMainFrame::kQueriesPane, true);
    if (m_fileView) {
        m_fileView->Clear();
        m_fileView->FillFolderTree();
        m_fileView->show();
    }
    // Panes shown by the rights come to the front of their tabs; the first of each goes back.
    for (QDockWidget* first :
         {static_cast<QDockWidget*>(m_fileView), static_cast<QDockWidget*>(m_playerPane),
          static_cast<QDockWidget*>(m_bookmarksPane)})
        if (first && !first->isHidden())
            first->raise();
    m_mainFrame->FitOnScreen();
    m_mainFrame->UpdateCommands();
    if (!m_pendingDocument.isEmpty()) {
        const QString path = m_pendingDocument;
        m_pendingDocument.clear();
        OpenDocumentByType(path);
    }
    if (m_instance->Register())
        MainLog()->Log("System - Running instance registered at '%s'.\n",
                       Local(m_instance->SocketPath()).constData());
}

// Returns the answer sent to the other copy. 1 means that the line was accepted as text and acted
// upon, not that its document could be opened; 0 stands for a wrong identifier, no data, no
// logged-in user or data that is not text.
int CSonnexApp::HandleCommandLine(quint32 identifier, const QByteArray& data) {
    if (identifier != 0 || data.isEmpty() || !IsUserLoggedIn())
        return 0;
    const auto text = HandOffMessage{identifier, data}.CommandLine();
    if (!text) {
        MainLog()->Log("System - *** ERROR *** Refused a command line that is not text.\n");
        return 0;
    }
    const std::string line = text->toStdString();
    MainLog()->Log("System - Got command line: '%s'.\n", line.c_str());
    const CommandLineInfo info = ParseCommandLine(SplitCommandLine(line));
    if (!info.fileName.empty())
        OpenDocumentByType(QString::fromStdString(info.fileName));
    ProcessShellCommand(info);
    return 1;
}

void CSonnexApp::ProcessShellCommand(const CommandLineInfo& info) {
    switch (info.shellCommand) {
        case CommandLineInfo::ShellCommand::FileNew:
            OnFileNew();
            break;
        case CommandLineInfo::ShellCommand::Register:
        case CommandLineInfo::ShellCommand::Unregister:
            // File types come from the desktop entry installed with the program.
            MainLog()->Log("System - Nothing to register or unregister on this system.\n");
            break;
        // InitInstance keeps the file name in m_pendingDocument until after the login, while
        // HandleCommandLine opens it before it calls this.
        case CommandLineInfo::ShellCommand::FileOpen:  // the file is opened by the caller
        case CommandLineInfo::ShellCommand::Nothing:
            break;
    }
}

CSonnexApp::DocumentKind CSonnexApp::DocumentKindForPath(const QString& path,
                                                         bool haveReportTemplate) {
    // Goes by the last three characters in lower case, so "CALL.ZEL" counts as a recording. Any
    // ending not named below gives a call list, as does "rpt" while there is no report template.
    const QString kind = path.right(3).toLower();
    if (kind == QLatin1String("zel"))
        return DocumentKind::None;  // recordings go to the player
    if (kind == QLatin1String("rpt") && haveReportTemplate)
        return DocumentKind::Report;
    return DocumentKind::CallList;
}

void CSonnexApp::OpenDocumentByType(const QString& path) {
    switch (DocumentKindForPath(path, m_reportTemplate != nullptr)) {
        case DocumentKind::None:
            // A recording is the player's current call.
            if (m_playerPane && IsUserLoggedIn())
                m_playerPane->OnCallSelected(path);
            break;
        case DocumentKind::Report:
            OpenReportFile(path);
            break;
        case DocumentKind::CallList:
            m_callListTemplate->OpenDocumentFile(path);
            break;
    }
}

void CSonnexApp::OnFileNew() {
    m_callListTemplate->OpenDocumentFile(QString());
}

void CSonnexApp::OpenReportFile(const QString& path) {
    ZelDBListView* list =
        m_mainFrame ? ListViewOf(m_mainFrame->MdiArea()->currentSubWindow()) : nullptr;
    const QString name = QFileInfo(path).fileName();
    if (m_mainFrame && IsUserLoggedIn()) {
        const QString question =
            list ? tr("Run the report \"%1\" over the calls of the list \"%2\"?\n\nBy itself "
                      "the report has no calls to show.")
                       .arg(name, list->Document()->GetTitle())
                 : tr("Run the report \"%1\" over all calls?\n\nBy itself the report has no "
                      "calls to show.")
                       .arg(name);
        if (QMessageBox::question(m_mainFrame, QString::fromLatin1(kProductName), question,
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::Yes) == QMessageBox::Yes) {
            CSonnexDoc* document = list ? list->Document() : nullptr;
            if (!document) {
                // A list of all the calls the user may see, without a window, for this report.
                document = new CSonnexDoc(ZelDBCache::Instance(), this);
                ZelFilterConfig all;
                all.name = LoadString(kAllCallsTitle);
                document->SetFilter(all);
                document->SetAccess(ListAccess::ForCurrentUser());
                connect(document, &CSonnexDoc::reportReady, this, &CSonnexApp::OpenReportDocument);
                connect(document, &CSonnexDoc::reportReady, document, &QObject::deleteLater);
                connect(document, &CSonnexDoc::reportFailed, document, &QObject::deleteLater);
                document->CreateCallsListAsync(false);
            }
            // The person asked for this report: a build that fails is told, once.
            auto ready = std::make_shared<QMetaObject::Connection>();
            auto failed = std::make_shared<QMetaObject::Connection>();
            *ready = connect(document, &CSonnexDoc::reportReady, this, [ready, failed] {
                disconnect(*ready);
                disconnect(*failed);
            });
            *failed = connect(document, &CSonnexDoc::reportFailed, this, [this, ready, failed] {
                disconnect(*ready);
                disconnect(*failed);
                QMessageBox::warning(m_mainFrame, QString::fromLatin1(kProductName),
                                     tr("The calls of the report could not be gathered; the "
                                        "log says why."));
            });
            document->OpenReportFile(path.toStdString());
            return;
        }
    }
    // Titled by the file's name, extension and all.
    m_reportTemplate->OpenDocumentFile(name + QStringLiteral("||") + path);
}

void CSonnexApp::OnNewWindow() {
    if (!m_mainFrame || !IsUserLoggedIn())
        return;
    if (ZelDBListView* list = ListViewOf(m_mainFrame->MdiArea()->activeSubWindow()))
        OpenListWindow(list->Document());
}

ZelDBListView* CSonnexApp::ListViewOf(QMdiSubWindow* window) {
    return window ? qobject_cast<ZelDBListView*>(window->widget()) : nullptr;
}

void CSonnexApp::NumberListWindows(CSonnexDoc* document) {
    if (!m_mainFrame || !document)
        return;
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_mainFrame->MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        const ZelDBListView* view = ListViewOf(window);
        if (view && view->Document() == document)
            windows.push_back(window);
    }
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->setWindowTitle(
            windows.size() == 1 ? document->GetTitle()
                                : QStringLiteral("%1:%2").arg(document->GetTitle()).arg(i + 1));
}

void CSonnexApp::OnQuery() {
    if (const auto filter = QueryDlg::Edit(ZelFilterConfig(), m_mainFrame))
        OpenCallList(*filter);
}

CSonnexDoc* CSonnexApp::OpenCallList(const ZelFilterConfig& filter, bool empty) {
    if (!m_mainFrame || !IsUserLoggedIn())
        return nullptr;
    auto* document = new CSonnexDoc(ZelDBCache::Instance());
    document->SetFilter(filter);
    document->SetAccess(ListAccess::ForCurrentUser());
    OpenListWindow(document);
    document->CreateCallsListAsync(empty);
    return document;
}

CSonnexDoc* CSonnexApp::OpenSavedList(const QString& path) {
    if (!m_mainFrame || !IsUserLoggedIn())
        return nullptr;
    auto* document = new CSonnexDoc(ZelDBCache::Instance());
    ZelFilterConfig filter;
    filter.name = QFileInfo(path).completeBaseName().toStdString();
    document->SetFilter(filter);
    document->SetAccess(ListAccess::ForCurrentUser());
    if (!document->OnOpenDocument(path.toStdString())) {
        delete document;
        return nullptr;
    }
    OpenListWindow(document);
    const int missing = document->NamesOpened() - document->GetCallCount();
    if (missing > 0)
        QMessageBox::information(
            m_mainFrame, QString::fromLatin1(kProductName),
            tr("%1 of the %2 calls of the list are not shown: their recordings are no longer "
               "indexed, or you may not see them.")
                .arg(missing)
                .arg(document->NamesOpened()));
    return document;
}

ZelDBListView* CSonnexApp::OpenListWindow(CSonnexDoc* document) {
    // A document shown already has a window that owns it.
    const bool another = document->parent() != nullptr;
    auto* view = new ZelDBListView(document, &m_appConfig);
    QMdiSubWindow* window = m_mainFrame->MdiArea()->addSubWindow(view);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(document->GetTitle());
    if (another)
        NumberListWindows(document);
    // Once a window has gone, the others of its list are numbered again.
    connect(window, &QObject::destroyed, this, [this, list = QPointer<CSonnexDoc>(document)] {
        QTimer::singleShot(0, this, [this, list] { NumberListWindows(list); });
    });
    // The panes follow the list's current call; a list without one leaves them on the last.
    connect(view, &ZelDBListView::currentCallChanged, this, [this](const QString& path) {
        if (m_mainFrame && !path.isEmpty())
            m_mainFrame->OnListCurrentCall(path);
    });
    connect(view, &ZelDBListView::playRequested, this, [this, view] {
        if (!m_playerPane || !m_mainFrame)
            return;
        m_mainFrame->ActivatePane(CMainFrame::kPlayerPane);
        // An empty player (its last call was cleared) takes the list's current call first.
        const QString path = QString::fromStdString(view->Model()->GetCurrentPath());
        if (!m_playerPane->HoldsCall() && !path.isEmpty())
            m_playerPane->OnCallSelected(path);
        m_playerPane->RunCommand(AudioPlayerPane::kPlay);
    });
    connect(view, &ZelDBListView::stopRequested, this, [this] {
        if (m_playerPane)
            m_playerPane->RunCommand(AudioPlayerPane::kStop);
    });
    if (!another)
        connect(document, &CSonnexDoc::reportReady, this, &CSonnexApp::OpenReportDocument);
    view->SetPlayingQuery([this] {
        return m_playerPane && m_playerPane->Engine()->GetState() == PlaybackEngine::State::Playing;
    });
    // A list saved where the Call Lists pane looks shows there at once.
    connect(view, &ZelDBListView::listSaved, this, [this](const QString& path) {
        if (m_callListsPane)
            m_callListsPane->RefreshIfShowing(QFileInfo(path).absolutePath().toStdString());
    });
    view->Setup(m_globalSettings.GetString("DialingPlan.Country", "United States"),
                m_globalSettings.GetString("DialingPlan.DialoutPrefix", "89"));
    window->show();
    return view;
}

void CSonnexApp::OnFileOpen() {
    QFileDialog dialog(m_mainFrame);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Recorded Calls (*.zel)"),
                           QStringLiteral("Call Lists (*.zll)"),
                           QStringLiteral("Reports (*.rpt)")});
    dialog.setDefaultSuffix(QStringLiteral("zel"));
    // The ending of the chosen file decides how it is opened, not the name filter picked in the
    // dialog.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        OpenDocumentByType(dialog.selectedFiles().first());
}

// Collects the report files for two users: titles with paths in m_reports for the main window, and
// the paths alone for the list documents. Both are filled in the same pass, so an index means the
// same report in each.
void CSonnexApp::BuildReportList() {
    m_reports.clear();
    std::vector<std::string> paths;
    const QString folder = QString::fromStdString(GetDataFolder() + "/Reports");
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.rpt")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        // A leading underscore keeps a file out of the list, so "_Draft.rpt" is skipped.
        if (file.fileName().startsWith(QLatin1Char('_')))
            continue;
        const std::string path = NormalisePath(file.absoluteFilePath().toStdString());
        MainLog()->Log("Adding report '%s' to reports list\n", path.c_str());
        m_reports.push_back({QString::fromStdString(path), file.completeBaseName()});
        paths.push_back(path);
    }
    CSonnexDoc::SetReportList(std::move(paths));
}

// Makes the usual ending signals leave through the event loop, so that ExitInstance still runs.
// The socket pair and its notifier are ready before the handlers are installed; without the pair
// the signals keep their default effect.
void CSonnexApp::InstallQuitOnSignals() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        // The byte has to be taken out, or the notifier would fire again for the same signal.
        [[maybe_unused]] const ssize_t got = read(g_signalPipe[0], &byte, 1);
        MainLog()->Log("App - Asked to end by the system.\n");
        if (m_mainFrame)
            m_mainFrame->SetClosing(true);
        quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals are restarted where the system allows it, instead
    // of failing with EINTR in code that has nothing to do with the shutdown.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int CSonnexApp::ExitInstance(int exitCode) {
    // A start-up that failed after its banner still closes it in both logs.
    if (m_startBannerWritten) {
        MainLog()->Log("Sonnex 2 application ended.\n");
        MainLog()->Log("%s", kAsterisks);
        LogSecurity("Sonnex 2 application ended.\n");
        LogSecurity("%s", kAsterisks);
    }
    if (!m_initialised)
        return exitCode;
    // Ended by the system rather than by closing the window: the layout is still kept.
    if (m_mainFrame && IsUserLoggedIn())
        LogOffProcessing();
    CSonnexDoc::SetWavExporter({});
    CSonnexDoc::SetMailSender({});
    ZelReportFormControl::SetPrinterSource({});
    SetFileLogChangedCallback({});
    ZelSecurity::Instance()->SetRefusalHandler(nullptr);
    DropClipboardTable();
    // List windows drop their tables on the list thread, which must be done before the index
    // service and its connection go.
    if (m_mainFrame)
        CloseDocumentWindows();
    list_jobs::WaitForAll();
    StopIndexService();
    delete m_mainFrame;
    m_instance.reset();
    MainLog()->SetLineCallback(nullptr);
    Singleton<CQmLogger>::Release();
    return exitCode;
}

// Pieces that their own subsystems fill in.

bool CSonnexApp::LoadGlobalSettings() {
    // The installation's key texts protect values in the settings files: a damaged file is
    // reported and left for repair, never replaced by new keys.
    const std::string installPath = InstallSettings::DefaultPath();
    try {
        m_installation = InstallSettings::LoadOrCreate(installPath);
    } catch (const InstallSettings::Exception& error) {
        MainLog()->Log("Settings - *** ERROR *** Installation settings '%s' can't be used: %s.\n",
                       installPath.c_str(), error.what());
        std::fprintf(stderr, "Sonnex: the installation settings '%s' can't be used: %s.\n",
                     installPath.c_str(), error.what());
        QMessageBox::critical(
            nullptr, QString::fromLatin1(kProductName),
            QStringLiteral("The installation settings file \"%1\" can't be used: %2.\n\n"
                           "Restore it from a backup; a new file would make the stored pass "
                           "phrases and users unreadable.")
                .arg(QString::fromStdString(installPath), QString::fromUtf8(error.what())));
        // Ends the start: InitInstance returns false before any window is made.
        return false;
    }
    if (m_installation.WasCreated()) {
        MainLog()->Log(
            "Settings - Created the installation settings '%s'; the initial passwords of the "
            "default accounts are kept there.\n",
            installPath.c_str());
        // Names only the file that holds the password, not the password, since stderr may end up
        // in a system log.
        std::fprintf(stderr,
                     "Sonnex: new installation; the initial administrator password is in "
                     "'%s'.\n",
                     installPath.c_str());
    }

    // The key text must be in place before LoadGlobal reads values that are protected with it.
    m_globalSettings.SetSettingsKeyText(m_installation.SettingsKeyText());
    m_globalSettings.LoadGlobal();
    m_appConfig.Load();
    // The users file is read now, so that the main window knows whether a login is required.
    ZelSecurity::Configure(ZelSecurity::Setup::FromInstallation(m_installation));
    // Called for its effect alone: the first use creates the object, which is why Configure has to
    // come before it.
    ZelSecurity::Instance();
    return true;
}

void CSonnexApp::InstallEncryptionKeys() {
    LogSecurity("Settings - User '%s' is setting the encryption policy.\n",
                GetLoggedInUserName().c_str());
    InstallKeysFromGlobalSettings(m_globalSettings);
}

void CSonnexApp::LoadDialingPlan() {
    dialing_plan::BuildDialingPlanRules(m_globalSettings);
}

void CSonnexApp::RebuildIndexUnderDialingPlan() {
    // The rules are rebuilt before the rescan is requested, so the scan already works with the new
    // ones.
    dialing_plan::BuildDialingPlanRules(m_globalSettings);
    // The window stays usable while the index is built again; the box shows how far it is.
    if (!m_loading) {
        m_loading = new LoadingDlg(GetVersionText(), m_mainFrame, kIdsFixingCallDirection);
        m_loading->setAttribute(Qt::WA_DeleteOnClose);
        m_loading->show();
    }
    ZelDBCache::Instance()->RequestRescan();
}

void CSonnexApp::LoadReportModule() {
    LoadExtDll_ZelReportView(&CSonnexApp::CreateChildFrame);
    // The module adds its template after the call lists'.
    m_reportTemplate = GetDocTemplate(1);
}

QWidget* CSonnexApp::CreateChildFrame(QWidget* view) {
    CSonnexApp* app = Instance();
    if (!app || !app->m_mainFrame) {
        delete view;
        return nullptr;
    }
    QMdiSubWindow* window = app->m_mainFrame->MdiArea()->addSubWindow(view);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(app->m_mainFrame->MdiArea()->size() * 0.9);
    window->show();
    return window;
}

void CSonnexApp::OpenReportDocument(const QString& documentPath, const QString& title) {
    if (!m_reportTemplate || !m_mainFrame)
        return;
    CDocument* document = m_reportTemplate->OpenDocumentFile(documentPath);
    if (document && !title.isEmpty())
        document->SetTitle(title);
}

void CSonnexApp::InstallDefaultReports() {
    const QString folder = QString::fromStdString(GetDataFolder() + "/Reports");
    if (!QDir(folder).entryList({QStringLiteral("*.rpt")}, QDir::Files).isEmpty()) {
        // Reports as an earlier version installed them take this version's; edited ones stay.
        ::UpdateDefaultReports(folder);
        return;
    }
    // A first start, or every report deleted: the reports that come with the program.
    QDir().mkpath(folder);
    const int copied = ::InstallDefaultReports(folder);
    MainLog()->Log("Installed %d default reports in '%s'.\n", copied, folder.toUtf8().constData());
}

void CSonnexApp::StartIndexService() {
    auto cache = ZelDBCache::Instance();
    if (!m_indexNotifier) {
        m_indexNotifier = new IndexNotifier(this);
        connect(m_indexNotifier, &IndexNotifier::notice, this, &CSonnexApp::OnIndexNotification,
                Qt::QueuedConnection);
    }
    cache->SetNotifier([notifier = QPointer<IndexNotifier>(m_indexNotifier)](int code) {
        if (notifier)
            emit notifier->notice(code);
    });
    // What could not be read is shown after each pass that changed it.
    cache->SetProblemsNotifier([this, notifier = QPointer<IndexNotifier>(m_indexNotifier)] {
        if (!notifier)
            return;
        QMetaObject::invokeMethod(
            notifier,
            [this] {
                if (m_mainFrame)
                    m_mainFrame->SetReadProblems(ZelDBCache::Instance()->GetReadProblems());
            },
            Qt::QueuedConnection);
    });
    ApplyLibrarySettings();
    cache->SetLocation(m_globalSettings.ReadDatabaseLocation());
    cache->Start();
    cache->RequestScan();
}

void CSonnexApp::ApplyLibrarySettings() {
    m_pollingScan = m_globalSettings.GetBool("Cache.PollingScan", true);
    m_pollingDelay =
        static_cast<uint32_t>(std::max(0, m_globalSettings.GetInt("Cache.PollingDelay", 30)));
    if (auto cache = Singleton<ZelDBCache>::Peek()) {
        // The service asks each time it builds its wait list; the answer is copied from the
        // settings on this thread, which alone uses the settings object.
        cache->SetOptionsReader([this] {
            return ZelDBCache::Options{m_pollingScan.load(), m_pollingDelay.load()};
        });
        cache->SetWatchFolders(m_globalSettings.GetList("Cache.Folders", "Folder"));
        cache->Wake();  // a new scan delay takes effect now, not after the old one ran out
    }
    // Watched folders added or removed in the settings show at once; their subfolders follow
    // as they are indexed.
    if (m_fileView && IsUserLoggedIn())
        m_fileView->RefreshFolderTree();
}

void CSonnexApp::OnEditSettings() {
    const auto security = ZelSecurity::Instance();
    if (!security->HasRight(ZelRight::kEditSettings))
        return;
    SettingsPropSheet::Options options;
    options.manageFolders = security->HasRight(ZelRight::kManageCallsFolders);
    SettingsPropSheet sheet(m_globalSettings, m_appConfig, options, m_mainFrame);
    // Copied before the dialog runs, because the dialog changes m_globalSettings itself.
    const std::vector<std::string> before = m_globalSettings.GetList("Cache.Folders", "Folder");
    connect(&sheet, &SettingsPropSheet::libraryChanged, this, [this, &before] {
        // Only an addition sets the flag: going from A, B to A, C does so because of C, while
        // merely removing B does not. The list is captured by reference, which holds because the
        // dialog's signals come while exec() is still running here.
        for (const std::string& folder : m_globalSettings.GetList("Cache.Folders", "Folder"))
            if (std::find(before.begin(), before.end(), folder) == before.end())
                m_scanAddedFolders = true;
        ApplyLibrarySettings();
    });
    connect(&sheet, &SettingsPropSheet::dialingPlanRebuildRequested, this,
            &CSonnexApp::RebuildIndexUnderDialingPlan);
    sheet.exec();
}

// Stops the service and releases the object, so that the next call of Instance() starts from a new
// one, as the retry in OnIndexServiceFailed needs.
void CSonnexApp::StopIndexService() {
    if (auto cache = Singleton<ZelDBCache>::Peek()) {
        cache->RequestStop();
        cache->Stop();
    }
    Singleton<ZelDBCache>::Release();
}

void CSonnexApp::OnIndexServiceFailed() {
    auto cache = ZelDBCache::Instance();
    // Taken as a copy, since a retry releases the service it came from.
    const std::string error = cache->GetFatalError();
    // Hidden rather than closed: closing would delete the box, and a retry shows it again.
    if (m_loading)
        m_loading->hide();
    // Another indexer (a second program, a command-line run) is told apart from a database
    // that cannot be opened: the remedy differs.
    const bool held = error.rfind(IndexLock::kKeptElsewhere, 0) == 0;
    const QString text = held ? QStringLiteral(
                                    "The calls database \"%1\" is in use: %2.\n\nWhen that indexer "
                                    "has ended, retry.")
                              : QStringLiteral(
                                    "The calls database \"%1\" cannot be opened (%2).\n\nCheck "
                                    "that its folder exists and can be written, then retry.");
    QMessageBox box(
        QMessageBox::Critical, QString::fromLatin1(kProductName),
        text.arg(QString::fromStdString(cache->GetDefaultPath()), QString::fromStdString(error)),
        QMessageBox::Retry | QMessageBox::Close, m_mainFrame);
    if (box.exec() == QMessageBox::Retry) {
        // The failed service is released first, so StartIndexService sets up a new one with the
        // current settings.
        StopIndexService();
        if (m_loading)
            m_loading->show();
        StartIndexService();
        return;
    }
    // Without an index there is nothing to work with, so declining the retry closes the program.
    if (m_mainFrame) {
        m_mainFrame->SetClosing(true);
        m_mainFrame->close();
    }
}

void CSonnexApp::DropClipboardTable() {
    // With no list format registered there is no table to destroy, and the index service is not
    // asked for.
    if (list_clipboard::IsListFormatRegistered())
        list_clipboard::DestroyClipboardTable(*ZelDBCache::Instance());
}

void CSonnexApp::LoadUserConfiguration() {
    m_appConfig.Load();  // "Config.xml" in the logged-in user's folder
}
