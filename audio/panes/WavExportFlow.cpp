/*
 * Runs an export from the window's thread: Start takes the route for one call or for several, a
 * chooser names the target, and a worker thread runs the exporter behind a progress window. The
 * worker touches no widget; it posts its progress and result to the flow's own thread, where
 * OnOneDone or OnManyDone joins it and removes the progress window. Unless the window goes first,
 * the route ends in EndWith, which emits finished and schedules the flow's deletion. Both threads
 * use m_export, so it must outlive the worker.
 */
#include "audio/panes/WavExportFlow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

#include "audio/WavExportSettings.h"
#include "audio/panes/ShowInFileBrowser.h"
#include "core/StringIds.h"
#include "core/StringTable.h"
#include "settings/XMLSettings.h"

namespace {

// The failures a closing message lists; the log has them all.
constexpr size_t kListedFailures = 20;

// A chooser's filter of the string table ("Label|patterns|...|") as Qt writes it. "*.*" means
// every file, also those without a dot.
QStringList NameFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    // Label and patterns come in pairs, and the empty part after the last bar is passed over:
    // "Wave (*.wav)|*.wav|All|*.*|" splits into five parts and gives "Wave (*.wav)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        // Patterns already named in the label are cut off, since they are appended again below in
        // Qt's form.
        if (const qsizetype open = label.indexOf(QLatin1Char('(')); open >= 0)
            label = label.left(open).trimmed();
        QString patterns = parts[i + 1];
        // Qt separates the patterns of one filter with spaces, so "*.wav;*.wave" becomes "*.wav
        // *.wave".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        filters << label + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

QString DefaultChooseFile(QWidget* parent, const QString& suggestedPath) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(LoadString(kIdsWavFileFilter)));
    // A name typed without an extension gets this one.
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setDirectory(QFileInfo(suggestedPath).absolutePath());
    dialog.selectFile(QFileInfo(suggestedPath).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString DefaultChooseFolder(QWidget* parent, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder);
}

// The remembered folder while it is there, else the home folder.
QString StartFolder(const std::string& lastDir) {
    const QString folder = QString::fromStdString(lastDir);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString LoadText(int stringId) {
    return QString::fromStdString(LoadString(stringId));
}

QString Summary(const WavExport::Result& result) {
    QString text =
        QStringLiteral("%1 of %2 calls exported.").arg(result.exported).arg(result.total);
    if (result.cancelled)
        text += QStringLiteral("\nThe export was cancelled; no call list was written.");
    if (!result.failures.empty()) {
        text += QStringLiteral("\n\nNot exported:");
        for (size_t i = 0; i < result.failures.size() && i < kListedFailures; ++i)
            text += QStringLiteral("\n%1: %2")
                        .arg(QString::fromStdString(result.failures[i].path),
                             QString::fromStdString(result.failures[i].reason));
        // With 25 failures, 20 are listed and this line says "5 more".
        if (result.failures.size() > kListedFailures)
            text += QStringLiteral("\n... and %1 more; the log lists them all.")
                        .arg(result.failures.size() - kListedFailures);
    }
    if (result.reportFailed)
        text += QStringLiteral("\n\nThe call list could not be written into the folder.");
    return text;
}

}  // namespace

WavExportFlow::WavExportFlow(QWidget* window, XMLSettings& config, std::string user, Hooks hooks)
    : QObject(window),
      m_window(window),
      m_config(config),
      m_user(std::move(user)),
      m_hooks(std::move(hooks)) {
    // Each empty hook is filled on its own, so the later calls need no test; calling an empty
    // std::function would throw.
    if (!m_hooks.chooseFile)
        m_hooks.chooseFile = DefaultChooseFile;
    if (!m_hooks.chooseFolder)
        m_hooks.chooseFolder = DefaultChooseFolder;
    if (!m_hooks.showFile)
        m_hooks.showFile = ShowInFileBrowser;
}

