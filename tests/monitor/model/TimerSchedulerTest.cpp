/*
 * Checks when and in what order the scheduler fires its jobs, on a virtual clock so that the times
 * are exact. Jobs added through the fixture append their name and the clock's time to one shared
 * log, which the tests compare whole, so a wrong order, a wrong time or an extra firing all fail.
 * Advancing the clock runs the jobs on the way; setting it moves time alone and leaves the pass to
 * the test.
 */
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Firing
{
    std::string job;
    long long atMs;
    bool operator==(const Firing&) const = default;
};

// Lets Google Test print a log mismatch readably, as in fast@200.
std::ostream& operator<<(std::ostream& out, const Firing& f)
{
    return out << f.job << "@" << f.atMs;
}

// A scheduler on a virtual clock that logs every job's firing with the clock's time.
struct Fixture
{
    // Declared before the scheduler, which is constructed from it: members initialise in
    // declaration order.
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    std::vector<Firing> log;

    void add(const std::string& name, std::chrono::milliseconds period, bool enabled = true)
    {
        // The name is captured by copy because the job fires after this call has returned; the
        // captured this ties the job to the fixture's address.
        scheduler.addJob(name, period, [this, name]() { log.push_back({name, clock.now().count()}); }, enabled);
    }
};

} // namespace

struct ScheduleCase
{
    const char* name;
    std::vector<std::pair<std::string, int>> jobs; // name, period in ms
    std::vector<std::string> disabled;
    int runForMs;
    std::vector<Firing> expected;
};

void PrintTo(const ScheduleCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimerSchedulerSequence : public testing::TestWithParam<ScheduleCase> {};

TEST_P(TimerSchedulerSequence, FiresInDueOrder)
{
    const ScheduleCase& c = GetParam();
    Fixture f;
    for (const auto& [name, period] : c.jobs)
        f.add(name, std::chrono::milliseconds(period));
    // Switched off before any time passes, so a disabled job has had no chance to fire.
    for (const auto& name : c.disabled)
        f.scheduler.setEnabled(name, false);
    f.clock.advance(f.scheduler, std::chrono::milliseconds(c.runForMs));
    EXPECT_EQ(f.log, c.expected);
    EXPECT_EQ(f.clock.now().count(), c.runForMs);
}

// The third case adds the slow job first, and it leads at 100 and 200 ms: ties go by order of
// adding, not by name or shorter period.
INSTANTIATE_TEST_SUITE_P(
    VirtualTime, TimerSchedulerSequence,
    testing::Values(
        ScheduleCase{"Jobs200And500Over2s",
                     {{"fast", 200}, {"slow", 500}},
                     {},
                     2000,
                     {{"fast", 200},
                      {"fast", 400},
                      {"slow", 500},
                      {"fast", 600},
                      {"fast", 800},
                      {"fast", 1000}, // added first, so first at a common due time
                      {"slow", 1000},
                      {"fast", 1200},
                      {"fast", 1400},
                      {"slow", 1500},
                      {"fast", 1600},
                      {"fast", 1800},
                      {"fast", 2000},
                      {"slow", 2000}}},
        ScheduleCase{"DisabledJobDoesNotFire", {{"fast", 200}, {"slow", 500}}, {"fast"}, 2000,
                     {{"slow", 500}, {"slow", 1000}, {"slow", 1500}, {"slow", 2000}}},
        ScheduleCase{"Jobs25And100Over200ms",
                     {{"slow", 100}, {"fast", 25}},
                     {},
                     200,
                     {{"fast", 25},
                      {"fast", 50},
                      {"fast", 75},
                      {"slow", 100},
                      {"fast", 100},
                      {"fast", 125},
                      {"fast", 150},
                      {"fast", 175},
                      {"slow", 200},
                      {"fast", 200}}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

TEST(TimerScheduler, EnablingRestartsThePeriodAndReenablingChangesNothing)
{
    Fixture f;
    f.add("poll", 100ms, false);
    f.clock.advance(f.scheduler, 130ms);
    f.scheduler.setEnabled("poll", true); // due at 230
    f.clock.advance(f.scheduler, 50ms);
    // Had this call restarted the period at 180, the firing would be logged at 280 instead of 230.
    f.scheduler.setEnabled("poll", true); // already enabled: still due at 230
    f.clock.advance(f.scheduler, 100ms);
    EXPECT_EQ(f.log, (std::vector<Firing>{{"poll", 230}}));

    f.scheduler.setPeriod("poll", 25ms); // restarts from 280
    // Runs to 340: 280 + 25 gives 305, then 330, and the next at 355 is out of reach.
    f.clock.advance(f.scheduler, 60ms);
    EXPECT_EQ(f.log, (std::vector<Firing>{{"poll", 230}, {"poll", 305}, {"poll", 330}}));
}

TEST(TimerScheduler, AJobSwitchesOthersWithinOnePass)
{
    // At 100 ms both are due; "stop" was added first, stops the 25 ms job before its turn in the
    // same pass and starts a 50 ms job, which counts its period from then.
    Fixture f;
    f.scheduler.addJob("stop", 100ms, [&f]() {
        f.log.push_back({"stop", f.clock.now().count()});
        // A job may disable itself from its own callback; otherwise it would fire again at 200.
        f.scheduler.setEnabled("stop", false);
        f.scheduler.setEnabled("tick", false);
        f.scheduler.setEnabled("after", true);
    }, true);
    f.add("tick", 25ms);
    f.add("after", 50ms, false);
    f.clock.advance(f.scheduler, 200ms);
    EXPECT_EQ(f.log, (std::vector<Firing>{{"tick", 25}, {"tick", 50}, {"tick", 75}, {"stop", 100}, {"after", 150},
                                          {"after", 200}}));
}

TEST(TimerScheduler, LateRunSkipsMissedPeriodsAndNamesAreChecked)
{
    Fixture f;
    f.add("poll", 100ms);
    f.clock.setNow(350ms); // a driver that woke up late
    EXPECT_EQ(f.scheduler.runDue(), 1);
    // The periods due at 100, 200 and 300 collapse into one firing, and the next counts from the
    // late run: 350 + 100, not 400 on the old grid.
    EXPECT_EQ(f.scheduler.nextDue(), 450ms);
    EXPECT_EQ(f.scheduler.runDue(), 0);

    EXPECT_THROW(f.add("poll", 10ms), std::invalid_argument);
    EXPECT_THROW(f.add("zero", 0ms), std::invalid_argument);
    EXPECT_THROW(f.scheduler.setEnabled("missing", true), std::out_of_range);
    f.scheduler.setEnabled("poll", false);
    // Also shows that the refused adds left no enabled job behind, since one would still have a
    // due time.
    EXPECT_FALSE(f.scheduler.nextDue().has_value());
}
