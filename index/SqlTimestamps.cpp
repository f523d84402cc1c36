/*
 * Turns Unix seconds and file times into the timestamp structure ODBC takes, and that structure
 * into text. Fractions of a second are dropped throughout.
 */
#include "index/SqlTimestamps.h"

#include <cstdio>
#include <ctime>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifferenceSeconds = 11644473600ULL;

SQL_TIMESTAMP_STRUCT FromTm(const std::tm& tm) {
    SQL_TIMESTAMP_STRUCT stamp{};
    // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    stamp.year = static_cast<SQLSMALLINT>(tm.tm_year + 1900);
    stamp.month = static_cast<SQLUSMALLINT>(tm.tm_mon + 1);
    stamp.day = static_cast<SQLUSMALLINT>(tm.tm_mday);
    stamp.hour = static_cast<SQLUSMALLINT>(tm.tm_hour);
    stamp.minute = static_cast<SQLUSMALLINT>(tm.tm_min);
    stamp.second = static_cast<SQLUSMALLINT>(tm.tm_sec);
    return stamp;
}

}  // namespace

SQL_TIMESTAMP_STRUCT UtcTimestamp(int64_t secondsSince1970) {
    const time_t t = static_cast<time_t>(secondsSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return FromTm(tm);
}

SQL_TIMESTAMP_STRUCT LocalTimestamp(int64_t secondsSince1970) {
    const time_t t = static_cast<time_t>(secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    return FromTm(tm);
}

// 116444736010000000 gives 11644473601 seconds, less the difference 1, so 1970-01-01 00:00:01. A
// file time before 1970 comes out as 1970-01-01 00:00:00, since the unsigned subtraction would
// otherwise wrap round.
SQL_TIMESTAMP_STRUCT TimestampFromFileTime(uint64_t fileTime) {
    const uint64_t seconds = fileTime / 10000000ULL;
    return UtcTimestamp(static_cast<int64_t>(
        seconds > kEpochDifferenceSeconds ? seconds - kEpochDifferenceSeconds : 0));
}

std::string TimestampText(const SQL_TIMESTAMP_STRUCT& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second);
    return text;
}
