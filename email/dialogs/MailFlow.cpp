/*
 * Takes calls from the user's request to the mail program: it asks through a dialog, sets up a
 * ZelMail from the answers, sends it on a worker thread and logs what went out. The single-call
 * and batch paths differ in dialog and template but share Modal, which blocks the caller while the
 * window repaints. Widgets are read and templates applied on the calling thread before the worker
 * starts. Log entries are written only after the send has returned 0.
 */
#include "email/dialogs/MailFlow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>
#include <QWidget>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringIds.h"
#include "core/StringTable.h"
#include "email/EmailTemplate.h"
#include "email/ZelMail.h"
#include "email/dialogs/MailDialogs.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "settings/XMLSettings.h"

namespace {

// The audit line comes first, so it is written even if the recording refuses its log entry. An
// exception there ends as a warning, because the message has already gone and the send counts as
// done.
void LogSent(ZelFile& recording, const std::string& path) {
    LogSecurity("Sent zel file %s by email.\n", path.c_str());
    try {
        LogToFile(recording, "Sent call by email");
        recording.Close(true);
    } catch (const std::exception&) {
        MainLog()->Log(
            "EMail - ### WARNING ### Can't open Zel file '%s' while logging operation.\n",
            path.c_str());
    }
}

}  // namespace

MailFlow::MailFlow(QWidget* window, XMLSettings& config) : m_window(window), m_config(config) {
    m_single = [](SingleCallEmailDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_multiple = [](MultipleCallsEmailDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
}

// Replaces both askers together; each must be callable, since the send paths call them without
// testing.
void MailFlow::SetAskers(SingleAsker single, MultipleAsker multiple) {
    m_single = std::move(single);
    m_multiple = std::move(multiple);
}

void MailFlow::ShowError(int stringId) {
    QMessageBox::critical(m_window, QStringLiteral("Sonnex"),
                          QString::fromStdString(LoadString(stringId)));
}

// The window given may be a child widget, so the status bar is looked up on its top-level window.
void MailFlow::ShowStatus(const QString& text) {
    auto* main = m_window ? qobject_cast<QMainWindow*>(m_window->window()) : nullptr;
    if (main && main->statusBar())
        main->statusBar()->showMessage(text);
}

// Runs `send` on a new thread and returns its result. `send` is captured by reference, which holds
// because the thread is waited for before this returns; it must let no exception out, as one
// leaving a thread function ends the program.
template <typename Send>
int MailFlow::Modal(Send send) {
    EMail::SetMailCommand(m_config.GetString("Email.MailCommand", "xdg-email"));
    if (m_window)
        m_window->setEnabled(false);
    ShowStatus(QObject::tr("Preparing the message..."));
    // WAV files and archives of many calls take a while to make; the window keeps painting. The
    // mail program itself is started back on this thread (EMail::SendMail).
    int result = -1;
    QEventLoop loop;
    QThread* thread = QThread::create([&result, &send] { result = send(); });
    // Connected before the start, so the end of a very short send is not missed; the quit is
    // queued to this thread and takes effect once the loop runs.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while running.
    thread->wait();
    delete thread;
    ShowStatus(QString());
    // Tested again, since the window may have been destroyed by an event handled in the loop.
    if (m_window)
        m_window->setEnabled(true);
    return result;
}

int MailFlow::SendCalls(const std::vector<std::string>& paths) {
    if (paths.empty())
        return -1;
    return paths.size() == 1 ? SendSingleCall(paths.front()) : SendBatch(paths);
}

// The recording stays open from the dialog to the log entry: it supplies the bookmarks, the
// template's tags, the attachment and finally the place for the entry.
int MailFlow::SendSingleCall(const std::string& path) {
    ZelFile recording;
    if (!recording.Open(path)) {
        MainLog()->Log("EMail - Can't open file %s for sending. Operation aborted.\n",
                       path.c_str());
        ShowError(kIdsMailCannotOpen);
        return -1;
    }
    std::vector<Bookmark> bookmarks;
    recording.GetBookmarks(bookmarks);
    SingleCallEmailDlg dialog(bookmarks, m_window);
    if (!m_single(dialog))
        return -1;
    const MailChoice choice = dialog.Choice();
    ZelMail mail(choice.zip, choice.password);
    // Has to precede ApplyTemplate, which fills in the tags these fields allow.
    mail.SetFieldAccess(m_fields);
    mail.ApplyTemplate(
        EmailTemplate::TemplatePath(EmailTemplate::Kind::kSingle, choice.templateName), &recording);
    // Taken here because the worker must not touch widgets.
    const std::vector<Bookmark> chosen = dialog.CheckedBookmarks();
    const int result = Modal([&] { return mail.SendSingle(recording, choice.contents, chosen); });
    if (result != 0) {
        MainLog()->Log("EMail - Can't open email session. Operation aborted.\n");
        ShowError(kIdsMailSessionFailed);
        return result;
    }
    LogSent(recording, path);
    return 0;
}

int MailFlow::SendBatch(const std::vector<std::string>& paths) {
    MultipleCallsEmailDlg dialog(m_config, m_window);
    if (!m_multiple(dialog))
        return -1;
    const MailChoice choice = dialog.Choice();
    ZelMail mail(choice.zip, choice.password);
    mail.SetFieldAccess(m_fields);
    mail.SetLimits(dialog.MaxCount(), dialog.MaxMegabytes());
    // No single recording stands for the whole batch, so subject and body are not expanded against
    // one.
    mail.ApplyTemplate(
        EmailTemplate::TemplatePath(EmailTemplate::Kind::kMulti, choice.templateName), nullptr);
    auto* main = m_window ? qobject_cast<QMainWindow*>(m_window->window()) : nullptr;
    // The queued progress calls may run after the status bar is gone; the guarded pointer then
    // reads null.
    QPointer<QStatusBar> bar = main ? main->statusBar() : nullptr;
    mail.SetProgress([bar](size_t done, size_t total) {
        // Progress is reported on the worker thread, so the text is posted to the application
        // object's thread, where widgets may be used.
        QMetaObject::invokeMethod(qApp, [bar, done, total] {
            if (bar)
                bar->showMessage(
                    QObject::tr("Preparing the message: %1 of %2 calls").arg(done).arg(total));
        });
    });
    const int result = Modal([&] { return mail.SendBatch(paths, choice.contents); });
    if (result != 0) {
        MainLog()->Log("EMail - Can't open email session. Operation aborted.\n");
        ShowError(kIdsMailSessionFailed);
        return result;
    }
    // Each call is opened afresh for its entry. One that no longer opens still gets its audit
    // line, and the others go on.
    for (const std::string& path : paths) {
        ZelFile recording;
        if (recording.Open(path)) {
            LogSent(recording, path);
        } else {
            LogSecurity("Sent zel file %s by email.\n", path.c_str());
            MainLog()->Log(
                "EMail - ### WARNING ### Can't open Zel file '%s' while logging operation.\n",
                path.c_str());
        }
    }
    return 0;
}
