// The deposition monitor window through the main window and real clicks: opening and closing,
// the connection against the controller simulator, the Tools menu's commands and the page gate.
#include "app/TMainForm.h"
#include "app/TFrmSetup.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/TableDatabase.h"
#include "link/OpcCatalogue.h"
#include "monitor/config/IOAssignmentPage.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/config/SourcesPage.h"
#include "monitor/config/TFrmRS232.h"
#include "monitor/model/link/MonitorConnection.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/RunPhaseMachine.h"
#include "monitor/process/HardwareControlPanel.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/OutgoingRichEdit.h"
#include "monitor/process/RemoteRunPanel.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/LinkControl.h"
#include "monitor/runtime/MonitorRuntime.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/HelpViewer.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/FakeSerialPort.h"
#include "support/FreeTcpPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"
#include "support/WindowClicks.h"
#include "support/RunFlagsFixture.h"
#include "support/EditorReading.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolButton>
#include <QLabel>
#include <QTimer>
#include <QInputDialog>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSpinBox>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTableView>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

const std::pair<QString, QString> kUser = kUserPair;
const std::pair<QString, QString> kAdmin{"ADMIN", "admin"};
const std::pair<QString, QString> kWrong{"USER1", "wrong"};

std::string joined(const std::vector<QString>& texts)
{
    QStringList list(texts.begin(), texts.end());
    return list.join("|").toStdString();
}

// Clicks the Options cell of an assignment grid's row and picks the item by typing its name into
// the drop-down that opens.
void pickItem(GridSheetView* grid, int row, const QString& item)
{
    const QModelIndex cell = grid->model()->index(row - 1, 1);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    auto* list = grid->findChild<QComboBox*>(QStringLiteral("PickList"));
    ASSERT_NE(list, nullptr);
    QTest::keyClicks(list->view(), item);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QApplication::processEvents();
}

// A program folder with a default monitor machine M1 whose source material MAT1 has a monitor
// material file, and the main window over it.
class MonitorWindowTest : public ::testing::Test
{
protected:
    MonitorWindowTest()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "No";
        machine.sources.push_back({"Gun 1", "MAT1", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(f.MC_FilesFolder + "M1", assembleMachineConfigRecords(machine));
        writeMonitorMaterial(f.DM_MaterialFilesFolder + "MAT1", newMonitorMaterialRecords());
        fs::create_directories(f.DMMC_FilesFolder);
        writeSourceSensorFile(f.DMMC_FilesFolder + "M1.ssf", std::vector<TSourceSensorRecord>(32));
        setDefaultMachine("M1");
        socket = uniqueSocketName("depmo").toStdString();
        registerDepositionMonitor(form->registry(), [this] {
            MonitorWindowHost host;
            host.state = &form->monitorState();
            host.clock = &clock;
            host.menus = form.get();
            host.controllerSocketName = socket;
            host.companionSocketName = companionSocket;
            host.controllerProbePort = probePort;
            host.companionTcpPort = companionTcpPort;
            host.openRuntime = [this](const Clock& c, const MonitorLinkSetup& link) -> MonitorRuntime& {
                return form->openMonitorRuntime(c, link);
            };
            // A serial cable that is plugged in: the heartbeat job reports the serial link up.
            host.makeSerialPort = [this] {
                auto port = std::make_unique<FakeSerialPort>();
                serialPort = port.get();
                return port;
            };
            return host;
        });
    }

    void setDefaultMachine(const std::string& name)
    {
        changeSettingsFile(settingsFilePath(),
                           [&](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, name); });
    }

    TFrmDEPMO* openMonitor()
    {
        form->DepositionMonitor1Click();
        return dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    }

    // The build's simulator in the program folder, where the monitor looks for it.
    void installSimulator(bool executable = true)
    {
        const fs::path target = fs::path(dataFolders().AppFolder) / "stratavue-sim";
        if (executable)
            fs::copy_file(SV_SIMULATOR, target, fs::copy_options::overwrite_existing);
        else
            std::ofstream(target) << "not a program";
    }

    bool simulatorAnswers() const { return sendLinkControl(socket, {"status"}, kHangMs).has_value(); }

    // Opens a menu of the menu bar by a click on its title and clicks its entry where it is drawn.
    void openMenu(QMenu* menu)
    {
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    }
    void clickMenuEntry(QMenu* menu, QAction* entry)
    {
        ASSERT_TRUE(entry->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }

    static int lines(const std::vector<std::string>& log, const std::string& prefix)
    {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const std::string& l) { return l.starts_with(prefix); }));
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    WallClock clock;
    std::string socket;
    std::string companionSocket = uniqueSocketName("companion").toStdString();
    std::uint16_t probePort = freeTcpPort();
    std::uint16_t companionTcpPort = svlink::kCompanionTcpPort;
    FakeSerialPort* serialPort = nullptr; // the open monitor's port
};

TEST_F(MonitorWindowTest, OpensMaximisedNamingTheDefaultMachineAndClosesRestoringTheMenus)
{
    const DataFolders& f = dataFolders();
    std::ofstream(f.MC_FilesFolder + "x.y") << "stray";
    fs::create_directories(f.MC_FilesFolder + "Images");
    changeSettingsFile(settingsFilePath(),
                       [](SettingsFile& s) { s.setText(SettingsSlot::MinLayerOpticalThickness, "0.40"); });

    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr) << joined(messages.texts());
    EXPECT_TRUE(monitor->subWindow()->isMaximized());
    EXPECT_EQ(monitor->Panel82->text(), "M1");
    EXPECT_EQ(monitor->materialsPage->JvEdit25->text(), "MAT1");
    EXPECT_FALSE(fs::exists(f.MC_FilesFolder + "x.y"));
    EXPECT_TRUE(fs::is_directory(f.MC_FilesFolder + "Images"));
    EXPECT_EQ(monitor->machineList(), QStringList{"M1"});
    EXPECT_GT(monitor->materialsPage->DBGrid1->rowCount(), 5); // the shipped material constants
    EXPECT_TRUE(form->Connection->isVisible());
    EXPECT_TRUE(form->Open_DLF->isVisible());
    EXPECT_FALSE(form->Window1->menuAction()->isVisible());
    EXPECT_FALSE(form->DepositionMonitor1->isVisible());
    EXPECT_EQ(form->Xtal_Auto_Manual->text(), "Crystal Monitor - MANUAL Mode");
    EXPECT_TRUE(fs::exists(f.LogFolder + "VCX20DL.dml"));
    // The quarter-wave segment's range follows the minimum layer thickness (0.40: 18 to 26).
    EXPECT_EQ(monitor->SpinE1->minimum(), 18);
    EXPECT_EQ(monitor->SpinE1->maximum(), 26);
    // The edit sets the optical fit's window share.
    EXPECT_EQ(monitor->state().PDPQuarterWaveSegment, monitor->SpinE1->value());
    monitor->SpinE1->setValue(20);
    EXPECT_EQ(monitor->state().PDPQuarterWaveSegment, 20);
    EXPECT_GT(TFrmDEPMO::GetProcessWorkingSet(), 0);

    // Not linked: the close asks nothing, restores the menus and closes the logs.
    monitor->closeWindow();
    EXPECT_EQ(form->registry().childCount(), 0);
    EXPECT_TRUE(form->Window1->menuAction()->isVisible());
    EXPECT_FALSE(form->Open_DLF->isVisible());
    EXPECT_TRUE(messages.texts().empty()) << joined(messages.texts());
}