// The order matters: Cancel comes first so that the join need not wait for the whole list, and the
// join comes before the members go because the worker uses them through this. Results still queued
// for the flow are dropped by Qt when the object dies.
WavExportFlow::~WavExportFlow() {
    if (m_export)
        m_export->Cancel();
    if (m_thread.joinable())
        m_thread.join();
    // The window is the parent of the progress dialog and may have deleted it already; the
    // QPointer is then null and the delete does nothing.
    delete m_progress;
}

QProgressDialog* WavExportFlow::Progress() const {
    return m_progress;
}

// The settings and the field access are copied into the exporter here, so SetFieldAccess has to be
// called before. With no paths, finished is emitted before Start returns, so a listener must be
// connected by then.
void WavExportFlow::Start(const std::vector<std::string>& paths,
                          const std::unordered_map<std::string, char>& directions) {
    const WavExportSettings settings = WavExportSettings::Read(m_config);
    WavExport::Options options;
    options.formatTag = settings.FormatTag();
    options.report = settings.Report();
    options.user = m_user;
    options.indexedDirections = directions;
    options.fields = m_fields;
    m_export = std::make_unique<WavExport>(options);
    if (paths.empty())
        EndWith(QMessageBox::NoIcon, QString());
    else if (paths.size() == 1)
        StartOne(paths.front());
    else
        StartMany(paths);
}

void WavExportFlow::StartOne(const std::string& path) {
    WavExportCall call;
    // The call is checked before a target is asked for, so that nobody picks a name for a call
    // that cannot be exported. It also fills in the call from which the name is suggested.
    switch (m_export->Check(path, call)) {
        case WavExport::Outcome::Exported:
            break;
        case WavExport::Outcome::NoAudio:
            return EndWith(QMessageBox::Warning, LoadText(kIdsWavNoAudio));
        default:
            return EndWith(QMessageBox::Warning, LoadText(kIdsWavOpenFailed));
    }
    const QString start = StartFolder(WavExportSettings::Read(m_config).lastDir);
    // The chooser may run an event loop in which the window, and this flow as its child, is
    // deleted. The pointer lives on the stack, so it can be tested afterwards without touching a
    // member.
    const QPointer<WavExportFlow> alive(this);
    const QString target = m_hooks.chooseFile(
        m_window, start + QLatin1Char('/') + QString::fromStdString(SuggestedWavName(call)));
    if (!alive)
        return;  // the window went while the chooser was open
    if (target.isEmpty())
        return EndWith(QMessageBox::NoIcon, QString());
    RememberFolder(QFileInfo(target).absolutePath());

    ShowProgress(0, QStringLiteral("Exporting %1...").arg(QFileInfo(target).fileName()));
    // The path and the target are captured by value, because the caller's strings may be gone
    // while the thread runs.
    m_thread = std::thread([this, path, target] {
        std::string reason;
        const WavExport::Outcome outcome =
            m_export->ExportCall(path, target.toStdString(), &reason);
        // Queued to the flow, so the handler runs in its thread and not in the worker, which must
        // not touch widgets.
        QMetaObject::invokeMethod(
            this, [this, outcome, target, reason] { OnOneDone(outcome, target, reason); },
            Qt::QueuedConnection);
    });
}

void WavExportFlow::StartMany(const std::vector<std::string>& paths) {
    const QPointer<WavExportFlow> alive(this);
    const QString folder =
        m_hooks.chooseFolder(m_window, StartFolder(WavExportSettings::Read(m_config).lastDir));
    if (!alive)
        return;  // the window went while the chooser was open
    if (folder.isEmpty())
        return EndWith(QMessageBox::NoIcon, QString());
    RememberFolder(folder);

    ShowProgress(static_cast<int>(paths.size()), QString());
    // Sets the first label at once, before the worker has reported anything.
    OnProgress(1, paths.size());
    // Cancel only asks the exporter to stop. The worker still delivers its result, and OnManyDone
    // ends the flow as usual.
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_export->Cancel(); });
    m_thread = std::thread([this, paths, target = QDir(folder).absolutePath().toStdString()] {
        auto progress = [this](size_t current, size_t total) {
            QMetaObject::invokeMethod(
                this, [this, current, total] { OnProgress(current, total); }, Qt::QueuedConnection);
        };
        // Progress and result are posted by the same thread to the same object, so Qt delivers
        // them in order and no progress arrives after OnManyDone.
        const WavExport::Result result = m_export->ExportCalls(paths, target, progress);
        QMetaObject::invokeMethod(
            this, [this, result] { OnManyDone(result); }, Qt::QueuedConnection);
    });
}

