/*
 * Carries a mailing from the chosen paths to the log entries made after it. SendCalls() picks the
 * single or the batch route; each asks through a replaceable callback, prepares a ZelMail from the
 * dialog's choice and sends it inside Modal(). Only a result of 0 leads to LogSent(), so a
 * cancelled or failed mailing leaves no "sent" entry.
 */
#include "email/dialogs/MailFlow.h"

#include <QMessageBox>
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

void LogSent(ZelFile& recording, const std::string& path) {
    // The security line comes first, so it is written even when the entry in the recording itself
    // fails.
    LogSecurity("Sent zel file %s by email.\n", path.c_str());
    try {
        LogToFile(recording, "Sent call by email");
        recording.Close(true);
    } catch (const std::exception&) {
        // The message has already gone by now, so a failure to log is only reported and does not
        // change the result.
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

void MailFlow::SetAskers(SingleAsker single, MultipleAsker multiple) {
    m_single = std::move(single);
    m_multiple = std::move(multiple);
}

void MailFlow::ShowError(int stringId) {
    QMessageBox::critical(m_window, QStringLiteral("Sonnex"),
                          QString::fromStdString(LoadString(stringId)));
}

template <typename Send>
int MailFlow::Modal(Send send) {
    // The command is read again for each mailing, so a changed setting applies without a new
    // MailFlow. It has to be set before send() runs.
    EMail::SetMailCommand(m_config.GetString("Email.MailCommand", "xdg-email"));
    if (m_window)
        m_window->setEnabled(false);
    // m_window is a QPointer and turns null if the widget is destroyed during the call, hence the
    // second test before enabling it again.
    const int result = send();
    if (m_window)
        m_window->setEnabled(true);
    return result;
}

int MailFlow::SendCalls(const std::vector<std::string>& paths) {
    if (paths.empty())
        return -1;
    return paths.size() == 1 ? SendSingleCall(paths.front()) : SendBatch(paths);
}

int MailFlow::SendSingleCall(const std::string& path) {
    // This one object stays open through the dialog, the template and the sending, and LogSent()
    // finally writes to it and closes it.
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
    // Cancelling returns -1 without a message, whereas a failed mailing below is logged and shown.
    if (!m_single(dialog))
        return -1;
    const MailChoice choice = dialog.Choice();
    ZelMail mail(choice.zip, choice.password);
    mail.ApplyTemplate(
        EmailTemplate::TemplatePath(EmailTemplate::Kind::kSingle, choice.templateName), &recording);
    // The ticked bookmarks are passed whatever the contents; choice.contents tells which form was
    // asked for.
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
    mail.SetLimits(dialog.MaxCount(), dialog.MaxMegabytes());
    // A batch has no single recording for the template to draw on, so a null pointer is passed.
    mail.ApplyTemplate(
        EmailTemplate::TemplatePath(EmailTemplate::Kind::kMulti, choice.templateName), nullptr);
    const int result = Modal([&] { return mail.SendBatch(paths, choice.contents); });
    if (result != 0) {
        MainLog()->Log("EMail - Can't open email session. Operation aborted.\n");
        ShowError(kIdsMailSessionFailed);
        return result;
    }
    // The one result covers the whole batch, so every path is logged. A file that no longer opens
    // still gets its security line, and the loop goes on with the next one.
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
