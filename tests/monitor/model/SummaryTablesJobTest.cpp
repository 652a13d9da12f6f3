// The table summary's deferred build after the controller's System 1 block.
#include "monitor/model/reports/SummaryTablesJob.h"

#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SummaryTablesJob, BuildsOnceAfterTheSystemBlockOrSoonerWithTheLinkDown)
{
    for (const bool linkUp : {true, false}) {
        VirtualClock clock;
        TimerScheduler scheduler(clock);
        MonitorState state;
        state.LinkUp = linkUp;
        int system1 = 0;
        std::vector<std::chrono::milliseconds> builds;
        // With the link up the System 1 callback runs once and the build follows 500 ms after the
        // press; with it down that callback is skipped and the build comes at 200 ms.
        SummaryTablesJob job(state, scheduler, [&] { ++system1; }, [&] { builds.push_back(clock.now()); });
        const auto pressed = clock.now();
        job.press();
        EXPECT_TRUE(job.running());
        // Two seconds run well past either delay, so a build that repeated would show as a second
        // entry.
        clock.advance(scheduler, 2s);
        EXPECT_FALSE(job.running());
        EXPECT_EQ(system1, linkUp ? 1 : 0);
        ASSERT_EQ(builds.size(), 1u) << linkUp;
        EXPECT_EQ(builds[0] - pressed, linkUp ? 500ms : 200ms);
    }
}