TEST_F(MonitorWindowTest, DoesNotOpenWithoutTheTableOrWithAFailedSettingsCheck)
{
    // A settings file whose last tally is off: the message, and no monitor.
    const SettingsFile good = readSettingsFile(settingsFilePath());
    changeSettingsFile(settingsFilePath(), [](SettingsFile& s) {
        const std::size_t last = s.recordCount() - 1;
        s.setTally(last, s.tally(last) + 1);
    });
    EXPECT_EQ(openMonitor(), nullptr);
    EXPECT_EQ(form->registry().childCount(), 0);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0],
              "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
              "compatible with required format. Operation Canceled.");
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint)); // full-screen mode left
    writeSettingsFile(settingsFilePath(), good);

    dropTable(kMaterialTablesAlias, "DepMoCon");
    EXPECT_EQ(openMonitor(), nullptr);
    EXPECT_EQ(form->registry().childCount(), 0);
    EXPECT_EQ(messages.texts().size(), 2);
}

TEST_F(MonitorWindowTest, ConnectLaunchesTheSimulatorAndConnectsOnTheEighthTick)
{
    installSimulator();
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    ASSERT_FALSE(simulatorAnswers());

    const auto started = clock.now();
    QTest::mouseClick(monitor->ConnectButton, Qt::LeftButton);
    EXPECT_TRUE(monitor->scheduler().isEnabled(MonitorConnection::kCountdownJob));
    MonitorState& state = monitor->state();
    ASSERT_TRUE(waitUntil([&] { return !state.MsgLog.empty(); }));
    EXPECT_GE(clock.now() - started, std::chrono::milliseconds(3500)); // the eighth tick
    EXPECT_TRUE(simulatorAnswers());
    EXPECT_EQ(lines(state.MsgLog, "Connected: "), 1);
    EXPECT_FALSE(state.WaitingForOpcServer);
    ASSERT_TRUE(waitUntil([&] { return monitor->MsgLog->count() == 1; }));
    EXPECT_TRUE(monitor->MsgLog->item(0)->text().startsWith("Connected: "));

    // Simulation mode writes the controller's simulation flag while group 0 is connected.
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(0).isConnected(); }));
    form->Run_Mode->trigger();
    const std::string simulationItem = opcGroupItems(OpcClientKind::Controller, 0)[42];
    EXPECT_TRUE(waitUntil([&] {
        auto reply = sendLinkControl(socket, {"get", simulationItem}, 500);
        return reply && (reply->text == "1" || reply->text == "True");
    }));

    // The server's shutdown request is logged.
    SimulatorProcess::controlRun({"shutdown", "maintenance"}, QString::fromStdString(socket));
    EXPECT_TRUE(waitUntil([&] { return lines(state.MsgLog, "Server shutdown required: maintenance") == 1; }));

    // Closing stops the simulator the monitor started.
    monitor->closeWindow();
    EXPECT_EQ(form->registry().childCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return !simulatorAnswers(); }));
}

TEST_F(MonitorWindowTest, ConnectUsesARunningSimulatorAndReportsAMissingOrBrokenProgram)
{
    SimulatorProcess running(
        {"--socket", QString::fromStdString(socket), "--probe-port", "0", "--heartbeat-ms", "100"});
    ASSERT_TRUE(running.start());
    probePort = std::uint16_t(running.reported("probe-port"));
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    // The item list shows the catalogue's items of the controller's main group.
    const auto& items = opcGroupItems(OpcClientKind::Controller, 0);
    ASSERT_EQ(monitor->ItemList->model()->rowCount(), int(items.size()));
    EXPECT_EQ(monitor->ItemList->model()->index(41, 1).data().toString().toStdString(), items[41]);
    monitor->ConnectButtonClick();
    EXPECT_FALSE(monitor->scheduler().isEnabled(MonitorConnection::kCountdownJob));
    ASSERT_TRUE(waitUntil([&] { return lines(monitor->state().MsgLog, "Connected: ") == 1; }));
    // The watchdog finds the link up: the indicator turns green "ON".
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    EXPECT_EQ(monitor->Panel39->palette().color(QPalette::Window), QColor(0, 255, 0));
    // Linked, Tools offers Disconnect and no serial settings; with the link down again (the indicator
    // reads OFF) the serial settings are offered again and open. The menu-state timer ticks as in the
    // running program (it shows the monitor's Tools items).
    form->Timer1Timer();
    openMenu(form->Tools1);
    EXPECT_EQ(form->Connection->text(), "Disconnect from Server");
    ASSERT_TRUE(form->RS232_Main->isVisible());
    EXPECT_FALSE(form->RS232_Main->isEnabled());
    {
        PasswordAnswers answers{{kUser}};
        clickMenuEntry(form->Tools1, form->Connection);
        EXPECT_EQ(answers.shown, 1);
    }
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "OFF"; }));
    form->Timer1Timer();
    openMenu(form->Tools1);
    EXPECT_EQ(form->Connection->text(), "Connect to Server");
    ASSERT_TRUE(form->RS232_Main->isEnabled());
    {
        int shown = 0;
        ModalRunnerScope runner([&](QDialog& dialog) {
            shown += dynamic_cast<TFrmRS232*>(&dialog) != nullptr ? 1 : 0;
            return int(QDialog::Rejected);
        });
        clickMenuEntry(form->Tools1, form->RS232_Main);
        EXPECT_EQ(shown, 1);
    }
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    {
        PasswordAnswers answers{{kUser}};
        monitor->closeWindow();
        EXPECT_EQ(answers.shown, 1);
    }
    EXPECT_EQ(form->registry().childCount(), 0);
    running.stop();

    // No simulator program in the program folder.
    monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->ConnectButtonClick();
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_EQ(messages.texts().back(), MonitorConnection::kNotInstalledText);

    // A program that cannot be started leaves its line in the connection log.
    installSimulator(false);
    // The countdown's job runs on the window's loop: a start seen to fail ends it at once.
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return !monitor->scheduler().isEnabled(MonitorConnection::kCountdownJob); }));
    const auto& log = monitor->state().MsgLog;
    ASSERT_EQ(log.size(), 1u) << log.back();
    EXPECT_TRUE(log[0].starts_with("Server start failed: ")) << log[0];
    EXPECT_EQ(monitor->MsgLog->count(), 1);
    EXPECT_FALSE(monitor->scheduler().isEnabled(MonitorConnection::kCountdownJob));
}

