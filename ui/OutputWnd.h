#pragma once

#include <QDockWidget>
#include <QString>

#include "index/ReadProblems.h"

class COutputList;
class CProblemsTab;
class QTabWidget;

// The log pane: four tabs, "File Log" (the current recording's own log), "Security" (the audit
// log, shown only to users who may view it), "Log" (the program's log) and "Problems" (what the
// indexer could not read, CProblemsTab). The two live tabs keep
// the newest kMaxLines lines each, so a program that runs all day holds a bounded amount.
//
// While it exists the pane is linked to the application's logs (CQmAppLogs): any thread may log,
// and a burst of lines wakes the pane once, through a call queued to this pane's thread, to take
// every waiting line. Everything else runs on the user-interface thread. The main window calls
// OnCurrentCall/OnCallCleared as the current call changes, OnFileLogChanged (queued, since a
// recording's log may be written on any thread) after a line was added to a recording's log, and
// SetSecurityLogAllowed after login (with the user's "View security logs" right) and at log-off
// (false).
class COutputWnd : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;
    enum Tab { kFileLogTab = 0, kSecurityTab = 1, kLogTab = 2, kProblemsTab = 3 };

    explicit COutputWnd(QWidget* parent = nullptr);
    ~COutputWnd() override;

    // Whether the "Security" tab fills; turning it off empties it.
    void SetSecurityLogAllowed(bool allowed);
    bool SecurityLogAllowed() const { return m_securityAllowed; }

    QTabWidget* Tabs() const { return m_tabs; }
    COutputList* List(Tab tab) const;
    const QString& CurrentPath() const { return m_path; }

    // The "Problems" tab: what the indexer could not read (SetReadProblems after each pass).
    CProblemsTab* Problems() const { return m_problems; }
    void SetReadProblems(const ReadProblems::Snapshot& problems);
    // Shows the pane with its "Problems" tab in front.
    void ShowProblems();

public slots:
    // The current call is (again) this recording: the "File Log" tab shows its log.
    void OnCurrentCall(const QString& path);
    // No current call: the "File Log" tab is emptied.
    void OnCallCleared();
    // A line was added to this recording's log: the tab reloads it when it is the current call.
    void OnFileLogChanged(const QString& path);

private:
    void DrainLog();
    void DrainSecurity();
    void ReloadFileLog();

    QTabWidget* m_tabs = nullptr;
    COutputList* m_fileLog = nullptr;
    COutputList* m_security = nullptr;
    COutputList* m_log = nullptr;
    CProblemsTab* m_problems = nullptr;
    QString m_path;
    bool m_securityAllowed = false;
};
