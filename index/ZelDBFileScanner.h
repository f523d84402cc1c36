#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "db/ODBCTable.h"
#include "index/DirScanner.h"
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
        ODBCField<ODBCWideText, ZelCallsDatabase::kNameBytes> file_name;
        ODBCField<SQL_TIMESTAMP_STRUCT> modified_time;
        ODBCField<SQL_TIMESTAMP_STRUCT> scan_time;
    };

    // What scans did, since the last full scan began.
    struct ScanCounts {
        uint64_t found = 0;       // recording files gathered
        uint64_t indexed = 0;     // new calls
        uint64_t updated = 0;     // calls read again because their file changed
        uint64_t removed = 0;     // calls whose file is gone
        uint64_t unreadable = 0;  // recordings that could not be read, left out of the index
        std::array<uint64_t, static_cast<size_t>(DirScanner::Skip::kCount)> skipped{};
        bool complete = false;  // the last full scan ran all its passes without an error
        uint64_t Skipped() const;
        // "found 3, indexed 2, ..., skipped 1 (1 symbolic link loop)"
        std::string Summary() const;
    };
    ScanCounts GetScanCounts() const;

    static constexpr const char* kRecordingMask = "*.zel";
    static constexpr size_t kBlockRows = 10000;

    // The [scanner] table must exist. False when the walk or the database failed; nothing of a
    // failed walk stays in [scanner].
    bool GatherFileNames(const std::string& folder, bool recursive);

    // Asked before every entry of a walk; false stops it (the index service answers false once
    // it is told to stop).
    virtual bool ShouldContinueScan() { return true; }

protected:
    void ResetScanCounts();
    // Whether [calls] holds a row; true when it cannot be asked.
    bool HasCalls();
    // Changes the counts under their lock.
    template <typename Change>
    void Count(Change change) {
        std::lock_guard lock(m_countsLock);
        change(m_counts);
    }

private:
    class ScannerRows;
    mutable std::mutex m_countsLock;
    ScanCounts m_counts;
    bool LinkScannedFilesToCalls();
};
