/*
 * Checks, with waits that let the event loop deliver ticks, when a FormTimer runs, restarts and
 * calls its handler.
 */
#include "ui/FormTimer.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(FormTimer, EnablingAnEnabledTimerOrKeepingItsIntervalDoesNotRestartIt)
{
    FormTimer timer(1000, [] {});
    EXPECT_FALSE(timer.isRunning());
    timer.setEnabled(true);
    QTest::qWait(100);
    const int before = timer.remainingTimeMs();
    timer.setEnabled(true);
    timer.setInterval(1000);
    // A restart would put the next tick a full interval away again.
    EXPECT_LE(timer.remainingTimeMs(), before);
    EXPECT_LT(before, 1000);
    timer.setInterval(2000);
    // The old interval could leave at most 1000 ms, so more than 1500 shows the new one is
    // counting.
    EXPECT_GT(timer.remainingTimeMs(), 1500);
}

TEST(FormTimer, DisabledOrZeroIntervalNeverTicksAndFireRunsTheHandler)
{
    int ticks = 0;
    FormTimer timer(10, [&ticks] { ++ticks; });
    timer.setEnabled(true);
    timer.setEnabled(false);
    QTest::qWait(40);
    EXPECT_EQ(ticks, 0);

    timer.setInterval(0);
    timer.setEnabled(true);
    EXPECT_FALSE(timer.isRunning());
    // Still enabled from above, so a nonzero interval alone starts it.
    timer.setInterval(10);
    EXPECT_TRUE(timer.isRunning());
    timer.setEnabled(false);

    // Runs the handler before returning, even while disabled.
    timer.fire();
    EXPECT_EQ(ticks, 1);
}

TEST(FormTimer, HandlerMayDisableItsOwnTimer)
{
    int ticks = 0;
    FormTimer* timer = nullptr;
    FormTimer t(5, [&] {
        ++ticks;
        timer->setEnabled(false);
    });
    // Must be set before the first tick, as the handler dereferences it.
    timer = &t;
    t.setEnabled(true);
    QTest::qWait(60);
    // The wait has room for about twelve 5 ms ticks.
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(t.isEnabled());
}
