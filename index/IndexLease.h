#pragma once

#include <string>

#include "db/DatabaseLocation.h"
#include "db/ODBCClient.h"

// One indexer per shared index on a server: whoever scans holds the server's session lock
// kLockKey, on a connection of its own. The server frees the lock when that connection ends,
// however its holder ends (stopped, killed, or its machine gone), so another indexer can take
// it at its next try.
class IndexLease {
public:
    // The same for every indexer of a database: session locks are kept per database.
    static constexpr long long kLockKey = 0x536F6E6E6578LL;

    IndexLease() = default;
    ~IndexLease();
    IndexLease(const IndexLease&) = delete;
    IndexLease& operator=(const IndexLease&) = delete;

    // True when the lease is held, taken now or before and its connection still up; false when
    // another indexer holds it or the server cannot be reached (the reason is logged).
    bool TryTake(const DatabaseLocation& location);
    bool IsHeld() const { return m_held; }
    void Release();

private:
    ODBCClient m_client;
    ODBCClient::ConnectionPtr m_connection;
    bool m_held = false;
};
