#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/IndexNotifier.h"
#include "app/LoadingDlg.h"
#include "core/CommandLine.h"
#include "core/WinApp.h"
#include "index/ZelDBCache.h"
#include "index/ZelFilterConfig.h"
#include "settings/InstallSettings.h"
#include "settings/XMLAppConfig.h"
#include "settings/XMLGlobal.h"
#include "ui/MainFrame.h"

class AudioPlayerPane;
class BookmarksPane;
class COutputWnd;
class CFileView;
class CallListsPane;
class CSonnexDoc;
class ShortcutsPane;
class ZelDBListView;
struct Bookmark;
class ScoreCallsPane;
class CInstanceChecker;
class QMdiSubWindow;

// The application object: one running copy per user, the folders, the logs, the document
// types, the main window and the index service's start and stop.
class CSonnexApp : public QApplication, public CWinApp {
    Q_OBJECT
public:
    struct Report {
        QString path;
        QString title;
    };

    CSonnexApp(int& argc, char** argv);
    ~CSonnexApp() override;

    static CSonnexApp* Instance();

    // Start-up in its fixed order; false when the program must not run (including when it
    // handed its command line to a copy that already runs).
    bool InitInstance();
    // Shut-down in its fixed order; returns the exit code to use.
    int ExitInstance(int exitCode);

    static QString GetVersionText();

    // The file named on the command line, opened after login.
    const QString& PendingDocument() const { return m_pendingDocument; }

    void BuildReportList();
    const std::vector<Report>& ReportList() const { return m_reports; }

    // "zel": nothing; "rpt": a report document when reports can be shown; anything else: a
    // call list. The last three characters decide, ignoring case.
    enum class DocumentKind { None, Report, CallList };
    static DocumentKind DocumentKindForPath(const QString& path, bool haveReportTemplate);
    void OpenDocumentByType(const QString& path);
    void OnFileNew();
    // "New Window": another window on the list of the active list window.
    void OnNewWindow();
    // Ctrl+Space, wherever the focus is: plays or stops the call the player holds; with none,
    // plays the active list's current call.
    void OnPlayKey();
    // The query dialog, then a list window of its filter.
    void OnQuery();
    // A new list window of the calls the filter selects (those the user may see); an empty
    // list when `empty`.
    CSonnexDoc* OpenCallList(const ZelFilterConfig& filter, bool empty = false);
    void OnFileOpen();
    // The "Settings" sheet, for users who may edit settings.
    void OnEditSettings();
    // Hands the watched folders and scan options of the global settings to the index service.
    void ApplyLibrarySettings();

    // A hand-off from a second copy; 1 accepted, 0 refused.
    int HandleCommandLine(quint32 identifier, const QByteArray& data);

    // A notice from the index service, on this thread.
    void OnIndexNotification(int code);
    static int CommandForNotice(int code);
    // The status bar's text after an index notice: how far a scan is, or what it did once it
    // ended (empty when it wrote nothing). Other notices leave the text as it is (nullopt).
    static std::optional<QString> ScanStatusText(int code, const ZelDBCache::Status& status);

    bool IsUserLoggedIn() const;
    bool IsCacheReady() const { return m_cacheReady; }
    CMainFrame* MainFrame() const { return m_mainFrame; }
    CDocTemplate* CallListTemplate() const { return m_callListTemplate; }
    CDocTemplate* ReportTemplate() const { return m_reportTemplate; }

    XMLGlobal& GlobalSettings() { return m_globalSettings; }
    XMLAppConfig& AppConfig() { return m_appConfig; }
    const InstallSettings& Installation() const { return m_installation; }

signals:
    // Every open document receives index commands through this.
    void documentCommand(int command);

private:
    void WriteBanner(const char* line);
    void ProcessShellCommand(const CommandLineInfo& info);
    void StartLoading();
    void OnCacheReady();
    // Shows the login box unless someone is logged in, the window closes or the box is up;
    // a cancelled login ends the program.
    void Login();
    bool RunLogin();
    void AfterLogin();
    // Log-off processing: the user's layout kept, panes hidden, list windows closed.
    void LogOffProcessing();
    // Before log-off and exit: unsaved score answers, then each list changed since it was
    // opened or saved, ask whether to keep them. False when the person cancelled.
    bool SettleUnsavedWork();
    void OnLogOff();
    void CloseDocumentWindows();
    bool CreatePanes();
    void InstallCommands();
    void OnBookmarksChanged(const QString& path, const std::vector<Bookmark>& bookmarks);
    void OnManageUsers();
    void InstallQuitOnSignals();

    // Pieces of start-up and shut-down that belong to other subsystems; each fills its own.
    // False when the installation settings cannot be used: start-up ends.
    bool LoadGlobalSettings();
    void InstallEncryptionKeys();
    void LoadDialingPlan();
    // Rules from the dialing plan as now set, then the index built again under them.
    void RebuildIndexUnderDialingPlan();
    void LoadReportModule();
    void StartIndexService();
    void StopIndexService();
    void DropClipboardTable();
    void LoadUserConfiguration();

    void OnIndexServiceFailed();
    void ShowScanProgress(int code);
    // Shows the calls of a saved list in a new window; nullptr when the file cannot be read.
    CSonnexDoc* OpenSavedList(const QString& path);
    // A report window for the report document path, titled `title` when one is given.
    void OpenReportDocument(const QString& documentPath, const QString& title);
    // The frame of the report windows: a window of the main window's document area.
    static QWidget* CreateChildFrame(QWidget* view);
    // Copies the default report definitions into a reports folder that has none yet.
    void InstallDefaultReports();
    // A window for the document, which it takes over; another window on a document already
    // shown shares it with the others.
    ZelDBListView* OpenListWindow(CSonnexDoc* document);
    // The list window `window` shows, or nullptr.
    static ZelDBListView* ListViewOf(QMdiSubWindow* window);
    // The windows of one list are told apart by a number after the list's name.
    void NumberListWindows(CSonnexDoc* document);
    // A report file opened by itself has no calls to show: the person may run it over the
    // current list, or over all calls, instead.
    void OpenReportFile(const QString& path);

    std::unique_ptr<CInstanceChecker> m_instance;
    IndexNotifier* m_indexNotifier = nullptr;
    // Scan options as the index service thread reads them.
    std::atomic<bool> m_pollingScan{true};
    std::atomic<uint32_t> m_pollingDelay{30};
    QPointer<CMainFrame> m_mainFrame;
    QPointer<CFileView> m_fileView;
    QPointer<COutputWnd> m_logPane;
    QPointer<AudioPlayerPane> m_playerPane;
    QPointer<BookmarksPane> m_bookmarksPane;
    QPointer<ScoreCallsPane> m_scorePane;
    QPointer<ShortcutsPane> m_queriesPane;
    QPointer<CallListsPane> m_callListsPane;
    QPointer<LoadingDlg> m_loading;
    CDocTemplate* m_callListTemplate = nullptr;
    CDocTemplate* m_reportTemplate = nullptr;
    std::vector<Report> m_reports;
    QString m_pendingDocument;
    InstallSettings m_installation;
    XMLGlobal m_globalSettings;
    XMLAppConfig m_appConfig;
    bool m_cacheReady = false;
    bool m_loginShown = false;
    bool m_initialised = false;
    bool m_startBannerWritten = false;
    bool m_firstStartShown = false;
    bool m_loggedInAtTheDesktop = false;
    bool m_scanAddedFolders = false;
};
