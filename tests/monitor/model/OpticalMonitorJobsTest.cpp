#include "monitor/model/optical/OpticalMonitorJobs.h"

#include "monitor/model/JobNames.h"
#include "OpticalLayerRig.h"

#include "core/numerics/RandomGenerator.h"
#include "link/ControllerItems.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The fit window is the settings' share of one quarter wave (the rig's layer: 120 samples to a
// quarter wave, so 20, 30 and 40 % give 24, 36 and 48 samples); 0 keeps the default 30 %.
TEST(OpticalMonitorJobs, TheWindowIsTheSettingsShareOfAQuarterWave)
{
    for (const auto& [percent, samples] : {std::pair{20, 24}, {30, 36}, {40, 48}, {0, 36}}) {
        OpticalLayerRig rig;
        rig.state.PDPQuarterWaveSegment = percent;
        rig.deposit(1000);
        EXPECT_EQ(rig.jobs.fit().fit().PDPCount, samples) << percent;
    }
}

// A layer whose quarter wave the crystal finds to span too few samples (the plant far faster than
// the run sheet) is not ended by its signal's fits: the operator is told, and it ends once the
// crystal reaches the run sheet's thickness.
TEST(OpticalMonitorJobs, ALayerTooFastForItsSamplingEndsByTheCrystal)
{
    OpticalLayerRig rig;
    // The run sheet's 15 nm over two quarter waves (0.075 kA to a quarter wave, 120 samples by its
    // rate); the crystal grows 0.005 kA every 200 ms, so a quarter wave lasts 6 samples.
    rig.process.runSheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 15.0);
    const double perTickKA = 0.005;
    std::int64_t endMs = -1;
    for (int tick = 0; tick < 400 && endMs < 0; ++tick) {
        rig.state.Status.ThicknessMeasured += perTickKA;
        rig.state.Status.RateMeasured = perTickKA * 1000.0 / 0.2; // A/s
        endMs = rig.deposit(rig.state.Status.DepositTimer + 200);
    }
    ASSERT_GT(endMs, 0);
    // Ended on the reading from which the crystal, 225 ms on at 25 A/s, reaches the run sheet's
    // 0.150 kA: 0.145 kA read, not a tick later.
    EXPECT_NEAR(rig.state.Status.ThicknessMeasured, 0.145, 1e-9);
    EXPECT_EQ(rig.jobs.lastTermination().firedRules, "X");
    const auto& log = rig.state.Messages.lines();
    const auto isNote = [](const std::string& l) { return l.find("too few to resolve") != std::string::npos; };
    ASSERT_EQ(std::count_if(log.begin(), log.end(), isNote), 1);
    const std::string& note = *std::find_if(log.begin(), log.end(), isNote);
    EXPECT_TRUE(note.starts_with("Layer 1: one quarter wave lasts 6.0 samples")) << note;
    EXPECT_TRUE(note.ends_with("it ends by the crystal at 0.150 kA.")) << note;
}

