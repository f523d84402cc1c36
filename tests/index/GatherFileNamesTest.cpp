/*
 * Checks the walk that lists the recordings of a folder in the [scanner] table and links each to
 * the call already indexed for it. SetUp creates that table and a small tree of files; a case may
 * add calls, then runs GatherFileNames and compares the rows. Calls have to be added before the
 * walk, because the link is filled in while gathering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "index/CallsTables.h"
#include "index/ZelDBFileScanner.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace fs = std::filesystem;

namespace {

// Each case runs on every engine the index can live in.
class GatherFileNamesTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        MainLog()->SetFolder(dir.path());
        ASSERT_TRUE(db.Open(test_databases::NewDatabase(GetParam(), dir.File("CallsData.db"))));
        // The cases call GatherFileNames on its own, outside a full scan, so the table it fills
        // has to be created here.
        ZelDBFileScanner::Table_Scanner scanner(db.GetConnection());
        ASSERT_TRUE(scanner.Create());
        rec = dir.File("rec");
        // a_b and axb are told apart only if '_' is not taken as a LIKE wildcard; "empty" stays
        // without files for the cases that need such a folder.
        for (const char* folder : {"S", "a_b", "axb", "empty"})
            fs::create_directories(rec + "/" + folder);
        WriteWholeFile(rec + "/a.zel", "a");
        WriteWholeFile(rec + "/S/b.zel", "b");
        // Not a .zel file, so it must never show up among the gathered rows.
        WriteWholeFile(rec + "/S/notes.txt", "n");
        WriteWholeFile(rec + "/a_b/c.zel", "c");
        WriteWholeFile(rec + "/axb/d.zel", "d");
    }

    // "folder/file call" for every [scanner] row, sorted.
    std::vector<std::string> ScannerRows() {
        // A file without a call has a NULL call_id, which would turn the whole joined text into
        // NULL; it is shown as '-' instead.
        return Column(
            "SELECT f.[path]||'/'||s.[file_name]||' '||coalesce(CAST(s.[call_id] AS TEXT),'-') "
            "FROM [scanner] s "
            "JOIN [folders] f ON f.[folder_id]=s.[folder_id] ORDER BY 1");
    }

    std::vector<std::string> Column(const std::string& sql) {
        return QueryColumn(db.GetConnection(), sql);
    }

    // A [calls] row for a file; returns its id.
    std::string AddCall(const std::string& folder, const std::string& name) {
        auto& calls = *db.CallsTable();
        // An arbitrary time that does not match the file on disk: a call is expected to be linked
        // by folder and name, whatever its times.
        const SQL_TIMESTAMP_STRUCT when{2024, 3, 1, 12, 0, 0, 0};
        calls.folder_id.Set(db.GetFolderID(folder));
        calls.file_name.Set(name);
        calls.file_modified_date.Set(when);
        calls.file_create_date.Set(when);
        calls.last_seen.Set(when);
        calls.read_status.Set(0);
        uint64_t id = 0;
        // The id is asked for only after the insert has succeeded. On failure the check reports it
        // and "0" is returned.
        EXPECT_TRUE(calls.InsertRow() && calls.GetLastInsertId(id));
        return std::to_string(id);
    }

    TempDir dir;
    ZelDBFileScanner db;
    std::string rec;
};

TEST_P(GatherFileNamesTest, RecordsEveryRecordingAndLinksTheKnownOnes) {
    const std::string known = AddCall(rec + "/S", "b.zel");
    ASSERT_TRUE(db.GatherFileNames(rec, true));
    EXPECT_EQ(ScannerRows(), (std::vector<std::string>{
                                 rec + "/S/b.zel " + known,
                                 rec + "/a.zel -",
                                 rec + "/a_b/c.zel -",
                                 rec + "/axb/d.zel -",
                             }));
    // A folder's files are found under that folder alone: a_b and axb stay apart.
    EXPECT_EQ(Column("SELECT count(*) FROM [folders] WHERE [path] LIKE '%a_b';").at(0), "2");
    // With '=' the underscore is a plain character, so only c.zel counts. The LIKE above lets '_'
    // match any character and therefore finds both a_b and axb.
    EXPECT_EQ(Column("SELECT count(*) FROM [scanner] s JOIN [folders] f ON "
                     "f.[folder_id]=s.[folder_id] WHERE f.[path]='" +
                     rec + "/a_b';")
                  .at(0),
              "1");
}

// The trailing slash must not reach the stored path, or the row would read "rec//a.zel". Files in
// S, a_b and axb are left out.
TEST_P(GatherFileNamesTest, NonRecursiveGatherTakesOnlyTheFolderItself) {
    ASSERT_TRUE(db.GatherFileNames(rec + "/", false));
    EXPECT_EQ(ScannerRows(), std::vector<std::string>{rec + "/a.zel -"});
}

// An empty folder is a success with no rows, while a missing one is a failure, so a caller can
// tell "nothing there" from "could not look".
TEST_P(GatherFileNamesTest, EmptyFolderSucceedsAndMissingFolderFailsLeavingNothing) {
    EXPECT_TRUE(db.GatherFileNames(rec + "/empty", true));
    EXPECT_TRUE(ScannerRows().empty());
    EXPECT_FALSE(db.GatherFileNames(rec + "/missing", true));
    EXPECT_TRUE(ScannerRows().empty());
}

TEST_P(GatherFileNamesTest, LongestNameTheFileSystemAllowsIsKeptWhole) {
    // 255 bytes, the most a file name holds here: the column keeps it and the call is found.
    const std::string name = std::string(251, 'x') + ".zel";
    WriteWholeFile(rec + "/empty/" + name, "x");
    // 251 letters and the 4 of ".zel" make 255. A name cut short on either side would no longer
    // match, and the row would end in '-' instead of the id.
    const std::string known = AddCall(rec + "/empty", name);
    ASSERT_TRUE(db.GatherFileNames(rec + "/empty", false));
    EXPECT_EQ(ScannerRows(), std::vector<std::string>{rec + "/empty/" + name + " " + known});
}

TEST_P(GatherFileNamesTest, ManyFilesArriveAcrossSeveralBlocks) {
    const std::string many = dir.File("many");
    fs::create_directories(many);
    // Two full blocks and a rest of 7 rows, so that both the writing of full blocks and that of
    // the last, partly filled one are covered.
    const int count = 2 * static_cast<int>(ZelDBFileScanner::kBlockRows) + 7;
    for (int i = 0; i < count; ++i)
        WriteWholeFile(many + "/" + std::to_string(i) + ".zel", "");
    ASSERT_TRUE(db.GatherFileNames(many, true));
    EXPECT_EQ(Column("SELECT count(*), count(DISTINCT [file_name]) FROM [scanner];").at(0),
              std::to_string(count));
    // Every row must have both times, in whichever block it was written, and no link, as no calls
    // were added.
    EXPECT_EQ(Column("SELECT count(*) FROM [scanner] WHERE [scan_time] IS NULL OR "
                     "[modified_time] IS NULL OR [call_id] IS NOT NULL;")
                  .at(0),
              "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, GatherFileNamesTest, SONNEX_TEST_ENGINES);

}  // namespace
