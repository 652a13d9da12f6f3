// A whole monitored deposition: the monitor window connected to the controller simulator runs a
// six-layer run sheet on two chips from START to "Process End". The simulator's trace is the
// independent reference: the true chip thickness of every optical layer and the crystal thickness
// and deposit time of the crystal and time-and-power layers.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/OpcCatalogue.h"
#include "monitor/model/CommandSequencer.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/TFrmDEPMO.h"
#include "common/AccessCodes.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/LedIndicator.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/FakeSerialPort.h"
#include "monitor/runtime/QtSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/PtyPair.h"
#include "support/RunSheetFixture.h"
#include "support/ScaledClock.h"
#include "support/ScenarioExport.h"
#include "support/SimulatorProcess.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Answers every password dialog with the pairs in turn (the last one repeats).
struct PasswordAnswers
{
    std::vector<std::pair<QString, QString>> pairs;
    int shown = 0;
    ModalRunnerScope scope{[this](QDialog& dialog) {
        auto* password = dynamic_cast<TFrmDMpswd*>(&dialog);
        if (password == nullptr)
            return int(QDialog::Rejected);
        dialog.show();
        const auto& pair = pairs[std::min<std::size_t>(std::size_t(shown), pairs.size() - 1)];
        ++shown;
        QTest::keyClicks(password->UserName, pair.first);
        QTest::keyClicks(password->Password, pair.second);
        QTest::mouseClick(password->OkButton, Qt::LeftButton);
        return dialog.result();
    }};
};

const std::pair<QString, QString> kUser{"USER1", "user1"};

void clickTab(QTabWidget* pages, int index)
{
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void clickButton(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Simulated time runs this many times faster than real time, for the simulator and the monitor.
constexpr double kTimeScale = 5.0;

// One layer's end as the simulator's trace gives it.
struct TracedLayer
{
    std::string material;
    double crystalKA = 0.0;
    double chipNm = 0.0;
    double depositMs = 0.0;
};

struct Trace
{
    std::map<int, TracedLayer> layers;
    std::vector<std::pair<double, std::string>> states; // simulated ms, state text
    std::vector<std::string> faults;
};

Trace readTrace(const fs::path& file)
{
    Trace trace;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "layer") {
            int n = 0;
            words >> n;
            TracedLayer l;
            std::string word;
            while (words >> word) {
                const auto eq = word.find('=');
                const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
                double v = 0.0;
                parseNumber(value, v);
                if (key == "material")
                    l.material = value;
                else if (key == "crystal-kA")
                    l.crystalKA = v;
                else if (key == "chip-nm")
                    l.chipNm = v;
                else if (key == "deposit-ms")
                    l.depositMs = v;
            }
            trace.layers[n] = l;
        } else if (kind == "state") {
            double t = 0.0;
            std::string at, layer, text;
            words >> at >> layer;
            parseNumber(at, t);
            std::getline(words, text);
            trace.states.emplace_back(t, text.empty() ? text : text.substr(1));
        } else if (kind == "fault") {
            trace.faults.push_back(line);
        }
    }
    return trace;
}

// The monitor's serial port on one end of a pty pair whatever the settings file names: the pty's
// open state stands for the line signals.
class PtySerialPort final : public QtSerialPort
{
public:
    explicit PtySerialPort(QString device) : m_device(std::move(device)) {}
    void setSettings(const SerialSettings& settings) override
    {
        SerialSettings s = settings;
        s.portName = m_device.toStdString();
        s.openCountsAsLineSignals = true;
        QtSerialPort::setSettings(s);
    }

private:
    QString m_device;
};

