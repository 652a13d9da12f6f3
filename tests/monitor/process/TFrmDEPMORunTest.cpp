// The run buttons and the run-sheet commands of the monitor window, driven by clicks: the picker of
// the monitor's machine, START with and without a run number, Close refused during a run, STOP,
// RESUME, RESET, and Close Run Sheet; a remote monitor's buttons; START against the controller
// simulator uploading the run layer by layer; the commands the run's phase refuses at their buttons,
// the configuration upload waiting its turn, and a layer the controller holds for a chip change.
#include "MonitorOverFixture.h"

#include "monitor/model/JobNames.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/SourceSensorFile.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/NextLayerArming.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/run/RunControl.h"
#include "common/RunPhase.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/MachineImagesPage.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/model/logs/LogReader.h"
#include "common/FileIo.h"
#include "monitor/process/TFrmOpenRS.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/process/CrystalMonitorControls.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "materials/TFrmMSlist.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/MonitorMenuRules.h"
#include "ui/RichTextActions.h"

#include "support/EventLoopStretch.h"
#include "support/FakeSerialPort.h"
#include "support/LargeTemplatePictures.h"
#include "support/ManyScanJpeg.h"
#include "support/TempFolder.h"
#include "support/ProgramFolderCopy.h"
#include "support/RunButtonsOnScreen.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

class PassingTest final : public RunSheetTestRunner
{
public:
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

class TFrmDEPMORunTest : public MonitorOverFixture
{
protected:
    TFrmDEPMORunTest() { writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}}); }

    TFrmDEPMO* openMonitor(const std::string& machine)
    {
        setDefaultMonitorMachine(machine);
        TFrmDEPMO* monitor = openMonitorWindow();
        if (monitor != nullptr)
            monitor->setRunSheetTest(&test);
        return monitor;
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // A value of the simulator's controller item `id`, read through its control command.
    std::string simulatorValue(const char* id) const
    {
        return SimulatorProcess::controlRun({"get", QString::fromLatin1(id)}, socket).output.trimmed().toStdString();
    }

    // The main window's menu timer with the controller holding the machine's configuration (its
    // stamps equal the files'), so that the timer gates the run buttons as in production.
    void menuTickWithConfigurationHeld(MonitorState& state)
    {
        state.FileLastIOAssignment = state.CtrlLastIOAssignment;
        state.FileLastSourceSensorConfig = state.CtrlLastSourceSensorConfig;
        form->Timer1Timer();
    }

    // A click at the centre of a button that is drawn on the page shown now.
    static void clickShown(QWidget* button)
    {
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        clickButton(button);
    }

    // A click on a page's tab that is shown; the page is then the current one.
    static void clickShownTab(QTabWidget* pages, QWidget* page)
    {
        const int index = pages->indexOf(page);
        ASSERT_TRUE(index >= 0 && pages->isTabVisible(index)) << page->objectName().toStdString();
        clickTab(pages, index);
        ASSERT_EQ(pages->currentWidget(), page);
    }

    // The close button of the monitor window, which fills the work area: the window's controls
    // sit in the main window's menu bar, the close button rightmost, clicked where the style draws it.
    void clickCloseButton(QMdiSubWindow* frame)
    {
        ASSERT_TRUE(frame->isMaximized());
        QWidget* controls = form->menuBar()->cornerWidget(Qt::TopRightCorner);
        ASSERT_NE(controls, nullptr);
        ASSERT_TRUE(controls->isVisible());
        QStyleOptionComplex option;
        option.initFrom(controls);
        option.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
        const QRect close =
            controls->style()->subControlRect(QStyle::CC_MdiControls, &option, QStyle::SC_MdiCloseButton, controls);
        ASSERT_TRUE(close.isValid());
        QTest::mouseClick(controls, Qt::LeftButton, {}, close.center());
    }

    // Two optical layers, the first on a new monitor chip: the optical-monitor pages are shown.
    static std::vector<RunSheetLayer> opticalLayers()
    {
        std::vector<RunSheetLayer> rows;
        for (int i = 0; i < 2; ++i) {
            RunSheetLayer l = layer("Auto");
            l.opticalChip = i == 0 ? "W1" : " ";
            l.monitorWavelengthNm = 550.0;
            rows.push_back(l);
        }
        return rows;
    }

    // A run of two crystal layers started by START against the controller simulator, its data log
    // holding its first records. The simulator runs until the test ends.
    void startCrystalRunOnSimulator(TFrmDEPMO*& monitor)
    {
        writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
        simulator = std::make_unique<SimulatorProcess>(
            QStringList{"--socket", socket, "--state-dir", QString::fromStdString(simulatorState.path().string()),
                        "--probe-port", "0", "--heartbeat-ms", "100"});
        ASSERT_TRUE(simulator->start());
        probePort = std::uint16_t(simulator->reported("probe-port"));
        monitor = openMonitor("M1");
        ASSERT_NE(monitor, nullptr);
        MonitorState& state = monitor->state();
        monitor->ConnectButtonClick();
        ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }));
        state.ControllerConfigured = true;
        menuTickWithConfigurationHeld(state);
        ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(3).isConnected(); }));
        monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
        ASSERT_EQ(monitor->JvEdit26->text(), "RS");
        QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
        menuTickWithConfigurationHeld(state);
        clickShown(monitor->JvXPB5);
        ASSERT_TRUE(state.ProcessRunning);
        const fs::path dataLog = monitor->logging().dataLogPath();
        ASSERT_TRUE(
            waitUntil([&] { return fs::exists(dataLog) && DataLogReader(dataLog).recordCount() >= 2; }));
    }

    // A whole record in the data log for every second since `since`, from the one before the
    // `recordsBefore`th on. (The gaps between records follow the wall clock, which a busy machine
    // stretches; the window thread's processor time is what shows that nothing held it.)
    static void expectARecordEverySecondSince(const fs::path& dataLog, std::size_t recordsBefore,
                                              std::chrono::steady_clock::time_point since)
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        ASSERT_TRUE(waitUntil(
            [&] { return DataLogReader(dataLog).recordCount() >= recordsBefore + std::size_t(seconds); }));
        const DataLogReader log(dataLog);
        for (std::size_t i = recordsBefore > 0 ? recordsBefore - 1 : 0; i < log.recordCount(); ++i)
            ASSERT_FALSE(log.read(i).damaged) << i;
    }

    PassingTest test;
    TempFolder simulatorState{"winsimulator"};
    std::unique_ptr<SimulatorProcess> simulator;
};

} // namespace

