#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "db/ODBCClient.h"

// Whether a list table still holds every call of the index, each with its folder and its
// extension row. Then the list's view may be ordered from the calls table alone (an index walk
// for an indexed column) instead of looking every call up in the list table: the rows are the
// same. Known when the list is built; a call added to or removed from the index or the list
// since makes it unknown, so that an out-of-date answer never decides the rows. Row counts and
// the calls table's largest id tell: an added call raises one of them, a removed one lowers a
// count, and none changes when only values of calls, or temporary tables, were written
// (comments, the indexer's scratch tables, selections). Every call is made under the
// connection lock.
class ListCoverage {
public:
    // After the list table was made: counts it against the calls table.
    void Measure(const ODBCClient::ConnectionPtr& connection, const std::string& table);
    void Forget();
    // True when the table held every call at the last mark and nothing changed since.
    bool Whole(const ODBCClient::ConnectionPtr& connection, const std::string& table) const;

private:
    struct Mark {
        int64_t calls = -1;
        int64_t largestId = -1;
    };
    static bool ReadMark(const ODBCClient::ConnectionPtr& connection, Mark& mark);

    mutable std::mutex m_lock;
    std::string m_table;
    Mark m_mark;
};
