#pragma once

#include <cstdint>
#include <string>

#include "db/ODBCTable.h"
#include "index/ZelCallsDatabase.h"

// Finds the recording files of a folder (or a folder tree) and records them in the temporary
// [scanner] table, each linked to its [calls] row when the index already has one. The index
// service compares [scanner] with [calls] to decide what to insert, update and delete.
class ZelDBFileScanner : public ZelCallsDatabase {
public:
    class Table_Scanner : public ODBCTable {
    public:
        explicit Table_Scanner(ODBCClient::ConnectionPtr connection);
        ODBCField<uint64_t> folder_id;
        ODBCField<uint64_t> call_id;
        ODBCField<ODBCWideText, 256> file_name;
        ODBCField<SQL_TIMESTAMP_STRUCT> modified_time;
        ODBCField<SQL_TIMESTAMP_STRUCT> scan_time;
    };

    static constexpr const char* kRecordingMask = "*.zel";
    static constexpr size_t kBlockRows = 10000;

    // The [scanner] table must exist. False when the walk or the database failed; nothing of a
    // failed walk stays in [scanner].
    bool GatherFileNames(const std::string& folder, bool recursive);

    // Asked before every entry of a walk; false stops it (the index service answers false once
    // it is told to stop).
    virtual bool ShouldContinueScan() { return true; }

private:
    class CacheReader;
    bool LinkScannedFilesToCalls();
};