TEST_F(MonitorWindowTest, CloseIsRefusedDuringARunAndWhileLinkedWithoutAUserPair)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    PasswordAnswers answers{{kWrong, kUser}};
    const std::function<void(bool)> setters[] = {
        [&](bool on) { setRunFlags(state, [on](RunFlags& f) { f.ProcessRunning = on; }); },
        [&](bool on) { state.PredictionRunning = on; }};
    for (const auto& set : setters) {
        set(true);
        monitor->closeWindow();
        EXPECT_EQ(form->registry().childCount(), 1);
        set(false);
    }
    EXPECT_EQ(answers.shown, 0);
    state.LinkUp = true;
    monitor->closeWindow(); // wrong pair
    EXPECT_EQ(form->registry().childCount(), 1);
    monitor->closeWindow(); // USER1 pair
    EXPECT_EQ(form->registry().childCount(), 0);
    EXPECT_EQ(answers.shown, 2);
}

TEST_F(MonitorWindowTest, LockCommandsUnlockForTheAdministratorOnly)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    auto* panel6 = monitor->findChild<QWidget*>("Panel6");
    auto* label12 = monitor->findChild<QLabel*>("JvgLabel12");
    ASSERT_TRUE(panel6 && label12);
    {
        PasswordAnswers answers{{kUser}};
        form->UnlockSource1->trigger();
        EXPECT_EQ(answers.shown, 1);
        EXPECT_FALSE(panel6->isEnabled());
        EXPECT_EQ(form->UnlockSource1->text(), "Unlock Source 1");
    }
    {
        PasswordAnswers answers{{kAdmin}};
        form->UnlockSource1->trigger();
        EXPECT_TRUE(panel6->isEnabled());
        EXPECT_EQ(label12->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_EQ(form->UnlockSource1->text(), "Lock Source 1");
        form->UnlockAllSensors->trigger();
        EXPECT_TRUE(monitor->findChild<QWidget*>("Panel228")->isEnabled());
        EXPECT_EQ(form->UnlockOM->text(), "Lock Optical Monitor Relay");
        EXPECT_EQ(answers.shown, 2);
    }
    form->LockAllSources->trigger();
    EXPECT_FALSE(panel6->isEnabled());
    EXPECT_EQ(label12->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->lockItems()[std::size_t(i)]->text(), QString("Unlock Source %1").arg(i + 1));
    EXPECT_EQ(form->UnlockOM->text(), "Lock Optical Monitor Relay"); // the sensors stay unlocked

    // The lock items follow the page shown and are hidden while linked.
    {
        PasswordAnswers answers{{kUser}};
        clickTab(monitor->PageControl1, TFrmDEPMO::SourcesPage_);
    }
    monitor->DepMon_TabSheet4_TabSheet31(*form);
    EXPECT_TRUE(form->UnlockSource1->isVisible());
    EXPECT_FALSE(form->UnlockSensor1->isVisible());
    monitor->state().LinkLabelOn = true;
    monitor->DepMon_TabSheet4_TabSheet31(*form);
    EXPECT_FALSE(form->UnlockSource1->isVisible());
    EXPECT_EQ(form->Connection->text(), "Connect to Server"); // the indicator still reads OFF

    // AUTO/MANUAL switches the caption, the manual panel and the mode the watchdog passes on.
    form->Xtal_Auto_Manual->trigger();
    EXPECT_EQ(form->Xtal_Auto_Manual->text(), "Crystal Monitor - AUTO Mode");
    EXPECT_TRUE(monitor->Panel95->isEnabled());
    EXPECT_TRUE(monitor->state().SelectManualState);
    form->Xtal_Auto_Manual->setText("Crystal Monitor - &MANUAL Mode");
    form->Xtal_Auto_Manual->trigger();
    EXPECT_EQ(form->Xtal_Auto_Manual->text(), "Crystal Monitor - AUTO Mode");
    form->Xtal_Auto_Manual->trigger();
    EXPECT_EQ(form->Xtal_Auto_Manual->text(), "Crystal Monitor - MANUAL Mode");
    EXPECT_FALSE(monitor->Panel95->isEnabled());
    EXPECT_FALSE(monitor->state().SelectManualState);
}

TEST_F(MonitorWindowTest, ProtectedPagesOpenOnlyOnAUserPairAndLeavingThemLocksTheEditors)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    QTabWidget* pages = monitor->PageControl1;
    PasswordAnswers answers{{kWrong, kUser}};
    clickTab(pages, TFrmDEPMO::SourcesPage_);
    EXPECT_EQ(pages->currentIndex(), TFrmDEPMO::ProcessPage);
    clickTab(pages, TFrmDEPMO::SourcesPage_);
    EXPECT_EQ(pages->currentIndex(), TFrmDEPMO::SourcesPage_);
    clickTab(pages, TFrmDEPMO::SourcesPage_); // the page already shown: no dialog
    EXPECT_EQ(answers.shown, 2);

    // Sources to Connections keeps an unlocked source; Connections to Process locks it.
    answers.pairs = {kAdmin, kUser};
    answers.shown = 0;
    form->UnlockSource1->trigger();
    auto* panel6 = monitor->findChild<QWidget*>("Panel6");
    ASSERT_TRUE(panel6->isEnabled());
    clickTab(pages, TFrmDEPMO::ConnectionsPage);
    EXPECT_EQ(pages->currentIndex(), TFrmDEPMO::ConnectionsPage);
    EXPECT_TRUE(panel6->isEnabled());
    clickTab(pages, TFrmDEPMO::ProcessPage);
    EXPECT_EQ(pages->currentIndex(), TFrmDEPMO::ProcessPage);
    EXPECT_FALSE(panel6->isEnabled());
    EXPECT_EQ(form->UnlockSource1->text(), "Unlock Source 1");

    // While the progress panel is shown a page change goes back to Process.
    monitor->Panel97->show();
    clickTab(pages, TFrmDEPMO::SummaryPage);
    EXPECT_EQ(pages->currentIndex(), TFrmDEPMO::ProcessPage);
}

