#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "recording/ZelBuiltInFields.h"

class QString;
class QWidget;
class XMLSettings;
class SingleCallEmailDlg;
class MultipleCallsEmailDlg;

// "Mail to..." from the program's windows: the dialog, the message handed to the mail program
// (the window disabled meanwhile) and, once it has gone, the audit lines and each call's file
// log entry. `config` is the user's configuration ("Email.MailCommand", the limits).
class MailFlow {
public:
    // Tests answer the dialogs here; by default they are shown modally. False: cancelled.
    using SingleAsker = std::function<bool(SingleCallEmailDlg& dialog)>;
    using MultipleAsker = std::function<bool(MultipleCallsEmailDlg& dialog)>;

    MailFlow(QWidget* window, XMLSettings& config);

    void SetAskers(SingleAsker single, MultipleAsker multiple);
    // The fields the sender may see: the template's tags of the others stay empty. Every field
    // by default.
    void SetFieldAccess(const ZelFieldAccess& fields) { m_fields = fields; }

    // One path: the single-call dialog; several: the multiple-calls dialog. Returns the mail
    // result: 0 when handed over, -1 when cancelled or nothing was sent.
    int SendCalls(const std::vector<std::string>& paths);

private:
    int SendSingleCall(const std::string& path);
    int SendBatch(const std::vector<std::string>& paths);
    void ShowError(int stringId);
    // Prepares and hands over the message beside the window, which is disabled meanwhile but
    // keeps painting; the status bar tells what is being done.
    template <typename Send>
    int Modal(Send send);
    // The main window's status bar text (nothing when the window has no status bar).
    void ShowStatus(const QString& text);

    QPointer<QWidget> m_window;
    XMLSettings& m_config;
    SingleAsker m_single;
    MultipleAsker m_multiple;
    ZelFieldAccess m_fields;
};
