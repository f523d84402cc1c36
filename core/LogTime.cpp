/*
 * Builds the log stamp from a single clock reading, so the seconds and the milliseconds belong to
 * the same moment.
 */
#include "core/LogTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

std::string FormatLogTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis =
        static_cast<short>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    // With a four-digit year this gives 26 characters, which kLogTimestampLength in the header
    // must match.
    std::snprintf(buffer, sizeof buffer,
                  "%04d/%02d/%02d %02d:%02d:%02d.%03hd : ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buffer;
}
