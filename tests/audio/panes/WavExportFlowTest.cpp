/*
 * Drives the WAV export flow against real recordings in a temporary folder and checks what ends up
 * on disk. Hooks stand in for the file and folder choosers and the file browser, while the modal
 * driver answers message boxes and keeps their texts. A test sets its hooks and settings first and
 * then calls Run, which returns once the flow reports that it has finished. Results are read back
 * from the exported files, the saved configuration and the log kept for a recording.
 */
#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QSignalSpy>
#include <QWidget>
#include <clocale>
#include <filesystem>

#include "audio/WavExportCall.h"
#include "audio/WavExportSettings.h"
#include "audio/panes/WavExportFlow.h"
#include "core/QmLogger.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFile.h"
#include "settings/XMLSettings.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace {

using namespace audio_fixture;

class WavExportFlowTest : public ::testing::Test {
protected:
    // Offered names contain the start time of the call, so the zone and the locale are pinned:
    // 1393751103 then reads 2014-Mar-02-09.05.03 on any machine. tzset must follow setenv for the
    // new zone to apply.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        std::setlocale(LC_TIME, "C");
        MainLog()->SetFolder(dir.path());
        std::filesystem::create_directory(earlier);
        std::filesystem::create_directory(chosen);
        configPath = dir.File("Config.xml");
        config.Load(configPath);
        // Held in memory only. The file on disk gets a folder when the flow saves one, which is
        // how the tests tell a remembered folder from this starting value.
        config.PutString(WavExportSettings::kLastDirKey, earlier);
        WriteCall(good, Voice(1600), Header("12", "555", 1393751103, 1));
        // The empty caller makes this call appear as "unknown caller" in its file name.
        WriteCall(other, Voice(800), Header("13", "", 1393751104, 2));
        WriteWholeFile(bad, "not a recording");
        window.show();
    }

    // Starts the export and waits until it is over, the driver answering its boxes.
    void Run(const std::vector<std::string>& paths) {
        auto* flow = new WavExportFlow(&window, config, "anna", hooks);
        flow->SetFieldAccess(fields);
        // Attached before Start, because a flow that fails early may finish inside Start and a
        // later spy would miss the signal.
        QSignalSpy finished(flow, &WavExportFlow::finished);
        flow->Start(paths);
        // Progress is looked at only while the flow is still running. If it finished inside Start,
        // progressShown keeps its former value.
        if (finished.isEmpty())
            progressShown = flow->Progress() && flow->Progress()->isVisible();
        // The spy is checked before waiting, since wait() needs a new emission and would run into
        // the 20 second limit if the signal had already come.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
    }
    // Reads the file through a second settings object, so a value merely set in config does not
    // count as saved.
    std::string SavedLastDir() const {
        XMLSettings reread;
        reread.Load(configPath);
        return reread.GetString(WavExportSettings::kLastDirKey);
    }

    // Members are built in this order: the application must exist before the widget, and dir
    // before the paths made from it.
    QApplication& app = TestApplication();
    TempDir dir;
    const std::string earlier = dir.File("earlier"), chosen = dir.File("chosen");
    const std::string good = dir.File("good.zel"), other = dir.File("other.zel"),
                      bad = dir.File("bad.zel");
    std::string configPath;
    XMLSettings config;
    QWidget window;
    ModalDriver driver;
    WavExportFlow::Hooks hooks;
    ZelFieldAccess fields;
    bool progressShown = false;
};

// One call: the file chooser offers the suggested name in the remembered folder, the chosen file
// gets the configured coding, and the chosen folder is remembered.
TEST_F(WavExportFlowTest, OneCallGoesToTheChosenFileAndItsFolderIsRemembered) {
    config.PutString(WavExportSettings::kCodecKey, "adpcm");
    QString offered;
    hooks.chooseFile = [&](QWidget*, const QString& suggested) {
        offered = suggested;
        return QString::fromStdString(chosen + "/mine.wav");
    };
    // Opening the folder chooser for a single call fails the test.
    hooks.chooseFolder = [](QWidget*, const QString&) -> QString {
        ADD_FAILURE() << "one call needs no folder";
        return {};
    };
    Run({good});
    EXPECT_EQ(offered.toStdString(), earlier + "/Ext12 - 555 - 2014-Mar-02-09.05.03.wav");
    const std::string wav = ReadWholeFile(chosen + "/mine.wav");
    // 1600 samples need 4 blocks, as 3 hold only 1515. At 256 bytes a block plus 48 bytes ahead of
    // the data, the file has 1072 bytes.
    ASSERT_EQ(wav.size(), 48u + 4 * 256);  // 1600 samples in blocks of 505
    // Byte 20 is the low byte of the format tag in a WAV header; 17 is IMA ADPCM, so the
    // configured codec was used.
    EXPECT_EQ(wav[20], 17);
    EXPECT_EQ(SavedLastDir(), chosen);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(driver.texts.isEmpty()) << driver.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(FileLog(good).find("Exported as .wav file"), std::string::npos);
}