TEST_F(MonitorWindowTest, RemoteCloseDisconnectsTheRemoteClientBeforeTheRunCheck)
{
    changeSettingsFile(settingsFilePath(),
                       [](SettingsFile& s) { s.setInteger(SettingsSlot::CommunicationMode, 1); });
    SimulatorProcess companion({"--companion", "--socket", QString::fromStdString(companionSocket), "--port", "0"});
    ASSERT_TRUE(companion.start());
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->JvgLabel171->text(), "Server Connection");
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    setRunFlags(monitor->state(), [](RunFlags& f) { f.ProcessRunning = true; });
    monitor->closeWindow();
    EXPECT_EQ(form->registry().childCount(), 1); // refused by the run
    EXPECT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "OFF"; }));
    EXPECT_TRUE(lines(monitor->state().MsgLog, "Disconnected: ") == 1);
    setRunFlags(monitor->state(), [](RunFlags& f) { f.ProcessRunning = false; });

    // The companion server's buttons connect and disconnect its client; the log shows both.
    monitor->ActServerClick();
    ASSERT_TRUE(waitUntil([&] { return monitor->MsgLogC2->count() == 1; }));
    EXPECT_TRUE(monitor->MsgLogC2->item(0)->text().startsWith("Connected: "));
    monitor->SDServerClick();
    ASSERT_TRUE(waitUntil([&] { return monitor->MsgLogC2->count() == 2; }));
    EXPECT_TRUE(monitor->MsgLogC2->item(1)->text().startsWith("Disconnected: "));

    monitor->closeWindow();
    EXPECT_EQ(form->registry().childCount(), 0);
}

TEST_F(MonitorWindowTest, AnUnlockedSourceClaimsItsChannelsInTheIoTables)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    const auto click = [](QAbstractButton* button) {
        const int indicator = button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(indicator / 2 + 1, button->height() / 2));
    };
    PasswordAnswers answers{{kUser, kAdmin}};
    clickTab(monitor->PageControl1, TFrmDEPMO::SourcesPage_);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SourcesPage_);
    const SourcesPage::SourceControls& source1 = monitor->sourcesPage->sources[0];
    click(source1.shutter); // locked: nothing happens
    EXPECT_FALSE(source1.shutter->isChecked());
    form->UnlockSource1->trigger();
    ASSERT_TRUE(monitor->findChild<QWidget*>("Panel6")->isEnabled());

    click(source1.positions->button(2)); // "8"
    click(source1.feedback);
    click(source1.single);
    click(source1.shutter);
    const IoAssignmentTables& io = monitor->ioTables();
    EXPECT_EQ(io.rowsHolding(IoTable::Outputs, "SRC 1 SET Pos"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(io.rowsHolding(IoTable::Inputs, "SRC 1 READ Pos"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(io.rowsHolding(IoTable::Relays, "SRC 1 Shutter"), std::vector<int>{1});
    EXPECT_EQ(io.sheet(IoTable::Inputs).cellStyle(3, 1).textColor, IoAssignmentTables::kSetupColor);
    EXPECT_EQ(monitor->findChild<QLabel*>("JvgLabel23")->text(), "3");
    EXPECT_EQ(answers.shown, 2);
    EXPECT_TRUE(messages.texts().empty()) << joined(messages.texts());
}

TEST_F(MonitorWindowTest, TheMaterialListIgnoresClicksOnItsCheckMarks)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::MaterialsFilesPage_);
    QListWidget* list = monitor->materialsPage->JvCheckLB1;
    ASSERT_EQ(list->count(), 1);
    ASSERT_EQ(list->item(0)->checkState(), Qt::Checked);
    const QRect rect = list->visualItemRect(list->item(0));
    const QPoint mark(rect.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3,
                      rect.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mark);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mark);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
}

TEST_F(MonitorWindowTest, RemoteStopWritesItsFlagOnlyAndDisablesTheRemoteButtons)
{
    changeSettingsFile(settingsFilePath(),
                       [](SettingsFile& s) { s.setInteger(SettingsSlot::CommunicationMode, 1); });
    const QString socket = QString::fromStdString(companionSocket);
    SimulatorProcess companion({"--companion", "--socket", socket, "--port", "0"});
    ASSERT_TRUE(companion.start());
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_FALSE(monitor->Panel342->isHidden());
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    const auto flag = [&](const char* id) {
        return SimulatorProcess::controlRun({"get", QString::fromLatin1(id)}, socket).output.trimmed();
    };
    const QString startBefore = flag("Flag.REM-CL-START");
    const QString resetBefore = flag("Flag.REM-CL-RESET");
    // The mirror enables the buttons while the driving monitor allows the commands.
    for (QPushButton* b : {monitor->JvXPB5Rem, monitor->JvXPB6Rem, monitor->JvXPB7Rem})
        b->setEnabled(true);
    QTest::mouseClick(monitor->JvXPB7Rem, Qt::LeftButton);
    EXPECT_TRUE(monitor->state().RemoteCmdSent);
    for (QPushButton* b : {monitor->JvXPB5Rem, monitor->JvXPB6Rem, monitor->JvXPB7Rem})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return flag("Flag.REM-CL-STOP") == "1"; }));
    EXPECT_EQ(flag("Flag.REM-CL-START"), startBefore);
    EXPECT_EQ(flag("Flag.REM-CL-RESET"), resetBefore);
    monitor->ConnectButtonClick();
    monitor->closeWindow();
}

TEST_F(MonitorWindowTest, ARemoteMonitorOnAnotherHostPresentsItsKeySoItsStartReachesTheServer)
{
    const char* const key = "remote-host-key-51a";
    changeSettingsFile(settingsFilePath(), [&](SettingsFile& s) {
        s.setInteger(SettingsSlot::CommunicationMode, 1);
        s.setText(SettingsSlot::RemoteHost, "127.0.0.1"); // an address: reached over TCP
        s.setText(SettingsSlot::CompanionAccessKey, key);
    });
    const QString socket = QString::fromStdString(companionSocket);
    SimulatorProcess companion({"--companion", "--socket", socket, "--settings",
                                QString::fromStdString(settingsFilePath().string()), "--port", "0"});
    ASSERT_TRUE(companion.start());
    companionTcpPort = std::uint16_t(companion.reported("tcp-port"));
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->ConnectButtonClick();
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    const auto flag = [&](const char* id) {
        return SimulatorProcess::controlRun({"get", QString::fromLatin1(id)}, socket).output.trimmed();
    };
    ASSERT_NE(flag("Flag.REM-CL-START"), "1");
    // The top bar's remote START follows the mirror: enabled once the driving monitor allows START.
    EXPECT_FALSE(monitor->JvXPB5Rem->isEnabled());
    SimulatorProcess::controlRun({"set", "Flag.Remote START", "True"}, socket);
    ASSERT_TRUE(waitUntil([&] { return monitor->JvXPB5Rem->isEnabled(); }));
    QTest::mouseClick(monitor->JvXPB5Rem, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return flag("Flag.REM-CL-START") == "1"; }));
    monitor->ConnectButtonClick();
    monitor->closeWindow();
}

} // namespace

