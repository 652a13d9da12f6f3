#include "monitor/model/config/SensorTimerRules.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

namespace {

TEST(SensorTimerRules, TimeoutsKeepAMinimumThatFollowsTheRelayTime)
{
    struct Row
    {
        const char* typed;
        double relayTime; // 0: no relay, the plain minimum of 5 s
        const char* expected;
    };
    const Row rows[] = {
        {"  00:03", 0.0, "  00:05"}, {"  01:03", 0.0, "  01:03"}, {"  00:05", 6.0, "  00:06"}, // 6.5 rounds to 6
        {"  00:05", 5.0, "  00:06"},                                                        // 5.5 rounds to 6
        {"  00:05", 7.3, "  00:08"}, {"  00:09", 7.3, "  00:09"}, {"  00:04", 1.0, "  00:05"},
        {"  0 :3 ", 0.0, "  00:30"}, // blanks become zeros first, from the right
        {"  75:80", 0.0, "  59:59"}, {"  00:00", 8.0, "  00:08"},
    };
    for (const Row& row : rows) {
        const int minimum = row.relayTime > 0 ? timeoutMinimumSeconds(row.relayTime) : kTimeoutMinimumSeconds;
        EXPECT_EQ(normalizeMmSsWithMinimum(row.typed, minimum), row.expected) << row.typed << " " << row.relayTime;
    }
    EXPECT_EQ(timeoutMinimumSeconds(0.1), 5);
    EXPECT_EQ(timeoutMinimumSeconds(4.5), 5);
    EXPECT_EQ(timeoutMinimumSeconds(5.9), 6);
}

TEST(SensorTimerRules, SecondsOfATimerTextAndTheRelayBound)
{
    EXPECT_EQ(mmSsToSeconds("  01:30"), 90);
    EXPECT_EQ(mmSsToSeconds("  59:59"), 3599);
    EXPECT_EQ(mmSsToSeconds("  00: 7"), 7);
    EXPECT_THROW(mmSsToSeconds("  ab:10"), StratavueError);
    EXPECT_THROW(mmSsToSeconds("  01:  "), StratavueError);

    // Raising a relay to 7.5 s against a 6 s timeout lowers its limit to 6; a minute leaves 8.
    EXPECT_EQ(relayTimeUpperLimit(7.5, 6), 6.0);
    EXPECT_EQ(relayTimeUpperLimit(6.0, 6), 8.0);
    EXPECT_EQ(relayTimeUpperLimit(7.5, 60), 8.0);
}

} // namespace
