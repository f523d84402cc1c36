#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/QmException.h"
#include "db/ODBCClient.h"
#include "index/SQLCondition.h"

class ZelFilterConfig;

// A filter turned into the WHERE condition of the queries that build call lists. The condition
// refers to [calls], [folders] and [extensions], which those queries join (kJoinedCalls). A
// filter with a file list keeps a temporary table of the listed calls on its connection while
// it lives.
class ZelSQLFilter {
public:
    // The FROM part a condition of this filter needs. The extension is joined on the left: a
    // call whose extension row is missing is still listed when no extension is asked for.
    static constexpr const char* kJoinedCalls =
        "[calls] INNER JOIN [folders] ON [folders].[folder_id]=[calls].[folder_id] LEFT JOIN "
        "[extensions] ON [extensions].[extension_id]=[calls].[extension_id]";

    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    // Seconds since 1970; -1 leaves that side open.
    struct TimeFrame {
        int64_t from = -1;
        int64_t to = -1;
        bool operator==(const TimeFrame&) const = default;
    };

    // The connection is where the file list table is built; it may be empty for a filter
    // without a file list.
    explicit ZelSQLFilter(ODBCClient::ConnectionPtr connection = {});
    // Throws Exception when a stored instant of the time frame has no local date from 1900 on.
    ZelSQLFilter(const ZelFilterConfig& config, ODBCClient::ConnectionPtr connection);
    // Drops the file list table.
    ~ZelSQLFilter();
    ZelSQLFilter(const ZelSQLFilter&) = delete;
    ZelSQLFilter& operator=(const ZelSQLFilter&) = delete;

    // The instants a time frame type stands for, relative to now, in local days. Throws
    // Exception for a stored instant whose local date is before 1900 or cannot be had.
    static TimeFrame ComputeTimeFrame(int type, int64_t storedFrom, int64_t storedTo);
    static TimeFrame ComputeTimeFrame(int type, int64_t storedFrom, int64_t storedTo, int64_t now);

    // The explicit ids and the criteria together; empty text when there is no condition.
    SQLCondition GetWhere();
    // The criteria alone. Builds the file list table when there is a file list.
    SQLCondition GetCondition();
    // Runs of consecutive ids as BETWEEN tests, single ids as equality; empty for no ids.
    static std::string GetIdListCondition(std::vector<uint64_t> ids);

    const std::string& GetFileListTableName() const { return m_fileListTable; }
    const std::string& GetFileNamesTableName() const { return m_fileNamesTable; }

    // Criteria. Negative instants and limits are not set; the flags are -1 any, 0, 1.
    int64_t from = -1;
    int64_t to = -1;
    int32_t durationMin = -1;
    int32_t durationMax = -1;
    int32_t ringMin = -1;
    int32_t ringMax = -1;
    int callDirection = 0;  // 1 incoming, 2 outgoing
    int important = -1;
    int encrypted = -1;
    int silenced = -1;
    std::string extensionMask;
    std::string callerId;
    std::string dialledId;
    std::string fileMask;
    std::vector<std::string> folders;
    bool recursive = false;
    std::vector<std::string> fileList;  // sorted

    // Set by the list document.
    std::vector<uint64_t> includeIds;
    std::vector<uint64_t> excludeIds;

private:
    std::string GetFileListCondition();
    bool BuildFileList();
    bool FillFileNames();
    // False without a connection or when the statement fails; throws when no statement can be
    // had.
    bool Exec(const std::string& sql);

    ODBCClient::ConnectionPtr m_connection;
    std::string m_fileListTable;
    std::string m_fileNamesTable;
    bool m_fileListBuilt = false;
};