TEST_F(MonitorWindowTest, TheSummaryPagesTerminalSendsEachTypedCharacterToTheSerialPort)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(serialPort, nullptr);
    // The heartbeat job opens the port at its first tick and finds the cable.
    ASSERT_TRUE(waitUntil([&] { return serialPort->isOpen() && monitor->state().SerialLinkUp; }));
    clickTab(monitor->PageControl1, TFrmDEPMO::SummaryPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), int(TFrmDEPMO::SummaryPage));
    QTest::mouseClick(monitor->OutgoingRichEdit1->viewport(), Qt::LeftButton);
    QTest::keyClicks(monitor->OutgoingRichEdit1, "Go");
    EXPECT_EQ(serialPort->writes.size(), 2u);
    EXPECT_EQ(serialPort->sent, "Go");
    EXPECT_TRUE(monitor->IncomingRichEdit->isReadOnly());
    EXPECT_TRUE(monitor->IncomingRichEdit->toPlainText().isEmpty());
}

TEST_F(MonitorWindowTest, IoTablesUnlockForTheAdministratorAndTheStatusPageNamesTheAssignedChannels)
{
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    IOAssignmentPage* io = monitor->ioAssignmentPage;
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(io));
    ASSERT_EQ(monitor->PageControl7->currentWidget(), io);
    for (IoTable table : kIoTables)
        EXPECT_TRUE(io->isLocked(table));

    // A user pair leaves the relay table locked; the administrator pair unlocks it.
    answers.shown = 0;
    clickButton(io->JvXPButton9);
    EXPECT_EQ(answers.shown, 1);
    EXPECT_EQ(io->JvXPButton9->text(), "Unlock Relay Table");
    EXPECT_FALSE(io->Panel222->isEnabled());
    answers.pairs = {kAdmin};
    clickButton(io->JvXPButton9);
    EXPECT_EQ(io->JvXPButton9->text(), "Lock Relay Table");
    EXPECT_TRUE(io->Panel222->isEnabled());
    EXPECT_EQ(io->Panel222->palette().color(QPalette::Window), QColor(192, 192, 192));

    clickButton(io->JvXPButton7);
    pickItem(io->F1B10, 5, "Deposit");
    pickItem(io->F1B10, 6, "Alarm");
    EXPECT_EQ(monitor->ioTables().text(IoTable::Outputs, 5), "Deposit");
    EXPECT_EQ(monitor->ioTables().text(IoTable::Outputs, 6), "Alarm");

    // The main window's menu refresh parks an open list without committing it.
    const QModelIndex options = io->F1B10->model()->index(6, 1);
    QTest::mouseClick(io->F1B10->viewport(), Qt::LeftButton, {}, io->F1B10->visualRect(options).center());
    ASSERT_TRUE(monitor->ioTables().isListOpen(IoTable::Outputs));
    monitor->DepMon_TabSheet4_TabSheet31(*form);
    EXPECT_FALSE(monitor->ioTables().isListOpen(IoTable::Outputs));
    EXPECT_EQ(monitor->ioTables().text(IoTable::Outputs, 7), "");

    // The status page names the assigned channels, with the user's names for the user functions.
    monitor->ioTables().write(IoTable::Outputs, 7, "User Output 3", IoTextKind::Pick);
    monitor->ioTables().write(IoTable::Inputs, 1, "User Input 3", IoTextKind::Pick);
    monitor->ioTables().write(IoTable::Relays, 15, "User Output 1", IoTextKind::Pick);
    monitor->ioTables().write(IoTable::Relays, 14, "Reserved", IoTextKind::Reserved);
    form->monitorState().UserIONames = {"User_OUT_1", "User_OUT_2", "Cooling Water",
                                        "User_OUT_4", "User_OUT_5", "User_OUT_6"};
    clickTab(monitor->PageControl1, TFrmDEPMO::IOStatusPage);
    ::IOStatusPage* status = monitor->ioStatusPage;
    EXPECT_EQ(status->OL[4]->text(), "Deposit");
    EXPECT_EQ(status->OL[5]->text(), "Alarm");
    EXPECT_EQ(status->OL[6]->text(), "Cooling Water");
    EXPECT_EQ(status->IL[0]->text(), "Cooling Water");
    EXPECT_EQ(status->RL[14]->text(), "User Output 1");
    EXPECT_EQ(status->RL[13]->text(), "");
    EXPECT_EQ(status->OL[0]->text(), "");
    EXPECT_EQ(status->OLED[4]->offColor(), QColor(255, 0, 0));
    EXPECT_EQ(status->RLED[13]->offColor(), QColor(128, 128, 128));
    EXPECT_EQ(status->OLED[0]->offColor(), QColor(128, 128, 128));
    // A name back at its default shows on the next showing: the input keeps its function.
    form->monitorState().UserIONames[2] = "User_OUT_3";
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    clickTab(monitor->PageControl1, TFrmDEPMO::IOStatusPage);
    EXPECT_EQ(status->OL[6]->text(), "User_OUT_3");
    EXPECT_EQ(status->IL[0]->text(), "User Input 3");

    // Showing "Connections" anew locks all three tables.
    answers.pairs = {kUser};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    for (IoTable table : kIoTables)
        EXPECT_TRUE(io->isLocked(table));
    EXPECT_EQ(io->JvXPButton7->text(), "Unlock Output Table");
    EXPECT_EQ(io->JvXPButton9->text(), "Unlock Relay Table");

    // "Go to Page" and back: the tables come back locked.
    answers.pairs = {kAdmin};
    clickButton(io->JvXPButton8);
    ASSERT_FALSE(io->isLocked(IoTable::Inputs));
    answers.shown = 0;
    clickButton(io->JvXPButton2);
    EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SourcesPage_);
    monitor->GoTo_IOClick();
    EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    EXPECT_EQ(monitor->PageControl7->currentWidget(), io);
    EXPECT_TRUE(io->isLocked(IoTable::Inputs));
    EXPECT_EQ(answers.shown, 0);
}

