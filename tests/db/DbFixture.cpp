/*
 * Gives each test its own database file, a connection to it, and the main log's lines in a vector.
 * The query helpers each allocate a new statement, so they do not disturb a statement the test
 * holds.
 */
#include "tests/db/DbFixture.h"

#include "core/QmLogger.h"
#include "db/FileUrl.h"
#include "db/ZelDatabase.h"

void DbFixture::SetUp() {
    MainLog()->SetLineCallback([this](const std::string& line) { log.push_back(line); });
    connection = Connect("test.db");
    ASSERT_TRUE(connection);
    // Drops the lines logged while connecting, so tests can count from zero.
    log.clear();
}

void DbFixture::TearDown() {
    // The callback holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    MainLog()->SetLineCallback({});
}

ODBCClient::ConnectionPtr DbFixture::Connect(const std::string& name) {
    std::string completed;
    return ODBCClient::DriverConnect(
        ZelDatabase::MakeConnectionString(PathToFileUrl(dir.File(name))), completed);
}

void DbFixture::Exec(const std::string& sql) {
    auto statement = ODBCClient::AllocStatement(connection);
    ASSERT_TRUE(ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement))) << sql;
}

std::vector<std::string> DbFixture::Column(const std::string& sql) {
    std::vector<std::string> values;
    auto statement = ODBCClient::AllocStatement(connection);
    EXPECT_TRUE(ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement))) << sql;
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
        char buffer[4096];
        SQLLEN indicator = 0;
        SQLGetData(statement->Handle(), 1, SQL_C_CHAR, buffer, sizeof(buffer), &indicator);
        // The indicator is tested first because a NULL puts no text in the buffer.
        values.push_back(indicator == SQL_NULL_DATA ? "NULL" : std::string(buffer));
    }
    return values;
}

std::string DbFixture::Scalar(const std::string& sql) {
    const auto values = Column(sql);
    // The marker keeps a missing row apart from an empty string and from NULL.
    return values.empty() ? "<no row>" : values.front();
}

std::vector<std::string> DbFixture::LinesWith(const std::string& text) const {
    std::vector<std::string> lines;
    for (const auto& line : log) {
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}
