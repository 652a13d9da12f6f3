// The QTimer that drives the monitor's scheduler in the program, on real time.
#include "monitor/model/Clock.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/SchedulerTimer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Each firing is logged with the time it ran and the earliest time it was due, so the checks ask
// for order and "never early" and leave room for a slow machine.
TEST(SchedulerTimer, RunsJobsWhenDueAndStopsWhenNoneIsEnabled)
{
    WallClock clock;
    TimerScheduler scheduler(clock);
    struct Firing
    {
        std::string job;
        std::chrono::milliseconds at, due;
    };
    std::vector<Firing> log;
    // The name and period are copied into the returned job because they are parameters that end
    // with this call; the log and clock outlive the jobs' runs and are held by reference.
    auto logger = [&](const std::string& name, std::chrono::milliseconds period) {
        return [&, name, period]() {
            const auto count = std::count_if(log.begin(), log.end(), [&](const Firing& f) { return f.job == name; });
            // The n-th firing is due at n periods on the clock: with two "fast" entries logged,
            // the third is due at 20 ms * 3 = 60 ms.
            log.push_back({name, clock.now(), period * (count + 1)});
        };
    };
    scheduler.addJob("fast", 20ms, logger("fast", 20ms));
    scheduler.addJob("slow", 50ms, logger("slow", 50ms));
    SchedulerTimer timer(scheduler, clock);
    EXPECT_FALSE(timer.isArmed());
    // Enabled after the timer was made: the schedule's change must arm it.
    scheduler.setEnabled("fast", true);
    scheduler.setEnabled("slow", true);
    QTest::qWait(130);

    ASSERT_GE(std::count_if(log.begin(), log.end(), [](const Firing& f) { return f.job == "slow"; }), 1);
    ASSERT_GE(std::count_if(log.begin(), log.end(), [](const Firing& f) { return f.job == "fast"; }), 2);
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_GE(log[i].at, log[i].due) << log[i].job; // never early
        if (i > 0)
            EXPECT_GE(log[i].at, log[i - 1].at);
    }

    scheduler.setEnabled("fast", false);
    scheduler.setEnabled("slow", false);
    EXPECT_FALSE(timer.isArmed());
    const auto fired = log.size();
    // 60 ms spans three periods of "fast", so a timer still running would add to the log.
    QTest::qWait(60);
    EXPECT_EQ(log.size(), fired);
}
