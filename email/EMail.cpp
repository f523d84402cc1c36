/*
 * Hands one message to an external mail program and cleans up the temporary files that travel with
 * it. SendMail moves the work to the application's thread, where SendMailHere gives each
 * attachment its shown name, has BuildArguments turn the message into words, starts the program
 * and waits a limited time for it to end. The command and the wait are shared by the whole
 * process, so a change affects later sends of every EMail object. Temporary files belong to the
 * object until SendMailHere takes them over; after that they go when the program ends or the
 * attempt fails.
 */
#include "email/EMail.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/CommandLine.h"
#include "core/QmLogger.h"

namespace {

// Guards g_command: SendMailHere may read it on the application's thread while another thread sets
// it.
std::mutex g_commandLock;
std::string g_command = "xdg-email";
std::atomic<int> g_handOverWaitMs{15000};

// A name for one file: no folder part, never "." or "..".
std::string SafeFileName(std::string name) {
    // "calls/today.wav" becomes "calls_today.wav", ".." becomes "_.." and an empty name "_", so
    // the result can't lead out of the folder it is appended to.
    for (char& c : name)
        if (c == '/')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

void RemoveAll(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        RemoveTemporary(path);
}

// An address read as an option would change what the mail program does.
bool UsableAddress(const std::string& address) {
    if (address.empty())
        return false;
    if (address.front() != '-')
        return true;
    MainLog()->Log("EMail - ### WARNING ### Recipient '%s' left out: it reads as an option.\n",
                   address.c_str());
    return false;
}

}  // namespace

std::string TempFileName(const std::string& name) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = std::filesystem::current_path(error);
    std::string pattern = (folder / "snxXXXXXX").string();
    // mkdtemp replaces the six X's inside pattern itself, so pattern is then the path of the new
    // folder. The file in it is not created here; that is left to the caller.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("can't create file name");
    return pattern + "/" + SafeFileName(name);
}

// Errors are ignored, so a file that was never created does no harm and its empty folder still
// goes. For a link, the link itself is deleted, not the attachment it points to.
void RemoveTemporary(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Only the private folder TempFileName made, and only once it is empty.
    if (folder.filename().string().rfind("snx", 0) == 0)
        std::filesystem::remove(folder, error);
}

EMail::EMail() = default;

EMail::~EMail() {
    RemoveAll(m_temporary);
}

void EMail::SetMailCommand(const std::string& commandLine) {
    std::lock_guard lock(g_commandLock);
    g_command = commandLine;
}

std::string EMail::GetMailCommand() {
    std::lock_guard lock(g_commandLock);
    return g_command;
}

void EMail::SetHandOverWait(int milliseconds) {
    g_handOverWaitMs = milliseconds;
}

void EMail::AddAttachment(const std::string& path, const std::string& name) {
    m_attachments.push_back({path, name});
}

void EMail::AddTemporary(const std::string& path) {
    m_temporary.push_back(path);
}

void EMail::ClearAttachments() {
    m_attachments.clear();
}

std::vector<std::string> EMail::BuildArguments(const std::vector<std::string>& files) const {
    // The first word is the program; an empty command gives an empty list, which SendMailHere
    // takes as "no mail program". Options come first and the plain To addresses last, e.g.
    // xdg-email --utf8 --cc b@x --subject Hi a@x.
    std::vector<std::string> words = SplitCommandLine(GetMailCommand());
    if (words.empty())
        return words;
    words.push_back("--utf8");
    for (const std::string& address : m_cc)
        if (UsableAddress(address))
            words.insert(words.end(), {"--cc", address});
    for (const std::string& address : m_bcc)
        if (UsableAddress(address))
            words.insert(words.end(), {"--bcc", address});
    if (!m_subject.empty())
        words.insert(words.end(), {"--subject", m_subject});
    if (!m_body.empty())
        words.insert(words.end(), {"--body", m_body});
    for (const std::string& file : files)
        words.insert(words.end(), {"--attach", file});
    for (const std::string& address : m_to)
        if (UsableAddress(address))
            words.push_back(address);
    return words;
}

int EMail::SendMail() {
    // The mail program's process belongs to the application's thread: it may outlive this call
    // (a message still being composed), and only that thread runs on to see it end.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return SendMailHere();
    int result = kNoMailProgram;
    // Blocking keeps result alive until the lambda has written it. On the application's own thread
    // the same call would wait for itself forever, hence the direct call above.
    QMetaObject::invokeMethod(
        application, [this, &result] { result = SendMailHere(); }, Qt::BlockingQueuedConnection);
    return result;
}

int EMail::SendMailHere() {
    // The message takes its temporary files along; whatever happens they go with it.
    std::vector<std::string> temporary;
    // Emptying the member keeps the destructor from deleting files that a still running mail
    // program needs.
    temporary.swap(m_temporary);
    std::vector<std::string> files;
    try {
        for (const Attachment& attachment : m_attachments) {
            const std::string shown = SafeFileName(attachment.name);
            if (std::filesystem::path(attachment.path).filename() == shown) {
                files.push_back(attachment.path);
                continue;
            }
            // The mail program names an attachment after its file.
            const std::string link = TempFileName(shown);
            // Noted before the link exists, so that a failure in the next step still removes the
            // private folder.
            temporary.push_back(link);
            // A relative target would be looked up from the link's own folder, so the path is made
            // absolute first.
            std::filesystem::create_symlink(std::filesystem::absolute(attachment.path), link);
            files.push_back(link);
        }
    } catch (const std::exception& error) {
        MainLog()->Log("EMail - *** ERROR *** Can't prepare the attachments: %s\n", error.what());
        RemoveAll(temporary);
        return kNoMailProgram;
    }

    const std::vector<std::string> words = BuildArguments(files);
    if (words.empty()) {
        RemoveAll(temporary);
        return kNoMailProgram;
    }
    auto* process = new QProcess;
    QStringList arguments;
    for (size_t i = 1; i < words.size(); ++i)
        arguments << QString::fromStdString(words[i]);
    process->setProgram(QString::fromStdString(words.front()));
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted()) {
        MainLog()->Log("EMail - *** ERROR *** The mail program '%s' cannot be started.\n",
                       words.front().c_str());
        delete process;
        RemoveAll(temporary);
        return kNoMailProgram;
    }

    // The window keeps painting while the mail program takes the message.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    timer.start(g_handOverWaitMs.load());
    // If the program has already ended, its finished signal won't come again and the loop would
    // run until the timeout.
    if (process->state() != QProcess::NotRunning)
        loop.exec();

    if (process->state() != QProcess::NotRunning) {
        // Still composing: the files stay until the program ends.
        QObject::connect(process, &QProcess::finished, process, [process, temporary] {
            // The lambda holds its own copy of the list because the EMail object may be gone by
            // then. The process is the sender of this signal, so it is deleted later, not inside
            // its own handler.
            RemoveAll(temporary);
            process->deleteLater();
        });
        return kHandedOver;
    }
    // An exit code has a meaning only after a normal exit; a crash is reported as -1.
    const int status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    RemoveAll(temporary);
    if (status != 0)
        MainLog()->Log("EMail - *** ERROR *** The mail program '%s' ended with %d.\n",
                       words.front().c_str(), status);
    return status;
}
