// Twelve quarter waves on two chips through the monitor window against the simulator process, the
// plant at the run sheet's rate and faster: by its clock (twice the monitor's, the controller
// reporting the run sheet's rate) or by the monitor materials' rate (5 and 20 times the sheet's
// 10 A/s on the monitor's clock, the controller reporting the fast rate; a quarter wave of Ta2O5
// at 200 A/s spans six samples, too few to resolve, and ends by the crystal). Every optically ended
// layer ends at the turning point of its signal as it was deposited (the simulator's trace and its
// chip optics), within the turning point's limit. Both programs run five times faster than real
// time, the simulator's step and its updates to the monitor in its own clock's time, so the run
// sees the latencies of a run at plant speed; each of the plant's steps grows a layer by 2 A, what
// 10 A/s grows in 200 ms, at any speed (a crystal end lands up to one step's growth past its target).
// The run takes minutes of real time and its timing depends on how busy the machine is, so it runs
// only when SV_REALTIME_RUNS is set; the deterministic proofs of the late-sample fault are
// OpticalSignalFit's unit test and the whole runs on a busy window thread in RateMismatchRunTest.
#include "MonitorSimulatorFixture.h"

#include "support/ExactStop.h"
#include "support/ScenarioExport.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>

namespace fs = std::filesystem;

namespace {

// How fast the plant is: its clock `clockRatio` times the monitor's, and the monitor materials'
// rate; a layer's end within `limitPct` of its extremum, or (none) within 2.5 % of its design
// and 1 nm.
struct PlantSpeed
{
    double clockRatio = 1.0;
    float materialRate = 10.0f;
    std::optional<double> limitPct;
};

class TurningPointRunTest : public MonitorSimulatorFixture, public testing::WithParamInterface<PlantSpeed>
{
protected:
    TurningPointRunTest() : MonitorSimulatorFixture(5.0) {}
};

// How ctest lists a case.
void PrintTo(const PlantSpeed& speed, std::ostream* os)
{
    *os << "clock " << speed.clockRatio << "x, " << speed.materialRate << " A/s";
}

std::string speedName(const testing::TestParamInfo<PlantSpeed>& info)
{
    if (info.param.clockRatio != 1.0)
        return "Clock" + std::to_string(static_cast<int>(info.param.clockRatio)) + "x";
    return "Rate" + std::to_string(static_cast<int>(info.param.materialRate));
}

} // namespace

TEST_P(TurningPointRunTest, EveryOpticalLayerEndsAtItsTurningPoint)
{
    if (qEnvironmentVariableIsEmpty("SV_REALTIME_RUNS"))
        GTEST_SKIP() << "a real-time run against the simulator: set SV_REALTIME_RUNS=1 on a quiet machine";
    const PlantSpeed speed = GetParam();
    const double plantRatio = speed.clockRatio;
    // The plant's speed against 10 A/s on the monitor's clock: its step is that much shorter.
    const double speedUp = plantRatio * speed.materialRate / 10.0;
    writeTwelveQuarterWaves(speed.materialRate);
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    openRunSheet(monitor, "HL6");
    if (HasFatalFailure())
        return;
    const MonitorProcessModel& process = monitor->process();
    ASSERT_EQ(process.RunLayerCount, 12);

    // The simulator's truth is what the monitor assumes, its readings noisy by 1.5 counts; the
    // calibration spans the full signal range as the scenario's.
    state.OMCalibMin = 0.0;
    state.OMCalibMax = 100.0;
    TempFolder work("turning");
    const fs::path scenarioFile = work.path() / "run.scn", traceFile = work.path() / "run.trace";
    FolderMaterials materials(m_folders);
    ScenarioTruth truth;
    truth.noiseCounts = 1.5;
    writeOpticalScenario(scenarioFile, process, materials, state, truth);
    const auto sim = startSimulator(work.path(), {"--scenario", QString::fromStdString(scenarioFile.string()),
                                                  "--trace", QString::fromStdString(traceFile.string()),
                                                  "--time-scale", QString::number(timeScale * plantRatio),
                                                  "--tick-ms", QString::number(std::max(1L, std::lround(40.0 / speedUp)))});
    ASSERT_NE(sim, nullptr);
    connectAndUpload(monitor);
    if (HasFatalFailure())
        return;
    startRun(monitor, QStringLiteral("T1"));
    if (HasFatalFailure())
        return;

    // The operator at the two fresh chips: STOP, then RESUME.
    QElapsedTimer sinceAction;
    sinceAction.start();
    std::map<int, double> handedKA; // the crystal target each layer's end was handed at last
    const bool ended = runUntil(
        [&] {
            if (state.Status.LayerXtalTarget > 0.0)
                handedKA[state.Layer.CurrentLayer] = state.Status.LayerXtalTarget;
            if (sinceAction.elapsed() >= 2000 && clickChipChangeButton(monitor) != ChipChangeClick::None)
                sinceAction.restart();
            return state.Layer.ProcessEnded;
        },
        600000);
    // SV_SCREENSHOT_DIR keeps a picture of the screen at the run's end, on the Optical Monitor page.
    if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        clickTab(monitor->PageControl1, 1);
        runUntil([] { return false; }, 500);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/turning-point-" +
                                                              QString::number(speedUp) + "x.png");
    }
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;

    const Trace trace = readTrace(traceFile);
    const OpticalScenario scenario = readOpticalScenario(scenarioFile);
    const GridSheet& basic = process.runSheet.F1Book1;
    std::printf("plant at %.0fx (clock %.0fx, %.0f A/s)\nlayer  target nm    end nm  extremum nm   error %%  "
                "crystal kA  handed kA\n",
                speedUp, plantRatio, speed.materialRate);
    for (int r = 1; r <= 12; ++r) {
        if (crystalCutoff(process.runSheet.F1Book3.text(r, TermCol::Cutoff)))
            continue;
        ASSERT_NE(scenario.layer(r), nullptr) << "layer " << r;
        ASSERT_TRUE(trace.layers.contains(r)) << "layer " << r << " never ended";
        const double designNm = basic.number(r, BasicCol::ScaledOMThickness);
        const ExtremumEnd e = endAgainstExtremumAsDeposited(scenario, trace, r, designNm);
        ASSERT_TRUE(e.found) << "layer " << r;
        std::printf("%5d  %9.2f  %8.2f  %11.2f  %+8.2f  %10.4f  %9.4f\n", r, designNm, e.endNm, e.extremumNm,
                    e.errorPct, trace.layers.at(r).crystalKA, handedKA.contains(r) ? handedKA[r] : 0.0);
        const double limitNm = speed.limitPct ? *speed.limitPct / 100.0 * e.extremumNm : 0.025 * designNm + 1.0;
        EXPECT_LE(std::abs(e.endNm - e.extremumNm), limitNm)
            << "layer " << r << " ended at " << e.endNm << " nm, its extremum at " << e.extremumNm << " nm";
    }
    // The monitor's notes on the layers (a layer too fast for its sampling, a start off the sheet).
    for (const std::string& line : state.Messages.lines())
        if (line.starts_with("Layer "))
            std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(SimulatorRates, TurningPointRunTest,
                         testing::Values(PlantSpeed{1.0, 10.0f, {}}, PlantSpeed{2.0, 10.0f, {}},
                                         PlantSpeed{1.0, 50.0f, 1.0}, PlantSpeed{1.0, 200.0f, 2.0}),
                         speedName);
