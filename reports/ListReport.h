#pragma once

#include <string>

#include "db/ODBCClient.h"
#include "recording/ZelBuiltInFields.h"

// Building the report database of a call list on the connection that holds the list's table.
namespace list_report {

struct Facts {
    std::string user;       // the logged-in user
    std::string listName;   // the list's title
    ZelFieldAccess fields;  // what the user may see of the calls; the rest is not copied
};

struct Result {
    std::string connectionString;  // empty when nothing was built
    std::string file;              // the database file, also when the build failed
};

// A new file "db..." in the user's temporary folder, created empty and readable by the user
// alone; empty when none can be made.
std::string NewReportFile();

// Attaches the file, writes the facts and the list's calls, and detaches it again. The caller
// holds whatever lock guards the connection, and no transaction is open on it.
Result Build(const ODBCClient::ConnectionPtr& connection, const std::string& listTable,
             const Facts& facts, const std::string& file);

}  // namespace list_report
