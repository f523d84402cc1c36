#pragma once

#include <string>
#include <vector>

// A stand-in mail program: a script set as the mail command that keeps, for every message, the
// arguments it was given and a copy of every attached file.
class MailStandIn {
public:
    struct Message {
        std::vector<std::string> arguments;  // without the program
        std::vector<std::string> files;      // copies, in attachment order
        std::vector<std::string> names;      // the attachments' file names
    };

    // `exitStatus` is what the script ends with.
    explicit MailStandIn(const std::string& folder, int exitStatus = 0);
    ~MailStandIn();

    std::vector<Message> Messages() const;

private:
    std::string m_folder;
};
