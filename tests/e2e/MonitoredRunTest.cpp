// A whole monitored deposition: the monitor window connected to the controller simulator runs a
// six-layer run sheet on two chips from START to "Process End". The simulator's trace is the
// independent reference: the true chip thickness of every optical layer and the crystal thickness
// and deposit time of the crystal and time-and-power layers.
#include "MonitorSimulatorFixture.h"

#include "monitor/model/CommandSequencer.h"
#include "support/ScenarioExport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace fs = std::filesystem;

namespace {

class MonitoredRunTest : public MonitorSimulatorFixture
{
protected:
    // Six layers on two chips (rows from the substrate): on W1 (BK7, reflection, 550 nm) A past one
    // quarter wave and B of two quarter waves, then C by the crystal; on W2 (transmission, 650 nm) A
    // past one quarter wave and B of one, then C by time and power. The monitor materials deposit at
    // 12 A/s so that the run takes a few minutes of simulated time.
    void writeRun()
    {
        for (const auto& [material, source, sensors] : {std::tuple{"A", 1, std::array{1, 0, 0, 0}},
                                                        {"B", 2, std::array{0, 0, 0, 1}},
                                                        {"C", 3, std::array{0, 0, 0, 1}}})
            writeMonitorMaterial(material, {"", "", "", ""}, sensors, source, 12.0f, 0.0f, 0.0f, 0.0f);
        // Design rows are listed from the incident medium: the last one lies on the substrate.
        writeDesign("E2E", {{"C", 30}, {"B", 108.33}, {"A", 110}, {"C", 40}, {"B", 183.33}, {"A", 100}});
        std::vector<RunSheetLayer> rows;
        const struct
        {
            const char* cutoff;
            const char* chip;
            double nm;
        } spec[] = {{"Auto", "W1", 550}, {"Auto", " ", 550}, {"Crystal", " ", 0},
                    {"Auto", "W2", 650}, {"Auto", " ", 650}, {"T&P", " ", 0}};
        for (const auto& s : spec) {
            RunSheetLayer l = layer(s.cutoff);
            l.opticalChip = s.chip;
            l.monitorWavelengthNm = s.nm;
            rows.push_back(l);
        }
        writeRunSheet("E2E", "E2E", rows);
    }

    void runSixLayers(bool faults);
};

} // namespace

