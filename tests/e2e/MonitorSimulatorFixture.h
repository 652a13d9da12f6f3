#pragma once

// The main window over a program folder holding the run-sheet fixture's library, machines and
// monitor materials (and the monitored runs' run sheets, support/MonitorRunSheets.h), with the
// deposition monitor opened from it on a clock kTimeScale times faster than real time, and the
// controller simulator started on a socket of its own at the same time scale. The steps an
// operator takes before a run (Connect on the Connections page, Upload of both configuration
// lists, a run number and START) are driven by real clicks.
#include "app/TMainForm.h"
#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/OpcCatalogue.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/process/TFrmOpenRS.h"
#include "monitor/runtime/QtSerialPort.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/FakeSerialPort.h"
#include "support/FreeTcpPort.h"
#include "support/MonitorTestHost.h"
#include "support/ProgramFolderCopy.h"
#include "support/PtyPair.h"
#include "support/ScaledClock.h"
#include "support/ScenarioExport.h"
#include "support/SimulatorProcess.h"
#include "support/SimulatorTrace.h"
#include "support/MonitorRunSheets.h"
#include "support/WindowClicks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Simulated time runs this many times faster than real time, for the simulator and the monitor.
inline constexpr double kTimeScale = 10.0;
// The pause an operator leaves between two actions, in simulated time: the state shown lags the
// buttons by a status tick or two.
inline constexpr std::chrono::milliseconds kOperatorPause{10000};

inline const std::pair<QString, QString> kUser = kUserPair;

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

class MonitorSimulatorFixture : public MonitorRunSheets
{
protected:
    // Both programs' clocks run `timeScale` times faster than real time.
    explicit MonitorSimulatorFixture(double scale = kTimeScale) : timeScale(scale), clock(scale)
    {
        namespace fs = std::filesystem;
        hardwareAccess() = {};
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        moveInto(f);
        // Connect starts the simulator from the program folder when none answers on the socket.
        fs::copy_file(SV_SIMULATOR, fs::path(f.AppFolder) / "stratavue-sim",
                      fs::copy_options::overwrite_existing);
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
        registerDepositionMonitor(form->registry(), [this] {
            MonitorWindowHost host =
                monitorTestHost(*form, clock, socket, uniqueSocketName("e2ecompanion"), probePort);
            host.makeSerialPort = [this]() -> std::unique_ptr<SerialPort> {
                if (pty.second().isEmpty())
                    return std::make_unique<FakeSerialPort>();
                return std::make_unique<PtySerialPort>(pty.second());
            };
            return host;
        });
    }

