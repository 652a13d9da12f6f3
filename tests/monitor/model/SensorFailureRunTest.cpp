// A crystal layer whose sensor fails while it deposits, run by the session against the in-process
// controller simulator (support/DeterministicRun.h). With the material's "Sensor Fail" action
// "Stop" the controller stops the layer and reports its own stop; the monitor offers RESUME, and
// RESUME carries the layer on from the thickness it had to the target. With "T&P" the layer goes
// on by time and power and ends at the target without a stop.
#include "support/DeterministicRun.h"
#include "support/MonitorRunSheets.h"
#include "support/SimulatorTrace.h"

#include "link/OpcCatalogue.h"
#include "plant/model/RunSheetModel.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

class SensorFailureHarnessTest : public MonitorRunSheets, public testing::WithParamInterface<SensorFailCase>
{
protected:
    TempFolder work{"sensorfail", memoryTempBase()};
};

} // namespace

TEST_P(SensorFailureHarnessTest, TheLayerEndsAtItsTargetAfterTheSensorFails)
{
    const SensorFailCase& c = GetParam();
    writeSensorFailureRunSheet(c.action);
    DeterministicRun::Options options;
    options.rateNoisePct = 5.0;
    DeterministicRun run(m_folders, work.path(), options);
    MonitorState& state = run.state;
    const MonitorLoadResult loaded = run.loadRunSheet(rst("SF"));
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    const MonitorProcessModel& process = run.session.process();
    ASSERT_EQ(process.RunLayerCount, 1);
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.uploadConfiguration());
    ASSERT_TRUE(run.start("SF1").allowed);
    const auto controllerItem = [&](int index) {
        return run.controller.item(opcGroupItems(OpcClientKind::Controller, 0)[std::size_t(index)]).value;
    };

    // The layer starts a fresh chip: it waits in "Process Stopped" until STOP and RESUME send it on.
    // The operator acts 10 s after the last action (2 s of the window run's real time).
    bool failed = false, controllerStopSeen = false, resumed = false;
    double stopThicknessKA = 0.0;
    std::string stopShown;
    // (Whether the window offers STOP then is its buttons' rule, left to the window's run.)
    bool resumeOffered = false, resetOffered = false;
    auto lastAction = run.clock.now();
    const auto operate = [&] {
        const ControllerStatus& st = state.Status;
        if (!failed && st.DMStateText == "Deposit" && st.DepositTimer >= kSensorFailAfterMs) {
            failed = run.controller.command("sensor-fail", "1")->succeeded;
            lastAction = run.clock.now();
            return;
        }
        if (run.clock.now() - lastAction < 10s)
            return;
        if (failed && !resumed && state.ProcessStopped && run.session.runButtons().startCaption == "RESUME") {
            // The controller's own stop: item 27 set, the monitor stopped and offering RESUME.
            if (!controllerStopSeen) {
                controllerStopSeen = controllerItem(27) == "True";
                stopThicknessKA = st.ThicknessMeasured;
                stopShown = run.state.RunStateText;
                resumeOffered = run.session.allowed(OperatorCommand::Resume).allowed;
                resetOffered = run.session.allowed(OperatorCommand::Reset).allowed;
                lastAction = run.clock.now();
                return;
            }
            if (run.session.allowed(OperatorCommand::Resume)) {
                run.session.start();
                resumed = true;
                lastAction = run.clock.now();
            }
            return;
        }
        if (!failed && run.operate() != DeterministicRun::Click::None)
            lastAction = run.clock.now();
    };
    const bool ended = run.runUntil([&] { return state.Layer.ProcessEnded; }, 450s, operate);
    ASSERT_TRUE(ended) << "state " << state.Status.DMStateText << " caption " << run.session.runButtons().startCaption
                       << " failed " << failed;
    ASSERT_TRUE(failed);
    EXPECT_EQ(state.LayerParameterSet.Group3[39], c.stops ? "Stop" : "T&P");
    const Trace traced = readTrace(run.tracePath());
    ASSERT_EQ(traced.faults.size(), 1u);
    EXPECT_NE(traced.faults[0].find("sensor-fail 1"), std::string::npos) << traced.faults[0];
    ASSERT_TRUE(traced.layers.contains(1));
    const Trace::Layer& l = traced.layers.at(1);
    const double targetKA = process.runSheet.F1Book1.number(1, BasicCol::CrystalThickness) / 100.0;
    const double stepKA = 1.25 * kSensorFailRate * 0.2 / 1000.0; // one process step's growth at a noisy rate
    std::printf("target %.4f kA, reached %.4f kA, stopped at %.4f kA, deposit after the stop %.0f ms\n", targetKA,
                l.crystalKA, stopThicknessKA, l.depositMs);
    if (c.stops) {
        EXPECT_TRUE(controllerStopSeen);
        EXPECT_EQ(stopShown, "Process Stopped - Sensor Fail");
        EXPECT_TRUE(resumeOffered);
        EXPECT_TRUE(resetOffered);
        EXPECT_TRUE(resumed);
        // Ended by the crystal's rule: on the step that reaches the target.
        EXPECT_GE(l.crystalKA, targetKA - 1e-6);
        EXPECT_LE(l.crystalKA, targetKA + stepKA + 1e-6);
        EXPECT_GT(stopThicknessKA, 0.5 * kSensorFailAfterMs / 1000.0 * kSensorFailRate / 1000.0);
        // Carried on from the thickness at the stop: the deposit after RESUME covers only the rest.
        EXPECT_NEAR(l.depositMs, (targetKA - stopThicknessKA) * 1.0e6 / kSensorFailRate, 2000.0);
    } else {
        EXPECT_FALSE(controllerStopSeen);
        EXPECT_FALSE(resumed);
        EXPECT_EQ(controllerItem(27), "False");
        // Never stopped; after the failure the noiseless set-point rate by time, which lands on the
        // target itself rather than on the step of a noisy rate that passes it.
        EXPECT_NEAR(l.crystalKA, targetKA, 2e-6);
        EXPECT_NEAR(l.depositMs, targetKA * 1.0e6 / kSensorFailRate, 3000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, SensorFailureHarnessTest, testing::ValuesIn(kSensorFailCases), sensorFailCaseName);
