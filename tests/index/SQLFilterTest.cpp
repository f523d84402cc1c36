/*
 * Compares the SQL text and bound values that the filter builds, with no database and no query
 * run. Free texts, such as masks, dialled numbers and folder paths, must appear as question marks
 * with their values in a list of the same order, while ids, limits, dates and flags stand in the
 * text itself. Conditions are compared as whole strings, so a change to the order, brackets or
 * spacing of the parts fails here even if it would select the same calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "index/ZelFilterConfig.h"
#include "index/ZelSQLFilter.h"

namespace {

using Strings = std::vector<std::string>;

TEST(SQLFilterIdsTest, IdsGroupIntoRunsAndSingles) {
    struct Case {
        // Ids may come unsorted and repeated: 9, 5, 3, 4, 4 gives the run 3 to 5 and the single 9.
        // Two neighbours already make a run. The largest pair ends at the highest 64-bit value,
        // where a step to the next id would wrap to 0.
        std::vector<uint64_t> ids;
        std::string condition;
    } const cases[] = {
        {{3, 4, 5, 9}, "(([calls].[call_id] BETWEEN '3' AND '5') OR ([calls].[call_id]=9))"},
        {{9, 5, 3, 4, 4}, "(([calls].[call_id] BETWEEN '3' AND '5') OR ([calls].[call_id]=9))"},
        {{1234}, "(([calls].[call_id]=1234))"},
        {{7, 8}, "(([calls].[call_id] BETWEEN '7' AND '8'))"},
        {{1, 3, 18446744073709551614u, 18446744073709551615u},
         "(([calls].[call_id]=1) OR ([calls].[call_id]=3) OR ([calls].[call_id] BETWEEN "
         "'18446744073709551614' AND '18446744073709551615'))"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZelSQLFilter::GetIdListCondition(c.ids), c.condition);
}

TEST(SQLFilterIdsTest, WhereJoinsIdsAndCriteria) {
    const std::string in = "(([calls].[call_id]=1))";
    const std::string out = "(([calls].[call_id]=2))";
    const std::string criteria = "(([calls].[direction] = 'I'))";
    struct Case {
        std::vector<uint64_t> include;
        std::vector<uint64_t> exclude;
        // 0 sets no criterion and 1 gives the condition on I. With id 1 included, id 2 excluded
        // and direction 1, the two id parts are joined first and the criteria then narrow that
        // pair.
        int direction;
        std::string where;
    } const cases[] = {
        {{}, {}, 0, ""},
        {{1}, {}, 0, in},
        {{1}, {2}, 0, "(" + in + " AND NOT " + out + ")"},
        // No included ids: the exclusion alone, as valid SQL.
        {{}, {2}, 0, "(NOT " + out + ")"},
        {{}, {}, 1, criteria},
        {{1}, {}, 1, "(" + in + " AND (" + criteria + "))"},
        {{1}, {2}, 1, "((" + in + " AND NOT " + out + ") AND (" + criteria + "))"},
        {{}, {2}, 1, "((NOT " + out + ") AND (" + criteria + "))"},
    };
    for (const auto& c : cases) {
        ZelSQLFilter filter;
        filter.includeIds = c.include;
        filter.excludeIds = c.exclude;
        filter.callDirection = c.direction;
        const SQLCondition where = filter.GetWhere();
        EXPECT_EQ(where.Text(), c.where);
        EXPECT_TRUE(where.Parameters().empty());
    }
}

TEST(SQLFilterTextTest, MasksBecomeLikePatternsAndTextsEqualities) {
    struct Case {
        std::string text;
        std::string test;
        // A star becomes a percent sign and a question mark an underscore plus percent sign, which
        // stands for one character or more. Text without either is compared as it is: 100%_ needs
        // no escapes. A quote inside a value cannot end an SQL string, because the value is bound.
        std::string value;
    } const cases[] = {
        {"12?4*", "LIKE ? ESCAPE '\\'", "12_%4%"},
        {"1234", "= ?", "1234"},
        // Characters that are wildcards to LIKE but not in a mask match themselves.
        {"a_b%*", "LIKE ? ESCAPE '\\'", "a\\_b\\%%"},
        {"c:\\x?", "LIKE ? ESCAPE '\\'", "c:\\\\x_%"},
        {"100%_", "= ?", "100%_"},
        {"o'brien'); DROP TABLE [calls]; --", "= ?", "o'brien'); DROP TABLE [calls]; --"},
    };
    for (const auto& c : cases) {
        ZelSQLFilter filter;
        filter.callerId = c.text;
        const SQLCondition condition = filter.GetCondition();
        EXPECT_EQ(condition.Text(), "(([calls].[callerid] " + c.test + "))") << c.text;
        EXPECT_EQ(condition.Parameters(), Strings{c.value}) << c.text;
    }
}

TEST(SQLFilterTextTest, NoCriteriaGiveNoCondition) {
    ZelSQLFilter filter(ZelFilterConfig(), {});
    EXPECT_TRUE(filter.GetWhere().IsEmpty());
    EXPECT_TRUE(filter.GetCondition().IsEmpty());
}

TEST(SQLFilterTextTest, PartsComeInTheirOrderWithValuesBound) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    ZelFilterConfig config;
    config.folders = {"/rec/b/", "/rec/a//x/.."};
    config.recursive = true;
    config.timeFrameType = 10;
    // Both limits are cut to local midnight. This one lies only two hours after it, as the clock
    // skipped from 02:00 to 03:00, so subtracting three hours would end on the day before.
    config.timeFrameFrom = 1711846800;  // 2024-03-31 03:00 CEST, the day summer time began
    config.timeFrameTo = 1711929600;    // 2024-04-01 02:00 CEST
    config.durationMin = 5;
    config.durationMax = 600;
    config.ringTimeMax = 15;
    config.callDirection = ZelFilterConfig::kOutgoing;
    config.important = 1;
    // 0 is a criterion of its own and asks for calls that are not encrypted; -1 would leave the
    // flag out.
    config.encrypted = 0;
    config.silenced = 1;
    config.hasComment = 1;           // stored only
    config.exactExtensions = {"7"};  // stored only
    config.extensionMask = "1*";
    // An empty exact text counts as unset, so the mask below is used. For the dialled number the
    // exact text is filled, and its mask 9* appears nowhere in the condition.
    config.callerIdMatch = "";
    config.callerIdMask = "555?";
    config.dialledIdMatch = "42";
    config.dialledIdMask = "9*";
    config.fileMask = "*.zel";
    ZelSQLFilter filter(config, {});
    const SQLCondition condition = filter.GetCondition();
    EXPECT_EQ(condition.Text(),
              "((([folders].[path] = ? OR [folders].[path] GLOB ?) OR ([folders].[path] = ? OR "
              "[folders].[path] GLOB ?))"
              " AND ([calls].[date_time] BETWEEN '2024-03-31 00:00:00.000' AND '2024-04-01 "
              "00:00:00.000')"
              " AND ([calls].[duration] BETWEEN '5' AND '600')"
              " AND ([calls].[ring_duration] <= '15')"
              " AND ([calls].[direction] = 'O')"
              " AND ([calls].[important] <> '0')"
              " AND ([calls].[encrypted] = '0')"
              " AND ([calls].[silenced] <> '0')"
              " AND ([extensions].[name] LIKE ? ESCAPE '\\')"
              " AND ([calls].[callerid] LIKE ? ESCAPE '\\')"
              " AND ([calls].[dialledid] = ?)"
              " AND ([calls].[file_name] LIKE ? ESCAPE '\\'))");
    EXPECT_EQ(condition.Parameters(),
              (Strings{"/rec/b", "/rec/b/*", "/rec/a", "/rec/a/*", "1%", "555_%", "42", "%.zel"}));
    unsetenv("TZ");
    tzset();
}

TEST(SQLFilterTextTest, SingleLimitsAndFlagsFalse) {
    setenv("TZ", "UTC", 1);
    tzset();
    ZelSQLFilter filter;
    filter.from = 86400;
    filter.durationMin = 0;
    filter.ringMin = 3;
    filter.ringMax = -5;  // any negative value is unset
    filter.callDirection = 1;
    filter.important = 0;
    filter.folders = {"/"};
    EXPECT_EQ(
        filter.GetCondition().Text(),
        "((([folders].[path] = ?)) AND ([calls].[date_time] >= '1970-01-02 00:00:00.000') AND "
        "([calls].[duration] >= '0') AND ([calls].[ring_duration] >= '3') AND "
        "([calls].[direction] = 'I') AND ([calls].[important] = '0'))");
    // The same filter is changed and asked again; the new condition must follow the fields as they
    // now are.
    filter.from = -1;
    filter.to = 0;
    filter.durationMin = -1;
    filter.ringMin = -1;
    filter.callDirection = 0;
    filter.important = -1;
    filter.recursive = true;
    const SQLCondition condition = filter.GetCondition();
    EXPECT_EQ(condition.Text(),
              "((([folders].[path] = ? OR [folders].[path] GLOB ?)) AND ([calls].[date_time] <= "
              "'1970-01-01 00:00:00.000'))");
    // The root keeps its slash, and its pattern takes just one, not two.
    EXPECT_EQ(condition.Parameters(), (Strings{"/", "/*"}));
    unsetenv("TZ");
    tzset();
}

}  // namespace
