#pragma once

#include <string>

#include "db/DatabaseLocation.h"
#include "db/ODBCClient.h"

// The engines a test runs on. SQLite is always there; PostgreSQL when SONNEX_TEST_PG names a
// server ("host=...;port=...;user=...;password=...", as scripts/pg-test-server prints it).
namespace test_databases {

// False (with the reason) when the engine cannot be had here: the test is then skipped.
bool Available(SqlDialect::Engine engine, std::string& reason);

// A new, empty database of the engine for one test: for SQLite the given file, for PostgreSQL
// a database made on the test server for this test alone. Throws std::runtime_error when the
// server refuses.
DatabaseLocation NewDatabase(SqlDialect::Engine engine, const std::string& sqliteFile);

// The test server's connection, the database left empty; false without SONNEX_TEST_PG.
bool ServerLocation(DatabaseLocation& location);

// The most parameters a statement may carry for every libpq of Debian 12: the first releases
// refuse a statement's parameter description (2 + 4 per parameter bytes) over 30,000 bytes.
inline constexpr int kMostParametersOfOldestLibpq = 7499;

// The highest parameter number in the statements the server has been sent in the connection's
// database, read from the server's statement statistics (so whatever libpq the client has).
// Throws std::runtime_error when the server keeps none.
int LargestParameterNumberSent(const ODBCClient::ConnectionPtr& connection);

// "SQLite" or "PostgreSQL": the suffix of a parameterised test's name.
std::string EngineName(SqlDialect::Engine engine);

}  // namespace test_databases

// The engines as values of a parameterised suite, named by engine:
//   INSTANTIATE_TEST_SUITE_P(Engines, MyTest, SONNEX_TEST_ENGINES);
#define SONNEX_TEST_ENGINES                                                          \
    ::testing::Values(SqlDialect::Engine::kSQLite, SqlDialect::Engine::kPostgreSQL), \
        [](const ::testing::TestParamInfo<SqlDialect::Engine>& engineInfo) {         \
            return test_databases::EngineName(engineInfo.param);                     \
        }

// In SetUp of a suite over the engines: skips the test when its engine is not there.
#define SONNEX_SKIP_MISSING_ENGINE(engine)                        \
    do {                                                          \
        std::string sonnex_reason_;                               \
        if (!test_databases::Available((engine), sonnex_reason_)) \
            GTEST_SKIP() << sonnex_reason_;                       \
    } while (false)
