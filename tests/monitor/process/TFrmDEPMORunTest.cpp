// The run buttons and the run-sheet commands of the monitor window, driven by clicks: the picker of
// the monitor's machine, START with and without a run number, Close refused during a run, STOP,
// RESUME, RESET, and Close Run Sheet; a remote monitor's buttons; START against the controller
// simulator uploading the run layer by layer.
#include "MonitorOverFixture.h"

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
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/run/RunControl.h"
#include "common/RunPhase.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/process/TFrmOpenRS.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/process/CrystalMonitorControls.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/MonitorMenuRules.h"

#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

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

    // The close button of a window's frame, clicked where the style draws it in the title bar.
    static void clickCloseButton(QMdiSubWindow* frame)
    {
        if (frame->isMaximized())
            frame->showNormal();
        QStyleOptionTitleBar option;
        option.initFrom(frame);
        option.subControls = QStyle::SC_All;
        option.titleBarFlags = frame->windowFlags();
        option.titleBarState = int(frame->windowState());
        const int border = frame->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
        const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame);
        option.rect = QRect(border, border, frame->width() - 2 * border, height);
        const QRect close =
            frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, close.center());
    }

    PassingTest test;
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

    // STOP (enabled by the menu timer while a layer runs) and RESUME.
    monitor->JvXPB7->setEnabled(true);
    click(monitor->JvXPB7);
    EXPECT_TRUE(monitor->state().ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    monitor->JvXPB5->setEnabled(true);
    click(monitor->JvXPB5);
    EXPECT_FALSE(monitor->state().ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "START");
    EXPECT_TRUE(monitor->sequencer().active()); // the resume block runs or waits its turn

    // RESET runs its sequence on its own timer back to idle.
    monitor->JvXPB6->setEnabled(true);
    click(monitor->JvXPB6);
    EXPECT_TRUE(monitor->state().ResetInProgress);
    EXPECT_FALSE(monitor->state().ProcessRunning);
    EXPECT_FALSE(monitor->JvXPB6->isEnabled());
    EXPECT_TRUE(monitor->RunNo->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !monitor->state().ResetInProgress; }, 8000));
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

    // START, then RESET (enabled by the menu timer once the layer is stopped).
    click(monitor->JvXPB5);
    ASSERT_TRUE(monitor->state().ProcessRunning);
    messages.clear();
    form->CloseRunSheetFile->trigger();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(),
              std::string(commandAllowed(RunPhase::Starting, OperatorCommand::Close).refusal));
    monitor->JvXPB6->setEnabled(true);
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
    ASSERT_TRUE(waitUntil([&] { return !monitor->state().ResetInProgress; }, 8000));
}

// START while the optical-monitor test runs is refused with the way out; the test goes on. After
// the test's RESET the run starts.
TEST_F(TFrmDEPMORunTest, StartDuringTheOpticalMonitorTestIsRefusedAndTheTestGoesOn)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    ErrorAnalysisPage* test = monitor->errorAnalysisPage;
    clickTab(monitor->PageControl2, monitor->PageControl2->indexOf(test));
    clickButton(test->Start_OM);
    ASSERT_TRUE(monitor->state().OMTestMode);

    messages.clear();
    monitor->JvXPB5->setEnabled(true); // as the menu timer does with a run sheet loaded
    clickButton(monitor->JvXPB5);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), "The optical-monitor test is running.\r\nPress RESET on the OM "
                                                 "Error Analysis page to end it before a run starts.");
    EXPECT_FALSE(monitor->state().ProcessRunning);
    EXPECT_TRUE(monitor->state().OMTestMode);
    EXPECT_FALSE(test->Start_OM->isEnabled());

    clickButton(test->Stop_OM);
    clickButton(test->Reset_OM);
    ASSERT_FALSE(monitor->state().OMTestMode);
    messages.clear();
    monitor->JvXPB5->setEnabled(true);
    clickButton(monitor->JvXPB5);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(monitor->state().ProcessRunning);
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
    const auto get = [&](const char* id) {
        return SimulatorProcess::controlRun({"get", QString::fromLatin1(id)}, socket)
            .output.trimmed()
            .toStdString();
    };

    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 10000));
    // The controller holds the machine's configuration (its upload is the configuration pages'
    // work): the link watchdog switches to the process groups.
    state.ControllerConfigured = true;
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(3).isConnected(); }, 10000));

    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS")
        << (messages.texts().empty() ? "" : messages.texts().front().toStdString());
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    monitor->JvXPB5->setEnabled(true); // as the menu timer does with the link up and a run sheet
    QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
    ASSERT_TRUE(state.ProcessRunning);

    const auto uploaded = [&](const std::string& layerNumber) {
        return waitUntil(
            [&] {
                const TimerScheduler& jobs = monitor->scheduler();
                return !jobs.isEnabled(NextLayerSequence::kJob) && !jobs.isEnabled(OpticalLayerSetup::kJob) &&
                       !monitor->sequencer().active() && state.LayerParameterSet.Group3[1] == layerNumber;
            },
            // A layer takes about 5 s (the next-layer states and the upload's 25 ms steps).
            60000);
    };
    ASSERT_TRUE(uploaded("1")) << (messages.texts().empty() ? "" : messages.texts().back().toStdString());
    EXPECT_EQ(get("VCX-20.String.Layer Material"), "C");
    EXPECT_EQ(get("VCX-20.Number.Layer Number"), "1");
    // C is the third material of the machine's list and is evaporated by source 3.
    EXPECT_EQ(get("VCX-20.Number.Material Number"), "3");
    EXPECT_EQ(get("VCX-20.Number.Source"), "3");
    EXPECT_EQ(get("VCX-20.Flag.Upload Material Data"), "True");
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
    const auto resume = [&] {
        monitor->JvXPB5->setEnabled(true); // as the menu timer does while the layer is stopped
        QTest::mouseClick(monitor->JvXPB5, Qt::LeftButton);
        return waitUntil([&] { return !monitor->sequencer().active(); }, 10000);
    };
    EXPECT_EQ(get("VCX-20.Flag.AUTO-Deposition"), "False");
    ASSERT_TRUE(resume());
    ASSERT_TRUE(waitUntil([&] { return shownThickness() > 0.0; }, 20000))
        << thickness->text().toStdString() << " " << monitor->JvGHP3->text().toStdString() << " "
        << get("VCX-20.String.DM-State") << " " << get("VCX-20.Float.Thickness Measured (kA)");
    monitor->JvXPB7->setEnabled(true); // as the menu timer does while a layer deposits
    QTest::mouseClick(monitor->JvXPB7, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !monitor->sequencer().active(); }, 10000));
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    const double stoppedAt = shownThickness();
    ASSERT_TRUE(resume());
    double initial = -1.0;
    EXPECT_TRUE(parseNumber(get("VCX-20.Float.Initial Thickness (kA)"), initial));
    EXPECT_GT(initial, 0.0);
    EXPECT_NEAR(initial, stoppedAt, 1e-3);

    // The controller reports the layer's end: layer 2 follows.
    SimulatorProcess::controlRun({"set", "VCX-20.Flag.Layer END", "True"}, socket);
    ASSERT_TRUE(uploaded("2"));
    EXPECT_EQ(get("VCX-20.String.Layer Material"), "B");
    EXPECT_EQ(get("VCX-20.Number.Layer Number"), "2");
    EXPECT_EQ(panels.JvGHP2->text(), "2");
    EXPECT_EQ(panels.JvGHP6->text(), "2");
    EXPECT_EQ(monitor->ItemLists[2]->model()->index(0, 2).data().toString(), "B");
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(state.ProcessRunning);
}

