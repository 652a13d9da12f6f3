// The Hardware Control panel of the monitor window against the controller simulator, by real
// clicks: Connect maps the panel onto the I/O assignment, a shutter and a user output are switched.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/IoAssignmentTables.h"
#include "monitor/model/ManualHardwareControl.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/HardwareControlPanel.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"
#include "support/WindowClicks.h"
#include "support/MonitorTestHost.h"

#include <QImage>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// A program folder with a default monitor machine, a running simulator with a heartbeat, and
// the main window over them.
class HardwareControlPanelTest : public ::testing::Test
{
protected:
    HardwareControlPanelTest()
    {
        environment.programFolder = folder.root();
        // The second user output's name, read at the program's start.
        changeSettingsFile(
            std::filesystem::path(folder.root().toStdString()) / "zavi" / "Stvuinf" / "Stvuinf.svx",
            [](SettingsFile& s) { s.setText(SettingsSlot::FirstUserOutputName + 1, "Chiller"); });
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "No";
        machine.sources.push_back({"Gun 1", "MAT1", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(f.MC_FilesFolder + "M1", assembleMachineConfigRecords(machine));
        writeMonitorMaterial(f.DM_MaterialFilesFolder + "MAT1", newMonitorMaterialRecords());
        std::filesystem::create_directories(f.DMMC_FilesFolder);
        // The machine's assignment on the monitor's side: Connect loads it from this file.
        std::vector<TSourceSensorRecord> records(32);
        records[2].RelayFunction = "SRC 2 Shutter";
        records[5].OutputFunction = "User Output 2";
        records[3].InputFunction = "User Input 2";
        writeSourceSensorFile(f.DMMC_FilesFolder + "M1.ssf", records);
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, clock, socket, uniqueSocketName("companion"), probePort);
        });
    }

    std::string get(const std::string& id) const
    {
        return SimulatorProcess::controlRun({"get", QString::fromStdString(id)}, socket)
            .output.trimmed()
            .toStdString();
    }
    void set(const std::string& id, const std::string& value) const
    {
        SimulatorProcess::controlRun({"set", QString::fromStdString(id), QString::fromStdString(value)},
                                     socket);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    WallClock clock;
    QString socket = uniqueSocketName("manual");
    std::uint16_t probePort = 0;
};

TEST_F(HardwareControlPanelTest, ConnectMapsThePanelAndClicksSwitchTheSimulatorsRelaysAndOutputs)
{
    TempFolder stateFolder("manualsim");
    SimulatorProcess sim({"--socket", socket, "--state-dir",
                          QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                          "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));
    // The controller's assignment, as the configuration upload leaves it.
    set("VCX-20.String.Relay-3", "SRC 2 Shutter");
    set("VCX-20.String.Out-6", "User Output 2");
    ASSERT_EQ(get("VCX-20.Output.REL 3"), "False");

    form->DepositionMonitor1Click();
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    HardwareControlPanel* panel = monitor->hardwarePanel;
    ASSERT_NE(panel, nullptr);
    const auto panelButton = [panel](ManualButton b) { return panel->button(b); };
    EXPECT_EQ(panel->button(ManualButton::User2Btn)->text(), "Chiller");
    const IoAssignmentTables& io = monitor->ioTables();
    EXPECT_EQ(io.text(IoTable::Relays, 3), "SRC 2 Shutter");

    // Before the connection nothing can be used.
    EXPECT_FALSE(panel->button(ManualButton::Src2SBtn)->isEnabled());
    form->Connection->trigger(); // "Connect to Server"
    ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; }, 10000));
    // The controller holding the machine's assignment, so that the process groups are connected.
    monitor->state().ControllerConfigured = true;
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(6).isConnected(); }, 10000));

    // What the user sees: usable buttons red, the rest silver (the colour drawn beside the caption).
    const auto background = [&](ManualButton b) {
        const QImage image = panelButton(b)->grab().toImage();
        return image.pixelColor(5, image.height() / 2);
    };
    const auto expectColours = [&](std::initializer_list<ManualButton> red,
                                   std::initializer_list<ManualButton> silver) {
        QCoreApplication::processEvents();
        for (ManualButton b : red) {
            EXPECT_TRUE(panelButton(b)->isEnabled()) << manualButtonSpec(b).name;
            EXPECT_EQ(background(b), QColor(255, 0, 0)) << manualButtonSpec(b).name;
        }
        for (ManualButton b : silver) {
            EXPECT_FALSE(panelButton(b)->isEnabled()) << manualButtonSpec(b).name;
            EXPECT_EQ(background(b), QColor(192, 192, 192)) << manualButtonSpec(b).name;
        }
    };
    EXPECT_FALSE(panel->button(ManualButton::EG1HVBtn)->isEnabled());
    EXPECT_EQ(panel->led(ManualLed::User2Led)->offColor(), QColor(255, 0, 0));
    EXPECT_EQ(panel->led(ManualLed::User1Led)->offColor(), QColor(128, 128, 128));
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ProcessPage);
    expectColours({ManualButton::User2Btn}, {ManualButton::User1Btn, ManualButton::EG1PBtn});

    // Source 2's shutter on the second page, then the user output at once: the lock-out drops it.
    clickTab(panel->PageControl9, 1);
    expectColours({ManualButton::Src2SBtn}, {ManualButton::Src1SBtn, ManualButton::MFC1Btn});
    QTest::mouseClick(panel->button(ManualButton::Src2SBtn), Qt::LeftButton);
    clickTab(panel->PageControl9, 0);
    QTest::mouseClick(panel->button(ManualButton::User2Btn), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Output.REL 3") == "True"; }, 5000));
    EXPECT_EQ(get("VCX-20.Flag.Source 2 Shutter"), "True");
    EXPECT_EQ(get("VCX-20.Output.OUT 6"), "False");

    // After the second has passed the user output goes through.
    ASSERT_TRUE(waitUntil([&] { return !monitor->manualControl().lockedOut(); }, 3000));
    QTest::mouseClick(panel->button(ManualButton::User2Btn), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Output.OUT 6") == "True"; }, 5000));
    EXPECT_TRUE(messages.texts().empty());

    // Closing while linked asks for a user pair.
    int asked = 0;
    {
        PasswordAnswers answers{{kUserPair}};
        monitor->closeWindow();
        asked = answers.shown;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->registry().childCount(), 0);
}

} // namespace
