/*
 * Puts recordings into e-mails as original files, as WAV files or as WAV excerpts of bookmarks,
 * optionally packed into one ZIP archive. SendSingle prepares one call and SendBatch spreads many
 * calls over as many messages as the limits require; both pass their attachments to Send, which
 * builds the archive and calls SendMail. Send clears the attachments but leaves recipients,
 * subject and body, so each message of a batch carries the same ones. ApplyTemplate fills these in
 * and has to be called before sending. Generated files are registered as temporary or tracked in a
 * list so that failed attempts clean up too.
 */
#include "email/ZelMail.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "audio/WavWriter.h"
#include "codecs/Codec.h"
#include "core/QmLogger.h"
#include "email/EmailTags.h"
#include "email/EmailTemplate.h"
#include "email/ZipWriter.h"
#include "recording/ZelFile.h"

namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string Stem(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// A copy of the recording's whole file in 64 KiB blocks; throws std::system_error.
void CopyFile(const std::string& source, const std::string& target) {
    // The smart pointers close both files on each way out, including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(source.c_str(), "rb"), std::fclose);
    if (!in)
        throw std::system_error(errno, std::generic_category(), source);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(target.c_str(), "wb"), std::fclose);
    if (!out)
        throw std::system_error(errno, std::generic_category(), target);
    std::vector<char> block(64 * 1024);
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), in.get())) > 0)
        if (std::fwrite(block.data(), 1, got, out.get()) != got)
            throw std::system_error(errno, std::generic_category(), target);
    // fread returns 0 at the end of the file as well as on an error, so ferror has to tell them
    // apart. The flush brings out write errors that the fclose in the smart pointer would swallow.
    // EIO stands in when errno is 0, as the exception would otherwise say "success".
    if (std::ferror(in.get()) || std::fflush(out.get()) != 0)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), source);
}

// Writes the samples from `from` up to but not including `to`; the caller must keep 0 <= from <=
// to <= samples.size().
bool WriteGsmWav(const std::vector<int16_t>& samples, size_t from, size_t to,
                 const std::string& target) {
    return WriteWav(samples.data() + from, to - from, kFormatGSM610, target);
}

}  // namespace

ZelMail::ZelMail(bool zip, std::string zipPassword)
    : m_zip(zip), m_zipPassword(std::move(zipPassword)) {}

// Zero switches a limit off. Both apply in SendBatch only, and the count only when no archive is
// made.
void ZelMail::SetLimits(unsigned maxCount, unsigned maxMegabytes) {
    m_maxCount = maxCount;
    m_maxMegabytes = maxMegabytes;
}

// Recipients are added to those already set, while subject and body are replaced. Without a
// recording, as for a message about several calls, tags stay in the text unexpanded. An empty path
// changes nothing.
void ZelMail::ApplyTemplate(const std::string& path, ZelFile* recording) {
    if (path.empty())
        return;
    EmailTemplate mailTemplate;
    mailTemplate.Load(path);
    for (const std::string& address : mailTemplate.GetTo())
        AddTo(address);
    for (const std::string& address : mailTemplate.GetCc())
        AddCc(address);
    for (const std::string& address : mailTemplate.GetBcc())
        AddBcc(address);
    SetSubject(recording ? email_tags::ExpandTags(mailTemplate.GetSubject(), *recording, m_fields)
                         : mailTemplate.GetSubject());
    SetBody(recording ? email_tags::ExpandTags(mailTemplate.GetBody(), *recording, m_fields)
                      : mailTemplate.GetBody());
}

