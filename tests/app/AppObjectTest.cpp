#include <gtest/gtest.h>

#include <string>

#include "app/SonnexApp.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = CSonnexApp::DocumentKind;

TEST(AppObjectTest, DocumentsOpenByTheLastThreeCharactersOfTheirName) {
    struct Case {
        const char* path;
        bool reports;
        Kind kind;
    };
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
    ASSERT_EQ(app.ReportList().size(), 1u);
    EXPECT_EQ(app.ReportList()[0].path.toStdString(), reports + "/Daily calls.rpt");
    EXPECT_EQ(app.ReportList()[0].title, QStringLiteral("Daily calls"));
    EXPECT_NE(ReadWholeFile(MainLog()->GetCurrentPath())
                  .find("Adding report '" + reports + "/Daily calls.rpt' to reports list\n"),
              std::string::npos);
}

}  // namespace