TEST_F(TFrmDEPMORunTest, PickStartStopResumeResetAndCloseTheRunSheet)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    writeRunSheet("Other", "ABC", {layer("Crystal"), layer("Crystal")}, "M2");
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->Panel82->text(), "M1");

    // File > Open Run Sheet: the picker lists the machine's run sheet; a click and Open load it.
    QStringList listed;
    {
        ModalRunnerScope scope{[&](QDialog& dialog) {
            auto* picker = dynamic_cast<TFrmOpenRS*>(&dialog);
            if (picker == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            for (int i = 0; i < picker->ListBox2m->count(); ++i)
                listed << picker->ListBox2m->item(i)->text();
            EXPECT_EQ(picker->windowTitle(), "Open Run Sheet - Deposition Monitor");
            EXPECT_EQ(picker->size(), QSize(524, 520));
            EXPECT_EQ(picker->LB3->count(), 5);
            EXPECT_EQ(picker->LB4->count(), 3);
            QListWidget* list = picker->ListBox2m;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(0)).center());
            EXPECT_EQ(picker->JvEdit1->text(), "RS");
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton);
            return dialog.result();
        }};
        form->OpenRunSheetFile->trigger();
    }
    EXPECT_EQ(listed, QStringList{"RS"});
    ASSERT_EQ(monitor->JvEdit26->text(), "RS")
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());
    EXPECT_FALSE(monitor->state().MonitorRunSheetOpening);
    // No controller is linked: START is not offered.
    EXPECT_FALSE(monitor->JvXPB5->isEnabled());
    // The controller linked and holding the machine's configuration (as a Connect and an upload
    // leave it): START is offered.
    MonitorState& state = monitor->state();
    state.LinkUp = state.LinkLabelOn = true;
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    // The menu timer sees the loaded layers, so START is offered again after a RESET.
    MonitorSnapshot snapshot;
    monitor->fillMenuSnapshot(snapshot);
    EXPECT_EQ(snapshot.RunLayerCount, monitor->process().RunLayerCount);
    EXPECT_GT(snapshot.RunLayerCount, 0);

    // START without a run number: the message and nothing else.
    messages.clear();
    click(monitor->JvXPB5);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), RunControl::kRunNumberMessage);
    EXPECT_FALSE(monitor->state().ProcessRunning);

    // A run number and START: a fresh run with its logs, the start block and the first layer armed.
    messages.clear();
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    click(monitor->JvXPB5);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(monitor->state().ProcessRunning);
    EXPECT_TRUE(monitor->RunNo->isReadOnly());
    EXPECT_FALSE(monitor->JvXPB5->isEnabled());
    EXPECT_TRUE(fs::exists(monitor->logging().dataLogPath()));
    EXPECT_TRUE(monitor->logging().dataLogPath().filename().string().starts_with("RS D-"));

    // Close Run Sheet during the run is refused.
    form->CloseRunSheetFile->trigger();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(monitor->JvEdit26->text(), "RS");
    EXPECT_TRUE(monitor->state().ProcessRunning);

    // The controller deposits the first layer: STOP is offered; RESUME once the controller reports
    // the layer stopped.
    const auto controllerReports = [&](const char* text) {
        state.Layer.StartLayerPending = false;
        state.Status.DMStateText = state.RunStateText = text;
        menuTickWithConfigurationHeld(state);
    };
    controllerReports("Deposit");
    ASSERT_TRUE(monitor->JvXPB7->isEnabled());
    click(monitor->JvXPB7);
    EXPECT_TRUE(monitor->state().ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    EXPECT_FALSE(monitor->JvXPB7->isEnabled());
    controllerReports("Process Stopped");
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    click(monitor->JvXPB5);
    EXPECT_FALSE(monitor->state().ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "START");
    EXPECT_TRUE(monitor->sequencer().active()); // the resume block runs or waits its turn

    // Stopped again, RESET runs its sequence on its own timer back to idle.
    controllerReports("Deposit");
    click(monitor->JvXPB7);
    controllerReports("Process Stopped");
    ASSERT_TRUE(monitor->JvXPB6->isEnabled());
    click(monitor->JvXPB6);
    EXPECT_TRUE(monitor->state().ResetInProgress);
    EXPECT_FALSE(monitor->state().ProcessRunning);
    EXPECT_FALSE(monitor->JvXPB6->isEnabled());
    EXPECT_TRUE(monitor->RunNo->text().isEmpty());
    ASSERT_TRUE(untilResetEnds(*monitor));
    EXPECT_EQ(monitor->state().ResetStep, 0);

    // Close Run Sheet now empties the run sheet and shows the crystal sensor set-up.
    messages.clear();
    form->CloseRunSheetFile->trigger();
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(monitor->JvEdit26->text().isEmpty());
    EXPECT_EQ(monitor->Panel77->text(), "Crystal Sensor Setup");
    EXPECT_FALSE(monitor->runSheetLoaded());
    monitor->fillMenuSnapshot(snapshot);
    EXPECT_EQ(snapshot.RunLayerCount, 0);
    EXPECT_TRUE(monitor->Charts[1]->chart()->title().isEmpty());
    EXPECT_FALSE(monitor->JvXPB5->isEnabled());
    EXPECT_TRUE(form->OpenRunSheetFile->isVisible());
    EXPECT_FALSE(form->CloseRunSheetFile->isVisible());
    state.LinkUp = false; // no controller to unlink at the window's close
}