// The monitor on an X server: the main window, full screen as the monitor leaves it, on a screen of
// 1280 x 1024 and of 1024 x 768; M1 has an optical monitor, so that every page is shown.
class MonitorWindowOnDesktop : public MonitorWindowTest
{
protected:
    MonitorWindowOnDesktop()
    {
        MachineConfigData machine;
        machine.opticalMonitor = "Yes";
        machine.sources.push_back({"Gun 1", "MAT1", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(dataFolders().MC_FilesFolder + "M1", assembleMachineConfigRecords(machine));
    }
    void fitScreen(QSize screen)
    {
        // Without an X server there is no display of that size: the frame the monitor made full
        // screen would keep the platform's own screen, so it stands for that display by its bounds.
        if (!desktop::onXServer() && form->isFullScreen())
            form->setWindowState(Qt::WindowNoState);
        form->setGeometry(QRect(QPoint(0, 0), screen));
        ASSERT_TRUE(waitUntil([&] { return form->size() == screen; }));
        QTest::qWait(50);
    }
    // A control shown whole: inside the screen and not cut by a scrolled or narrower parent.
    static bool inView(QWidget* control, QSize screen)
    {
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        return control->isVisible() && QRect(QPoint(0, 0), screen).contains(onScreen) &&
               control->visibleRegion().boundingRect() == control->rect();
    }
};

TEST_F(MonitorWindowOnDesktop, TheRunControlsStayInViewOnASmallScreenAndEveryPageFitsALargeOne)
{
    openMenu(form->Tools1);
    clickMenuEntry(form->Tools1, form->DepositionMonitor1);
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(monitor->PageControl1->isTabVisible(TFrmDEPMO::OpticalMonitorPage));
    QMdiArea* area = form->mdiArea();
    for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        fitScreen(screen);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        for (QWidget* control : std::initializer_list<QWidget*>{monitor->Panel82, monitor->Panel39, monitor->JvGHP3,
                                                                monitor->RunNo, monitor->StartLayer, monitor->JvXPB5,
                                                                monitor->JvXPB6, monitor->JvXPB7})
            EXPECT_TRUE(inView(control, screen)) << control->objectName().toStdString();
        EXPECT_TRUE(inView(monitor->PageControl1->tabBar(), screen));
        if (screen.width() < 1280)
            continue;
        // Every page fits the larger screen whole: nothing to scroll to, sideways or down. The
        // Process page's hidden sub-pages (Plot, OM Error Analysis) count in its size.
        PasswordAnswers answers{{kUser}};
        for (int page = 0; page < monitor->PageControl1->count(); ++page) {
            if (!monitor->PageControl1->isTabVisible(page))
                continue;
            SCOPED_TRACE(monitor->PageControl1->tabText(page).toStdString());
            clickTab(monitor->PageControl1, page);
            QTest::qWait(20);
            ASSERT_EQ(monitor->PageControl1->currentIndex(), page);
            EXPECT_FALSE(monitor->PagesScroll->horizontalScrollBar()->isVisible());
            EXPECT_FALSE(monitor->PagesScroll->verticalScrollBar()->isVisible())
                << "needs " << monitor->PagesScroll->widget()->minimumSizeHint().height() << " px, has "
                << monitor->PagesScroll->viewport()->height();
        }
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    }
}

TEST_F(MonitorWindowOnDesktop, TheIOAssignmentPageFitsTheLargerScreenWithItsButtons)
{
    openMenu(form->Tools1);
    clickMenuEntry(form->Tools1, form->DepositionMonitor1);
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    const QSize screen(1280, 1024);
    fitScreen(screen);
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    const int io = monitor->PageControl7->indexOf(monitor->ioAssignmentPage);
    clickTab(monitor->PageControl7, io);
    ASSERT_EQ(monitor->PageControl7->currentIndex(), io);
    QTest::qWait(50);
    EXPECT_FALSE(monitor->PagesScroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(monitor->PagesScroll->verticalScrollBar()->isVisible());
    IOAssignmentPage* page = monitor->ioAssignmentPage;
    for (QWidget* control : std::initializer_list<QWidget*>{monitor->Save_MC1, page->JvXPButton2, page->JvXPButton3,
                                                            page->JvXPButton7, page->JvXPButton8, page->JvXPButton9,
                                                            page->JvXPButton12, page->JvXPButton13})
        EXPECT_TRUE(inView(control, screen)) << control->objectName().toStdString();
}

// A new operator makes the run summary from the summary toolbar on either screen: every button of
// the bar is on screen whole, and Tables, Plot and Help act on a click where they are drawn.
TEST_F(MonitorWindowOnDesktop, EveryCommandOfTheSummaryToolbarIsOnScreenAndActsOnAClick)
{
    ASSERT_TRUE(desktop::showActive(*form));
    openMenu(form->Tools1);
    clickMenuEntry(form->Tools1, form->DepositionMonitor1);
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    PasswordAnswers answers{{kUser}};
    const QList<QToolButton*> buttons = monitor->ToolBar1->findChildren<QToolButton*>();
    ASSERT_GE(buttons.size(), 26);
    for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        fitScreen(screen);
        clickTab(monitor->PageControl1, TFrmDEPMO::SummaryPage);
        QTest::qWait(50);
        for (QToolButton* b : buttons)
            EXPECT_TRUE(inView(b, screen)) << b->objectName().toStdString();
        if (qEnvironmentVariableIsSet("SV_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral("%1/summary-toolbar-%2.png").arg(qEnvironmentVariable("SV_SCREENSHOTS")).arg(screen.width()));

        // Tables on the I/O Assignment page: the I/O summary fills the Summary page.
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
        clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(monitor->ioAssignmentPage));
        desktop::click(monitor->Tables);
        ASSERT_TRUE(waitUntil([&] {
            return monitor->Tables->isEnabled() && monitor->PageControl1->currentIndex() == TFrmDEPMO::SummaryPage;
        })) << joined(messages.texts());
        ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
        EXPECT_TRUE(monitor->NotesEditor->toPlainText().contains("I/O Assignment"));
        EXPECT_TRUE(messages.texts().empty()) << joined(messages.texts());

        // Plot on the Data Charting page appends the chart's picture to the summary.
        clickTab(monitor->PageControl1, TFrmDEPMO::DataChartingPage);
        ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::DataChartingPage);
        desktop::click(monitor->Plots);
        EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SummaryPage);
        EXPECT_TRUE(monitor->NotesEditor->toHtml().contains("<img"));

        // On the Process page's table with no run sheet loaded: Plot says where its charts are and
        // Tables asks for a run sheet; the summary stays as it was.
        const QString summary = monitor->NotesEditor->toHtml();
        messages.clear();
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
        clickTab(monitor->PageControl2, 0);
        desktop::click(monitor->Plots);
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_TRUE(messages.texts()[0].contains("\"Plot\" tab of the \"Process\" page")) << joined(messages.texts());
        desktop::click(monitor->Tables);
        ASSERT_TRUE(waitUntil([&] { return messages.texts().size() == 2u && monitor->Tables->isEnabled(); }))
            << joined(messages.texts());
        EXPECT_TRUE(messages.texts()[1].contains("Open a run sheet first")) << joined(messages.texts());
        EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ProcessPage);
        EXPECT_EQ(monitor->NotesEditor->toHtml(), summary);
        messages.clear();

