#include "ui/OutputWnd.h"

#include <QDir>
#include <QStringList>
#include <QTabWidget>
#include <exception>
#include <string>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "recording/ZelFile.h"
#include "ui/OutputList.h"
#include "ui/ProblemsTab.h"

namespace {

constexpr int kTitle = 164;          // "Logs"
constexpr int kFileLogTitle = 307;   // "File Log"
constexpr int kSecurityTitle = 300;  // "Security"
constexpr int kLogTitle = 301;       // "Log"

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// Every waiting line of a queue, without the line end that closes each entry.
QStringList TakeAll(CQmAppLogs::LineQueue& queue) {
    QStringList lines;
    std::string line;
    while (queue.TryPop(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    return lines;
}

QString SamePath(const QString& path) {
    return QDir::cleanPath(path);
}

}  // namespace

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(Text(kTitle), parent) {
    setObjectName(QStringLiteral("Pane-149"));
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_fileLog = new COutputList(0, m_tabs);  // a recording's log is at most 16 MiB
    m_security = new COutputList(kMaxLines, m_tabs);
    m_log = new COutputList(kMaxLines, m_tabs);
    // Most of the program's log is the statements run; they show when asked for.
    m_log->OfferSqlFilter();
    m_tabs->addTab(m_fileLog, Text(kFileLogTitle));
    m_tabs->addTab(m_security, Text(kSecurityTitle));
    m_tabs->addTab(m_log, Text(kLogTitle));
    m_problems = new CProblemsTab(m_tabs);
    m_tabs->addTab(m_problems, tr("Problems"));
    setWidget(m_tabs);
    for (COutputList* list : {m_fileLog, m_security, m_log})
        connect(list, &COutputList::hideRequested, this, &QWidget::close);

    // Called on the logging thread under the logs' pane lock, which the destructor takes to
    // detach, so the pane is alive; a call still queued when it goes is dropped with it.
    CQmAppLogs::Get().AttachPane(
        [this] { QMetaObject::invokeMethod(this, &COutputWnd::DrainLog, Qt::QueuedConnection); },
        [this] {
            QMetaObject::invokeMethod(this, &COutputWnd::DrainSecurity, Qt::QueuedConnection);
        });
    // Lines left by an earlier pane would hold back the next wake-up: a burst wakes the pane
    // only when it starts on an empty queue.
    DrainLog();
    DrainSecurity();
}

COutputWnd::~COutputWnd() {
    // Once this returns no logging thread will post to the pane any more.
    CQmAppLogs::Get().DetachPane();
}

COutputList* COutputWnd::List(Tab tab) const {
    switch (tab) {
        case kFileLogTab:
            return m_fileLog;
        case kSecurityTab:
            return m_security;
        case kLogTab:
            return m_log;
        case kProblemsTab:
            break;  // not a list of lines
    }
    return nullptr;
}

void COutputWnd::DrainLog() {
    m_log->AppendLines(TakeAll(CQmAppLogs::Get().LogQueue()));
}

void COutputWnd::DrainSecurity() {
    // The queue is emptied either way, so that lines written while nobody could see them never
    // reach a later user.
    const QStringList lines = TakeAll(CQmAppLogs::Get().SecurityQueue());
    if (m_securityAllowed)
        m_security->AppendLines(lines);
}

void COutputWnd::SetSecurityLogAllowed(bool allowed) {
    m_securityAllowed = allowed;
    if (!allowed)
        m_security->Clear();
}

void COutputWnd::OnCurrentCall(const QString& path) {
    if (path.isEmpty()) {
        OnCallCleared();
        return;
    }
    m_path = path;
    ReloadFileLog();
}

void COutputWnd::OnCallCleared() {
    m_path.clear();
    m_fileLog->Clear();
}

void COutputWnd::OnFileLogChanged(const QString& path) {
    // An export or a mailing writes the logs of many calls; only the current one is shown.
    if (!m_path.isEmpty() && SamePath(path) == SamePath(m_path))
        ReloadFileLog();
}

void COutputWnd::ReloadFileLog() {
    const std::string path = m_path.toStdString();
    std::string text;
    bool opened = false;
    try {
        ZelFile file;
        opened = file.Open(path);
        if (opened)
            file.GetLog(text);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) {
        MainLog()->Log("Log - ***ERROR *** Failed to open file '%s'.\n", path.c_str());
        text.clear();
    }
    QStringList lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                            .split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();  // after the last line end
    m_fileLog->SetLines(lines);
}

void COutputWnd::SetReadProblems(const ReadProblems::Snapshot& problems) {
    m_problems->SetProblems(problems);
}

void COutputWnd::ShowProblems() {
    show();
    raise();  // the front tab when it shares a place with other panes
    m_tabs->setCurrentWidget(m_problems);
}