// The run's phase refuses START and a second RESET while RESET runs, and Close Run Sheet during a
// run: each refusal is the button's click and the message the operator reads.
TEST_F(TFrmDEPMORunTest, ThePhaseRefusesCommandsWithTheirTextAtTheButtons)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));

    // With the controller linked and configured: START, then STOP once the controller deposits and
    // RESET once it reports the layer stopped.
    MonitorState& state = monitor->state();
    state.LinkUp = state.LinkLabelOn = true;
    menuTickWithConfigurationHeld(state);
    click(monitor->JvXPB5);
    ASSERT_TRUE(monitor->state().ProcessRunning);
    messages.clear();
    form->CloseRunSheetFile->trigger();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(),
              std::string(commandAllowed(RunPhase::Starting, OperatorCommand::Close).refusal));
    state.Layer.StartLayerPending = false;
    state.Status.DMStateText = state.RunStateText = "Deposit";
    menuTickWithConfigurationHeld(state);
    click(monitor->JvXPB7);
    state.Status.DMStateText = state.RunStateText = "Process Stopped";
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(monitor->JvXPB6->isEnabled());
    click(monitor->JvXPB6);
    ASSERT_TRUE(monitor->state().ResetInProgress);
    EXPECT_EQ(monitor->session().phase(), RunPhase::Resetting);

    // START and RESET again while the sequence runs: refused with the text, nothing starts.
    const std::string resetRuns = "RESET is in progress; wait until it has finished.";
    messages.clear();
    monitor->JvXPB5->setEnabled(true);
    click(monitor->JvXPB5);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), resetRuns);
    EXPECT_FALSE(monitor->state().ProcessRunning);
    monitor->JvXPB6->setEnabled(true);
    click(monitor->JvXPB6);
    ASSERT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(messages.texts()[1].toStdString(), resetRuns);
    EXPECT_TRUE(monitor->state().ResetInProgress);
    ASSERT_TRUE(untilResetEnds(*monitor));
    state.LinkUp = false; // no controller to unlink at the window's close
}

// START while the optical-monitor test runs is refused with the way out; the test goes on. After
// the test's RESET the run starts.
TEST_F(TFrmDEPMORunTest, StartDuringTheOpticalMonitorTestIsRefusedAndTheTestGoesOn)
{
    writeRunSheet("RS", "ABC", opticalLayers());
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    ErrorAnalysisPage* test = monitor->errorAnalysisPage;
    clickShownTab(monitor->PageControl2, test);
    clickShown(test->Start_OM);
    ASSERT_TRUE(monitor->state().OMTestMode);

    messages.clear();
    monitor->JvXPB5->setEnabled(true); // as the menu timer does with a run sheet loaded
    clickShown(monitor->JvXPB5);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), "The optical-monitor test is running.\r\nPress RESET on the OM "
                                                 "Error Analysis page to end it before a run starts.");
    EXPECT_FALSE(monitor->state().ProcessRunning);
    EXPECT_TRUE(monitor->state().OMTestMode);
    EXPECT_FALSE(test->Start_OM->isEnabled());
    EXPECT_FALSE(monitor->sequencer().active()); // nothing was sent
    EXPECT_EQ(monitor->PageControl2->currentWidget(), test);

    clickShown(test->Stop_OM);
    clickShown(test->Reset_OM);
    ASSERT_FALSE(monitor->state().OMTestMode);
    messages.clear();
    // With the controller linked and configured.
    MonitorState& state = monitor->state();
    state.LinkUp = state.LinkLabelOn = true;
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    clickButton(monitor->JvXPB5);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(monitor->state().ProcessRunning);
    state.LinkUp = false; // no controller to unlink at the window's close
}

TEST_F(TFrmDEPMORunTest, WithoutAMachineOpenRunSheetShowsTheFileDialog)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    TFrmDEPMO* monitor = openMonitor("");
    ASSERT_NE(monitor, nullptr);
    int asked = 0;
    monitor->chooseRunSheetFile = [&] {
        ++asked;
        return QString::fromStdString(rst("RS").string());
    };
    form->OpenRunSheetFile->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(monitor->runSheetPicker(), nullptr);
    EXPECT_EQ(monitor->JvEdit26->text(), "RS");
}

TEST_F(TFrmDEPMORunTest, RemoteButtonsAreHiddenLocallyAndDoNothingWithoutTheirGroup)
{
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->Panel342->isHidden());
    // Not connected: a click (made possible by hand) changes nothing.
    monitor->Panel342->show();
    for (QPushButton* b : {monitor->JvXPB5Rem, monitor->JvXPB6Rem, monitor->JvXPB7Rem})
        b->setEnabled(true);
    click(monitor->JvXPB7Rem);
    EXPECT_FALSE(monitor->state().RemoteCmdSent);
    EXPECT_TRUE(monitor->JvXPB5Rem->isEnabled());
}