        // Help shows the monitor's help page.
        desktop::click(monitor->HelpDes);
        ASSERT_TRUE(waitUntil([] { return HelpViewer::instance().isVisible(); }));
        EXPECT_TRUE(HelpViewer::instance().currentPage().endsWith("702.html"))
            << HelpViewer::instance().currentPage().toStdString();
        HelpViewer::instance().close();
        ASSERT_TRUE(desktop::showActive(*form));
        desktop::click(monitor->ToolButton33); // Delete Summary, for the next screen
        EXPECT_TRUE(monitor->NotesEditor->document()->isEmpty());
    }
    monitor->closeWindow();
}

// A new operator's monitor at 1280 x 1024 against the controller simulator and the companion
// server: a lost link's status line goes once the link is back, and the run's notes (a remote
// START the run refused, a run phase fault) show with their times in the message log below the
// pages, the newest in view on every page; the operator clicks and keys through them.
TEST_F(MonitorWindowOnDesktop, TheMessageLogBelowThePagesShowsTheNotesAndAStatusLineGoesWithItsCause)
{
    if (!desktop::onXServer())
        GTEST_SKIP() << "keys are typed through the X server";
    SimulatorProcess companion({"--companion", "--socket", QString::fromStdString(companionSocket), "--port", "0"});
    ASSERT_TRUE(companion.start());
    TempFolder stateFolder("messagesim");
    SimulatorProcess sim({"--socket", QString::fromStdString(socket), "--state-dir",
                          QString::fromStdString(stateFolder.path().string()), "--probe-port", "0", "--heartbeat-ms",
                          "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));
    ASSERT_TRUE(desktop::showActive(*form));
    fitScreen(QSize(1280, 1024));
    openMenu(form->Tools1);
    clickMenuEntry(form->Tools1, form->DepositionMonitor1);
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    fitScreen(QSize(1280, 1024));
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));

    // The controller's link drops for a few seconds: the status line says why, and goes when the
    // link is back; the state shown is the controller's again with it.
    QStatusBar* status = monitor->StatusBar1;
    ASSERT_EQ(SimulatorProcess::controlRun({"drop-link", "3"}, QString::fromStdString(socket)).output, "ok\n");
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "OFF"; }));
    EXPECT_TRUE(waitUntil([&] {
        return status->currentMessage().startsWith("The link to the controller failed");
    })) << status->currentMessage().toStdString();
    // A command whose writes the lost link took, as the sequencer reports it: the line goes with
    // the link's return too.
    monitor->showCommandFailure("STOP failed: writes to Group3 were lost");
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    EXPECT_FALSE(status->currentMessage().startsWith("The link to the controller failed"))
        << status->currentMessage().toStdString();
    EXPECT_FALSE(status->currentMessage().startsWith("STOP failed")) << status->currentMessage().toStdString();
    EXPECT_NE(monitor->JvGHP3->text(), "Time Out");

    // A remote START while no run sheet is loaded is refused; a run phase fault is noted.
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    ASSERT_EQ(SimulatorProcess::controlRun({"set", "Flag.REM-CL-START", "1"}, QString::fromStdString(companionSocket))
                  .output,
              "ok\n");
    QListWidget* list = monitor->MessageList;
    const auto shown = [&](const QString& text) {
        return !list->findItems(text, Qt::MatchContains).isEmpty();
    };
    EXPECT_TRUE(waitUntil([&] { return shown("Remote START refused: START is not enabled"); }));
    EXPECT_FALSE(enterPhase(monitor->state(), RunPhase::Stopped, "STOP",
                            [](RunFlags& f) { f.ProcessRunning = f.ProcessStopped = true; }));
    ASSERT_TRUE(waitUntil([&] { return shown("Run phase fault: Idle to Stopped"); }));
    QListWidgetItem* newest = list->item(list->count() - 1);
    EXPECT_TRUE(newest->text().contains("Run phase fault: Idle to Stopped"));
    // Each line begins with its date and time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d  "))
                    .match(newest->text())
                    .hasMatch())
        << newest->text().toStdString();
    if (qEnvironmentVariableIsSet("SV_SCREENSHOT_MESSAGES"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("SV_SCREENSHOT_MESSAGES"));

    // On every page the operator clicks to, the log and its newest line are in view.
    for (int page = 0; page < monitor->PageControl1->count(); ++page) {
        if (!monitor->PageControl1->isTabVisible(page))
            continue;
        SCOPED_TRACE(monitor->PageControl1->tabText(page).toStdString());
        clickTab(monitor->PageControl1, page);
        QTest::qWait(20);
        EXPECT_TRUE(inView(monitor->MessagePanel, QSize(1280, 1024)));
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(newest)));
    }
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    // A click on a line where it is drawn selects it; Home and End go to the oldest and newest.
    QListWidgetItem* refused = list->findItems(QStringLiteral("Remote START refused"), Qt::MatchContains).front();
    list->scrollToItem(refused);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(refused).center());
    EXPECT_EQ(list->currentItem(), refused);
    desktop::press("Home", Qt::Key_Home);
    EXPECT_EQ(list->currentRow(), 0);
    desktop::press("End", Qt::Key_End);
    EXPECT_EQ(list->currentItem(), newest);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(newest)));

    sendLinkControl(socket, {"quit"}, 5000);
    monitor->ConnectButtonClick(); // disconnects
    monitor->closeWindow();
}

