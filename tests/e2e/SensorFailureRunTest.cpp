// A crystal layer whose sensor fails while it deposits, run through the monitor window against the
// controller simulator. With the material's "Sensor Fail" action "Stop" the controller stops the
// layer and reports its own stop; the monitor offers RESUME, and RESUME carries the layer on from
// the thickness it had to the target. With "T&P" the layer goes on by time and power and ends at
// the target without a stop. A smoke run: how far past its target and how long after the failure
// the layer ends depends on how late the simulator process is scheduled, and is checked exactly on
// the deterministic harness (tests/monitor/model/SensorFailureRunTest.cpp).
#include "MonitorSimulatorFixture.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

class SensorFailureRunTest : public MonitorSimulatorFixture,
                             public testing::WithParamInterface<SensorFailCase>
{
};

} // namespace

TEST_P(SensorFailureRunTest, TheLayerEndsAtItsTargetAfterTheSensorFails)
{
    const SensorFailCase& c = GetParam();
    writeSensorFailureRunSheet(c.action);
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("SF").string()));
    ASSERT_TRUE(monitor->runSheetLoaded()) << firstMessage();
    const MonitorProcessModel& process = monitor->process();
    ASSERT_EQ(process.RunLayerCount, 1);

    TempFolder work("e2esf");
    const fs::path trace = work.path() / "run.trace";
    const auto sim =
        startSimulator(work.path(), {"--trace", QString::fromStdString(trace.string()), "--rate-noise", "5"});
    ASSERT_NE(sim, nullptr);
    connectAndUpload(monitor);
    if (HasFatalFailure())
        return;
    startRun(monitor, QStringLiteral("SF1"));
    if (HasFatalFailure())
        return;

    // The layer starts a fresh chip: it waits in "Process Stopped" until STOP and RESUME send it on.
    bool failed = false, controllerStopSeen = false, resumed = false;
    double stopThicknessKA = 0.0;
    std::string stopShown;
    bool stopOffered = false, resetOffered = false;
    OperatorPause sinceAction(clock);
    const auto operate = [&] {
        const ControllerStatus& st = state.Status;
        if (!failed && st.DMStateText == "Deposit" && st.DepositTimer >= kSensorFailAfterMs) {
            failed = SimulatorProcess::controlRun({"sensor-fail", "1"}, socket).exitCode == 0;
            sinceAction.restart();
            return;
        }
        if (!sinceAction.over())
            return;
        if (failed && !resumed && state.ProcessStopped &&
            monitor->JvXPB5->text() == QStringLiteral("RESUME")) {
            // The controller's own stop: item 27 set, the monitor stopped and offering RESUME.
            if (!controllerStopSeen) {
                controllerStopSeen = simulatorItem(0, 27) == "True";
                stopThicknessKA = st.ThicknessMeasured;
                stopShown = monitor->JvGHP3->text().toStdString();
                stopOffered = monitor->JvXPB7->isEnabled();
                resetOffered = monitor->JvXPB6->isEnabled();
                sinceAction.restart();
                return;
            }
            if (monitor->JvXPB5->isEnabled()) {
                clickButton(monitor->JvXPB5);
                resumed = true;
                sinceAction.restart();
            }
            return;
        }
        if (!failed && clickChipChangeButton(monitor) != ChipChangeClick::None)
            sinceAction.restart();
    };
    const bool ended = runUntil(
        [&] {
            operate();
            return state.Layer.ProcessEnded;
        },
        90000);
    const Trace traced = readTrace(trace);
    ASSERT_TRUE(ended) << "state " << state.Status.DMStateText << " caption "
                       << monitor->JvXPB5->text().toStdString() << " failed " << failed;
    ASSERT_TRUE(failed);
    EXPECT_EQ(state.LayerParameterSet.Group3[39], c.stops ? "Stop" : "T&P");
    ASSERT_EQ(traced.faults.size(), 1u);
    EXPECT_NE(traced.faults[0].find("sensor-fail 1"), std::string::npos) << traced.faults[0];
    ASSERT_TRUE(traced.layers.contains(1));
    const Trace::Layer& l = traced.layers.at(1);
    const double targetKA = process.runSheet.F1Book1.number(1, BasicCol::CrystalThickness) / 100.0;
    std::printf("target %.4f kA, reached %.4f kA, stopped at %.4f kA, deposit after the stop %.0f ms\n",
                targetKA, l.crystalKA, stopThicknessKA, l.depositMs);
    if (c.stops) {
        EXPECT_TRUE(controllerStopSeen);
        EXPECT_EQ(stopShown, "Process Stopped - Sensor Fail");
        EXPECT_FALSE(stopOffered);
        EXPECT_TRUE(resetOffered);
        EXPECT_TRUE(resumed);
        // Ended by the crystal's rule, once the target is reached.
        EXPECT_GE(l.crystalKA, targetKA - 1e-6);
        EXPECT_GT(stopThicknessKA, 0.5 * kSensorFailAfterMs / 1000.0 * kSensorFailRate / 1000.0);
        // Carried on from the thickness at the stop: the deposit after RESUME (about 50 s) is well
        // short of the whole layer's 80 s.
        EXPECT_LT(l.depositMs, targetKA * 1.0e6 / kSensorFailRate);
    } else {
        EXPECT_FALSE(controllerStopSeen);
        EXPECT_FALSE(resumed);
        EXPECT_EQ(simulatorItem(0, 27), "False");
        // Never stopped: ended by time and power at the target.
        EXPECT_GE(l.crystalKA, targetKA - 2e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, SensorFailureRunTest, testing::ValuesIn(kSensorFailCases), sensorFailCaseName);
