#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ODBCClient.h"
#include "tests/support/TempDir.h"

// A real database file in a temporary folder, connected through the driver manager, with the
// main log's lines collected for checks.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens (creating) the named file in the temporary folder.
    ODBCClient::ConnectionPtr Connect(const std::string& name);

    // Runs SQL on the fixture's connection; fails the test when it fails.
    void Exec(const std::string& sql);
    // The first column of every row, as text ("NULL" for NULL).
    std::vector<std::string> Column(const std::string& sql);
    std::string Scalar(const std::string& sql);

    // Log lines containing the text.
    std::vector<std::string> LinesWith(const std::string& text) const;

    TempDir dir;
    ODBCClient client;
    ODBCClient::ConnectionPtr connection;
    std::vector<std::string> log;
};
