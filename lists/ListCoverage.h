#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "db/ODBCClient.h"

// Whether a list table still holds every call of the index, each with its folder and its
// extension row. Then the list's view may be ordered from the calls table alone (an index walk
// for an indexed column) instead of looking every call up in the list table: the rows are the
// same. Known when the list is built; any change made to the index since makes it unknown, so
// that an out-of-date answer never decides the rows. A change is seen through the connection's
// count of changed rows (this connection writes for the index service too) and the file's
// data version (other connections). Every call is made under the connection lock.
class ListCoverage {
public:
    // After the list table was made: counts it against the calls table.
    void Measure(const ODBCClient::ConnectionPtr& connection, const std::string& table);
    void Forget();
    // True when the table held every call at the last mark and nothing changed since.
    bool Whole(const ODBCClient::ConnectionPtr& connection, const std::string& table) const;
    // A caller that has changed temporary tables of its own since Whole() said yes, holding
    // the connection lock throughout, moves the mark past those changes.
    void Remark(const ODBCClient::ConnectionPtr& connection, const std::string& table);

private:
    struct Mark {
        int64_t changes = -1;
        int64_t version = -1;
    };
    static bool ReadMark(const ODBCClient::ConnectionPtr& connection, Mark& mark);

    mutable std::mutex m_lock;
    std::string m_table;
    Mark m_mark;
};