// Failures, exceptions included, are logged here and returned as false, so callers don't log them
// again. The target may be left partly written; callers register it for removal before they call.
bool ZelMail::ConvertCallToWav(ZelFile& recording, const std::string& target) {
    const std::string path = recording.GetPath();
    try {
        std::vector<int16_t> samples;
        if (!recording.GetAudio(samples)) {
            MainLog()->Log("EMail - *** Error *** while converting file '%s' to wav.\n",
                           path.c_str());
            return false;
        }
        if (!WriteGsmWav(samples, 0, samples.size(), target)) {
            MainLog()->Log("EMail - *** Error *** while compressing wav file from '%s'.\n",
                           path.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        MainLog()->Log("EMail - *** Error *** error '%s'while converting file '%s' to wav.\n",
                       error.what(), path.c_str());
        return false;
    }
}

// With an archive, the attachments are packed under their shown names and then replaced by the
// archive alone. `source` and `kind` affect only the log text. If packing fails, nothing is sent
// and the attachments are dropped.
int ZelMail::Send(const std::string& zipName, const char* source, Source kind) {
    if (m_zip && !GetAttachments().empty()) {
        std::string archive;
        try {
            archive = TempFileName(zipName);
            // Registered before it is written, so that a half-made archive is removed as well, at
            // the latest with this object.
            AddTemporary(archive);
            ZipWriter zip(m_zipPassword);
            if (!zip.Open(archive))
                throw ZipWriter::Exception("Error creating ZIP file");
            for (const Attachment& file : GetAttachments())
                zip.Add(file.path, file.name);
            if (!zip.Close())
                throw ZipWriter::Exception("Error wrtiting to ZIP file");
        } catch (const std::exception& error) {
            if (kind == Source::kRecording)
                MainLog()->Log("Email - Error '%s' while compressing zel file %s.\n", error.what(),
                               source);
            else
                MainLog()->Log("Email - Error '%s' while compressing file %s.\n", error.what(),
                               source);
            ClearAttachments();
            return kFailed;
        }
        ClearAttachments();
        AddAttachment(archive, zipName);
    }
    const int result = SendMail();
    // The next message of a batch must start without the files of this one.
    ClearAttachments();
    return result;
}

int ZelMail::SendSingle(ZelFile& recording, Contents contents,
                        const std::vector<Bookmark>& bookmarks) {
    const std::string path = recording.GetPath();
    const std::string stem = Stem(path);
    switch (contents) {
        case Contents::kRecording: {
            if (m_zip) {
                // The archive is made from the recording's own file, under its own name.
                AddAttachment(path, FileName(path));
                return Send(stem + ".zip", path.c_str(), Source::kRecording);
            }
            try {
                // The mail program may still be reading after Send returns, so it gets a copy that
                // stays until it ends. The copy already bears the shown name, which spares
                // SendMail a link.
                const std::string copy = TempFileName(FileName(path));
                AddTemporary(copy);
                CopyFile(path, copy);
                AddAttachment(copy, FileName(path));
            } catch (const std::system_error& error) {
                // std::system_error is itself a std::exception, so this handler must come first;
                // the one below takes the rest, such as a failure of TempFileName.
                MainLog()->Log(
                    "Email Tags: *** ERROR *** File error '%s'while making copy of zel file "
                    "'%s'\n",
                    error.what(), path.c_str());
                return kFailed;
            } catch (const std::exception& error) {
                MainLog()->Log(
                    "Email Tags: *** ERROR *** Exception '%s'while making copy of zel file "
                    "'%s'\n",
                    error.what(), path.c_str());
                return kFailed;
            }
            return Send({}, path.c_str());
        }
        case Contents::kWav: {
            std::string wav;
            try {
                wav = TempFileName(stem + ".wav");
            } catch (const std::exception& error) {
                MainLog()->Log(
                    "EMail - *** Error *** error '%s'while converting file '%s' to wav.\n",
                    error.what(), path.c_str());
                return kFailed;
            }
            // Registered before the conversion, so that a failed one leaves no file behind.
            AddTemporary(wav);
            if (!ConvertCallToWav(recording, wav))
                return kFailed;
            AddAttachment(wav, stem + ".wav");
            return Send(stem + ".zip", wav.c_str());
        }
        case Contents::kBookmarks: {
            try {
                std::vector<int16_t> samples;
                // Besides having nothing to cut, an empty recording would make the upper bound n -
                // 1 below negative, and std::clamp is undefined when the upper bound is below the
                // lower one.
                if (!recording.GetAudio(samples) || samples.empty()) {
                    MainLog()->Log("EMail - *** Error *** while converting file '%s' to wav.\n",
                                   path.c_str());
                    return kFailed;
                }
                const auto n = static_cast<int64_t>(samples.size());
                for (const Bookmark& bookmark : bookmarks) {
                    // Keeps each excerpt inside the recording. With 8000 samples, a bookmark from
                    // -100 to 9000 becomes 0 to 8000, and one from 9000 to 9500 becomes 7999 to
                    // 8000, a single sample. If the end lies before the start, the range is empty.
                    const int64_t from = std::clamp<int64_t>(bookmark.start, 0, n - 1);
                    const int64_t to = std::clamp<int64_t>(bookmark.end, from, n);
                    // Each file gets a private folder of its own, so bookmarks with the same name
                    // don't overwrite each other.
                    const std::string wav = TempFileName(bookmark.name + ".wav");
                    AddTemporary(wav);
                    if (!WriteGsmWav(samples, static_cast<size_t>(from), static_cast<size_t>(to),
                                     wav)) {
                        MainLog()->Log(
                            "EMail - *** Error *** while compressing wav file from '%s'.\n",
                            path.c_str());
                        return kFailed;
                    }
                    AddAttachment(wav, bookmark.name + ".wav");
                }
            } catch (const std::exception& error) {
                MainLog()->Log(
                    "EMail - *** Error *** error '%s'while converting file '%s' to wav.\n",
                    error.what(), path.c_str());
                return kFailed;
            }
            return Send("Conversation.zip", path.c_str());
        }
    }
    return kFailed;
}

int ZelMail::SendBatch(const std::vector<std::string>& paths, Contents contents) {
    // Computed in 64 bits so that a large setting doesn't wrap; 0 means no size limit.
    const uint64_t limit = uint64_t{m_maxMegabytes} * kBytesPerMegabyte;
    uint64_t running = 0;
    // The batch's WAV files: they go once its message is handed over.
    std::vector<std::string> wavs;
    auto sendBatch = [&]() -> int {
        // Nothing collected counts as success: this covers an empty list of paths and a first call
        // that alone reaches the size limit.
        if (GetAttachments().empty())
            return 0;
        // Without an archive the mail program reads the WAV files itself.
        if (!m_zip)
            for (const std::string& wav : wavs)
                AddTemporary(wav);
        const int result = Send("Calls.zip", "Calls.zip");
        // Once Send returns, the archive holds the audio or packing has failed, so the WAV files
        // can go at once.
        if (m_zip)
            for (const std::string& wav : wavs)
                RemoveTemporary(wav);
        wavs.clear();
        running = 0;
        return result;
    };
    size_t done = 0;
    for (const std::string& path : paths) {
        std::string attachment = path;
        if (contents == Contents::kWav) {
            ZelFile recording;
            bool converted = false;
            if (recording.Open(path)) {
                try {
                    attachment = TempFileName(Stem(path) + ".wav");
                    // Listed before the conversion, so that the cleanup below also catches a
                    // partly written file.
                    wavs.push_back(attachment);
                    converted = ConvertCallToWav(recording, attachment);
                } catch (const std::exception& error) {
                    MainLog()->Log(
                        "EMail - *** Error *** error '%s'while converting file '%s' to wav.\n",
                        error.what(), path.c_str());
                }
            }
            // One call that can't be opened or converted ends the whole batch. Messages sent
            // earlier stay sent; what was collected for the current one is discarded.
            if (!converted) {
                for (const std::string& wav : wavs)
                    RemoveTemporary(wav);
                ClearAttachments();
                return kFailed;
            }
        }
        std::error_code error;
        // The size on disk counts, also when the files are packed, so an archive is measured
        // before compression.
        const uint64_t size = limit ? std::filesystem::file_size(attachment, error) : 0;
        // Reaching the limit already counts as too much: with a limit of 100 and 60 collected, a
        // file of 40 opens a new message. A file that is over the limit by itself is still sent,
        // in a message of its own.
        const bool over = limit && size + running >= limit;
        // An archive is a single attachment however many calls it holds, so the count matters only
        // without one.
        const bool full = !m_zip && m_maxCount && GetAttachments().size() >= m_maxCount;
        if (full || over) {
            // The new call's WAV file waits for the next message.
            std::string pending;
            if (contents == Contents::kWav) {
                // The newest WAV file is always last in the list. Taken out here, it is neither
                // deleted nor handed over with the message it doesn't belong to.
                pending = wavs.back();
                wavs.pop_back();
            }
            const int result = sendBatch();
            if (!pending.empty())
                wavs.push_back(pending);
            // The first failed message stops the batch; the calls after it are not tried. The
            // waiting WAV file is removed here because no message will carry it.
            if (result != 0) {
                for (const std::string& wav : wavs)
                    RemoveTemporary(wav);
                return result;
            }
        }
        AddAttachment(attachment, Stem(path) + (contents == Contents::kWav ? ".wav" : ".zel"));
        running += size;
        // Counts calls attached, not sent: the last step is reported before the final message goes
        // out.
        if (m_progress)
            m_progress(++done, paths.size());
    }
    // Sends what has gathered since the last full message; its result becomes that of the batch,
    // since earlier failures have already returned.
    const int result = sendBatch();
    for (const std::string& wav : wavs)
        RemoveTemporary(wav);
    return result;
}
