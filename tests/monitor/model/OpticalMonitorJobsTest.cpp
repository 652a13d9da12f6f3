#include "monitor/model/optical/OpticalMonitorJobs.h"

#include "monitor/model/JobNames.h"
#include "OpticalLayerRig.h"

#include "core/numerics/RandomGenerator.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>

using namespace std::chrono_literals;

TEST(OpticalMonitorJobs, EndsAnOpticalLayerAtItsLevelAfterOneTurningPoint)
{
    for (const double noise : {0.0, 0.02}) {
        OpticalLayerRig rig;
        rig.state.OMSignalNoise = noise;
        SeedRandom(rig.state.Random, 1234, 5678);
        const std::int64_t end = rig.deposit(130000);
        std::cout << "noise " << noise << ": layer ended at " << end << " ms, signal " << rig.state.TermSignal
                  << " %, level 34 %\n";
        // 34 % is reached at 107.7 s; the fit's lag and the noise move the end by less than 2 s.
        EXPECT_NEAR(static_cast<double>(end), 107700.0, 2000.0) << noise;
        EXPECT_EQ(rig.state.Layer.TurningPointCount, 1) << noise;
        EXPECT_FALSE(rig.jobs.termination().termination().LastTurningWasMin);
        EXPECT_NEAR(rig.jobs.termination().termination().LastMaxSignal, 70.0, 0.5) << noise;
        EXPECT_EQ(rig.jobs.fit().fit().PDPCount, 36);
        EXPECT_TRUE(rig.scheduler.isEnabled(job::kOpticalFit));
    }
}

TEST(OpticalMonitorJobs, CrystalLayersAreNotSampled)
{
    OpticalLayerRig rig;
    rig.process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Crystal");
    rig.scheduler.setEnabled(job::kOpticalFit, true);
    rig.clock.advance(rig.scheduler, 5000ms);
    EXPECT_EQ(rig.jobs.fitCount(), 0);
    EXPECT_EQ(rig.state.Layer.OMSampleTick, 1);
}

TEST(OpticalMonitorJobs, TheDisplayHoldStopsAfterSixtyTicksOrWhenTheStateChanges)
{
    OpticalLayerRig rig;
    rig.scheduler.setEnabled(OpticalMonitorJobs::kHoldJob, true);
    rig.clock.advance(rig.scheduler, 5900ms);
    EXPECT_TRUE(rig.scheduler.isEnabled(OpticalMonitorJobs::kHoldJob));
    rig.clock.advance(rig.scheduler, 100ms);
    EXPECT_FALSE(rig.scheduler.isEnabled(OpticalMonitorJobs::kHoldJob));
}