    // A command of the main window's menu bar, clicked as the operator clicks it.
    void clickMenu(QMenu* menu, QAction* action)
    {
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(runUntilDoneOrTold([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    // Tools > Deposition Monitor from the menu bar; null when no monitor window opened.
    TFrmDEPMO* openMonitor()
    {
        clickMenu(form->Tools1, form->DepositionMonitor1);
        m_monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
        return m_monitor;
    }

    // File > Open Run Sheet: the picker lists the machine's run sheets; a click on `name` and Open.
    void openRunSheet(TFrmDEPMO* monitor, const std::string& name = "E2E")
    {
        bool listed = false;
        ModalRunnerScope scope{[&](QDialog& dialog) {
            auto* picker = dynamic_cast<TFrmOpenRS*>(&dialog);
            if (picker == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            QListWidget* list = picker->ListBox2m;
            const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
            listed = !found.isEmpty();
            if (!listed)
                return int(QDialog::Rejected);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton, {}, picker->JvXPB1->rect().center());
            return dialog.result();
        }};
        clickMenu(form->File1, form->OpenRunSheetFile);
        EXPECT_TRUE(listed);
        ASSERT_TRUE(monitor->runSheetLoaded()) << firstMessage();
    }

    // The six-layer run started as the operator starts it: Tools > Deposition Monitor, the run sheet
    // with its prediction (the termination levels of every optical layer), the optical monitor
    // calibrated to the full signal range, the simulator with the run's scenario (its truth what the
    // monitor assumes) and a trace in `work`, Connect, Upload and START with run number E1. A step
    // that did not go through fails the test.
    struct SixLayerStart
    {
        TFrmDEPMO* monitor = nullptr;
        std::filesystem::path scenario, trace;
        std::unique_ptr<SimulatorProcess> simulator;
    };
    void startSixLayers(const std::filesystem::path& work, SixLayerStart& run)
    {
        writeSixLayers();
        run.monitor = openMonitor();
        ASSERT_NE(run.monitor, nullptr);
        MonitorState& state = run.monitor->state();
        openRunSheet(run.monitor);
        if (testing::Test::HasFatalFailure())
            return;
        const MonitorProcessModel& process = run.monitor->process();
        ASSERT_EQ(process.RunLayerCount, 6);
        state.OMCalibMin = 0.0;
        state.OMCalibMax = 100.0;
        run.scenario = work / "run.scn";
        run.trace = work / "run.trace";
        FolderMaterials materials(m_folders);
        writeOpticalScenario(run.scenario, process, materials, state);
        run.simulator = startSimulator(work, {"--scenario", QString::fromStdString(run.scenario.string()), "--trace",
                                              QString::fromStdString(run.trace.string())});
        ASSERT_NE(run.simulator, nullptr);
        connectAndUpload(run.monitor);
        if (testing::Test::HasFatalFailure())
            return;
        startRun(run.monitor, QStringLiteral("E1"));
    }

    // The simulator on the fixture's socket and probe port at the fixture's time scale, with its state
    // files in `workFolder`, a fixed seed and a 40 ms step, the serial line when there is one, and
    // `extra` arguments (a scenario, a trace, faults, plant settings); null when it did not start.
    std::unique_ptr<SimulatorProcess> startSimulator(const std::filesystem::path& workFolder,
                                                     const QStringList& extra = {})
    {
        auto sim = std::make_unique<SimulatorProcess>(
            QStringList{"--socket", socket, "--state-dir", QString::fromStdString(workFolder.string()),
                        "--probe-port", QString::number(probePort), "--heartbeat-ms", "50", "--time-scale",
                        QString::number(timeScale), "--seed", "11", "--tick-ms", "40"} +
            (ptyStarted ? QStringList{"--serial", pty.first()} : QStringList{}) + extra);
        if (!sim->start()) {
            ADD_FAILURE() << "the simulator did not start: " << sim->errors().toStdString();
            return nullptr;
        }
        return sim;
    }

    // Connect on the Connections page, entered with a user pair, and Upload of both configuration
    // lists: the stamps light and the process groups connect. Ends on the process page.
    void connectAndUpload(TFrmDEPMO* monitor)
    {
        MonitorState& state = monitor->state();
        PasswordAnswers answers{{kUser}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
        clickButton(monitor->ConnectButton);
        ASSERT_TRUE(runUntilDoneOrTold([&] { return state.LinkUp; })) << firstMessage();

        ControllerConfigPage* page = monitor->controllerConfigPage;
        clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
        ASSERT_TRUE(runUntilDoneOrTold([&] { return page->Write_IO->isEnabled() && page->Write_SS->isEnabled(); }))
            << firstMessage();
        clickButton(page->Write_IO);
        ASSERT_TRUE(runUntilDoneOrTold([&] {
            return !monitor->configTransfer().uploadActive() && page->JvLED5->isOn() && page->Write_SS->isEnabled();
        })) << firstMessage();
        clickButton(page->Write_SS);
        ASSERT_TRUE(runUntilDoneOrTold([&] {
            return !monitor->configTransfer().uploadActive() && state.ControllerConfigured &&
                   monitor->controllerClient().group(3).isConnected();
        })) << firstMessage()
            << " " << state.CtrlLastIOAssignment << "/" << state.FileLastIOAssignment << " "
            << state.CtrlLastSourceSensorConfig << "/" << state.FileLastSourceSensorConfig;
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    }

    // A run number typed on the process page and START clicked once it is offered.
    void startRun(TFrmDEPMO* monitor, const QString& runNumber)
    {
        MonitorState& state = monitor->state();
        QTest::keyClicks(monitor->RunNo, runNumber);
        ASSERT_TRUE(runUntilDoneOrTold([&] { return monitor->JvXPB5->isEnabled(); }))
            << "state " << state.Status.DMStateText << " machine " << monitor->Panel82->text().toStdString()
            << " stamps " << state.CtrlLastIOAssignment << "/" << state.FileLastIOAssignment << " "
            << state.CtrlLastSourceSensorConfig << "/" << state.FileLastSourceSensorConfig;
        QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
        ASSERT_TRUE(state.ProcessRunning) << firstMessage();
    }

    // The operator at a chip change: the controller waits in "Process Stopped" until STOP and then
    // RESUME send it on. Clicks the one that is due; which one, or None. A "Process Stopped" still
    // shown from before the last RESUME is the stop that RESUME ended (a busy machine shows the
    // controller's next state late), not a new one to STOP.
    enum class ChipChangeClick
    {
        None,
        Stop,
        Resume
    };
    ChipChangeClick clickChipChangeButton(TFrmDEPMO* monitor)
    {
        const MonitorState& state = monitor->state();
        const bool stoppedSinceResume = !m_lastResumeAt || state.Status.DMStateStartTime > *m_lastResumeAt;
        if (state.Status.DMStateText == "Process Stopped" && stoppedSinceResume && !state.ProcessStopped &&
            monitor->JvXPB7->isEnabled()) {
            clickButton(monitor->JvXPB7);
            return ChipChangeClick::Stop;
        }
        if (monitor->JvXPB5->isEnabled() && monitor->JvXPB5->text() == QStringLiteral("RESUME")) {
            m_lastResumeAt = clock.now();
            clickButton(monitor->JvXPB5);
            return ChipChangeClick::Resume;
        }
        return ChipChangeClick::None;
    }

    // The simulator's value of an item, by its id or by the controller's group and index.
    std::string simulatorItem(const std::string& id) const
    {
        return SimulatorProcess::controlRun({"get", QString::fromStdString(id)}, socket)
            .output.trimmed()
            .toStdString();
    }
    std::string simulatorItem(int group, int index) const { return simulatorItem(controllerItemId(group, index)); }
    // The id of the controller's item by its group and index.
    static std::string controllerItemId(int group, int index)
    {
        return opcGroupItems(OpcClientKind::Controller, group)[std::size_t(index)];
    }

    // The simulator's values of several items, asked for all at once while the event loop runs on:
    // on a busy machine each control command takes a while to start, and a window's thread held
    // that long costs the run its data records.
    class ItemsRead
    {
    public:
        ItemsRead(const std::vector<std::pair<int, int>>& items, const QString& socket)
        {
            for (const auto& [group, index] : items)
                m_asks.push_back(SimulatorProcess::startControl(
                    {"get", QString::fromStdString(controllerItemId(group, index))}, socket));
        }
        bool answered() const
        {
            return std::ranges::all_of(m_asks, [](const auto& ask) { return ask->state() == QProcess::NotRunning; });
        }
        // In the order asked; empty for an item the simulator did not give.
        std::vector<std::string> values() const
        {
            std::vector<std::string> out;
            for (const auto& ask : m_asks)
                out.push_back(ask->exitCode() == 0 ? QString::fromUtf8(ask->readAllStandardOutput()).trimmed().toStdString()
                                                   : std::string());
            return out;
        }

    private:
        std::vector<std::unique_ptr<QProcess>> m_asks;
    };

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
    // Runs the event loop until a step the operator started (or the controller's next state) is done
    // or the program has told why not (a message shown, or a command refused in the monitor's message
    // log): the wait follows the program's own events, not this machine's speed. The bound only
    // catches a program that does neither.
    bool runUntilDoneOrTold(const std::function<bool()>& done)
    {
        const std::size_t shown = messages.messages().size();
        const std::size_t noted = m_monitor != nullptr ? m_monitor->state().Messages.lines().size() : 0;
        const auto refused = [&] {
            if (m_monitor == nullptr)
                return false;
            const std::vector<std::string>& lines = m_monitor->state().Messages.lines();
            return std::any_of(
                lines.begin() + std::ptrdiff_t(std::min(noted, lines.size())), lines.end(),
                [](const std::string& line) { return line.find(" refused: ") != std::string::npos; });
        };
        runUntil([&] { return done() || messages.messages().size() > shown || refused(); }, kHangMs);
        return done();
    }
    // Runs the event loop (and the menu timer) while `simulated` time passes on the monitor's clock.
    void runFor(std::chrono::milliseconds simulated)
    {
        const auto until = clock.now() + simulated;
        runUntil([&] { return clock.now() >= until; }, int(simulated.count() / timeScale) + 60000);
    }
    // Measures an operator's pause between actions on the monitor's clock.
    class OperatorPause
    {
    public:
        explicit OperatorPause(const Clock& clock) : m_clock(clock), m_since(clock.now()) {}
        void restart() { m_since = m_clock.now(); }
        bool over() const { return m_clock.now() - m_since >= kOperatorPause; }

    private:
        const Clock& m_clock;
        std::chrono::milliseconds m_since;
    };

    std::string firstMessage() const
    {
        return messages.texts().empty() ? std::string() : messages.texts().front().toStdString();
    }

    // The serial line to the simulator, when socat is there to make it.
    PtyPair pty;
    bool ptyStarted = hasSocat() && pty.start();
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    const double timeScale;
    ScaledClock clock;
    QString socket = uniqueSocketName("e2e");
    std::uint16_t probePort = freeTcpPort();

private:
    // The monitor window opened from the menu, whose message log the waits watch.
    TFrmDEPMO* m_monitor = nullptr;
    // When the operator last clicked RESUME, on the monitor's clock.
    std::optional<std::chrono::milliseconds> m_lastResumeAt;
};
