/*
 * These tests check the conversion between calendar time and a day count held in a double, where
 * day 0 is 30 December 1899 and the fraction is the time of day. Known dates are converted in both
 * directions, and rounding is to the millisecond. The last test sets the process time zone for its
 * own use and puts it back.
 */
#include "common/LogDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

TEST(LogDateTime, KnownDaysAndFractions)
{
    struct Case
    {
        CivilDateTime civil;
        double value;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2000, 1, 1, 6, 0, 0, 0}, 36526.25},
        // 7 March 2009 14:05:09: 39879 days and 50709 of 86400 seconds.
        {{2009, 3, 7, 14, 5, 9, 0}, 39879.0 + 50709.0 / 86400.0},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25}, // before the epoch the fraction still counts forward
    };
    for (const Case& c : cases) {
        // The tolerance of 1e-10 days is about 9 microseconds, well below the millisecond kept by
        // the way back.
        EXPECT_NEAR(logDateTimeFromCivil(c.civil), c.value, 1e-10) << c.value;
        EXPECT_EQ(civilFromLogDateTime(c.value), c.civil) << c.value;
    }
}

TEST(LogDateTime, RoundsToTheMillisecondAndCarriesIntoTheNextDay)
{
    const CivilDateTime almostMidnight{2009, 3, 7, 23, 59, 59, 999};
    EXPECT_EQ(civilFromLogDateTime(logDateTimeFromCivil(almostMidnight)), almostMidnight);
    // Half a millisecond before midnight rounds up into the next day.
    EXPECT_EQ(civilFromLogDateTime(39880.0 - 0.4 / 86'400'000.0), (CivilDateTime{2009, 3, 8, 0, 0, 0, 0}));
    // NaN has no calendar date and gives the default value instead.
    EXPECT_EQ(civilFromLogDateTime(std::numeric_limits<double>::quiet_NaN()), CivilDateTime{});
}

TEST(LogDateTime, CalendarTimeInLocalTime)
{
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether TZ was set at all.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC-2", 1); // two hours east of UTC
    ::tzset();
    // 1 January 2026 00:00:01.250 UTC is 02:00:01.250 local.
    const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225601250LL));
    EXPECT_EQ(localCivil(t), (CivilDateTime{2026, 1, 1, 2, 0, 1, 250}));
    // Doubles near 46023 lie about 7e-12 apart, so this tolerance in effect demands equal values.
    EXPECT_NEAR(logDateTime(t), logDateTimeFromCivil({2026, 1, 1, 2, 0, 1, 250}), 1e-12);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
