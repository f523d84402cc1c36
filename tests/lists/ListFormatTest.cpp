/*
 * Checks the texts shown for call durations and phone numbers against tables of stored values.
 */
#include <gtest/gtest.h>

#include "lists/ZelListFormat.h"

namespace {

TEST(ListFormatTest, DurationsShowMinutesBelowAnHourAndHoursFromThere) {
    // Zero shows as nothing, and 37230 is 10 * 3600 + 20 * 60 + 30 seconds.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""},         {1, "00:01"},      {59, "00:59"},
        {3599, "59:59"}, {3600, "1:00:00"}, {37230, "10:20:30"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(list_format::Duration(seconds), text) << seconds;
}

TEST(ListFormatTest, NumbersOfThePlanAreWrittenOutOthersStayAsStored) {
    // Ten and seven plain digits are grouped; the shorter number and the one with other characters
    // come back unchanged.
    const struct {
        const char* stored;
        const char* prefix;
        const char* shown;
    } cases[] = {
        {"2125551234", "89", "(212) 555-1234"},
        {"5551234", "89", "555-1234"},
        {"12", "89", "12"},
        {"+44 20 7946 0958", "89", "+44 20 7946 0958"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_format::PhoneNumber(c.stored, c.prefix), c.shown) << c.stored;
}

}  // namespace