// STOP is at hand while the first START's layer upload runs (the upload holds the controller's
// status group, so the state the monitor shows is the upload's own): the click stops the layer
// once the upload has ended, and RESUME sends it on.
TEST_F(TFrmDEPMORunTest, StopIsAtHandDuringTheFirstStartsUploadAndHoldsTheLayer)
{
    writeRunSheet("RS", "ABC", {layer("Crystal"), layer("Crystal")});
    TempFolder stateFolder("winstop");
    SimulatorProcess sim({"--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
                          "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));
    const auto get = [&](const char* id) {
        return SimulatorProcess::controlRun({"get", QString::fromLatin1(id)}, socket).output.trimmed().toStdString();
    };

    TFrmDEPMO* monitor = openMonitor("M1");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 10000));
    // The controller holds the machine's configuration (its upload is the configuration pages'
    // work), so that the main window's menu timer gates the run buttons as in production.
    const auto menuTick = [&] {
        state.FileLastIOAssignment = state.CtrlLastIOAssignment;
        state.FileLastSourceSensorConfig = state.CtrlLastSourceSensorConfig;
        form->Timer1Timer();
    };
    state.ControllerConfigured = true;
    menuTick();
    ASSERT_TRUE(state.ControllerConfigured);
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(3).isConnected(); }, 10000));
    monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string()));
    ASSERT_EQ(monitor->JvEdit26->text(), "RS");
    QTest::keyClicks(monitor->RunNo, QStringLiteral("R1"));
    menuTick();
    ASSERT_TRUE(monitor->JvXPB5->isEnabled());
    clickButton(monitor->JvXPB5);
    ASSERT_TRUE(state.ProcessRunning);

    // The first layer's upload runs: the menu timer offers STOP, and the click holds the layer.
    ASSERT_TRUE(waitUntil(
        [&] {
            return monitor->sequencer().active() && state.CommandStep > 15 && state.CommandStep < 80 &&
                   state.LayerParameterSet.Group3[1] == "1";
        },
        20000));
    menuTick();
    ASSERT_TRUE(monitor->JvXPB7->isEnabled()) << monitor->JvGHP3->text().toStdString();
    clickButton(monitor->JvXPB7);
    ASSERT_TRUE(waitUntil([&] { return !monitor->sequencer().active(); }, 10000));
    EXPECT_TRUE(state.ProcessStopped);
    EXPECT_EQ(monitor->JvXPB5->text(), "RESUME");
    EXPECT_EQ(get("VCX-20.Flag.AUTO-Deposition"), "False");
    EXPECT_EQ(get("VCX-20.Number.Layer Number"), "1");

    // RESUME deposits layer 1.
    ASSERT_TRUE(waitUntil([&] {
        menuTick();
        return monitor->JvXPB5->isEnabled();
    }));
    clickButton(monitor->JvXPB5);
    ASSERT_TRUE(waitUntil([&] { return get("VCX-20.Flag.AUTO-Deposition") == "True"; }, 10000));
}