TEST_F(TFrmDEPMORunTest, StartUploadsTheFirstLayerToTheSimulatorAndTheNextLayerFollowsItsEnd)
{
    // Rows 1 to 3 read C, B, A, each ended by the optical monitor, so that the simulator ends a
    // layer only when the test says so.
    std::vector<RunSheetLayer> rows;
    for (int i = 0; i < 3; ++i) {
        RunSheetLayer l = layer("Auto");
        l.opticalChip = i == 0 ? "W1" : " ";
        l.monitorWavelengthNm = 550.0;
        rows.push_back(l);
    }
    writeRunSheet("RS", "ABC", rows);
    TempFolder stateFolder("winlayers");
    SimulatorProcess sim({"--socket", socket, "--state-dir",
                          QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                          "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));

    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }));
    // The controller holds the machine's configuration (its upload is the configuration pages'
    // work): the link watchdog switches to the process groups.
    state.ControllerConfigured = true;
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(3).isConnected(); }));

    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS")
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
    ASSERT_TRUE(state.ProcessRunning);

    const auto uploaded = [&](const std::string& layerNumber) {
        return waitUntil([&] {
            const TimerScheduler& jobs = monitor->scheduler();
            return !jobs.isEnabled(job::kNextLayer) && !jobs.isEnabled(job::kOpticalLayerSetup) &&
                   !monitor->sequencer().active() && state.LayerParameterSet.Group3[1] == layerNumber;
        });
    };
    ASSERT_TRUE(uploaded("1")) << (messages.texts().empty() ? "" : messages.texts().back().toStdString());
    EXPECT_EQ(simulatorValue("VCX-20.String.Layer Material"), "C");
    EXPECT_EQ(simulatorValue("VCX-20.Number.Layer Number"), "1");
    // C is the third material of the machine's list and is evaporated by source 3.
    EXPECT_EQ(simulatorValue("VCX-20.Number.Material Number"), "3");
    EXPECT_EQ(simulatorValue("VCX-20.Number.Source"), "3");
    EXPECT_EQ(simulatorValue("VCX-20.Flag.Upload Material Data"), "True");
    // The process page, the optical-monitor page and the layer group's item list show the layer.
    const LayerPreparationView& panels = monitor->preparationView();
    EXPECT_EQ(panels.JvGHP2->text(), "1");
    EXPECT_EQ(panels.JvGHP6->text(), "3");
    EXPECT_EQ(monitor->layerTrendView().JvGHP7->text(), "C");
    EXPECT_EQ(monitor->opticalLayerView().panel("Panel170")->text(), "C");
    EXPECT_EQ(monitor->opticalLayerView().panel("Panel172")->text(), "1 of 3");
    EXPECT_EQ(monitor->ItemLists[2]->model()->index(0, 2).data().toString(), "C");
    EXPECT_EQ(monitor->ItemLists[2]->model()->index(1, 2).data().toString(), "1");

    // Layer 1 starts the monitor chip, so the controller waits for RESUME before it deposits.
    // STOP and RESUME while it deposits: the controller continues from the thickness the crystal
    // read-out shows.
    const QLabel* thickness = monitor->loopView().label("Panel36");
    const auto shownThickness = [&] {
        double kA = 0.0;
        return parseNumber(thickness->text().toStdString(), kA) ? kA : -1.0;
    };
    const auto offered = [&](QPushButton* button) {
        return waitUntil([&] {
            menuTickWithConfigurationHeld(state);
            return button->isEnabled();
        });
    };
    // A layer the controller holds stopped takes STOP before RESUME.
    const auto resume = [&] {
        if (!state.ProcessStopped) {
            if (!offered(monitor->JvXPB7))
                return false;
            QTest::mouseClick(monitor->JvXPB7, Qt::LeftButton);
            if (!waitUntil([&] { return !monitor->sequencer().active(); }))
                return false;
        }
        if (!offered(monitor->JvXPB5))
            return false;
        QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
        return waitUntil([&] { return !monitor->sequencer().active(); });
    };
    EXPECT_EQ(simulatorValue("VCX-20.Flag.AUTO-Deposition"), "False");
    ASSERT_TRUE(resume());
    ASSERT_TRUE(waitUntil([&] { return shownThickness() > 0.0; }))
        << thickness->text().toStdString() << " " << monitor->JvGHP3->text().toStdString() << " "
        << simulatorValue("VCX-20.String.DM-State") << " "
        << simulatorValue("VCX-20.Float.Thickness Measured (kA)");
    ASSERT_TRUE(offered(monitor->JvXPB7));
    QTest::mouseClick(monitor->JvXPB7, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !monitor->sequencer().active(); }));
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    const double stoppedAt = shownThickness();
    ASSERT_TRUE(resume());
    double initial = -1.0;
    EXPECT_TRUE(parseNumber(simulatorValue("VCX-20.Float.Initial Thickness (kA)"), initial));
    EXPECT_GT(initial, 0.0);
    EXPECT_NEAR(initial, stoppedAt, 1e-3);

    // The controller reports the layer's end: layer 2 follows.
    SimulatorProcess::controlRun({"set", "VCX-20.Flag.Layer END", "True"}, socket);
    ASSERT_TRUE(uploaded("2"));
    EXPECT_EQ(simulatorValue("VCX-20.String.Layer Material"), "B");
    EXPECT_EQ(simulatorValue("VCX-20.Number.Layer Number"), "2");
    EXPECT_EQ(panels.JvGHP2->text(), "2");
    EXPECT_EQ(panels.JvGHP6->text(), "2");
    EXPECT_EQ(monitor->ItemLists[2]->model()->index(0, 2).data().toString(), "B");
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(state.ProcessRunning);
}

// STOP is offered while the first START's layer is uploaded (the controller may begin it before the
// upload is over); once the controller deposits the layer, STOP holds it and RESUME sends it on.
TEST_F(TFrmDEPMORunTest, StopIsOfferedWhileTheFirstLayerIsUploadedAndHoldsItOnceItDeposits)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    TempFolder stateFolder("winstop");
    SimulatorProcess sim({"--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
                          "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));

    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }));
    // The controller holds the machine's configuration (its upload is the configuration pages'
    // work), so that the main window's menu timer gates the run buttons as in production.
    state.ControllerConfigured = true;
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(state.ControllerConfigured);
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(3).isConnected(); }));
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    clickShown(monitor->JvXPB5);
    ASSERT_TRUE(state.ProcessRunning);

    // The first layer's upload runs: the controller may begin the layer before the upload is over,
    // so STOP is offered already.
    ASSERT_TRUE(waitUntil([&] {
        return monitor->sequencer().active() && state.CommandStep > 15 && state.CommandStep < 80 &&
               state.LayerParameterSet.Group3[1] == "1";
    }));
    menuTickWithConfigurationHeld(state);
    EXPECT_TRUE(monitor->session().allowed(OperatorCommand::Stop));
    EXPECT_FALSE(state.ProcessStopped);

    // Once the controller deposits the layer, STOP is offered and holds it.
    ASSERT_TRUE(waitUntil([&] {
        menuTickWithConfigurationHeld(state);
        return state.RunStateText == "Deposit" && monitor->JvXPB7->isEnabled();
    })) << monitor->JvGHP3->text().toStdString();
    clickShown(monitor->JvXPB7);
    ASSERT_TRUE(waitUntil([&] { return !monitor->sequencer().active(); }));
    EXPECT_TRUE(state.ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    EXPECT_EQ(simulatorValue("VCX-20.Flag.AUTO-Deposition"), "False");
    EXPECT_EQ(simulatorValue("VCX-20.Number.Layer Number"), "1");

    // RESUME deposits layer 1.
    ASSERT_TRUE(waitUntil([&] {
        menuTickWithConfigurationHeld(state);
        return monitor->JvXPB5->isEnabled();
    }));
    clickButton(monitor->JvXPB5);
    ASSERT_TRUE(waitUntil([&] { return simulatorValue("VCX-20.Flag.AUTO-Deposition") == "True"; }));
}

