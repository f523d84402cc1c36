#pragma once

#include <string>

#include "db/ODBCClient.h"

// A report database is an SQLite file; an index on a server cannot attach it. The rows of the
// listed calls the report statements read are copied instead into tables of the same names on
// the local connection the file is attached to, so that those statements run there unchanged.
namespace index_rows_copy {

// Copies the list table (of [call_id] values) and the listed calls' rows of [calls],
// [folders], extensions, [score_cards] and [score_card_items]. False when a query fails.
bool CopyListedRows(const ODBCClient::ConnectionPtr& index, const std::string& listTable,
                    const ODBCClient::ConnectionPtr& local);

}  // namespace index_rows_copy
