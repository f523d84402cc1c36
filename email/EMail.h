#pragma once

#include <string>
#include <vector>

// One message handed to the desktop's mail program: subject, body, recipients and attached
// files. The program is a command (by default "xdg-email"); each value goes to it as one
// argument of its own, never through a shell.
class EMail {
public:
    struct Attachment {
        std::string path;
        std::string name;  // shown to the recipient
    };

    // Results of SendMail besides the mail program's own exit status.
    static constexpr int kHandedOver = 0;
    static constexpr int kNoMailProgram = 1;

    EMail();
    virtual ~EMail();
    EMail(const EMail&) = delete;
    EMail& operator=(const EMail&) = delete;

    // The mail program and its leading arguments, as a command line.
    static void SetMailCommand(const std::string& commandLine);
    static std::string GetMailCommand();
    // How long SendMail waits for the mail program to end before it counts the message as
    // handed over and leaves the temporary files until the program ends.
    static void SetHandOverWait(int milliseconds);

    void SetSubject(const std::string& subject) { m_subject = subject; }
    void SetBody(const std::string& body) { m_body = body; }
    void AddTo(const std::string& address) { m_to.push_back(address); }
    void AddCc(const std::string& address) { m_cc.push_back(address); }
    void AddBcc(const std::string& address) { m_bcc.push_back(address); }
    // A file shown under another name is handed over through a link of that name in a private
    // temporary folder.
    void AddAttachment(const std::string& path, const std::string& name);
    // Files removed once the mail program is done with them, or when the message is dropped.
    void AddTemporary(const std::string& path);
    const std::vector<Attachment>& GetAttachments() const { return m_attachments; }
    void ClearAttachments();

    // 0 when the mail program took the message; its exit status when it refused it; 1 when it
    // cannot be started. The attachments and temporary files go with the message either way.
    // Called on another thread, it starts the mail program on the application's thread (which
    // must be running its event loop) and waits for it there.
    int SendMail();

    // The mail program's arguments for this message.
    std::vector<std::string> BuildArguments(const std::vector<std::string>& files) const;

private:
    int SendMailHere();

    std::string m_subject;
    std::string m_body;
    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    std::vector<std::string> m_bcc;
    std::vector<Attachment> m_attachments;
    std::vector<std::string> m_temporary;
};

// A new unique name "snx..." in a private folder of its own below the temporary folder, for a
// file shown under `name`; the folder goes with the file (RemoveTemporary). Throws
// std::runtime_error "can't create file name".
std::string TempFileName(const std::string& name);
void RemoveTemporary(const std::string& path);