// Confirm, a crystal switch, a configuration upload, the optical-monitor test's START and the
// window's close are checked against the run's phase at their buttons: during a run and during
// RESET each click is refused with the text the operator reads, and nothing happens. A button is
// clicked as the menu timer may have left it enabled the moment the phase changed.
TEST_F(TFrmDEPMORunTest, TheOperatorsOtherCommandsAreRefusedAtTheirButtonsByThePhase)
{
    writeRunSheet("RS", "ABC", opticalLayers());
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    // With the controller linked and configured.
    MonitorState& state = monitor->state();
    state.LinkUp = state.LinkLabelOn = true;
    menuTickWithConfigurationHeld(state);
    click(monitor->JvXPB5);
    ASSERT_TRUE(monitor->state().ProcessRunning);

    const auto refusedWith = [&](QPushButton* button, const std::string& text) {
        messages.clear();
        button->setEnabled(true);
        clickShown(button);
        ASSERT_EQ(messages.texts().size(), 1u) << text;
        EXPECT_EQ(messages.texts()[0].toStdString(), text);
    };
    // During the run: the configuration upload, the test's START and the window's close.
    ControllerConfigPage* config = monitor->controllerConfigPage;
    {
        PasswordAnswers users{{kUserPair}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    }
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    clickShownTab(monitor->PageControl7, config);
    refusedWith(config->Write_IO, "The configuration cannot be uploaded while a run is in progress.");
    refusedWith(config->Write_SS, "The configuration cannot be uploaded while a run is in progress.");
    EXPECT_FALSE(monitor->configTransfer().uploadActive());
    EXPECT_EQ(monitor->configTransfer().UploadConfigStep(), -1);
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    ErrorAnalysisPage* test = monitor->errorAnalysisPage;
    clickShownTab(monitor->PageControl2, test);
    refusedWith(test->Start_OM, "The optical-monitor test cannot start while a run is in progress.");
    EXPECT_FALSE(monitor->state().OMTestMode);

    // The close button of the window's frame: the window says why it stays open.
    messages.clear();
    QMdiSubWindow* frame = monitor->subWindow();
    ASSERT_NE(frame, nullptr);
    clickCloseButton(frame);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), "The Deposition Monitor cannot be closed while a run is in "
                                                 "progress.\r\nPress STOP and RESET to end the run first.");
    EXPECT_EQ(form->registry().topChild(), monitor);
    EXPECT_TRUE(monitor->isVisible());

    // During RESET (after STOP once the controller deposits, and the controller's stop): Confirm
    // of a manual target and a crystal switch.
    state.Layer.StartLayerPending = false;
    state.Status.DMStateText = state.RunStateText = "Deposit";
    menuTickWithConfigurationHeld(state);
    click(monitor->JvXPB7);
    state.Status.DMStateText = state.RunStateText = "Process Stopped";
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(monitor->JvXPB6->isEnabled());
    click(monitor->JvXPB6);
    ASSERT_EQ(monitor->session().phase(), RunPhase::Resetting);
    const std::string resetRuns = "RESET is in progress; wait until it has finished.";
    clickTab(monitor->PageControl2, 0);
    ASSERT_EQ(monitor->PageControl2->currentIndex(), 0);
    refusedWith(monitor->manualEntryPanel->Confirm, resetRuns);
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    refusedWith(monitor->crystalControls->Xtal_SW[1], resetRuns);
    EXPECT_FALSE(monitor->manualControl().lockedOut());
    // RESET's blocks run to their end; no crystal switch among them.
    std::vector<CommandBlock> finished;
    ASSERT_TRUE(untilResetEnds(*monitor, [&] {
        const std::optional<BlockOutcome>& last = monitor->sequencer().lastOutcome();
        if (last && (finished.empty() || finished.back() != last->block))
            finished.push_back(last->block);
        return !monitor->state().ResetInProgress && !monitor->sequencer().active();
    }));
    EXPECT_TRUE(std::find(finished.begin(), finished.end(), CommandBlock::Reset) != finished.end());
    EXPECT_TRUE(std::find(finished.begin(), finished.end(), CommandBlock::CrystalSwitch2) == finished.end());

    // Idle again: the test starts.
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    clickShownTab(monitor->PageControl2, test);
    messages.clear();
    clickShown(test->Start_OM);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(monitor->state().OMTestMode);
    state.LinkUp = false; // no controller to unlink at the window's close
}

