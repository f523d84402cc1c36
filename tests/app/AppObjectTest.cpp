/*
 * Checks the application object from outside: how it picks a document kind from a path, lists
 * report files, words the status bar, ends its logs after a failed start and hands library
 * settings to the index service. Two tests call static functions alone; the others build an
 * application object local to the test, since Qt allows one at a time. Tests that touch program
 * files first point SONNEX_DATA_ROOT at a temporary folder. The environment outlives a test, so
 * each of these sets the root anew.
 */
#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include "app/LoadingDlg.h"
#include "app/SonnexApp.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "core/Singleton.h"
#include "index/ZelDBCache.h"
#include "settings/XMLGlobal.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = CSonnexApp::DocumentKind;

// The ending is compared without regard to case and needs no dot: nodot_zel gives None just as
// call.zel does. What matches neither ending falls back to CallList, even an empty path, so the
// function must cope with fewer than three characters.
TEST(AppObjectTest, DocumentsOpenByTheLastThreeCharactersOfTheirName) {
    struct Case {
        const char* path;
        bool reports;
        Kind kind;
    };
    // Daily.rpt stands here with both values of reports: true gives Report, false drops it to the
    // CallList fallback. The zel rows give None either way.
    const Case cases[] = {
        {"/rec/call.zel", true, Kind::None},
        {"/rec/CALL.ZEL", false, Kind::None},
        {"/cfg/Reports/Daily.rpt", true, Kind::Report},
        {"/cfg/Reports/Daily.RPT", true, Kind::Report},
        {"/cfg/Reports/Daily.rpt", false, Kind::CallList},
        {"/cfg/Lists/monday.zll", true, Kind::CallList},
        {"/cfg/Lists/nodot_zel", true, Kind::None},
        {"", true, Kind::CallList},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSonnexApp::DocumentKindForPath(QString::fromUtf8(c.path), c.reports), c.kind)
            << c.path;
}

TEST(AppObjectTest, ReportListSkipsUnderscoreNamesAndFoldersAndIsRebuiltNotAppended) {
    TempDir root;
    setenv("SONNEX_DATA_ROOT", root.path().c_str(), 1);
    MainLog()->SetFolder(GetLogFolder());
    const std::string reports = GetDataFolder() + "/Reports";
    // A folder with the report ending, which a check of the name alone would list. Making it also
    // creates Reports, which the file writes below need.
    CreateFolderChain(reports + "/folder.rpt");
    WriteWholeFile(reports + "/Daily calls.rpt", "<Report/>");
    WriteWholeFile(reports + "/_draft.rpt", "<Report/>");
    WriteWholeFile(reports + "/notes.txt", "");

    int argc = 1;
    char name[] = "sonnex";
    char* argv[] = {name, nullptr};
    CSonnexApp app(argc, argv);
    app.BuildReportList();
    app.BuildReportList();
    // One of the four entries qualifies; a second run that appended would give 2. The assertion
    // also guards the index 0 used next.
    ASSERT_EQ(app.ReportList().size(), 1u);
    EXPECT_EQ(app.ReportList()[0].path.toStdString(), reports + "/Daily calls.rpt");
    EXPECT_EQ(app.ReportList()[0].title, QStringLiteral("Daily calls"));
    EXPECT_NE(ReadWholeFile(MainLog()->GetCurrentPath())
                  .find("Adding report '" + reports + "/Daily calls.rpt' to reports list\n"),
              std::string::npos);
}

TEST(AppObjectTest, LoadingBoxShowsTheBareVersionText) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const LoadingDlg box(QStringLiteral("2.0.0.1"));
    QStringList texts;
    for (const QLabel* label : box.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("2.0.0.1"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.join('|').contains(QStringLiteral("Version")))
        << texts.join('|').toStdString();
}