// A free TCP port on the loopback for the simulator's network-check answer.
std::uint16_t freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The main window over a program folder holding the run-sheet fixture's library, machines and
// monitor materials; the monitor window runs on a clock kTimeScale times faster than real time.
class MonitoredRunTest : public RunSheetFixture
{
protected:
    MonitoredRunTest()
    {
        hardwareAccess() = {};
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        for (const auto& [from, to] : {std::pair{m_folders.MaterialFilesFolder, f.MaterialFilesFolder},
                                       {m_folders.SubstrateFilesFolder, f.SubstrateFilesFolder},
                                       {m_folders.MC_FilesFolder, f.MC_FilesFolder},
                                       {m_folders.DM_MaterialFilesFolder, f.DM_MaterialFilesFolder},
                                       {m_folders.DMMC_FilesFolder, f.DMMC_FilesFolder}})
            for (const fs::directory_entry& e : fs::directory_iterator(from))
                if (e.is_regular_file())
                    fs::copy_file(e.path(), fs::path(to) / e.path().filename(),
                                  fs::copy_options::overwrite_existing);
        m_folders = f;
        // Connect starts the simulator from the program folder when none answers on the socket.
        fs::copy_file(SV_SIMULATOR, fs::path(f.AppFolder) / "stratavue-sim",
                      fs::copy_options::overwrite_existing);
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
        registerDepositionMonitor(form->registry(), [this] {
            MonitorWindowHost host;
            host.state = &form->monitorState();
            host.clock = &clock;
            host.menus = form.get();
            host.controllerSocketName = socket.toStdString();
            host.companionSocketName = uniqueSocketName("e2ecompanion").toStdString();
            host.controllerProbePort = probePort;
            host.makeSerialPort = [this]() -> std::unique_ptr<SerialPort> {
                if (pty.second().isEmpty())
                    return std::make_unique<FakeSerialPort>();
                return std::make_unique<PtySerialPort>(pty.second());
            };
            return host;
        });
    }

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

    // The serial line to the simulator, when socat is there to make it.
    PtyPair pty;
    bool ptyStarted = hasSocat() && pty.start();
    // Runs the event loop with the main window's menu timer ticking every 250 ms, until the
    // condition holds or the time is up.
    bool runUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        QElapsedTimer menuTick;
        menuTick.start();
        return waitUntil(
            [&] {
                if (menuTick.elapsed() >= 250) {
                    form->Timer1Timer();
                    menuTick.restart();
                }
                return condition();
            },
            timeoutMs);
    }
    void runSixLayers(bool faults);
    std::string firstMessage() const
    {
        return messages.texts().empty() ? std::string() : messages.texts().front().toStdString();
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    ScaledClock clock{kTimeScale};
    QString socket = uniqueSocketName("e2e");
    std::uint16_t probePort = freePort();
};

} // namespace

// The whole run through the window; with `faults` the simulator drops the link for 6 s during layer
// 2's Deposit and restarts its server during layer 4's.
void MonitoredRunTest::runSixLayers(bool faults)
{
    writeRun();
    // Tools > Deposition Monitor.
    form->DepositionMonitor1Click();
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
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
    SimulatorProcess sim(QStringList{"--socket", socket, "--state-dir",
                                     QString::fromStdString(work.path().string()), "--probe-port",
                                     QString::number(probePort), "--heartbeat-ms", "50", "--scenario",
                                     QString::fromStdString(scenario.string()), "--trace",
                                     QString::fromStdString(trace.string()), "--time-scale",
                                     QString::number(kTimeScale), "--seed", "11", "--tick-ms", "40"} +
                         (ptyStarted ? QStringList{"--serial", pty.first()} : QStringList{}));
    ASSERT_TRUE(sim.start()) << sim.errors().toStdString();

    // Connect on the Connections page, entered with a user pair.
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_TRUE(runUntil([&] { return state.LinkUp; }, 20000)) << firstMessage();

    // Upload of both configuration lists: the stamps light and the process groups connect.
    ControllerConfigPage* page = monitor->controllerConfigPage;
    clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
    ASSERT_TRUE(runUntil([&] { return page->Write_IO->isEnabled() && page->Write_SS->isEnabled(); }, 10000));
    clickButton(page->Write_IO);
    ASSERT_TRUE(runUntil([&] { return page->JvLED5->isOn() && page->Write_SS->isEnabled(); }, 10000));
    clickButton(page->Write_SS);
    ASSERT_TRUE(runUntil(
        [&] { return state.ControllerConfigured && monitor->controllerClient().group(3).isConnected(); },
        10000))
        << state.CtrlLastIOAssignment << "/" << state.FileLastIOAssignment << " "
        << state.CtrlLastSourceSensorConfig << "/" << state.FileLastSourceSensorConfig;
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);

    // A run number and START.
    QTest::keyClicks(monitor->RunNo, QStringLiteral("E1"));
    ASSERT_TRUE(runUntil([&] { return monitor->JvXPB5->isEnabled(); }, 5000))
        << "state " << state.Status.DMStateText << " machine " << monitor->Panel82->text().toStdString()
        << " stamps " << state.CtrlLastIOAssignment << "/" << state.FileLastIOAssignment << " "
        << state.CtrlLastSourceSensorConfig << "/" << state.FileLastSourceSensorConfig;
    QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
    ASSERT_TRUE(state.ProcessRunning)
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());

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
    const Trace traced = readTrace(trace);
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