// The whole run through the window; with `faults` the simulator drops the link for 6 s during layer
// 2's Deposit and restarts its server during layer 4's.
void MonitoredRunTest::runSixLayers(bool faults)
{
    writeRun();
    // Tools > Deposition Monitor.
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();

    // The run sheet with its prediction: the termination levels of every optical layer.
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("E2E").string()));
    ASSERT_TRUE(monitor->runSheetLoaded())
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());
    const MonitorProcessModel& process = monitor->process();
    ASSERT_EQ(process.RunLayerCount, 6);

    // The optical monitor calibrated to the full signal range; the simulator's truth is what the
    // monitor assumes.
    state.OMCalibMin = 0.0;
    state.OMCalibMax = 100.0;
    TempFolder work("e2e");
    const fs::path scenario = work.path() / "run.scn", trace = work.path() / "run.trace";
    FolderMaterials materials(m_folders);
    writeOpticalScenario(scenario, process, materials, state);
    const auto sim = startSimulator(work.path(), {"--scenario", QString::fromStdString(scenario.string()), "--trace",
                                           QString::fromStdString(trace.string())});
    ASSERT_NE(sim, nullptr);
    connectAndUpload(monitor);
    if (HasFatalFailure())
        return;
    startRun(monitor, QStringLiteral("E1"));
    if (HasFatalFailure())
        return;

    // The operator: a layer that starts a fresh chip waits in "Process Stopped" for the chip change;
    // STOP and RESUME send it on.
    int resumes = 0;
    QElapsedTimer sinceAction;
    sinceAction.start();
    bool dropped = false, restarted = false, timeOutShown = false;
    std::size_t logLinesBeforeDrop = 0;
    const auto inject = [&] {
        if (!faults || state.Status.DMStateText != "Deposit" || state.Status.DepositTimer < 5000)
            return;
        if (!dropped && state.Layer.CurrentLayer == 2) {
            logLinesBeforeDrop = state.MsgLog.size();
            dropped = SimulatorProcess::controlRun({"drop-link", "6"}, socket).exitCode == 0;
        } else if (!restarted && state.Layer.CurrentLayer == 4) {
            restarted = SimulatorProcess::controlRun({"restart", "1"}, socket).exitCode == 0;
        }
    };
    // With SV_MONITOR_SCREENSHOTS set, the process page and the crystal page are saved there once
    // layer 2 has shown Deposit for 8 s (40 s of simulated time).
    bool pictured = false;
    QElapsedTimer layer2Deposit;
    const auto picture = [&] {
        const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS");
        if (folder == nullptr || pictured)
            return;
        if (state.Layer.CurrentLayer != 2 || state.LayerParameterSet.Group3[1] != "2" ||
            monitor->JvGHP3->text() != QStringLiteral("Deposit")) {
            layer2Deposit.invalidate();
            return;
        }
        if (!layer2Deposit.isValid())
            layer2Deposit.start();
        if (layer2Deposit.elapsed() < 8000)
            return;
        pictured = true;
        const QString base = QString::fromLocal8Bit(folder) + (faults ? "/faults-" : "/run-");
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
        QApplication::processEvents();
        monitor->grab().save(base + "process-deposit.png");
        clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
        QApplication::processEvents();
        monitor->grab().save(base + "crystal-trends.png");
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    };
    const auto operate = [&] {
        inject();
        picture();
        timeOutShown = timeOutShown || monitor->JvGHP3->text() == QStringLiteral("Time Out");
        // The state shown lags the buttons by a status tick or two: one action, then a pause.
        if (sinceAction.elapsed() < 2000)
            return;
        if (state.Status.DMStateText == "Process Stopped" && !state.ProcessStopped &&
            monitor->JvXPB7->isEnabled()) {
            QTest::mouseClick(monitor->JvXPB7, Qt::LeftButton);
            sinceAction.restart();
        } else if (monitor->JvXPB5->isEnabled() && monitor->JvXPB5->text() == QStringLiteral("RESUME")) {
            QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
            ++resumes;
            sinceAction.restart();
        }
    };
    // Six layers of a few minutes of simulated time each.
    const bool ended = runUntil(
        [&] {
            operate();
            return state.Layer.ProcessEnded;
        },
        240000);
    std::printf("RESUME pressed %d times\n", resumes);
    const SimulatorTrace traced = readSimulatorTrace(trace);
    const GridSheet& basic = process.runSheet.F1Book1;
    const GridSheet& termination = process.runSheet.F1Book3;
    std::printf("layer  type     material  design        reached       error\n");
    for (int row = 1; row <= process.RunLayerCount; ++row) {
        const auto it = traced.layers.find(row);
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        if (it == traced.layers.end()) {
            std::printf("%5d  %-7s  (not ended)\n", row, cutoff.c_str());
            continue;
        }
        const TracedLayer& l = it->second;
        if (cutoff == "Crystal" || cutoff == "T&P") {
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0; // nm to kA
            std::printf("%5d  %-7s  %-8s  %8.4f kA   %8.4f kA   %+.4f kA  (%.0f ms)\n", row, cutoff.c_str(),
                        l.material.c_str(), target, l.crystalKA, l.crystalKA - target, l.depositMs);
            continue;
        }
        const double design = basic.number(row, BasicCol::ScaledOMThickness);
        const bool turning = termination.number(row, 3) > 0.0;
        std::printf("%5d  %-7s  %-8s  %8.3f nm   %8.3f nm   %+.3f nm (%+.2f %%)\n", row,
                    turning ? "turning" : "level", l.material.c_str(), design, l.chipNm, l.chipNm - design,
                    100.0 * (l.chipNm - design) / design);
    }
    std::fflush(stdout);
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
    if (faults) {
        EXPECT_TRUE(dropped);
        EXPECT_TRUE(restarted);
        // The lost link shows and is logged; the link came back and the run went on.
        EXPECT_TRUE(timeOutShown);
        EXPECT_GT(state.MsgLog.size(), logLinesBeforeDrop);
        EXPECT_EQ(traced.faults.size(), 2u);
    }

    for (int row = 1; row <= process.RunLayerCount; ++row) {
        SCOPED_TRACE("layer " + std::to_string(row));
        ASSERT_TRUE(traced.layers.contains(row));
        const TracedLayer& l = traced.layers.at(row);
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        const double rate = process.runSheet.F1Book5.number(row, CrystalCol::Rate);
        if (cutoff == "Crystal") {
            // Ends on the step at which the target is reached: at most one step's growth over it.
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0;
            EXPECT_GE(l.crystalKA, target - 1e-6);
            EXPECT_LE(l.crystalKA, target + rate * 0.2 / 1000.0 + 1e-6);
        } else if (cutoff == "T&P") {
            // Ends after target / rate of simulated time, within one process step.
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0;
            EXPECT_NEAR(l.depositMs, target * 1000.0 / rate * 1000.0, 200.0 + 1.0);
        } else {
            const double design = basic.number(row, BasicCol::ScaledOMThickness);
            const bool turning = termination.number(row, 3) > 0.0;
            const double tolerance = turning ? 0.025 * design + 1.0 : 0.015 * design + 0.5;
            EXPECT_NEAR(l.chipNm, design, tolerance);
        }
    }
}

TEST_F(MonitoredRunTest, SixLayersOnTwoChipsRunFromStartToProcessEnd)
{
    runSixLayers(false);
}

TEST_F(MonitoredRunTest, TheRunSurvivesADroppedLinkAndARestartedServer)
{
    runSixLayers(true);
}