TEST(AppObjectTest, AStartThatFailsAfterItsBannerEndsItInBothLogs) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir root;
    setenv("SONNEX_DATA_ROOT", root.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.path().c_str(), 1);
    CreateFolderChain(root.path() + "/Quillmoor/Sonnex/Configuration");
    // Malformed XML makes reading the installation's settings throw, and a damaged file is not
    // replaced with fresh values, so the start has to fail.
    WriteWholeFile(root.path() + "/Quillmoor/Sonnex/Configuration/install.xml", "<broken");
    int argc = 1;
    char name[] = "sonnex";
    char* argv[] = {name, nullptr};
    CSonnexApp app(argc, argv);
    // Answers the box that reports the damaged file.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    // Started before InitInstance, which waits in the box's own event loop. The timer repeats, so
    // a box that opens late is still closed.
    closer.start(20);
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance(0);
    const std::string logs = root.path() + "/Quillmoor/Sonnex/Log/";
    for (const std::string& log :
         {ReadWholeFile(logs + "SNX_Debug.txt"), ReadWholeFile(logs + "SNX_Sec.txt")}) {
        // Each search begins where the one before matched, which proves the order: start, end,
        // then the line of 80 asterisks. The assertions keep npos from being used as a starting
        // point.
        const auto started = log.find("starting up.\n");
        ASSERT_NE(started, std::string::npos) << log;
        const auto ended = log.find("Sonnex 2 application ended.\n", started);
        ASSERT_NE(ended, std::string::npos) << log;
        EXPECT_NE(log.find(std::string(80, '*') + "\n", ended), std::string::npos) << log;
    }
}

// The status bar follows a scan with its own count and says what it did when it ends; a scan
// that wrote nothing leaves it empty, and notices that are not about progress leave it alone.
TEST(AppObjectTest, TheStatusBarTellsTheCountOfTheScanAndItsEnd) {
    // Holds the current default locale, put back at the end. The expected texts group digits the
    // American way, 3280 as 3,280, so the locale must be fixed.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A second number of -1 means no total is known, which selects the "found" wording. The end
    // texts take the last number: {2, -1, 1} gives "1 call indexed".
    const struct {
        int code;
        ZelDBCache::Status status;
        const char* text;  // nullptr: left as it is
    } cases[] = {
        {ZelDBCache::kProgress, {"", 3280, -1, 0}, "Looking for calls: 3,280 found"},
        {ZelDBCache::kProgress, {"", 12, 3280, 0}, "Indexing calls: 12 of 3,280"},
        {ZelDBCache::kFullScanEnd, {"", 3280, -1, 3280}, "3,280 calls indexed"},
        {ZelDBCache::kScanComplete, {"", 3280, -1, 3280}, "3,280 calls indexed"},
        {ZelDBCache::kScanEnd, {"", 2, -1, 1}, "1 call indexed"},
        {ZelDBCache::kScanEnd, {"", 1, -1, 0}, ""},
        {ZelDBCache::kScanComplete, {"", 0, -1, 0}, ""},
        {ZelDBCache::kCallsChanged, {"", 1, -1, 1}, nullptr},
        {ZelDBCache::kGatheringStarts, {"", 0, -1, 0}, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> text = CSonnexApp::ScanStatusText(c.code, c.status);
        if (!c.text)
            EXPECT_FALSE(text.has_value()) << c.code;
        else
            EXPECT_EQ(text.value_or("<none>").toStdString(), c.text) << c.code;
    }
    QLocale::setDefault(before);
}

TEST(AppObjectTest, LibrarySettingsReachTheRunningIndexServiceAtOnce) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir root;
    setenv("SONNEX_DATA_ROOT", root.path().c_str(), 1);
    MainLog()->SetFolder(GetLogFolder());
    int argc = 1;
    char name[] = "sonnex";
    char* argv[] = {name, nullptr};
    CSonnexApp app(argc, argv);
    auto cache = ZelDBCache::Instance();
    XMLGlobal& settings = app.GlobalSettings();
    struct Case {
        bool polling;
        int delay;
        std::vector<std::string> folders;
    };
    // The rounds differ in every setting, so values left from the first cannot satisfy the second.
    // PutList replaces the old entries, so round two expects two folders, not three.
    const Case cases[] = {{false, 45, {root.path() + "/a"}},
                          {true, 3600, {root.path() + "/a", root.path() + "/b"}}};
    for (const Case& c : cases) {
        settings.PutBool("Cache.PollingScan", c.polling);
        settings.PutInt("Cache.PollingDelay", c.delay);
        settings.PutList("Cache.Folders", "Folder", c.folders);
        app.ApplyLibrarySettings();
        const ZelDBCache::Options options = cache->ReadOptions();
        EXPECT_EQ(options.pollingScan, c.polling);
        EXPECT_EQ(options.pollingDelay, static_cast<uint32_t>(c.delay));
        EXPECT_EQ(cache->GetWatchFolders(), c.folders);
    }
    // The service is shared by the whole process, so it is released here, while the temporary
    // folder still exists; root is destroyed only as the scope closes.
    Singleton<ZelDBCache>::Release();
}

}  // namespace
