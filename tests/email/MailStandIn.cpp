#include "tests/email/MailStandIn.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "email/EMail.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// The script numbers a message by counting the folders already there, so the first is 0000. It
// ends every argument with a NUL, which keeps line breaks and spaces inside values intact.
// Attachments go into folders 1, 2 and so on, so two files of the same name do not overwrite each
// other. The exit status comes last, so a failing run is recorded too. The folder's path stands in
// single quotes and must not contain one.
MailStandIn::MailStandIn(const std::string& folder, int exitStatus) : m_folder(folder) {
    fs::create_directories(folder + "/messages");
    const std::string script = folder + "/mail-program";
    WriteWholeFile(script,
                   "#!/bin/sh\n"
                   "n=$(ls '" +
                       folder +
                       "/messages' | wc -l)\n"
                       "out='" +
                       folder +
                       "/messages'/$(printf %04d \"$n\")\n"
                       "mkdir \"$out\"\n"
                       "i=0; prev=\n"
                       "for a in \"$@\"; do\n"
                       "  printf '%s\\0' \"$a\" >> \"$out/args\"\n"
                       "  if [ \"$prev\" = --attach ]; then\n"
                       "    i=$((i+1)); mkdir \"$out/$i\"; cp \"$a\" \"$out/$i/\"\n"
                       "  fi\n"
                       "  prev=$a\n"
                       "done\n"
                       "exit " +
                       std::to_string(exitStatus) + "\n");
    chmod(script.c_str(), 0700);
    // The quotes keep the command in one piece when the folder's name contains spaces.
    EMail::SetMailCommand("\"" + script + "\"");
    EMail::SetHandOverWait(20000);
}

MailStandIn::~MailStandIn() {
    EMail::SetMailCommand("xdg-email");
}

std::vector<MailStandIn::Message> MailStandIn::Messages() const {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(m_folder + "/messages"))
        folders.push_back(entry.path().string());
    // A directory is read in no fixed order; the zero-padded numbers make sorting by name the
    // order of sending.
    std::sort(folders.begin(), folders.end());
    std::vector<Message> messages;
    for (const std::string& folder : folders) {
        Message message;
        const std::string args =
            fs::exists(folder + "/args") ? ReadWholeFile(folder + "/args") : "";
        // Cuts at each NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept.
        size_t start = 0;
        for (size_t end = args.find('\0'); end != std::string::npos;
             start = end + 1, end = args.find('\0', start))
            message.arguments.push_back(args.substr(start, end - start));
        for (int i = 1; fs::exists(folder + "/" + std::to_string(i)); ++i)
            for (const auto& file : fs::directory_iterator(folder + "/" + std::to_string(i))) {
                message.files.push_back(file.path().string());
                message.names.push_back(file.path().filename().string());
            }
        messages.push_back(std::move(message));
    }
    return messages;
}
