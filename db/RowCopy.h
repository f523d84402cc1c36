#pragma once

#include <string>

#include "db/ODBCClient.h"

namespace sqlrun {

// Copies the rows a query gives on one connection into another through an INSERT with a "?"
// for each column of the query, in order: values go as text, NULL stays NULL. For moving rows
// between engines, where no statement can see both databases. False when either statement
// fails (the failure is logged); rows copied before stay.
bool CopyRows(const ODBCClient::ConnectionPtr& from, const std::string& select,
              const ODBCClient::ConnectionPtr& to, const std::string& insert);

}  // namespace sqlrun
