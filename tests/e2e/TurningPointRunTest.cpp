// Twelve quarter waves on two chips through the monitor window against the simulator process, the
// simulator's clock at the monitor's rate and at twice it (a plant that deposits twice as fast as
// the run sheet says): every optically ended layer ends at the turning point of its signal as it
// was deposited (the simulator's trace and its chip optics), within the turning point's limit.
// Both programs run five times faster than real time, the simulator's step and its updates
// to the monitor in its own clock's time, so the run sees the latencies of a run at plant speed.
// The run takes minutes of real time and its timing depends on how busy the machine is, so it runs
// only when SV_REALTIME_RUNS is set; the deterministic proofs of the late-sample fault are
// OpticalSignalFit's unit test and the whole runs on a busy window thread in RateMismatchRunTest.
#include "MonitorSimulatorFixture.h"

#include "monitor/process/TFrmOpenRS.h"
#include "support/ExactStop.h"
#include "support/ScenarioExport.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

class TurningPointRunTest : public MonitorSimulatorFixture, public testing::WithParamInterface<double>
{
protected:
    TurningPointRunTest() : MonitorSimulatorFixture(5.0) {}

    // File > Open Run Sheet: a click on `name` in the picker and Open.
    void openRunSheet(TFrmDEPMO* monitor, const QString& name)
    {
        ModalRunnerScope scope{[&](QDialog& dialog) {
            auto* picker = dynamic_cast<TFrmOpenRS*>(&dialog);
            if (picker == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            QListWidget* list = picker->ListBox2m;
            const auto found = list->findItems(name, Qt::MatchExactly);
            if (found.isEmpty())
                return int(QDialog::Rejected);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton, {}, picker->JvXPB1->rect().center());
            return dialog.result();
        }};
        clickMenu(form->File1, form->OpenRunSheetFile);
        ASSERT_TRUE(monitor->runSheetLoaded()) << firstMessage();
    }
};

std::string ratioName(const testing::TestParamInfo<double>& info)
{
    return "Plant" + std::to_string(static_cast<int>(info.param)) + "x";
}

} // namespace

TEST_P(TurningPointRunTest, EveryOpticalLayerEndsAtItsTurningPoint)
{
    if (qEnvironmentVariableIsEmpty("SV_REALTIME_RUNS"))
        GTEST_SKIP() << "a real-time run against the simulator: set SV_REALTIME_RUNS=1 on a quiet machine";
    const double plantRatio = GetParam();
    writeTwelveQuarterWaves(10.0f);
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    openRunSheet(monitor, QStringLiteral("HL6"));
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
                                                  "--tick-ms", QString::number(40.0 / plantRatio)});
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
    const bool ended = runUntil(
        [&] {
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
                                                              QString::number(plantRatio) + "x.png");
    }
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;

    const Trace trace = readTrace(traceFile);
    const OpticalScenario scenario = readOpticalScenario(scenarioFile);
    const GridSheet& basic = process.runSheet.F1Book1;
    std::printf("plant at %.0fx\nlayer  target nm    end nm  extremum nm   error %%\n", plantRatio);
    for (int r = 1; r <= 12; ++r) {
        if (crystalCutoff(process.runSheet.F1Book3.text(r, TermCol::Cutoff)))
            continue;
        ASSERT_NE(scenario.layer(r), nullptr) << "layer " << r;
        ASSERT_TRUE(trace.layers.contains(r)) << "layer " << r << " never ended";
        const double designNm = basic.number(r, BasicCol::ScaledOMThickness);
        const ExtremumEnd e = endAgainstExtremumAsDeposited(scenario, trace, r, designNm);
        ASSERT_TRUE(e.found) << "layer " << r;
        std::printf("%5d  %9.2f  %8.2f  %11.2f  %+8.2f\n", r, designNm, e.endNm, e.extremumNm, e.errorPct);
        EXPECT_LE(std::abs(e.endNm - e.extremumNm), 0.025 * designNm + 1.0)
            << "layer " << r << " ended at " << e.endNm << " nm, its extremum at " << e.extremumNm << " nm";
    }
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(SimulatorRates, TurningPointRunTest, testing::Values(1.0, 2.0), ratioName);
