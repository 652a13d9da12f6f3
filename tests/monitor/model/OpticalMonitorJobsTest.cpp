#include "monitor/model/OpticalMonitorJobs.h"

#include "MonitorFakes.h"

#include "core/numerics/RandomGenerator.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/CommandSequencer.h"
#include "monitor/model/MonitorClients.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>

using namespace std::chrono_literals;

namespace {

// One optical layer of two quarter waves, 120 s long: the signal runs from its minimum 30 % through
// the maximum 70 % at 60 s back down; Cycles 1 with L Max ends it 90 % of the way from the maximum
// to the start signal 30 %, at 34 %, i.e. after 107.7 s.
struct JobsRig
{
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients{state, scheduler, clock, controller, companion, remote};
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer seq{state, scheduler, clients, seqDisplay};
    MonitorProcessModel process = newMonitorProcessModel();
    OpticalMonitorJobs jobs{state,
                            scheduler,
                            clock,
                            process,
                            seq,
                            [] { return std::string("Deposit - OM Test"); },
                            [] { return false; }};

    JobsRig()
    {
        state.OMTestMode = true;
        state.OMStabilityFactor = 0.988;
        state.MaxPDP = 190;
        LayerRunState& l = state.Layer;
        l.CurrentLayer = 1;
        l.OMSampleTick = 1;
        l.OMReferenceCount = 240;
        l.LayerStartSignal = 30.0;
        l.OMSlopeLimit = 100.0;
        l.FullFitSlopeInUse = l.ShortFitSlopeInUse = true;
        auto& sheet = process.runSheet;
        sheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 1.5);
        sheet.F1Book1.setNumber(1, BasicCol::Qwot, 2.0);
        sheet.F1Book3.setNumber(1, 3, 1);
        sheet.F1Book3.setText(1, 7, "x");
        sheet.F1Book3.setNumber(1, 8, 90);
        sheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
    }

    static double signalAt(std::int64_t ms)
    {
        return 50.0 - 20.0 * std::cos(std::numbers::pi * ms / 60000.0);
    }

    // Deposit ticks of 200 ms until the layer is ended or 130 s have passed; the end time in ms.
    std::int64_t depositUntilEnd()
    {
        while (state.Status.DepositTimer < 130000) {
            clock.advance(scheduler, 200ms);
            state.Status.DepositTimer += 200;
            state.Status.OMSignal = signalAt(state.Status.DepositTimer);
            jobs.evaluate(true);
            if (scheduler.isEnabled(CommandSequencer::kTerminateJob))
                return state.Status.DepositTimer;
        }
        return -1;
    }
};

} // namespace

TEST(OpticalMonitorJobs, EndsAnOpticalLayerAtItsLevelAfterOneTurningPoint)
{
    for (const double noise : {0.0, 0.02}) {
        JobsRig rig;
        rig.state.OMSignalNoise = noise;
        SeedRandom(rig.state.Random, 1234, 5678);
        const std::int64_t end = rig.depositUntilEnd();
        std::cout << "noise " << noise << ": layer ended at " << end << " ms, signal " << rig.state.TermSignal
                  << " %, level 34 %\n";
        // 34 % is reached at 107.7 s; the fit's lag and the noise move the end by less than 2 s.
        EXPECT_NEAR(static_cast<double>(end), 107700.0, 2000.0) << noise;
        EXPECT_EQ(rig.state.Layer.TurningPointCount, 1) << noise;
        EXPECT_FALSE(rig.jobs.termination().termination().LastTurningWasMin);
        EXPECT_NEAR(rig.jobs.termination().termination().LastMaxSignal, 70.0, 0.5) << noise;
        EXPECT_EQ(rig.jobs.fit().fit().PDPCount, 36);
        EXPECT_TRUE(rig.scheduler.isEnabled(OpticalMonitorJobs::kFitJob));
    }
}

TEST(OpticalMonitorJobs, CrystalLayersAreNotSampled)
{
    JobsRig rig;
    rig.process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Crystal");
    rig.scheduler.setEnabled(OpticalMonitorJobs::kFitJob, true);
    rig.clock.advance(rig.scheduler, 5000ms);
    EXPECT_EQ(rig.jobs.fitCount(), 0);
    EXPECT_EQ(rig.state.Layer.OMSampleTick, 1);
}

TEST(OpticalMonitorJobs, TheDisplayHoldStopsAfterSixtyTicksOrWhenTheStateChanges)
{
    JobsRig rig;
    rig.scheduler.setEnabled(OpticalMonitorJobs::kHoldJob, true);
    rig.clock.advance(rig.scheduler, 5900ms);
    EXPECT_TRUE(rig.scheduler.isEnabled(OpticalMonitorJobs::kHoldJob));
    rig.clock.advance(rig.scheduler, 100ms);
    EXPECT_FALSE(rig.scheduler.isEnabled(OpticalMonitorJobs::kHoldJob));
}