void WavExportFlow::ShowProgress(int maximum, const QString& text) {
    m_progress = new QProgressDialog(text, QStringLiteral("Cancel"), 0, maximum, m_window);
    m_progress->setObjectName(QStringLiteral("WavExportProgress"));
    m_progress->setWindowTitle(QStringLiteral("Export"));
    // The dialog must neither close nor reset itself at its maximum; the done handlers remove it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    // With minimum and maximum both 0 the bar shows only that work is going on, not how far it is.
    if (maximum == 0)
        m_progress->setCancelButton(nullptr);  // one call ends when its file is written
    m_progress->show();
}

void WavExportFlow::OnProgress(size_t current, size_t total) {
    // Reports already queued when Cancel was pressed are ignored.
    if (!m_progress || m_progress->wasCanceled())
        return;
    m_progress->setLabelText(QStringLiteral("Exporting call %1 of %2...").arg(current).arg(total));
    // The bar counts finished calls: while call 3 of 5 is being written it stands at 2.
    m_progress->setValue(static_cast<int>(current - 1));
}

void WavExportFlow::OnOneDone(WavExport::Outcome outcome, const QString& target,
                              const std::string& reason) {
    // The worker posts this call as its last act, so the join is short. It is required, since
    // destroying a thread object that is still joinable ends the program.
    m_thread.join();
    delete m_progress;
    switch (outcome) {
        case WavExport::Outcome::Exported:
            return EndWith(QMessageBox::NoIcon, QString());
        case WavExport::Outcome::CannotOpen:
            return EndWith(QMessageBox::Warning, LoadText(kIdsWavOpenFailed));
        case WavExport::Outcome::NoAudio:
            return EndWith(QMessageBox::Warning, LoadText(kIdsWavNoAudio));
        case WavExport::Outcome::Failed:
            // Which file, and why: the person can choose another place or free room.
            return EndWith(
                QMessageBox::Warning,
                LoadText(kIdsWavExportFailed) +
                    QStringLiteral("\n\n%1: %2.").arg(target, QString::fromStdString(reason)));
    }
}

void WavExportFlow::OnManyDone(const WavExport::Result& result) {
    m_thread.join();
    delete m_progress;
    // The path is empty when there is no report to show.
    if (!result.reportPath.empty())
        m_hooks.showFile(QString::fromStdString(result.reportPath));
    // A single failed call, a cancel or an unwritten report is enough to turn the closing message
    // into a warning.
    const bool clean = result.failures.empty() && !result.cancelled && !result.reportFailed;
    EndWith(clean ? QMessageBox::Information : QMessageBox::Warning, Summary(result));
}

// Runs before the export starts, so the folder is remembered even if the export then fails.
void WavExportFlow::RememberFolder(const QString& folder) {
    m_config.PutString(WavExportSettings::kLastDirKey, folder.toStdString());
    try {
        m_config.Save();
    } catch (const std::exception&) {
        // The settings file logged why; the export goes on.
    }
}

// Passed twice when there is a text: the first call shows the box, and closing the box calls again
// with an empty text, which ends the flow. deleteLater is used because the callers are the flow's
// own methods, still on the stack.
void WavExportFlow::EndWith(QMessageBox::Icon icon, const QString& text) {
    if (text.isEmpty()) {
        emit finished();
        deleteLater();
        return;
    }
    // Shown without a loop of its own: the flow ends when the box is closed.
    auto* box = new QMessageBox(icon, QStringLiteral("Export"), text, QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this] { EndWith(QMessageBox::NoIcon, QString()); });
    box->show();
}