// Outside the OM test, a layer its sampling cannot resolve is handed to the controller's crystal
// once: the thickness target and the termination "Crystal", which the controller ends it by. The
// monitor's own end is only a backstop, well past that thickness.
TEST(OpticalMonitorJobs, ALayerTooFastForItsSamplingIsHandedToTheControllersCrystal)
{
    OpticalLayerRig rig;
    rig.state.OMTestMode = false;
    rig.controller.connectToServer();
    rig.process.runSheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 15.0);
    const double perTickKA = 0.005; // 25 A/s: six samples to a quarter wave of 0.075 kA
    std::vector<RecordingOpcClient::Write> layerWrites;
    bool ended = false;
    for (int tick = 0; tick < 40 && !ended; ++tick) {
        rig.clock.advance(rig.scheduler, 200ms);
        rig.state.Status.DepositTimer += 200;
        rig.state.Status.ThicknessMeasured += perTickKA;
        rig.state.Status.RateMeasured = perTickKA * 1000.0 / 0.2;
        rig.state.Status.OMSignal = OpticalLayerRig::signalAt(rig.state.Status.DepositTimer);
        rig.jobs.evaluate(false);
        ended = rig.scheduler.isEnabled(job::kLayerTermination);
    }
    for (const RecordingOpcClient::Write& w : rig.controller.writes())
        if (w.group == ControllerGroup::kLayer)
            layerWrites.push_back(w);
    const std::vector<RecordingOpcClient::Write> handed{{ControllerGroup::kLayer, LayerItem::kThicknessTarget, "0.150"},
                                                        {ControllerGroup::kLayer, LayerItem::kTermination, "Crystal"}};
    EXPECT_EQ(layerWrites, handed);
    // The crystal went on to 0.200 kA and the monitor did not end the layer (no Group0 here).
    EXPECT_FALSE(ended);
    EXPECT_DOUBLE_EQ(rig.state.Status.LayerXtalTarget, 0.15);
    const auto& log = rig.state.Messages.lines();
    ASSERT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("too few to resolve") != std::string::npos; }),
              1);
    EXPECT_NE(log.back().find("lasts 6.0 samples"), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("(fewer than 8)"), std::string::npos) << log.back();
}

// A layer's end is reckoned from its own samples: evaluated at its start, before its first sample,
// a layer its sampling resolves is not handed to the crystal on the last layer's fit (one too fast
// for its sampling), nor noted with that layer's sample count.
TEST(OpticalMonitorJobs, ALayerIsNotHandedOverOnTheLastLayersFitBeforeItsFirstSample)
{
    OpticalLayerRig rig;
    rig.state.OMTestMode = false;
    rig.controller.connectToServer();
    auto& sheet = rig.process.runSheet;
    sheet.F1Book1.setNumber(1, BasicCol::CrystalThickness, 15.0); // six samples to a quarter wave
    for (const int col : {3, 8})
        sheet.F1Book3.setNumber(2, col, sheet.F1Book3.number(1, col));
    for (const int col : {7, TermCol::Cutoff})
        sheet.F1Book3.setText(2, col, sheet.F1Book3.text(1, col));
    sheet.F1Book1.setNumber(2, BasicCol::CrystalThickness, 1.5);
    sheet.F1Book1.setNumber(2, BasicCol::Qwot, 2.0);
    const auto layerWrites = [&] {
        return std::count_if(rig.controller.writes().begin(), rig.controller.writes().end(),
                             [](const RecordingOpcClient::Write& w) { return w.group == ControllerGroup::kLayer; });
    };
    for (int tick = 0; tick < 20; ++tick) {
        rig.clock.advance(rig.scheduler, 200ms);
        rig.state.Status.DepositTimer += 200;
        rig.state.Status.ThicknessMeasured += 0.005;
        rig.state.Status.RateMeasured = 25.0;
        rig.state.Status.OMSignal = OpticalLayerRig::signalAt(rig.state.Status.DepositTimer);
        rig.jobs.evaluate(false);
    }
    ASSERT_TRUE(rig.jobs.fit().fit().unresolved);
    const auto handedForLayer1 = layerWrites();
    ASSERT_EQ(handedForLayer1, 2);
    // Layer 2 starts at 0.25 A/s: 120 samples to a quarter wave.
    rig.state.Layer.CurrentLayer = 2;
    rig.state.Layer.OMSampleTick = 1;
    rig.state.Status.ThicknessMeasured = 0.0;
    rig.state.Status.RateMeasured = 0.25;
    rig.state.Status.DepositTimer = 0;
    rig.jobs.evaluate(false);
    EXPECT_EQ(layerWrites(), handedForLayer1);
    const auto& log = rig.state.Messages.lines();
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Layer 2"); }))
        << log.back();
}

// A count just under the limit never reads as the limit in the note.
TEST(OpticalMonitorJobs, ASampleCountUnderTheLimitReadsUnderIt)
{
    EXPECT_EQ(samplesText(7.96), "7.9");
    EXPECT_EQ(samplesText(6.0), "6.0");
    EXPECT_EQ(samplesText(8.04), "8.0");
}
