// The Hardware Control panel of the monitor window against the controller simulator, by real
// clicks: Connect maps the panel onto the I/O assignment, a shutter and a user output are switched.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/manual/ManualHardwareControl.h"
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
#include "OneSourceMachineFixture.h"
#include "support/MonitorTestHost.h"

#include <QImage>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// The machine's second user output named "Chiller" (read at the program's start); its assignment
// has source 2's shutter on relay 3, user output 2 on output 6 and user input 2 on input 4.
std::vector<TSourceSensorRecord> chillerAssignment()
{
    std::vector<TSourceSensorRecord> records(32);
    records[2].RelayFunction = "SRC 2 Shutter";
    records[5].OutputFunction = "User Output 2";
    records[3].InputFunction = "User Input 2";
    return records;
}

class HardwareControlPanelTest : public OneSourceMachineFixture
{
protected:
    HardwareControlPanelTest()
        : OneSourceMachineFixture("manual", chillerAssignment(), [](SettingsFile& s) {
              s.setText(SettingsSlot::FirstUserOutputName + 1, "Chiller");
          })
    {
    }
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
    ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; }));
    // The controller holding the machine's assignment, so that the process groups are connected.
    monitor->state().ControllerConfigured = true;
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(6).isConnected(); }));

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
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Output.REL 3") == "True"; }));
    EXPECT_EQ(get("VCX-20.Flag.Source 2 Shutter"), "True");
    EXPECT_EQ(get("VCX-20.Output.OUT 6"), "False");

    // After the second has passed the user output goes through.
    ASSERT_TRUE(waitUntil([&] { return !monitor->manualControl().lockedOut(); }));
    QTest::mouseClick(panel->button(ManualButton::User2Btn), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Output.OUT 6") == "True"; }));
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
