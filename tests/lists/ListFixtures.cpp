/*
 * Builds a small index for the list tests by writing recordings into a temporary folder and
 * scanning them into a test database. Lists and queries then share the one cache connection, which
 * Query locks for each statement. Models order their rows in the background, so a test calls
 * WaitForView before it reads rows with ShownNames.
 */
#include "tests/lists/ListFixtures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <filesystem>

#include "core/QmLogger.h"
#include "lists/ListJobs.h"
#include "lists/ZelListColumns.h"
#include "tests/support/TestDatabases.h"

std::vector<ListCall> MakeListCalls() {
    std::vector<ListCall> calls;
    for (int i = 0; i < 25; ++i) {
        // The multipliers share no factor with 25, so each product modulo 25 takes the values 0 to
        // 24 once. For i = 5 the caller number ends in 10 (35 % 25), the time is 5 hours past the
        // base and the duration is 1 + 15 * 150 = 2251. Comments and the important flag do repeat,
        // which leaves ties for the call id to settle.
        ListCall entry;
        entry.folder = i % 5 == 4 ? "main/sub" : "main";
        char name[32];
        std::snprintf(name, sizeof name, "call%02d.zel", i);
        entry.name = name;
        // Each value in a different order from the file names.
        entry.call.callerId = std::to_string(2125550000 + (i * 7) % 25);
        entry.call.time = 1700000000 + ((i * 11) % 25) * 3600;
        entry.call.duration = static_cast<uint32_t>(1 + (i * 13) % 25 * 150);
        entry.call.comment =
            i % 3 == 0 ? std::string() : "note " + std::string(1, char('a' + (i * 17) % 25));
        entry.call.important = (i % 4 == 1) ? 1 : 0;
        entry.call.terminal = std::to_string(200 + (i * 3) % 25);
        entry.call.ringTime = static_cast<uint32_t>((i * 19) % 25);
        calls.push_back(entry);
    }
    for (int i = 0; i < 3; ++i) {
        ListCall entry;
        entry.folder = "O'Brien's calls";
        entry.name = "ob" + std::to_string(i) + ".zel";
        // These times lie before those of the other 25 calls, so the three come last when the
        // newest call is first.
        entry.call.time = 1600000000 + i;
        calls.push_back(entry);
    }
    return calls;
}

SqlDialect::Engine UsableEngine(SqlDialect::Engine engine) {
    std::string reason;
    return test_databases::Available(engine, reason) ? engine : SqlDialect::Engine::kSQLite;
}

ListIndex::ListIndex(SqlDialect::Engine indexEngine, std::vector<ListCall> listCalls)
    : engine(indexEngine), calls(std::move(listCalls)), cache(std::make_shared<ZelDBCache>()) {
    MainLog()->SetFolder(dir.path());
    // The recordings must be on disk before FullScan below, which is what brings them into the
    // index.
    for (const ListCall& call : calls) {
        std::filesystem::create_directories(dir.File(call.folder));
        WriteRecording(Path(call), call.call);
    }
    if (!cache->Connect(test_databases::NewDatabase(engine, dir.File("CallsData.db"))))
        throw std::runtime_error("index not opened");
    // Both watched folders are there, whichever calls a test asks for.
    std::filesystem::create_directories(Folder("main"));
    std::filesystem::create_directories(Folder("O'Brien's calls"));
    cache->SetWatchFolders({Folder("main"), Folder("O'Brien's calls")});
    if (!cache->FullScan())
        throw std::runtime_error("scan failed");
}

ListIndex::~ListIndex() {
    // Background list jobs end first, then the events they queued are run, while the cache and the
    // folder still exist.
    list_jobs::WaitForAll();
    QCoreApplication::processEvents();
}

std::string ListIndex::Path(const ListCall& call) const {
    return dir.File(call.folder + "/" + call.name);
}

std::vector<std::string> ListIndex::Query(const std::string& sql) {
    auto lock = cache->UseConnection();
    return QueryColumn(cache->GetConnection(), sql);
}

std::vector<std::string> ListIndex::TempTables(const std::string& pattern) {
    // Temporary tables belong to one connection, so the lookup has to go through the cache's own.
    if (engine == SqlDialect::Engine::kSQLite)
        return Query(
            "SELECT [name] FROM [sqlite_temp_master] WHERE [type]='table' AND [name] "
            "LIKE '" +
            pattern + "'");
    return Query(
        "SELECT relname FROM pg_class WHERE relnamespace=pg_my_temp_schema() AND "
        "relkind='r' AND relname LIKE '" +
        pattern + "'");
}

std::unique_ptr<CSonnexDoc> ListIndex::MakeList(const ListAccess& access) {
    auto document = std::make_unique<CSonnexDoc>(cache);
    document->SetAccess(access);
    document->CreateCallsList(false);
    return document;
}

bool WaitForView(ZelDBListModel& model) {
    QElapsedTimer timer;
    timer.start();
    // Events run before the first check, and the wait gives up with false after 20 seconds.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!model.IsBusy())
            return true;
        QThread::msleep(1);
    } while (timer.elapsed() < 20000);
    return false;
}

std::vector<std::string> ShownNames(ZelDBListModel& model) {
    std::vector<std::string> names;
    for (int item = 0; item < model.rowCount(); ++item) {
        model.CacheCalls(item, item);
        names.push_back(model.GetItemText(item, list_columns::kFileName));
    }
    return names;
}

bool Logged(const std::string& text) {
    return ReadWholeFile(MainLog()->GetCurrentPath()).find(text) != std::string::npos;
}
