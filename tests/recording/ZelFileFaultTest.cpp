/*
 * Counts the writes and flushes of one complete save, then repeats the save once for each of them,
 * throwing from the observer at that step, and judges what a fresh open finds. A test describes
 * its save as a SaveKind; Run drives the crashes, Check adds each judgement to an Outcome, and
 * Expect requires zero failures under both crash models. The later tests set up journals, a
 * blocked journal path or file permissions by hand, to pin down when a journal is applied,
 * discarded or left waiting.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <iostream>
#include <optional>

#include "ZelTestBase.h"
#include "recording/ZelFileErase.h"
#include "recording/ZelPayload.h"
#include "recording/ZelSaveJournal.h"
#include "tests/support/OtherUser.h"

// Crash simulation for every kind of save: the save is stopped after each single write,
// truncation or flush in turn, and a fresh object reopens what is on disk. Two crash models:
// the process stops (everything written so far stays), and the machine loses power (everything
// written after the last flush is lost). After either, the recording must open, hold the old
// audio or the new, and show the edited value wholly old or wholly new; no journal is left.
namespace {

using namespace fixture;

// stopPoints counts the runs; the other fields count runs that broke a rule, so they have to end
// at 0.
struct Outcome {
    int stopPoints = 0, unopenable = 0, audioChanged = 0, mixed = 0, journalsLeft = 0;
};

enum class Crash { kProcessStops, kPowerLost };

// One kind of save: the recording it starts from, the change and save, and how to tell the
// old state from the new one after a reopen.
struct SaveKind {
    const char* what;
    std::string original;
    // Runs once to count the steps and once more for each stop, on a fresh copy each time. It must
    // not let the observer's exception out, since Run does not catch it.
    std::function<bool(ZelFile&)> change;  // changes and saves; the result of the save
    // Both false means a half-made change. They are asked of the reopened file, after its audio
    // has been read.
    std::function<bool(ZelFile&)> isOld, isNew;
    std::string oldAudio, newAudio;
};

class ZelFaultTest : public ZelTest {
protected:
    // The files of a recording as they are on disk: the recording and its journal, if any.
    struct DiskState {
        std::string recording;
        std::optional<std::string> journal;
    };
    // A missing journal is nullopt and an empty one an empty string; Restore needs the difference
    // to decide between removing the journal and writing it.
    DiskState Capture(const std::string& path) {
        DiskState state{ReadWholeFile(path), std::nullopt};
        const std::string journal = ZelSaveJournal::PathFor(path);
        if (access(journal.c_str(), F_OK) == 0)
            state.journal = ReadWholeFile(journal);
        return state;
    }
    void Restore(const std::string& path, const DiskState& state) {
        // Written in place, as the page cache would have left the same inode.
        WriteWholeFile(path, state.recording);
        const std::string journal = ZelSaveJournal::PathFor(path);
        if (state.journal)
            WriteWholeFile(journal, *state.journal);
        else
            unlink(journal.c_str());
    }

    Outcome Run(const SaveKind& kind, Crash crash) {
        // Length of a full save in steps. With 3 writes and 2 flushes it is 5, and the loop below
        // makes five saves, the first stopped at step 1 and the last at step 5. The observers are
        // set after Open in both places, so the two counts agree.
        int total = 0;
        {
            const std::string path = Write(kind.original, "count.zel");
            ZelFile file;
            EXPECT_TRUE(file.Open(path)) << kind.what;
            file.SetWriteObserver([&] { ++total; });
            file.SetFlushObserver([&] { ++total; });
            EXPECT_TRUE(kind.change(file)) << kind.what;
        }
        Outcome outcome;
        for (int stopAfter = 1; stopAfter <= total; ++stopAfter) {
            const std::string path = Write(kind.original, "crash.zel");
            // Until the first flush, a power loss gives back the starting bytes. The variable
            // lives outside the block because it is restored after the object is gone.
            DiskState flushed = Capture(path);
            {
                ZelFile file;
                EXPECT_TRUE(file.Open(path));
                int calls = 0;
                auto step = [&] {
                    if (++calls == stopAfter)
                        throw std::runtime_error("crash");
                };
                file.SetWriteObserver(step);
                file.SetFlushObserver([&] {
                    // Captured before step can throw, so a stop at a flush keeps what that flush
                    // made durable.
                    flushed = Capture(path);
                    step();
                });
                kind.change(file);
            }  // the object goes without writing anything more
            if (crash == Crash::kPowerLost)
                Restore(path, flushed);
            ++outcome.stopPoints;
            Check(kind, path, outcome);
        }
        return outcome;
    }

    // Open comes first because it is what finishes or discards a journal; the journal count, the
    // audio and the predicates then look at the outcome. A file that does not open is counted once
    // and not judged further.
    void Check(const SaveKind& kind, const std::string& path, Outcome& outcome) {
        ZelFile reopened;
        if (!reopened.Open(path)) {
            ++outcome.unopenable;
            return;
        }
        if (access(ZelSaveJournal::PathFor(path).c_str(), F_OK) == 0)
            ++outcome.journalsLeft;
        std::vector<uint8_t> raw;
        try {
            reopened.GetRawAudio(raw);
        } catch (const std::exception&) {
            // Audio that cannot be read counts as different audio instead of ending the run; an
            // empty buffer matches neither expected recording.
            raw.clear();
        }
        const bool oldAudio = Str(raw) == kind.oldAudio, newAudio = Str(raw) == kind.newAudio;
        if (!oldAudio && !newAudio)
            ++outcome.audioChanged;
        // Value and audio must come from the same side. After a stopped erase, a file marked as
        // silenced that still has the old audio passes the audio check above, yet counts as mixed.
        const bool isOld = kind.isOld(reopened) && oldAudio;
        const bool isNew = kind.isNew(reopened) && newAudio;
        if (!isOld && !isNew)
            ++outcome.mixed;
    }

    void Expect(const SaveKind& kind) {
        for (const Crash crash : {Crash::kProcessStops, Crash::kPowerLost}) {
            const Outcome o = Run(kind, crash);
            const char* model = crash == Crash::kProcessStops ? "process stops" : "power lost";
            std::cout << "[ fault    ] " << kind.what << " (" << model << "): " << o.stopPoints
                      << " stop points, " << o.unopenable << " unopenable, " << o.audioChanged
                      << " with different audio, " << o.mixed << " neither old nor new"
                      << std::endl;
            // Guards the zeros below: if the observers were not called, there would be no stop
            // points and the other counts would be 0 with nothing tested.
            EXPECT_GT(o.stopPoints, 2) << kind.what;
            EXPECT_EQ(o.unopenable, 0) << kind.what << ", " << model;
            EXPECT_EQ(o.audioChanged, 0) << kind.what << ", " << model;
            EXPECT_EQ(o.mixed, 0) << kind.what << ", " << model;
            EXPECT_EQ(o.journalsLeft, 0) << kind.what << ", " << model;
        }
    }
};

// The step of 5 gives 256 different bytes before the pattern repeats, so audio that ends up
// shifted by a few bytes does not compare equal.
std::string Audio() {
    std::string a(16000, '\0');
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<char>(i * 5 + 3);
    return a;
}

const std::string kHeader = HeaderXml("time=\"1700000000\" format=\"7\"", "call");
const Bookmark kMark{"A bookmark added while reviewing the call", 800, 1600};

bool AddBookmark(ZelFile& file) {
    return file.SetBookmarks({kMark}) && file.Save();
}
// A failed read gives false here and in HasTheBookmark, so unreadable bookmarks count as neither
// old nor new.
bool HasNoBookmark(ZelFile& file) {
    std::vector<Bookmark> marks;
    return file.GetBookmarks(marks) && marks.empty();
}
bool HasTheBookmark(ZelFile& file) {
    std::vector<Bookmark> marks;
    return file.GetBookmarks(marks) && marks.size() == 1 && marks[0].name == kMark.name &&
           marks[0].start == kMark.start && marks[0].end == kMark.end;
}
bool HasChunk(ZelFile& file, const char* name) {
    return file.FindChunk(name) != nullptr;
}

TEST_F(ZelFaultTest, HeaderGrowthInAPlainFile) {
    const std::string audio = Audio();
    Expect({"plain file, bookmark added",
            V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio), Chunk("LOG1", "log text")}),
            AddBookmark, HasNoBookmark, HasTheBookmark, audio, audio});
}

TEST_F(ZelFaultTest, HeaderGrowthInAnEncryptedFile) {
    Keys({"pw"}, "pw", 1);
    const std::string audio = Audio();
    Expect({"encrypted file, bookmark added",
            V6({EncryptedChunk("HDR1", kHeader, "pw"), Chunk("ENC1", U32(2) + U32(4096)),
                EncryptedChunk("WAVE", audio, "pw")}),
            AddBookmark, HasNoBookmark, HasTheBookmark, audio, audio});
}

// The current pass phrase is always also a decryption pass phrase (the encryption settings
// keep it so).
TEST_F(ZelFaultTest, Reencryption) {
    // Both phrases can read, so a reopen can succeed on either side of the change, and
    // GetReadPassPhrase tells which key the file has. A bookmark in a file still under the old
    // phrase matches neither predicate.
    Keys({"old", "new"}, "new", 2);
    const std::string audio = Audio();
    Expect({"re-encryption under a new pass phrase, bookmark added",
            V6({EncryptedChunk("HDR1", kHeader, "old"), Chunk("ENC1", U32(2) + U32(4096)),
                EncryptedChunk("WAVE", audio, "old")}),
            AddBookmark,
            [](ZelFile& f) { return HasNoBookmark(f) && f.GetReadPassPhrase() == "old"; },
            [](ZelFile& f) { return HasTheBookmark(f) && f.GetReadPassPhrase() == "new"; }, audio,
            audio});
}

// The first save of an older recording rewrites it from the start as generation 6.
TEST_F(ZelFaultTest, ConversionOfAnOlderRecording) {
    const std::string audio = Audio();
    V4Header h;
    h.comment = "older call";
    // The older form is a header with the audio straight after it, without chunks. Each predicate
    // ties the generation to the time, so a generation 6 file without the new time counts as
    // mixed.
    Expect({"older recording converted on its first save", h.Bytes() + audio,
            [](ZelFile& f) {
                f.SetTime(1700000000);
                return f.Save();
            },
            [](ZelFile& f) { return f.GetLoadedGeneration() == 4 && f.GetTime() != 1700000000; },
            [](ZelFile& f) { return f.GetLoadedGeneration() == 6 && f.GetTime() == 1700000000; },
            audio, audio});
}

TEST_F(ZelFaultTest, AnnotationSaves) {
    const std::string audio = Audio();
    const std::string original =
        V6({Chunk("HDR1", kHeader), Chunk("LOG1", Str(zelpayload::Compress("first line\r\n"))),
            Chunk("WAVE", audio)});
    auto logHas = [](ZelFile& f, const std::string& text) {
        std::string log;
        return f.GetLog(log) && log.find(text) != std::string::npos;
    };
    // AddLogEntry saves by itself, so no Save follows. The new state needs the first line as well:
    // an entry that replaced the earlier log would count as mixed.
    Expect({"file log entry", original,
            [](ZelFile& f) { return f.AddLogEntry("User '%s': Audio playback", "reviewer"); },
            [&](ZelFile& f) { return !logHas(f, "Audio playback"); },
            [&](ZelFile& f) { return logHas(f, "first line") && logHas(f, "Audio playback"); },
            audio, audio});
    const std::string page(3000, 'p');
    Expect({"score page", original,
            [&](ZelFile& f) {
                f.SetChunkData("SCR1", zelpayload::Compress(page));
                return f.Save();
            },
            [](ZelFile& f) { return !HasChunk(f, "SCR1"); },
            [&](ZelFile& f) {
                std::vector<uint8_t> data;
                std::string text;
                if (!HasChunk(f, "SCR1"))
                    return false;
                f.GetChunkData("SCR1", data);
                return zelpayload::Decompress(data, text) && text == page;
            },
            audio, audio});
    Expect({"file log removed", original,
            [](ZelFile& f) {
                // The removal is written without a Save call, and its exception becomes false here
                // so that it does not end the run.
                try {
                    f.RemoveChunk("LOG1");  // throws where a save gives false
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            [](ZelFile& f) { return HasChunk(f, "LOG1"); },
            [](ZelFile& f) { return !HasChunk(f, "LOG1"); }, audio, audio});
}

TEST_F(ZelFaultTest, ErasedSegment) {
    // Mu-law audio: erasing codes the whole call again, so every audio byte may change.
    std::string audio = Audio();
    // The expected new audio comes from an uninterrupted erase of the same samples and range, read
    // back from disk through a second object.
    std::string erased;
    {
        const std::string path = Write(V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio)}), "e.zel");
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        std::vector<int16_t> samples;
        ASSERT_TRUE(file.GetAudio(samples));
        ASSERT_TRUE(EraseAudioSegment(file, samples, 100, 4000));
        ZelFile reopened;
        file.Close(false);
        ASSERT_TRUE(reopened.Open(path));
        std::vector<uint8_t> raw;
        reopened.GetRawAudio(raw);
        erased = Str(raw);
        // If the two were equal, old and new audio could not be told apart and the run below would
        // prove little.
        ASSERT_NE(erased, audio);
    }
    Expect({"segment erased", V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio)}),
            [](ZelFile& f) {
                std::vector<int16_t> samples;
                return f.GetAudio(samples) && EraseAudioSegment(f, samples, 100, 4000);
            },
            [](ZelFile& f) { return !f.IsSilenced(); }, [](ZelFile& f) { return f.IsSilenced(); },
            audio, erased});
}

TEST_F(ZelFaultTest, StaleOrCutJournalsAreDiscarded) {
    const std::string audio = Audio();
    const std::string original = V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio)});
    const std::string path = Write(original, "stale.zel");
    const std::string journal = ZelSaveJournal::PathFor(path);
    {
        // A whole journal of another file that had this name.
        const std::string other = Write(original, "other.zel");
        ZelFile file;
        ASSERT_TRUE(file.Open(other));
        // The first write stops the save and its journal stays behind. SetBookmarks still
        // succeeds, because it changes the object and writes nothing.
        file.SetWriteObserver([] { throw std::runtime_error("crash"); });
        EXPECT_TRUE(file.SetBookmarks({kMark}));
        EXPECT_FALSE(file.Save());
        // Both recordings hold the same bytes, so this journal, if applied, could give a good
        // recording with the bookmark; the absence of the bookmark is what shows that it was
        // refused.
        ASSERT_EQ(rename(ZelSaveJournal::PathFor(other).c_str(), journal.c_str()), 0);
    }
    const std::string whole = ReadWholeFile(journal);
    for (const std::string& left : {whole, whole.substr(0, whole.size() / 2), std::string("x")}) {
        WriteWholeFile(journal, left);
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_TRUE(HasNoBookmark(file));
        EXPECT_NE(access(journal.c_str(), F_OK), 0) << "the journal is removed";
        file.Close(false);
        EXPECT_EQ(ReadWholeFile(path), original);
    }
}

TEST_F(ZelFaultTest, FailedSaveBeforeTheJournalKeepsTheChangesForTheNextSave) {
    const std::string audio = Audio();
    const std::string path =
        Write(V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio), Chunk("LOG1", "log")}));
    const std::string before = ReadWholeFile(path);
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.SetBookmarks({kMark}));
    // The journal cannot be made: a folder stands where it would go.
    const std::string journal = ZelSaveJournal::PathFor(path);
    ASSERT_EQ(mkdir(journal.c_str(), 0700), 0);
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(ReadWholeFile(path), before);
    // rmdir succeeds on an empty folder alone, so this also shows that the failed save left
    // nothing in it.
    ASSERT_EQ(rmdir(journal.c_str()), 0);
    // The bookmark is not set again: the object has kept the change through the failure.
    EXPECT_TRUE(file.Save());
    file.Close(false);
    ZelFile reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_TRUE(HasTheBookmark(reopened));
    std::vector<uint8_t> raw;
    reopened.GetRawAudio(raw);
    EXPECT_EQ(Str(raw), audio);
}

// A recording someone may read but not write: it opens, reads whole, and refuses a save by
// saying so; when an interrupted save waits beside it, it reads as that save made it, and the
// journal stays for a writer to finish.
TEST_F(ZelFaultTest, ReadOnlyRecordingsAreReadAndRefuseSaves) {
    const std::string audio = Audio();
    const std::string original = V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio)});
    // The other user must be able to pass through the folder, but gets no right to create a
    // journal in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string plain = Write(original, "plain.zel");
    const std::string pending = Write(original, "pending.zel");
    const std::string journal = ZelSaveJournal::PathFor(pending);
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(pending));
        bool journalWhole = false;
        file.SetFlushObserver([&] {
            // Throws at the first flush, when the journal is complete and the recording still
            // untouched, as the checks after the block confirm. Later flushes pass.
            if (!journalWhole) {
                journalWhole = true;
                throw std::runtime_error("crash");
            }
        });
        EXPECT_FALSE(AddBookmark(file));
    }
    ASSERT_EQ(ReadWholeFile(pending), original);
    ASSERT_EQ(access(journal.c_str(), F_OK), 0);
    for (const std::string& path : {plain, pending})
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    const std::string logs = dir.File("logs");
    ASSERT_EQ(mkdir(logs.c_str(), 0777), 0);
    // The mode given to mkdir is cut down by the umask, so the rights are set again; the other
    // user's log has to be written here.
    ASSERT_EQ(chmod(logs.c_str(), 0777), 0);
    const std::string seen = AsOtherUser([&] {
        MainLog()->SetFolder(logs);
        // The findings are gathered as text and compared once outside, with the log line in place
        // of the expected word when something else goes wrong.
        std::string report;
        for (const std::string& path : {plain, pending}) {
            ZelFile file;
            std::vector<uint8_t> raw;
            report += file.Open(path) ? "open" : "unopened " + LastLogLine();
            if (file.IsOpen())
                file.GetRawAudio(raw);
            report += Str(raw) == audio ? " audio" : " other audio";
            report += HasTheBookmark(file) ? " marked" : "";
            const bool saved = AddBookmark(file);
            report += saved ? " saved" : " refused: ";
            if (!saved)
                report += LastLogLine().find("Error: read-only recording") != std::string::npos
                              ? "read-only"
                              : LastLogLine();
            report += "\n";
        }
        return report;
    });
    EXPECT_EQ(seen, "open audio refused: read-only\nopen audio marked refused: read-only\n");
    EXPECT_EQ(ReadWholeFile(plain), original);
    EXPECT_EQ(ReadWholeFile(pending), original);
    EXPECT_EQ(access(journal.c_str(), F_OK), 0) << "the journal waits for a writer";

    // A writer finishes the save on its open.
    ASSERT_EQ(chmod(pending.c_str(), 0644), 0);
    ZelFile writer;
    ASSERT_TRUE(writer.Open(pending));
    EXPECT_TRUE(HasTheBookmark(writer));
    EXPECT_NE(access(journal.c_str(), F_OK), 0);
    writer.Close(false);
    // The change is now in the recording itself and no longer supplied from the journal at reading
    // time.
    EXPECT_NE(ReadWholeFile(pending), original);
}

}  // namespace
