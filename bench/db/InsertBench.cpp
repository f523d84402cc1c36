// Inserting scanner rows: 1,000,000 rows in blocks of 10,000 inside one transaction, through
// ODBCTable and through the native SQLite API with one prepared statement.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/QmLogger.h"
#include "db/FileUrl.h"
#include "db/ODBCTable.h"
#include "db/ZelDatabase.h"

namespace {

// A full run is 100 blocks. The plain-text benchmark has no final flush and needs a row count that
// divides evenly by kBlock.
constexpr int kRows = 1000000;
constexpr size_t kBlock = 10000;

// Declares the same five columns, in the same order, as the CREATE TABLE text in BM_NativeSqlite;
// change both together or the comparison no longer holds.
class ScannerTable : public ODBCTable {
public:
    explicit ScannerTable(ODBCClient::ConnectionPtr connection)
        : ODBCTable("[scanner]", std::move(connection), true) {
        AddField(folder_id, "[folder_id]");
        AddField(call_id, "[call_id]");
        AddField(file_name, "[file_name]");
        AddField(modified_time, "[modified_time]");
        AddField(scan_time, "[scan_time]");
    }
    ODBCField<uint64_t> folder_id;
    ODBCField<uint64_t> call_id;
    ODBCField<ODBCWideText, 256> file_name;
    ODBCField<SQL_TIMESTAMP_STRUCT> modified_time;
    ODBCField<SQL_TIMESTAMP_STRUCT> scan_time;
};

// Deletes the file left by an earlier run, so each benchmark starts from an empty database.
// Removing a file that does not exist is no error.
std::string FreshFile(const char* name) {
    const std::string folder = std::filesystem::temp_directory_path() / "sonnex-bench-db";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    std::filesystem::remove(path);
    return path;
}

std::string FileName(int i) {
    // Seven digits hold every index below kRows, so all names have the same length: 42 gives
    // "call0000042.zel".
    char name[32];
    std::snprintf(name, sizeof(name), "call%07d.zel", i);
    return name;
}

const SQL_TIMESTAMP_STRUCT kModified{2024, 5, 17, 10, 11, 12, 0};
const SQL_TIMESTAMP_STRUCT kScanned{2024, 5, 18, 8, 0, 0, 0};

// Takes a statement of its own, so BEGIN and COMMIT do not disturb the insert prepared on the
// table's statement.
void Exec(const ODBCClient::ConnectionPtr& connection, const char* sql) {
    auto statement = ODBCClient::AllocStatement(connection);
    ODBCClient::ExecDirect(sql, *statement);
}

ODBCClient::ConnectionPtr Connect(const std::string& path) {
    ODBCClient client;
    std::string completed;
    auto connection = ODBCClient::DriverConnect(
        ZelDatabase::MakeConnectionString(PathToFileUrl(path)), completed);
    if (connection)
        Exec(connection, "PRAGMA temp_store=1;");
    return connection;
}

// Folder ids cycle from 1 to 50: row 49 gets 50 and row 50 gets 1 again. call_id is not set, and
// the native benchmark binds it as null.
void SetRow(ScannerTable& table, int i) {
    table.folder_id.Set(1 + i % 50);
    table.file_name.Set(FileName(i));
    table.modified_time.Set(kModified);
    table.scan_time.Set(kScanned);
}

void BM_OdbcTableBlocks(benchmark::State& state) {
    for (auto _ : state) {
        // Connecting and creating the table fall inside the timed loop here, as in the other two
        // benchmarks.
        auto connection = Connect(FreshFile("odbc.db"));
        if (!connection) {
            state.SkipWithError("no connection");
            return;
        }
        ScannerTable table(connection);
        table.Create();
        Exec(connection, "BEGIN TRANSACTION;");
        bool ok = table.PrepareInsertOrUpdateBulk(kBlock);
        // The first failure ends the loop and, through `ok`, skips the flush. The COMMIT still
        // runs, so the transaction is closed either way.
        for (int i = 0; ok && i < kRows; ++i) {
            SetRow(table, i);
            ok = table.InsertRow();
        }
        // Sends the rows still held in the block before the transaction is committed.
        ok = ok && table.InsertFlushBulk();
        Exec(connection, "COMMIT TRANSACTION;");
        // Counting the stored rows also catches rows that were lost without an error being
        // returned.
        if (!ok || table.GetRecordCount() != kRows)
            state.SkipWithError("insert failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsRate);
}

// The same parameter arrays with the plain INSERT text, which the driver prepares again for
// every row: the reason block inserts use the other form.
void BM_OdbcPlainInsertText(benchmark::State& state) {
    // 200,000 rows, a fifth of the others, in 20 blocks. The counter is a rate, so the results can
    // still be compared.
    const int rows = kRows / 5;
    for (auto _ : state) {
        auto connection = Connect(FreshFile("plain.db"));
        ScannerTable table(connection);
        table.Create();
        Exec(connection, "BEGIN TRANSACTION;");
        ODBCClient::Statement& statement = table.RowSet().GetStatement();
        bool ok = ODBCClient::Succeeded(ODBCClient::Prepare(statement, table.GetInsertSQL())) &&
                  table.BindParameters(statement, kBlock);
        for (int i = 0; ok && i < rows; ++i) {
            // Chooses the slot of the parameter arrays that the following SetRow fills, so it has
            // to come first. Row 10,000 uses slot 0 again, after the block before it has been
            // executed.
            table.RowSet().SetRow(i % kBlock);
            SetRow(table, i);
            // True first at row 9,999, when all 10,000 slots are filled, and last at row 199,999,
            // so no partial block remains.
            if ((i + 1) % kBlock == 0)
                ok = ODBCClient::Succeeded(ODBCClient::Execute(statement));
        }
        Exec(connection, "COMMIT TRANSACTION;");
        if (!ok || table.GetRecordCount() != rows)
            state.SkipWithError("insert failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void BM_NativeSqlite(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(FreshFile("native.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA temp_store=1;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db,
                     "CREATE TEMP TABLE IF NOT EXISTS [scanner] ([folder_id] INTEGER,[call_id] "
                     "INTEGER,[file_name] VARCHAR(256),[modified_time] TIMESTAMP,[scan_time] "
                     "TIMESTAMP);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO [scanner] ([folder_id],[call_id],[file_name],"
                           "[modified_time],[scan_time]) VALUES(?,?,?,?,?);",
                           -1, &insert, nullptr);
        // A failed prepare leaves the statement null; the loop is then skipped, and finalizing
        // null does nothing.
        bool ok = insert != nullptr;
        for (int i = 0; ok && i < kRows; ++i) {
            const std::string name = FileName(i);
            sqlite3_bind_int64(insert, 1, 1 + i % 50);
            sqlite3_bind_null(insert, 2);
            // SQLite copies this text, because `name` dies with each pass. The two timestamps are
            // literals that outlive the statement, so they are bound without a copy; their values
            // match kModified and kScanned.
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "2024-05-17 10:11:12.000", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, "2024-05-18 08:00:00.000", -1, SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            // A statement must be reset before it can be bound and stepped for the next row.
            sqlite3_reset(insert);
        }
        // Finalized before closing, since sqlite3_close refuses a connection that still has open
        // statements.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (!ok)
            state.SkipWithError("insert failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsRate);
}

// One pass each, measured in wall-clock time, so waiting for the disk counts as well as processor
// time.
BENCHMARK(BM_NativeSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OdbcTableBlocks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OdbcPlainInsertText)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    MainLog()->SetEnabled(false);  // the per-row work is what is measured, not the log
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the last benchmark, when the connections made inside the loops are closed, and
    // removes all three databases with their folder.
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "sonnex-bench-db");
}
