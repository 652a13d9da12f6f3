// The chamber pressure and the gas flows as the controller publishes them in production mode (gauge
// and flow-controller counts) and as the monitor window shows them after decoding (Torr, sccm).
#include "MonitorSimulatorFixture.h"

#include "monitor/process/MonitorLoopView.h"

#include <QLabel>

#include <cmath>

namespace {

class PlantReadingsTest : public MonitorSimulatorFixture
{
protected:
    static double number(const std::string& text)
    {
        double v = std::nan("");
        parseNumber(text, v);
        return v;
    }
    static std::string shown(TFrmDEPMO* monitor, const char* readOut)
    {
        const QLabel* label = monitor->loopView().label(readOut);
        return label != nullptr ? label->text().toStdString() : std::string("(no read-out)");
    }
};

} // namespace

TEST_F(PlantReadingsTest, PressureAndGasFlowsReadBackInTorrAndSccm)
{
    writePlantReadingsRunSheet();

    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    state.MonitorCalibration.PressureAdj = 11.0;
    state.MonitorCalibration.MFC1Size = 100.0;
    state.MonitorCalibration.MFC2Size = 200.0;
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("PG").string()));
    ASSERT_TRUE(monitor->runSheetLoaded()) << firstMessage();

    TempFolder work("e2epg");
    const auto sim = startSimulator(work.path(), {"--base-pressure", "1e-6", "--start-pressure", "1e-6",
                                                  "--pressure-adj", "11", "--gas-lag-s", "0.5"});
    ASSERT_NE(sim, nullptr);
    connectAndUpload(monitor);
    if (HasFatalFailure())
        return;

    // Production mode: the gauge's counts, (log10(1e-6) + 11) x 409.5, decoded back to Torr.
    EXPECT_FALSE(state.Status.SimulationMode);
    EXPECT_EQ(simulatorItem(0, 42), "False");
    EXPECT_EQ(simulatorItem(0, 14), "2047.5");
    const std::string torr = formatNumber(1e-6, "0.0E-0");
    EXPECT_TRUE(runUntilDoneOrTold([&] { return shown(monitor, "Pressure") == torr; }))
        << shown(monitor, "Pressure");
    EXPECT_NEAR(state.Status.ChamberPressure, 1e-6, 1e-9);
    // The gauge's volts beside it: 2047.5 / 409.5.
    EXPECT_EQ(shown(monitor, "CP"), formatNumber(5.0, "0.000"));

    // The layer's gas set points flow while it deposits; the chip change waits for STOP and RESUME.
    startRun(monitor, QStringLiteral("PG1"));
    if (HasFatalFailure())
        return;
    OperatorPause sinceAction(clock);
    const std::string gas1 = formatNumber(50.0, "0.0"), gas2 = formatNumber(30.0, "0.0");
    // One count of a flow controller's 12-bit full scale, in sccm.
    const auto countSccm = [&](int gas) {
        return (gas == 1 ? state.MonitorCalibration.MFC1Size : state.MonitorCalibration.MFC2Size) / 4095.0;
    };
    const bool flowing = runUntil(
        [&] {
            if (sinceAction.over() && clickChipChangeButton(monitor) != ChipChangeClick::None)
                sinceAction.restart();
            // Settled: the lagging flows, which only rise towards their set points, read within a
            // tenth of a count of them.
            return state.Status.DMStateText == "Deposit" &&
                   std::abs(state.Status.GasFlowMeasured[0] - 50.0) < 0.09 * countSccm(1) &&
                   std::abs(state.Status.GasFlowMeasured[1] - 30.0) < 0.09 * countSccm(2) &&
                   shown(monitor, "Gas1F") == gas1 && shown(monitor, "Gas2F") == gas2;
        },
        kHangMs);
    EXPECT_TRUE(flowing) << "state " << state.Status.DMStateText << " gas 1 " << shown(monitor, "Gas1F")
                         << " gas 2 " << shown(monitor, "Gas2F");
    // The flows as counts of each controller's full scale: half of 4095 and 30/200 of it.
    EXPECT_NEAR(number(simulatorItem(0, 15)), 2047.5, 0.1);
    EXPECT_NEAR(number(simulatorItem(0, 16)), 614.25, 0.1);
}
