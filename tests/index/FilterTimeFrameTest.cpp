/*
 * Pins how ZelSQLFilter::ComputeTimeFrame turns a frame type, two stored instants and a current
 * time into a pair of bounds in seconds, with -1 for an open side. The fixture sets a process time
 * zone that has daylight saving changes, and Local builds instants in it, so day bounds are
 * compared with real local midnights rather than multiples of 86400. One table covers the types
 * relative to now, another the types that use stored instants. The last test goes through the
 * filter's constructor. Local depends on SetUp having run, since mktime reads the zone in force.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "index/ZelFilterConfig.h"
#include "index/ZelSQLFilter.h"

namespace {

// Local calendar time in the zone set up by the fixture.
int64_t Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // A tm counts years from 1900 and months from 0, so Local(2024, 3, 11) stores 124 and 2.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1 mktime works out whether daylight saving applies. A fixed 0 would read 09:00 on 5
    // June as standard time and give an instant one hour too late.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

class FilterTimeFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // A std::string must not be built from null, and the text is copied because a later setenv
        // may invalidate the pointer.
        if (zone)
            savedZone = zone;
        hadZone = zone != nullptr;
        // Daylight saving began on 2024-03-10 and ended on 2024-11-03 in this zone.
        setenv("TZ", "America/New_York", 1);
        // Makes the C library take up the new TZ at once; localtime_r, for one, is not required to
        // read it again.
        tzset();
    }
    void TearDown() override {
        if (hadZone) {
            setenv("TZ", savedZone.c_str(), 1);
        } else {
            // An unset TZ is put back as unset, because an empty value is not the same: it selects
            // UTC instead of the system's zone.
            unsetenv("TZ");
        }
        tzset();
    }

    std::string savedZone;
    bool hadZone = false;
};

// One table row: the frame type and the current time go in, from and to are the expected bounds,
// and what names the row in a failure message.
struct FrameCase {
    const char* what;
    int type;
    int64_t now;
    int64_t from;
    int64_t to;
};

TEST_F(FilterTimeFrameTest, TypesRelativeToNowUseLocalDays) {
    const int64_t mondayAfterSpring = Local(2024, 3, 11, 10, 0, 0);
    const int64_t springSunday = Local(2024, 3, 10, 12, 0, 0);
    const int64_t mondayAfterFall = Local(2024, 11, 4, 9, 0, 0);
    const int64_t midJanuary = Local(2024, 1, 10, 0, 30, 0);  // a Wednesday
    // Weeks start on Monday, so Sunday 10 March belongs to the week of 4 March. Type 8 reaches
    // back to the first day two months before the current one: a now in March gives 1 January.
    const FrameCase cases[] = {
        {"last hour", 1, mondayAfterSpring, mondayAfterSpring - 3600, -1},
        {"today", 2, mondayAfterSpring, Local(2024, 3, 11), -1},
        {"today, spring day", 2, springSunday, Local(2024, 3, 10), -1},
        {"yesterday over spring change", 3, mondayAfterSpring, Local(2024, 3, 10),
         Local(2024, 3, 11)},
        {"yesterday over fall change", 3, mondayAfterFall, Local(2024, 11, 3), Local(2024, 11, 4)},
        {"this week on a Monday", 4, mondayAfterSpring, Local(2024, 3, 11), -1},
        {"this week on a Sunday", 4, springSunday, Local(2024, 3, 4), -1},
        {"this week, Wednesday", 4, midJanuary, Local(2024, 1, 8), -1},
        {"last week over spring change", 5, mondayAfterSpring, Local(2024, 3, 4),
         Local(2024, 3, 11)},
        {"last week across the year", 5, midJanuary, Local(2024, 1, 1), Local(2024, 1, 8)},
        {"this month", 6, mondayAfterSpring, Local(2024, 3, 1), -1},
        {"last month", 7, mondayAfterSpring, Local(2024, 2, 1), Local(2024, 3, 1)},
        {"last month across the year", 7, midJanuary, Local(2023, 12, 1), Local(2024, 1, 1)},
        {"since last month", 8, mondayAfterSpring, Local(2024, 1, 1), -1},
        {"since last month across the year", 8, midJanuary, Local(2023, 11, 1), -1},
        {"this year", 9, mondayAfterFall, Local(2024, 1, 1), -1},
        {"any", 0, mondayAfterSpring, -1, -1},
        {"unknown type", 14, mondayAfterSpring, -1, -1},
    };
    for (const FrameCase& c : cases) {
        // Both stored instants are passed as -1, so these types have to get their bounds from now
        // alone.
        const ZelSQLFilter::TimeFrame frame = ZelSQLFilter::ComputeTimeFrame(c.type, -1, -1, c.now);
        EXPECT_EQ(frame.from, c.from) << c.what;
        EXPECT_EQ(frame.to, c.to) << c.what;
    }
}

TEST_F(FilterTimeFrameTest, DaylightSavingDaysAreShortAndLong) {
    const auto yesterday = [](int64_t now) {
        const auto frame = ZelSQLFilter::ComputeTimeFrame(3, -1, -1, now);
        return frame.to - frame.from;
    };
    // The frame runs from 10 March 00:00 standard time to 11 March 00:00 daylight time, which is
    // 82800 seconds. Subtracting a flat 86400 from today's midnight would miss the start by an
    // hour.
    EXPECT_EQ(yesterday(Local(2024, 3, 11, 10)), 23 * 3600);
    EXPECT_EQ(yesterday(Local(2024, 11, 4, 9)), 25 * 3600);
    EXPECT_EQ(yesterday(Local(2024, 6, 5, 9)), 24 * 3600);
    // The day of a stored instant, whatever its time of day.
    const auto oneDay = [](int64_t stored) {
        const auto frame = ZelSQLFilter::ComputeTimeFrame(13, stored, -1, 0);
        return frame.to - frame.from;
    };
    // The last second of one day and the first second of another: both must fall back to the
    // midnight that opens their own day.
    EXPECT_EQ(oneDay(Local(2024, 3, 10, 23, 59, 59)), 23 * 3600);
    EXPECT_EQ(oneDay(Local(2024, 11, 3, 0, 0, 0)), 25 * 3600);
}

TEST_F(FilterTimeFrameTest, StoredInstantsGiveTheirDayStarts) {
    const int64_t from = Local(2024, 3, 10, 15, 20, 0);
    const int64_t to = Local(2024, 3, 12, 8, 0, 0);
    // Years away from the stored instants, so a bound taken from now by mistake would show.
    const int64_t now = Local(2030, 1, 1);
    // The upper bound of types 10 and 12 is the midnight that starts the day of to, here 12 March
    // 00:00. Type 13 ignores to and ends at the next midnight after from's day.
    const FrameCase cases[] = {
        {"between", 10, now, Local(2024, 3, 10), Local(2024, 3, 12)},
        {"from", 11, now, Local(2024, 3, 10), -1},
        {"until", 12, now, -1, Local(2024, 3, 12)},
        {"that day", 13, now, Local(2024, 3, 10), Local(2024, 3, 11)},
    };
    for (const FrameCase& c : cases) {
        const auto frame = ZelSQLFilter::ComputeTimeFrame(c.type, from, to, c.now);
        EXPECT_EQ(frame.from, c.from) << c.what;
        EXPECT_EQ(frame.to, c.to) << c.what;
    }
    // An instant that is not set leaves its side open.
    EXPECT_EQ(ZelSQLFilter::ComputeTimeFrame(10, -1, to, now),
              (ZelSQLFilter::TimeFrame{-1, Local(2024, 3, 12)}));
    EXPECT_EQ(ZelSQLFilter::ComputeTimeFrame(13, -1, -1, now), (ZelSQLFilter::TimeFrame{}));
}

TEST_F(FilterTimeFrameTest, InstantBefore1900IsAnError) {
    const int64_t in1850 = Local(1850, 6, 1);
    ZelFilterConfig config;
    config.timeFrameType = 11;
    config.timeFrameFrom = in1850;
    try {
        ZelSQLFilter filter(config, {});
        FAIL() << "no exception";
    } catch (const ZelSQLFilter::Exception& e) {
        EXPECT_STREQ(e.what(), "ComputeTimeFrame - Time is out of range");
    }
    // An instant in 1900 itself is accepted. It is already a local midnight, so taking the start
    // of its day leaves it unchanged.
    config.timeFrameFrom = Local(1900, 1, 2);
    ZelSQLFilter filter(config, {});
    EXPECT_EQ(filter.from, Local(1900, 1, 2));
}

}  // namespace
