// The chamber pressure and the gas flows as the in-process controller publishes them in production
// mode (gauge and flow-controller counts) and as the monitor's read-outs show them after decoding
// (Torr, sccm), on the deterministic harness (support/DeterministicRun.h).
#include "support/DeterministicRun.h"
#include "support/MonitorRunSheets.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

class PlantReadingsRunTest : public MonitorRunSheets
{
protected:
    static double number(const std::string& text)
    {
        double v = std::nan("");
        parseNumber(text, v);
        return v;
    }
    TempFolder work{"plantreadings", memoryTempBase()};
};

} // namespace

TEST_F(PlantReadingsRunTest, PressureAndGasFlowsReadBackInTorrAndSccm)
{
    writePlantReadingsRunSheet();

    DeterministicRun::Options options;
    options.plant = [](DepositionProcess::Options& plant) {
        plant.basePressureTorr = 1e-6;
        plant.startPressureTorr = 1e-6;
        plant.pressureAdj = 11.0;
        plant.gasLagS = 0.5;
    };
    DeterministicRun run(m_folders, work.path(), options);
    MonitorState& state = run.state;
    state.MonitorCalibration.PressureAdj = 11.0;
    state.MonitorCalibration.MFC1Size = 100.0;
    state.MonitorCalibration.MFC2Size = 200.0;
    const MonitorLoadResult loaded = run.loadRunSheet(rst("PG"));
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.uploadConfiguration());
    const auto controllerItem = [&](int index) {
        return run.controller.item(opcGroupItems(OpcClientKind::Controller, 0)[std::size_t(index)]).value;
    };
    const auto shown = [&](const char* readOut) { return run.runPanelText(readOut, "(no read-out)"); };

    // Production mode: the gauge's counts, (log10(1e-6) + 11) x 409.5, decoded back to Torr.
    EXPECT_FALSE(state.Status.SimulationMode);
    EXPECT_EQ(controllerItem(42), "False");
    EXPECT_EQ(controllerItem(14), "2047.5");
    const std::string torr = formatNumber(1e-6, "0.0E-0");
    EXPECT_TRUE(run.runUntil([&] { return shown("Pressure") == torr; }, 25s)) << shown("Pressure");
    EXPECT_NEAR(state.Status.ChamberPressure, 1e-6, 1e-9);
    // The gauge's volts the pressure was decoded from: 2047.5 / 409.5.
    EXPECT_EQ(formatNumber(std::log10(state.Status.ChamberPressure) + state.MonitorCalibration.PressureAdj, "0.000"),
              formatNumber(5.0, "0.000"));

    // The layer's gas set points flow while it deposits; the chip change waits for STOP and RESUME.
    ASSERT_TRUE(run.start("PG1").allowed);
    const std::string gas1 = formatNumber(50.0, "0.0"), gas2 = formatNumber(30.0, "0.0");
    // One count of a flow controller's 12-bit full scale, in sccm.
    const auto countSccm = [&](int gas) {
        return (gas == 1 ? state.MonitorCalibration.MFC1Size : state.MonitorCalibration.MFC2Size) / 4095.0;
    };
    const bool flowing = run.runUntil(
        [&] {
            // Settled: the lagging flows, which only rise towards their set points, read within a
            // tenth of a count of them.
            return state.Status.DMStateText == "Deposit" &&
                   std::abs(state.Status.GasFlowMeasured[0] - 50.0) < 0.09 * countSccm(1) &&
                   std::abs(state.Status.GasFlowMeasured[1] - 30.0) < 0.09 * countSccm(2) &&
                   shown("Gas1F") == gas1 && shown("Gas2F") == gas2;
        },
        200s, [&] { run.operate(); });
    EXPECT_TRUE(flowing) << "state " << state.Status.DMStateText << " gas 1 " << shown("Gas1F") << " gas 2 "
                         << shown("Gas2F");
    // The flows as counts of each controller's full scale: half of 4095 and 30/200 of it.
    EXPECT_NEAR(number(controllerItem(15)), 2047.5, 0.1);
    EXPECT_NEAR(number(controllerItem(16)), 614.25, 0.1);
}