// The exporting user's hidden fields are not in the name the chooser offers.
TEST_F(WavExportFlowTest, TheOfferedNameLeavesOutTheFieldsTheUserMayNotSee) {
    // Allows each built-in field except caller and extension, so a change in the offered name
    // comes from these two alone.
    std::vector<std::string> seen;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        if (field.key != zel_field::kCallerId && field.key != zel_field::kExtension)
            seen.push_back(field.key);
    fields = ZelFieldAccess::Only(seen);
    QString offered;
    hooks.chooseFile = [&](QWidget*, const QString& suggested) {
        offered = suggested;
        // A null name means the chooser was cancelled; the offered name is all this test needs.
        return QString();
    };
    Run({good});
    // A hidden extension leaves a bare "Ext", and a hidden caller reads just like a missing one.
    EXPECT_EQ(offered.toStdString(), earlier + "/Ext - unknown caller - 2014-Mar-02-09.05.03.wav");
}

// A call that cannot be exported is told before any chooser; a cancelled chooser writes
// nothing and remembers nothing.
TEST_F(WavExportFlowTest, OneCallThatCannotBeExportedIsToldAndCancelChangesNothing) {
    // A valid recording with a header but no samples, so it opens and fails only for want of
    // audio.
    const std::string silent = dir.File("silent.zel");
    WriteCall(silent, {}, Header("1"));
    int chooserCalls = 0;
    hooks.chooseFile = [&](QWidget*, const QString&) {
        ++chooserCalls;
        return QString();
    };
    const std::pair<std::string, QString> cases[] = {
        {bad, QStringLiteral("Error opening the file.")},
        {silent, QStringLiteral("The call contains no audio.")},
    };
    for (const auto& [path, text] : cases) {
        // The driver collects texts across runs, so they are cleared to compare exactly one box
        // per case.
        driver.texts.clear();
        Run({path});
        EXPECT_EQ(driver.texts, QStringList{text});
    }
    EXPECT_EQ(chooserCalls, 0);

    driver.texts.clear();
    Run({good});
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_TRUE(driver.texts.isEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(chosen));
    EXPECT_EQ(SavedLastDir(), "");  // never saved
}

// A file that cannot be written: the closing message names it and says why.
TEST_F(WavExportFlowTest, OneCallWhoseFileCannotBeWrittenSaysWhichAndWhy) {
    // The folder "gone" is never created, so opening the target fails with the system error quoted
    // in the message.
    const std::string target = dir.File("gone/call.wav");
    hooks.chooseFile = [&](QWidget*, const QString&) { return QString::fromStdString(target); };
    Run({good});
    EXPECT_EQ(driver.texts, QStringList{QString::fromStdString(
                                "Export as wav file failed.\n\n" + target +
                                ": the WAV file cannot be written (No such file or directory).")});
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Several calls: the folder chooser starts at the remembered folder, the work shows progress,
// the report is shown in the file browser, and the closing message counts the calls and names
// the one that failed.
TEST_F(WavExportFlowTest, SeveralCallsGoToTheChosenFolderWithReportAndSummary) {
    QString start;
    hooks.chooseFolder = [&](QWidget*, const QString& folder) {
        start = folder;
        return QString::fromStdString(chosen);
    };
    QStringList shown;
    hooks.showFile = [&](const QString& path) { shown << path; };
    // The damaged file stands between the two good ones, so the second export also shows that a
    // failure does not stop the batch. The last path does not exist, which gives a different
    // reason in the summary.
    Run({good, bad, other, dir.File("gone.zel")});

    EXPECT_EQ(start.toStdString(), earlier);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(SavedLastDir(), chosen);
    // Fatal, because first() below needs an element.
    ASSERT_EQ(shown.size(), 1);
    const std::string report = shown.first().toStdString();
    EXPECT_EQ(std::filesystem::path(report).parent_path(), chosen);
    // The list names the two files written, and nothing else.
    const std::string list = ReadWholeFile(report);
    const std::string first = "Ext12 - 555 - 2014-Mar-02-09.05.03.wav";
    const std::string second = "Ext13 - unknown caller - 2014-Mar-02-09.05.04.wav";
    // The match runs from the blank line before the first name to the total, so an entry for the
    // damaged call between the two names would break it.
    EXPECT_NE(list.find("\r\n\r\n" + first + "\r\n" + second + "\r\n\r\nTotal Calls:    2\r\n"),
              std::string::npos)
        << list;
    // A failed call listed with an empty header would appear with no caller and a start time of
    // zero, which is in 1970.
    EXPECT_EQ(list.find("unknown caller - 1970"), std::string::npos) << list;
    EXPECT_TRUE(std::filesystem::exists(chosen + "/" + first));
    EXPECT_TRUE(std::filesystem::exists(chosen + "/" + second));
    ASSERT_EQ(driver.texts.size(), 1);
    const std::string summary = driver.texts.first().toStdString();
    // rfind with position 0 matches only at the start, so the count must open the message.
    EXPECT_EQ(summary.rfind("2 of 4 calls exported.", 0), 0u) << summary;
    EXPECT_NE(summary.find(bad + ": the recording cannot be opened: it is damaged"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find(dir.File("gone.zel") +
                           ": the recording cannot be opened: there is no such file"),
              std::string::npos)
        << summary;
}

}  // namespace