// A new operator chooses remote mode in Tools > Setup > Deposition Monitor > Communication, opens
// the monitor and connects: the Process page fits the screen with the remote run panel and the hardware
// panel whole, and the top bar's State shows the driving monitor's state.
TEST_F(MonitorWindowOnDesktop, RemoteModeChosenInSetupFollowsTheDrivingRunOnOneScreen)
{
    ASSERT_TRUE(desktop::showActive(*form));
    fitScreen(QSize(1280, 1024));
    {
        // The host name typed into "Browse the Network"'s dialog once it shows.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isActiveWindow())
                return;
            poll->stop();
            poll->deleteLater();
            if (auto* edit = dialog->findChild<QLineEdit*>())
                edit->selectAll();
            desktop::type(QStringLiteral("127.0.0.1"));
            desktop::enter();
        });
        ModalRunnerScope setupScope([&](QDialog& dialog) {
            auto* setup = dynamic_cast<TFrmSetup*>(&dialog);
            if (setup == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            clickTab(setup->PageControl1, 2); // Deposition Monitor
            clickTab(setup->PageControl2, 2); // Communication
            EXPECT_EQ(setup->PageControl2->tabText(2), "Communication");
            QAbstractButton* remote = setup->RG_LocRem->button(1);
            QTest::mouseClick(remote, Qt::LeftButton, {}, QPoint(8, remote->height() / 2));
            EXPECT_TRUE(remote->isChecked());
            // The host field takes no typing: it says where its name comes from.
            EXPECT_EQ(setup->RemHost->focusPolicy(), Qt::NoFocus);
            EXPECT_TRUE(setup->RemHost->toolTip().contains("Browse the Network"));
            poll->start(20);
            clickButton(setup->BrowseHostButton);
            EXPECT_EQ(setup->RemHost->text(), "127.0.0.1");
            clickButton(setup->LocRem);
            clickButton(setup->JvXPB1); // Close
            return dialog.result();
        });
        openMenu(form->Tools1);
        clickMenuEntry(form->Tools1, form->Setup);
    }
    EXPECT_EQ(form->monitorState().CommMode, 1);
    EXPECT_EQ(readSettingsFile(settingsFilePath()).text(SettingsSlot::RemoteHost), "127.0.0.1");

    const QString socket = QString::fromStdString(companionSocket);
    SimulatorProcess companion({"--companion", "--socket", socket, "--settings",
                                QString::fromStdString(settingsFilePath().string()), "--port", "0"});
    ASSERT_TRUE(companion.start());
    companionTcpPort = std::uint16_t(companion.reported("tcp-port"));
    // The driving monitor's run as its mirror writes it.
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"String.Remote State", "Deposit"}, {"String.Remote Layer Number", "2"},
             {"String.Remote Layer Material", "SiO2"}})
        SimulatorProcess::controlRun({"set", QString::fromLatin1(id), QString::fromLatin1(value)}, socket);

    openMenu(form->Tools1);
    clickMenuEntry(form->Tools1, form->DepositionMonitor1);
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    fitScreen(QSize(1280, 1024));
    EXPECT_TRUE(monitor->Panel342->isVisible());
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    ASSERT_TRUE(waitUntil([&] { return monitor->JvGHP3->text() == "Deposit"; })) << monitor->JvGHP3->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return monitor->remoteRunPanel->Panels[3]->text() == "SiO2"; }))
        << monitor->remoteRunPanel->Panels[3]->text().toStdString();
    // The page fits the screen: the remote run panel and the hardware panel are whole.
    EXPECT_FALSE(monitor->PagesScroll->verticalScrollBar()->isVisible())
        << "needs " << monitor->PagesScroll->widget()->minimumSizeHint().height() << " px, has "
        << monitor->PagesScroll->viewport()->height();
    EXPECT_FALSE(monitor->PagesScroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(inView(monitor->remoteRunPanel, QSize(1280, 1024)));
    EXPECT_TRUE(inView(monitor->hardwarePanel, QSize(1280, 1024)));
    if (qEnvironmentVariableIsSet("SV_SCREENSHOT_REMOTE"))
        form->grab().save(qEnvironmentVariable("SV_SCREENSHOT_REMOTE"));
    monitor->ConnectButtonClick(); // disconnects
    monitor->closeWindow();
}

// A remote monitor reaching the companion server over TCP on the shipped access key may only read:
// its remote buttons stay disabled, the Process page says why, and a click sends nothing.
TEST_F(MonitorWindowOnDesktop, ARemoteMonitorThatMayOnlyReadOffersNoCommandsAndSaysWhy)
{
    changeSettingsFile(settingsFilePath(), [](SettingsFile& s) {
        s.setInteger(SettingsSlot::CommunicationMode, 1);
        s.setText(SettingsSlot::RemoteHost, "127.0.0.1"); // an address: reached over TCP
    });
    const QString socket = QString::fromStdString(companionSocket);
    SimulatorProcess companion({"--companion", "--socket", socket, "--settings",
                                QString::fromStdString(settingsFilePath().string()), "--port", "0"});
    ASSERT_TRUE(companion.start());
    companionTcpPort = std::uint16_t(companion.reported("tcp-port"));
    // The driving monitor allows all three commands.
    for (const char* id : {"Flag.Remote START", "Flag.Remote RESET", "Flag.Remote STOP"})
        SimulatorProcess::controlRun({"set", QString::fromLatin1(id), "True"}, socket);
    const auto flag = [&](const char* id) {
        return SimulatorProcess::controlRun({"get", QString::fromLatin1(id)}, socket).output.trimmed();
    };

    openMenu(form->Tools1);
    clickMenuEntry(form->Tools1, form->DepositionMonitor1);
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    fitScreen(QSize(1280, 1024));
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    ASSERT_NE(monitor->remoteRunPanel, nullptr);
    QLabel* note = monitor->remoteRunPanel->RemoteCmdNote;
    ASSERT_TRUE(waitUntil([&] { return note->text().contains("only read"); })) << note->text().toStdString();
    // The note says where the key is set, whole on either screen: every wrapped line shown, and
    // the set-up table gives way so that the hardware panel stays on the page.
    EXPECT_TRUE(note->text().contains("Tools > Setup, page \"Passwords\"")) << note->text().toStdString();
    EXPECT_FALSE(note->text().contains("slot")) << note->text().toStdString();
    for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        fitScreen(screen);
        QWidget* panel = monitor->remoteRunPanel;
        // The wrapped lines take a second layout pass once the panel knows its width.
        waitUntil([&] { return panel->height() >= panel->heightForWidth(panel->width()); });
        EXPECT_TRUE(inView(note, screen));
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        EXPECT_GE(panel->height(), panel->heightForWidth(panel->width())); // its headings wrap too
        QWidget* page = monitor->PageControl1->widget(TFrmDEPMO::ProcessPage);
        const QRect hardware(monitor->hardwarePanel->mapTo(page, QPoint(0, 0)),
                             monitor->hardwarePanel->size());
        EXPECT_TRUE(page->rect().contains(hardware));
        EXPECT_GE(monitor->hardwarePanel->height(), monitor->hardwarePanel->minimumSizeHint().height());
        if (screen.width() == 1280) { // the page fits whole, as without the note
            EXPECT_TRUE(inView(monitor->hardwarePanel, screen));
            EXPECT_FALSE(monitor->PagesScroll->verticalScrollBar()->isVisible())
                << "needs " << monitor->PagesScroll->widget()->minimumSizeHint().height() << " px, has "
                << monitor->PagesScroll->viewport()->height();
        }
        if (qEnvironmentVariableIsSet("SV_SCREENSHOTS"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QStringLiteral("%1/remote-note-%2.png").arg(qEnvironmentVariable("SV_SCREENSHOTS")).arg(screen.width()));
    }
    for (QPushButton* b : {monitor->JvXPB5Rem, monitor->JvXPB6Rem, monitor->JvXPB7Rem}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(b->toolTip().contains("access key"));
    }
    clickButton(monitor->JvXPB7Rem);
    QTest::qWait(300);
    EXPECT_NE(flag("Flag.REM-CL-STOP"), "1");
    EXPECT_TRUE(messages.texts().empty()) << joined(messages.texts());
    monitor->ConnectButtonClick(); // disconnects
    monitor->closeWindow();
}
