// The time frames of a call filter, in local calendar days.
#include <ctime>

#include "index/ZelSQLFilter.h"

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;

// Local calendar time of an instant; its date must be representable from 1900 on.
std::tm LocalTime(int64_t instant) {
    const time_t value = static_cast<time_t>(instant);
    std::tm local{};
    if (!localtime_r(&value, &local) || local.tm_year < 0)
        throw ZelSQLFilter::Exception("ComputeTimeFrame - Time is out of range");
    return local;
}

// Back to an instant, with daylight saving decided by the library for that date.
int64_t FromLocal(std::tm local) {
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// Local midnight of the instant's calendar day.
int64_t DayStart(int64_t instant) {
    std::tm local = LocalTime(instant);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    return FromLocal(local);
}

// Local midnight of the first day of the instant's month.
int64_t MonthStart(int64_t instant) {
    std::tm local = LocalTime(instant);
    local.tm_mday = 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    return FromLocal(local);
}

int64_t WeekStart(int64_t now) {
    const int64_t today = DayStart(now);
    const int daysSinceMonday = (LocalTime(now).tm_wday + 6) % 7;
    if (daysSinceMonday == 0)
        return today;
    // Aimed at the middle of the Monday, so that a 23- or 25-hour day in between cannot move
    // the result off it.
    return DayStart(today - daysSinceMonday * kDay + kDay / 2);
}

// A stored instant of -1 is not set and leaves its side open.
int64_t StoredDayStart(int64_t stored) {
    return stored == -1 ? -1 : DayStart(stored);
}

}  // namespace

ZelSQLFilter::TimeFrame ZelSQLFilter::ComputeTimeFrame(int type, int64_t storedFrom,
                                                       int64_t storedTo) {
    return ComputeTimeFrame(type, storedFrom, storedTo, static_cast<int64_t>(std::time(nullptr)));
}

ZelSQLFilter::TimeFrame ZelSQLFilter::ComputeTimeFrame(int type, int64_t storedFrom,
                                                       int64_t storedTo, int64_t now) {
    TimeFrame frame;
    switch (type) {
        case 1:  // the last hour
            frame.from = now - kHour;
            break;
        case 2:  // today
            frame.from = DayStart(now);
            break;
        case 3:  // yesterday
            frame.to = DayStart(now);
            frame.from = DayStart(frame.to - kDay / 2);
            break;
        case 4:  // this week
            frame.from = WeekStart(now);
            break;
        case 5:  // last week
            frame.to = WeekStart(now);
            frame.from = DayStart(frame.to - 6 * kDay - kDay / 2);
            break;
        case 6:  // this month
            frame.from = MonthStart(now);
            break;
        case 7:  // last month
            frame.to = MonthStart(now);
            frame.from = MonthStart(frame.to - 15 * kDay);
            break;
        case 8:  // since the start of last month
            frame.from = MonthStart(MonthStart(now) - 45 * kDay);
            break;
        case 9: {  // this year
            std::tm local = LocalTime(now);
            local.tm_mon = 0;
            local.tm_mday = 1;
            local.tm_hour = 0;
            local.tm_min = 0;
            local.tm_sec = 0;
            frame.from = FromLocal(local);
            break;
        }
        case 10:
            frame.from = StoredDayStart(storedFrom);
            frame.to = StoredDayStart(storedTo);
            break;
        case 11:
            frame.from = StoredDayStart(storedFrom);
            break;
        case 12:
            frame.to = StoredDayStart(storedTo);
            break;
        case 13:  // the one day of the stored start
            frame.from = StoredDayStart(storedFrom);
            if (frame.from != -1)
                frame.to = DayStart(frame.from + kDay + kDay / 2);
            break;
        default:
            break;
    }
    return frame;
}
