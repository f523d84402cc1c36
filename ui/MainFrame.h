#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CommandTarget.h"
#include "index/ReadProblems.h"

class CProblemsHint;
class CRibbonBar;
class QAction;
class QKeySequence;
class QDockWidget;
class QLabel;
class QMenu;
class QMdiArea;
class QPrinter;

// The main window: list and report windows as tabs, the ribbon with every command, the status
// bar, and the docking panes. It holds the current call the panes follow and passes index
// notices and command numbers on to the panes while it is not closing.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    struct PaneRow {
        int id;
        int titleId;  // string table
        Qt::DockWidgetAreas areas;
        Qt::DockWidgetArea initialArea;
    };
    // Pane ids, in creation order.
    static constexpr int kFolderTreePane = 392;
    static constexpr int kLogPane = 149;
    static constexpr int kPlayerPane = 155;
    static constexpr int kBookmarksPane = 393;
    static constexpr int kQueriesPane = 399;
    static constexpr int kCallListsPane = 400;
    static constexpr int kScoreFormsPane = 33051;
    static constexpr int kScoreCallsPane = 33066;
    static const std::array<PaneRow, 8>& Panes();

    using Handler = std::function<void()>;
    using Enabler = std::function<bool()>;

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* MdiArea() const { return m_mdiArea; }
    CRibbonBar* Ribbon() const { return m_ribbon; }

    // The action of a command number; every command of the ribbon and its menus has one.
    QAction* Action(int command) const;
    // A command this window runs itself, enabled while the rule holds (always without one).
    void SetCommand(int command, Handler handler, Enabler enabled = {});
    // One pass over every command: own commands by their rule, the others by the active list
    // or report window, disabled when no window takes them.
    void UpdateCommands();
    // The active list or report window, when it takes commands.
    CommandTarget* ActiveTarget() const;

    // Docks a pane as its table row says (title, object name, sides); false without one.
    bool AddPane(int id, QDockWidget* pane);
    QDockWidget* Pane(int id) const;
    void ShowPane(int id, bool show);
    void ActivatePane(int id);
    // A floating pane is docked first, so that the hidden layout saved next is a docked one.
    void HideAllPanes();

    // "Workspace\" and, when someone is logged in, the user's name and a backslash.
    static std::string WorkspaceSection(const std::string& user);
    void SaveLayout(const std::string& section);
    // False when the section holds no layout: the panes then go back to the places they had
    // when KeepDefaultLayout was called.
    bool LoadLayout(const std::string& section);
    void KeepDefaultLayout();
    // Shrinks the window into the screen when the panes it shows made it larger than that.
    void FitOnScreen();

    // One entry per report, "Report 1" onwards; no menu when the list is empty.
    void SetReports(const QStringList& titles);
    QMenu* ReportsMenu() const { return m_reports; }

    // The list windows' current call: panes are told when it changes.
    const QString& CurrentCallPath() const { return m_currentCall; }
    void OnListCurrentCall(const QString& path);
    // A pane changed the recording: the panes reload it.
    void NotifyRecordingChanged(const QString& path);
    void SendCommandToPanes(int command);

    // The printer this window keeps for its session: every print and print preview goes there,
    // and what the print box chose there stays chosen for the next.
    QPrinter* SessionPrinter() const { return m_printer.get(); }
    // "Print Setup": the page set-up of that printer; true when one was chosen.
    bool RunPageSetup();
    // Whether a page set-up was chosen: until then each report prints on its own page.
    bool HasPageSetup() const { return m_pageSetUp; }

    // Brings the window forward when another copy of the program asks for it.
    void ActivateFromOtherCopy();

    void SetClosing(bool closing) { m_closing = closing; }
    bool IsClosing() const { return m_closing; }
    // Asked before the window closes (unless it is closing already); false keeps it open.
    void SetCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    // "%d calls total, %d calls selected" for the active list, empty otherwise.
    void UpdateCallCountPane();
    void SetStatusText(const QString& text);
    // What the indexer could not read: the status bar's hint, whose click shows the Logs pane's
    // "Problems" tab, and that tab.
    void SetReadProblems(const ReadProblems::Snapshot& problems);
    CProblemsHint* ProblemsHint() const { return m_problemsHint; }

signals:
    // Delivered at once to each pane, only while the window is not closing.
    void paneCommand(int command);
    void currentCallChanged(const QString& path);
    void currentCallCleared();
    // The window is about to close with a user logged in: the log-off processing runs now.
    void aboutToClose();
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* MakeAction(int command, const QString& text, const QIcon& icon = {});
    // A shortcut that works with any ribbon category shown, named in the tool tip.
    void SetShortcut(QAction* action, const QKeySequence& keys, const QString& tip);
    void CreateRibbon();
    void RunAction(int command);
    void FillWindowsMenu();

    QMdiArea* m_mdiArea;
    CRibbonBar* m_ribbon;
    QLabel* m_messages;
    QLabel* m_callCounts;
    CProblemsHint* m_problemsHint = nullptr;
    QMenu* m_reports = nullptr;
    QMenu* m_windows = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, Handler> m_handlers;
    std::map<int, Enabler> m_enablers;
    std::map<int, QDockWidget*> m_panes;
    QByteArray m_defaultState;
    QString m_currentCall;
    std::unique_ptr<QPrinter> m_printer;
    bool m_pageSetUp = false;
    bool m_closing = false;
    std::function<bool()> m_closeGuard;
};