// The configuration upload waits for a running command block and then holds the sequencer; a
// list that is empty is not sent and the operator reads why.
TEST_F(TFrmDEPMORunTest, TheConfigurationUploadWaitsItsTurnAndAnEmptyListIsNotSent)
{
    // No default machine: no machine's configuration is built when the window opens.
    TFrmDEPMO* monitor = openMonitor("");
    ASSERT_NE(monitor, nullptr);
    ControllerConfigPage* page = monitor->controllerConfigPage;
    {
        PasswordAnswers users{{kUserPair}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    }
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    clickShownTab(monitor->PageControl7, page);
    ControllerConfigTransfer& transfer = monitor->configTransfer();

    // The list is empty: nothing is sent, and the operator reads why.
    ASSERT_TRUE(transfer.listGap(1).has_value());
    messages.clear();
    page->Write_IO->setEnabled(true); // as the menu timer does while the stamps differ
    clickShown(page->Write_IO);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), "The I/O assignment list is empty: no machine's source/sensor "
                                                 "configuration is loaded. Nothing was uploaded to the VCX-20 "
                                                 "controller.");
    EXPECT_FALSE(transfer.uploadActive());
    EXPECT_EQ(transfer.UploadConfigStep(), -1);

    // With a list to send, a crystal switch's block runs first.
    // The machine M1 is loaded as the window loads its default machine.
    monitor->Panel82->setText(QStringLiteral("M1"));
    monitor->loadDefaultMachine();
    ASSERT_FALSE(transfer.listGap(1).has_value()) << *transfer.listGap(1);
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    monitor->crystalControls->Xtal_SW[1]->setEnabled(true);
    clickShown(monitor->crystalControls->Xtal_SW[1]);
    ASSERT_TRUE(monitor->sequencer().active());
    {
        PasswordAnswers users{{kUserPair}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    }
    messages.clear();
    page->Write_IO->setEnabled(true);
    clickShown(page->Write_IO);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(transfer.uploadActive());
    // Nothing of the upload goes out while the block runs, and the Upload buttons stay disabled.
    MonitorSnapshot snapshot;
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_TRUE(!monitor->sequencer().active() || transfer.UploadConfigStep() == -1);
        monitor->fillMenuSnapshot(snapshot);
        EXPECT_NE(snapshot.UploadConfigStep, -1);
        return monitor->scheduler().isEnabled(ControllerConfigTransfer::kUploadJob);
    }));
    ASSERT_TRUE(monitor->sequencer().lastOutcome().has_value());
    EXPECT_EQ(monitor->sequencer().lastOutcome()->block, CommandBlock::CrystalSwitch2);
    EXPECT_TRUE(monitor->state().SequencerBusy);
    // A second click meanwhile starts no second upload.
    page->Write_IO->setEnabled(true);
    clickShown(page->Write_IO);
    ASSERT_TRUE(waitUntil([&] { return !transfer.uploadActive(); }));
    EXPECT_FALSE(monitor->state().SequencerBusy);
    EXPECT_FALSE(monitor->scheduler().isEnabled(ControllerConfigTransfer::kUploadJob));
}

// A first layer that starts a new monitor chip: the controller holds it in "Process Stopped" and
// the status bar tells the operator what to do, with STOP enabled; STOP, then RESUME, and the
// controller deposits the layer.
TEST_F(TFrmDEPMORunTest, ALayerHeldForAChipChangeSaysWhatToDoAndStopThenResumeDepositsIt)
{
    writeRunSheet("RS", "ABC", opticalLayers());
    TempFolder stateFolder("winchip");
    SimulatorProcess sim({"--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
                          "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));

    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }));
    state.ControllerConfigured = true;
    menuTickWithConfigurationHeld(state);
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(3).isConnected(); }));
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    menuTickWithConfigurationHeld(state);
    clickShown(monitor->JvXPB5);
    ASSERT_TRUE(state.ProcessRunning);

    // The layer is uploaded without AUTO-Deposition; the controller waits, and so would the operator.
    const std::string note = "Layer 1 waits for the change of the optical-monitor chip: change the "
                             "optical-monitor chip, then press STOP and RESUME.";
    ASSERT_TRUE(waitUntil([&] { return monitor->StatusBar1->currentMessage().toStdString() == note; }))
        << monitor->StatusBar1->currentMessage().toStdString() << " "
        << simulatorValue("VCX-20.String.DM-State");
    EXPECT_EQ(simulatorValue("VCX-20.String.DM-State"), "Process Stopped");
    EXPECT_EQ(simulatorValue("VCX-20.Flag.AUTO-Deposition"), "False");
    EXPECT_TRUE(std::find(state.Messages.lines().begin(), state.Messages.lines().end(), note) != state.Messages.lines().end());
    menuTickWithConfigurationHeld(state);
    EXPECT_TRUE(monitor->JvXPB7->isEnabled());
    EXPECT_FALSE(monitor->JvXPB5->isEnabled());
    // The note stays while the controller waits.
    ASSERT_FALSE(waitUntil([&] { return monitor->StatusBar1->currentMessage().toStdString() != note; }, 1000));

    // STOP, then RESUME: the controller deposits layer 1.
    clickShown(monitor->JvXPB7);
    ASSERT_TRUE(waitUntil([&] { return !monitor->sequencer().active(); }));
    EXPECT_TRUE(state.ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    ASSERT_TRUE(waitUntil([&] {
        menuTickWithConfigurationHeld(state);
        return monitor->JvXPB5->isEnabled();
    }));
    clickShown(monitor->JvXPB5);
    ASSERT_TRUE(waitUntil([&] { return simulatorValue("VCX-20.Flag.AUTO-Deposition") == "True"; }));
    ASSERT_TRUE(waitUntil([&] { return simulatorValue("VCX-20.String.DM-State") != "Process Stopped"; }));
    EXPECT_EQ(simulatorValue("VCX-20.Number.Layer Number"), "1");
    EXPECT_FALSE(state.ProcessStopped);
    // The change is done: the note is gone.
    EXPECT_NE(monitor->StatusBar1->currentMessage().toStdString(), note);
    EXPECT_TRUE(messages.texts().empty());
}

