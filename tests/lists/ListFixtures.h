#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "index/ZelDBCache.h"
#include "lists/CSonnexDoc.h"
#include "lists/ZelDBListModel.h"
#include "settings/XMLAppConfig.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"

// One call of the small index the list tests run over.
struct ListCall {
    std::string folder;  // below the test folder
    std::string name;
    TestCall call;
};

// The calls: 25 in "main" (with a subfolder) and 3 in a folder whose name holds a quote. Their
// values differ, so that each column orders them one way only.
std::vector<ListCall> MakeListCalls();

// A real index over recordings in a temporary folder, scanned by the index service.
class ListIndex {
public:
    // On the engine's test database (SQLite when not given).
    explicit ListIndex(SqlDialect::Engine indexEngine = SqlDialect::Engine::kSQLite,
                       std::vector<ListCall> listCalls = MakeListCalls());
    ~ListIndex();

    std::string Path(const ListCall& call) const;
    std::string Folder(const std::string& name) const { return dir.File(name); }
    // First column of every row, under the connection lock.
    std::vector<std::string> Query(const std::string& sql);
    // The names of the index connection's temporary tables that are LIKE the pattern (case
    // ignored).
    std::vector<std::string> TempTables(const std::string& pattern);
    // A new list of every call, built, with the given access.
    std::unique_ptr<CSonnexDoc> MakeList(const ListAccess& access = {});

    SqlDialect::Engine engine;
    TempDir dir;
    std::vector<ListCall> calls;
    std::shared_ptr<ZelDBCache> cache;
};

// The engine of a case, SQLite standing in where the case is skipped (the index is made before
// SetUp can skip it).
SqlDialect::Engine UsableEngine(SqlDialect::Engine engine);

// Waits (running events) until the model's ordering is done.
bool WaitForView(ZelDBListModel& model);
// The file name shown in every row, in order.
std::vector<std::string> ShownNames(ZelDBListModel& model);
bool Logged(const std::string& text);
