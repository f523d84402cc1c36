#pragma once

#include <sql.h>

#include <cstdint>
#include <string>

// Instants as the calls database stores them (seconds precision).
SQL_TIMESTAMP_STRUCT UtcTimestamp(int64_t secondsSince1970);
SQL_TIMESTAMP_STRUCT LocalTimestamp(int64_t secondsSince1970);
// A file time (100-nanosecond units since 1601-01-01 UTC) as UTC.
SQL_TIMESTAMP_STRUCT TimestampFromFileTime(uint64_t fileTime);
// "%04d-%02d-%02d %02d:%02d:%02d", the form SQL texts carry.
std::string TimestampText(const SQL_TIMESTAMP_STRUCT& stamp);