// During a run, an 8000 x 8000 picture and a progressive one opened on the Images page by clicks,
// and a report holding both opened into the notes: each picture is read, decoded and scaled off
// the window's thread, which takes no turn of its event loop longer than 100 ms of its own
// processor time; the page keeps a copy no larger than the decoder's nearest scale to its frame;
// and the data log has a record for every second of the run meanwhile.
TEST_F(TFrmDEPMORunTest, PicturesOnTheImagesPageAndInTheNotesCostTheRunNoRecord)
{
    TFrmDEPMO* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(startCrystalRunOnSimulator(monitor));
    MonitorState& state = monitor->state();
    const fs::path dataLog = monitor->logging().dataLogPath();

    const fs::path large = fs::path(folder.root().toStdString()) / "plant hall.jpg";
    const fs::path progressive = fs::path(folder.root().toStdString()) / "chamber.jpg";
    const std::vector<std::uint8_t> largeBytes = gradientJpeg(8000, 8000);
    const std::vector<std::uint8_t> progressiveBytes = gradientJpeg(4000, 3000, true);
    writeFileAtomically(large.string(), largeBytes);
    writeFileAtomically(progressive.string(), progressiveBytes);
    MachineImagesPage* page = monitor->imagesPage;
    clickShownTab(monitor->PageControl1, monitor->PageControl1->widget(TFrmDEPMO::ImagesPage));
    const std::size_t recordsBefore = DataLogReader(dataLog).recordCount();
    const auto since = std::chrono::steady_clock::now();
    messages.clear();
    for (const fs::path& picked : {large, progressive}) {
        SCOPED_TRACE(picked.filename().string());
        page->choosePicture = [&](const QString&, const QString&, const QString&) {
            return QString::fromStdString(picked.string());
        };
        const double longestMs = longestEventLoopStretchMs([&] { clickShown(page->JvXPB20); },
                                                           [&] { return !page->pictureLoading(); });
        ASSERT_FALSE(page->pictureLoading());
        EXPECT_LE(longestMs, 100.0);
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_EQ(page->JvEdit30->text().toStdString(), picked.stem().string());
        ASSERT_FALSE(page->Image1->isHidden());
        EXPECT_EQ(page->Image1->pixmap().size(), QSize(page->frame().width, page->frame().height));
        EXPECT_LE(page->picture().width(), 2 * page->frame().width);
        EXPECT_LE(page->picture().height(), 2 * page->frame().height);
    }

    // A report holding both pictures, opened into the notes.
    std::string rtf = "{\\rtf1\\ansi ";
    for (const auto* bytes : {&largeBytes, &progressiveBytes}) {
        rtf += "{\\pict\\jpegblip\\picwgoal4500\\pichgoal4500 ";
        static const char* const hex = "0123456789abcdef";
        for (const std::uint8_t b : *bytes) {
            rtf += hex[b >> 4];
            rtf += hex[b & 15];
        }
        rtf += "}\\par ";
    }
    rtf += "}";
    const fs::path report = fs::path(folder.root().toStdString()) / "pictures.rtf";
    writeFileAtomically(report.string(), std::vector<std::uint8_t>(rtf.begin(), rtf.end()));
    const auto picturesInNotes = [&] {
        return monitor->NotesEditor->document()->toRawText().count(QChar::ObjectReplacementCharacter);
    };
    const double notesMs =
        longestEventLoopStretchMs([&] { monitor->openNotesFile(QString::fromStdString(report.string())); },
                                  [&] { return !monitor->notesReading() && picturesInNotes() == 2; });
    EXPECT_LE(notesMs, 100.0);
    EXPECT_EQ(picturesInNotes(), 2);

    expectARecordEverySecondSince(dataLog, recordsBefore, since);
    EXPECT_TRUE(state.ProcessRunning);
}

// During a run, the material library's summary asked for in its own window, with two 8000 x 8000
// pictures and a progressive one in its template: the merge and the pictures run off the window's
// thread, which takes no turn of its event loop longer than 100 ms of its own processor time, and
// the data log has a record for every second meanwhile.
TEST_F(TFrmDEPMORunTest, ASummaryMergedInAnotherWindowCostsTheRunNoRecord)
{
    ASSERT_TRUE(addLargePicturesToTemplate(dataFolders().TemplateFolder + "MSTEM005.rtf"));
    // Tools > Open Material & Substrate Library, clicked before the monitor opens (the monitor's
    // Tools menu does not offer it, and the main window's menus are closed during a run).
    form->Timer1Timer();
    QMenuBar* bar = form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->Tools1->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Tools1->isVisible(); }, kHangMs));
    ASSERT_TRUE(form->MaSuList->isVisible() && form->MaSuList->isEnabled());
    QTest::mouseClick(form->Tools1, Qt::LeftButton, {}, form->Tools1->actionGeometry(form->MaSuList).center());
    TFrmMSlist* library = librarySummaryWindow();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(library));

    TFrmDEPMO* monitor = nullptr;
    ASSERT_NO_FATAL_FAILURE(startCrystalRunOnSimulator(monitor));
    MonitorState& state = monitor->state();
    const fs::path dataLog = monitor->logging().dataLogPath();
    const std::size_t recordsBefore = DataLogReader(dataLog).recordCount();
    const auto since = std::chrono::steady_clock::now();
    messages.clear();
    // The library's window brought back in front, as from the task bar.
    library->showNormal();
    library->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(library));

    // "Append to Summary" on the material page.
    const double longestMs = longestEventLoopStretchMs(
        [&] { QTest::mouseClick(library->JvXPB2, Qt::LeftButton); },
        [&] {
            return (library->PageControl1->currentIndex() == TFrmMSlist::SummaryPage &&
                    !RichTextActions::readingInto(*library->RichViewEdit2)) ||
                   !messages.texts().empty();
        });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(library->PageControl1->currentIndex(), TFrmMSlist::SummaryPage);
    EXPECT_EQ(library->RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 3);

    expectARecordEverySecondSince(dataLog, recordsBefore, since);
    EXPECT_TRUE(state.ProcessRunning);
    library->close();
}

