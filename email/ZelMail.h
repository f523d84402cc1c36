#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "email/EMail.h"
#include "recording/Bookmark.h"
#include "recording/ZelBuiltInFields.h"

class ZelFile;

// Messages that carry calls: one call as its recording, as a WAV file or as WAV files of some
// of its bookmarks; several calls as recordings or WAV files, spread over as many messages as
// the attachment limits ask for. The attachments of a message may go into one ZIP archive,
// encrypted when a password is given.
class ZelMail : public EMail {
public:
    enum class Contents { kRecording, kWav, kBookmarks };

    // A failure on this side: a WAV file, a copy or a ZIP archive that cannot be made.
    static constexpr int kFailed = -3;
    static constexpr uint64_t kBytesPerMegabyte = 1000000;

    explicit ZelMail(bool zip = false, std::string zipPassword = {});

    // 0: no limit.
    void SetLimits(unsigned maxCount, unsigned maxMegabytes);
    // Told after each call of a batch is made ready, with the calls done and in all; called on
    // the thread that sends.
    void SetProgress(std::function<void(size_t done, size_t total)> progress) {
        m_progress = std::move(progress);
    }
    // Recipients, subject and body of the template (none for an empty path); subject and body
    // are tag-expanded against the recording when one is given.
    void ApplyTemplate(const std::string& path, ZelFile* recording);
    // The fields whose tags the template may fill in; every field by default.
    void SetFieldAccess(const ZelFieldAccess& fields) { m_fields = fields; }

    // One call; `bookmarks` are the ones chosen for kBookmarks.
    int SendSingle(ZelFile& recording, Contents contents, const std::vector<Bookmark>& bookmarks);
    // Several calls, in order, as recordings or WAV files. Stops at the first failure, whose
    // result it returns; messages sent before it stay sent.
    int SendBatch(const std::vector<std::string>& paths, Contents contents);

    // The whole call as a GSM 06.10 WAV file, whatever the export setting says.
    static bool ConvertCallToWav(ZelFile& recording, const std::string& target);

private:
    // What an archive is made of, as its failure names it.
    enum class Source { kFile, kRecording };
    // Packs the attachments into one archive shown under `zipName` when zipping, then hands the
    // message over.
    int Send(const std::string& zipName, const char* source, Source kind = Source::kFile);

    bool m_zip;
    std::string m_zipPassword;
    ZelFieldAccess m_fields;
    unsigned m_maxCount = 0;
    unsigned m_maxMegabytes = 0;
    std::function<void(size_t, size_t)> m_progress;
};
