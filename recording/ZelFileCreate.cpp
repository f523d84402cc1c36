// Starting a new recording.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "core/QmLogger.h"
#include "recording/ZelFile.h"

bool ZelFile::Create(const std::string& path) {
    std::lock_guard lock(m_lock);
    if (m_file)
        m_file->Close();
    Reset();
    try {
        // Never over an existing file: that may be a recording someone still needs.
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        } while (fd == -1 && errno == EINTR);
        if (fd == -1)
            throw Exception(errno == EEXIST ? "Create - file exists"
                                            : "Create - cannot create file");
        ::close(fd);
        auto file = std::make_shared<QmFile>();
        file->OpenExisting(path);
        m_file = file;
        // An empty chunk table of generation 6: the first chunk written lays down the magic.
        m_loadedGeneration = 6;
        m_headerDirty = true;  // the first save writes "HDR1" whatever was set
        SelectWritePassPhrase();
        return true;
    } catch (const std::exception& e) {
        MainLog()->Log("*** ERROR *** ZelFile: Can't create file %s. Error: %s\n", path.c_str(),
                       e.what());
        if (m_file)
            m_file->Close();
        Reset();
        return false;
    }
}