// In every phase of a run, with the plant ready and with the link down, the run buttons the main
// window's menu timer leaves on screen are the run's verdict: START (RESUME in a run), RESET and
// STOP each enabled exactly when the session allows its command. (The phase in which the operator
// chooses a way on after the link came back needs a lost and returned link; the rule's own test
// covers it.)
TEST_F(TFrmDEPMORunTest, TheRunButtonsOnScreenShowTheRunsVerdictInEveryPhase)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    MonitorState& state = monitor->state();
    MonitorSession& session = monitor->session();
    TimerScheduler& scheduler = session.scheduler();
    ASSERT_EQ(state.MonitorMachine, "M1");

    // Each phase entered as a run enters it: the run's own changes through the phase machine, in a
    // run's order, and what the plant reports; the controller's state as the state panel shows it.
    const auto change = [&](RunPhase to, const char* why, const std::function<void(RunFlags&)>& edit) {
        ASSERT_TRUE(enterPhase(state, to, why, edit)) << why;
    };
    const auto start = [&] {
        ASSERT_TRUE(enterPhase(state, {RunPhase::Starting, RunPhase::Depositing}, "START",
                               [](RunFlags& f) { f.ProcessRunning = true; }));
    };
    // A change from outside the run (the link, the server, the controller's state), followed where
    // it is made as the program follows it.
    const auto outside = [&](const char* why, const std::function<void()>& edit) {
        edit();
        followRunPhase(state, why);
    };
    struct PhaseCase
    {
        RunPhase phase;
        const char* controllerState;
        std::function<void()> enter;
    };
    const PhaseCase cases[] = {
        {RunPhase::Idle, "Standby", [] {}},
        {RunPhase::Idle, "Process Stopped", [] {}},
        {RunPhase::Connecting, "Standby",
         [&] { outside("server launched", [&] { state.WaitingForOpcServer = true; }); }},
        {RunPhase::Uploading, "Standby", [&] { setSequencerBusy(state, true); }},
        {RunPhase::Starting, "Process Started", start},
        {RunPhase::Starting, "Process Stopped", start},
        {RunPhase::Depositing, "Deposit", start},
        {RunPhase::Stopped, "Deposit",
         [&] {
             start();
             change(RunPhase::Stopped, "STOP", [](RunFlags& f) { f.ProcessStopped = true; });
         }},
        {RunPhase::Stopped, "Process Stopped",
         [&] {
             start();
             change(RunPhase::Stopped, "controller stop", [](RunFlags& f) { f.ProcessStopped = true; });
         }},
        {RunPhase::LayerEnding, "End of Layer",
         [&] {
             start();
             change(RunPhase::LayerEnding, "end of layer", [](RunFlags& f) { f.TerminateLayerStep = 0; });
         }},
        {RunPhase::NextLayer, "Process Stopped",
         [&] {
             start();
             change(RunPhase::Stopped, "layer end", [](RunFlags& f) { f.ProcessStopped = true; });
             armNextLayer(state, scheduler, NextLayerMode::Auto);
         }},
        {RunPhase::Resetting, "Process Stopped",
         [&] { change(RunPhase::Resetting, "RESET", [](RunFlags& f) { f.ResetInProgress = true; }); }},
        {RunPhase::OMTest, "Deposit - OM Test",
         [&] { outside("test started", [&] { state.OMTestMode = true; }); }},
        {RunPhase::ProcessEnd, "Process End",
         [&] {
             start();
             change(RunPhase::Stopped, "layer end", [](RunFlags& f) { f.ProcessStopped = true; });
             armNextLayer(state, scheduler, NextLayerMode::Auto);
             outside("process end", [&] {
                 state.Layer.ProcessEnded = true;
                 state.Status.DMStateText = "Process End";
             });
             takeControllerReport(state, "controller process ended", [](RunFlags& f) { f.ProcessRunning = false; });
             scheduler.setEnabled(job::kNextLayer, false);
         }},
        {RunPhase::LinkLost, "Time Out",
         [&] {
             start();
             outside("link down", [&] { state.LinkLabelOn = false; });
         }},
    };
    // Back to no run through RESET; the controller holds the machine's configuration.
    const auto idle = [&](bool linkUp) {
        change(RunPhase::Resetting, "RESET", [](RunFlags& f) { f.ResetInProgress = true; });
        scheduler.setEnabled(job::kNextLayer, false);
        change(RunPhase::Resetting, "RESET", [](RunFlags& f) {
            f.ProcessRunning = f.ProcessStopped = false;
            f.TerminateLayerStep = -1;
        });
        outside("RESET's steps", [&] {
            state.OMTestMode = state.WaitingForOpcServer = state.SequencerBusy = state.Layer.ProcessEnded = false;
            state.LinkUp = state.LinkLabelOn = linkUp;
            state.Status.DMStateText = state.RunStateText = "Standby";
        });
        change(RunPhase::Idle, "RESET done", [](RunFlags& f) { f.ResetInProgress = false; });
        state.FileLastIOAssignment = state.CtrlLastIOAssignment;
        state.FileLastSourceSensorConfig = state.CtrlLastSourceSensorConfig;
    };
    int enabled[3] = {0, 0, 0};
    std::set<RunPhase> phasesSeen;
    for (const PhaseCase& c : cases) {
        for (const bool linkUp : {true, false}) {
            if (c.phase == RunPhase::LinkLost && !linkUp)
                continue; // a lost link is one that was up
            SCOPED_TRACE(std::string(runPhaseName(c.phase)) + ", " + c.controllerState +
                         (linkUp ? ", link up" : ", link down"));
            idle(linkUp);
            c.enter();
            state.Status.DMStateText = state.RunStateText = c.controllerState;
            followRunPhase(state, c.controllerState);
            ASSERT_EQ(session.phase(), c.phase);
            phasesSeen.insert(c.phase);
            // The tick draws the buttons anew. START's caption follows the run's stop and start
            // events, which the flag changes here leave out: it is not compared.
            const auto verdict =
                expectRunButtonsShowVerdicts(*monitor, session, [&] { form->Timer1Timer(); }, false);
            for (int i = 0; i < 3; ++i)
                enabled[i] += verdict[i] ? 1 : 0;
        }
    }
    idle(false); // no controller to unlink at the window's close
    // Every phase was entered by a transition the run may make; Recovering, which needs a
    // controller come back without the run's layer, is checked over a whole run (WholeRunWindowTest).
    for (const std::string& line : state.Messages.lines())
        EXPECT_EQ(line.rfind("Run phase fault", 0), std::string::npos) << line;
    EXPECT_EQ(int(phasesSeen.size()), kRunPhaseCount - 1);
    // Each button is offered somewhere in the table and refused elsewhere.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(enabled[i], 0) << i;
}
