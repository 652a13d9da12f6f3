// The manual source panel and the run panel's selectors by real clicks: over a recording
// controller in virtual time (the buttons, the up-downs' arrows and their release), and in the
// monitor window against the controller simulator (MANUAL, shutter, crucible, back to AUTO).
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/SourceSensorFile.h"
#include "link/RecordingOpcClient.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"
#include "support/WindowClicks.h"
#include "OneSourceMachineFixture.h"
#include "support/MonitorTestHost.h"

#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/process/ManualSourcePanel.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Write = RecordingOpcClient::Write;

// The panel in a window of its own, opened for a manual layer of source 1 (relay 3 carries its
// shutter) as the layer-panel refresh leaves it.
struct PanelWindow
{
    PanelWindow()
    {
        controller.connectToServer();
        state.LinkLabelOn = true;
        state.LinkUp = true;
        state.ControllerConfigured = true;
        state.LayerParameterSet.Group3[19] = "1";
        io.write(IoTable::Relays, 3, "SRC 1 Shutter", IoTextKind::Setup);
        scheduler.addJob("ManualLockout", 1000ms, [this] { scheduler.setEnabled("ManualLockout", false); });
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(stateLabel);
        layout->addWidget(thickness);
        layout->addWidget(manual);
        layout->addWidget(run);
        panel.attach(&control);
        control.LeaveManualMode();
        for (const char* name :
             {"XPB11", "XPB12", "XPB13", "XPB14", "XPB15", "UD1", "UD2", "SX_Cruc", "SY_Cruc"})
            panel.setEnabled(name, true);
        panel.setMaximum("SY_Cruc", 4);
        window.resize(900, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void click(const char* name)
    {
        QWidget* w = panel.control(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // A click on the up-down's upper (or lower) arrow.
    void clickArrow(const char* name, bool up = true)
    {
        QSpinBox* box = panel.upDown(name);
        const QPoint at(box->width() - 6, up ? box->height() / 4 : box->height() * 3 / 4);
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
    }
    std::vector<Write> runFor(std::chrono::milliseconds ms)
    {
        const std::size_t seen = controller.writes().size();
        clock.advance(scheduler, ms);
        return {controller.writes().begin() + long(seen), controller.writes().end()};
    }

    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients{state, scheduler, clock, controller, companion, remote};
    IoAssignmentTables io;
    QWidget window;
    QLabel* stateLabel = new QLabel(QStringLiteral("Manual Mode"), &window);
    QLabel* thickness = new QLabel(QStringLiteral("1.234"), &window);
    QFrame* manual = new QFrame(&window);
    QFrame* run = new QFrame(&window);
    ManualSourcePanel panel{manual, run, stateLabel, [this](const std::string& name) {
                                return name == "Panel36" ? thickness : nullptr;
                            }};
    ManualSourceControl control{state, scheduler, clients, io, panel, ManualSourceInputs{}};
};

} // namespace

TEST(ManualSourcePanel, ButtonsSendPowerShutterZeroAndGas)
{
    PanelWindow w;
    w.click("XPB11");
    EXPECT_EQ(w.runFor(100ms), (std::vector<Write>{{6, 1, "1"}}));
    EXPECT_TRUE(w.panel.AVLL1->isOn());

    w.state.Items.ItemTexts[104] = "False"; // relay 3 off: the shutter opens
    w.click("XPB15");                       // within the power's lock-out
    EXPECT_TRUE(w.runFor(1000ms).empty());
    w.click("XPB15");
    EXPECT_EQ(w.runFor(100ms), (std::vector<Write>{{6, 44, "1"}}));

    w.click("XPB13");
    EXPECT_EQ(w.thickness->text(), "0.000");
    EXPECT_EQ(w.runFor(100ms), (std::vector<Write>{{6, 9, "0"}, {6, 6, "1"}}));

    w.click("XPB14");
    EXPECT_EQ(w.runFor(100ms), (std::vector<Write>{{6, 5, "1"}}));
    EXPECT_EQ(w.panel.text("GasFlow"), "ON");
}

TEST(ManualSourcePanel, ArrowsOfTheCrucibleUpDownsSendThePosition)
{
    PanelWindow w;
    // Source Y's crucible on the run panel.
    w.clickArrow("SY_Cruc");
    EXPECT_EQ(w.panel.text("Cruc_Y"), "2");
    EXPECT_FALSE(w.runFor(125ms).empty());
    EXPECT_FALSE(w.panel.upDown("SY_Cruc")->isEnabled());
    w.runFor(25ms);
    EXPECT_TRUE(w.panel.upDown("SY_Cruc")->isEnabled());
    EXPECT_EQ(std::vector<Write>(w.controller.writes().begin(), w.controller.writes().end()),
              (std::vector<Write>{{4, 1, "2"}, {6, 68, "1"}}));

    // The manual panel's crucible moves the run panel's source X selector with it.
    w.controller.clearWrites();
    w.clickArrow("UD1");
    EXPECT_EQ(w.panel.position("SX_Cruc"), 2);
    EXPECT_EQ(w.panel.text("Cruc_X"), "2");
    EXPECT_EQ(w.runFor(200ms), (std::vector<Write>{{6, 7, "2"}, {6, 67, "1"}}));
}

TEST(ManualSourcePanel, PowerUpDownRequestsTenthsOfAPercent)
{
    PanelWindow w;
    w.click("XPB11");
    w.runFor(100ms);
    w.panel.setEnabled("UD3", true); // the menu timer enables it while the power is on
    w.clickArrow("UD3");
    EXPECT_EQ(w.runFor(100ms), (std::vector<Write>{{6, 10, "0.1"}}));
    EXPECT_EQ(w.panel.text("SrcPower"), "0.1");
    EXPECT_EQ(w.panel.upDown("UD3")->text(), "0.1");
    // The lower arrow at 0 only moves back to 0.
    w.clickArrow("UD3", false);
    w.clickArrow("UD3", false);
    EXPECT_EQ(w.runFor(100ms), (std::vector<Write>{{6, 10, "0"}}));
    EXPECT_EQ(w.panel.position("UD3"), 0);
}

TEST(ManualSourcePanel, ShutterWithoutARelayTellsTheOperator)
{
    PanelWindow w;
    w.state.LayerParameterSet.Group3[19] = "2";
    RecordingMessageResponder messages;
    w.click("XPB15");
    EXPECT_TRUE(w.runFor(100ms).empty());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("No shutter relay is assigned to source 2"));
}

namespace {

class ManualSourceSimulatorTest : public OneSourceMachineFixture
{
protected:
    ManualSourceSimulatorTest() : OneSourceMachineFixture("manualsource") {}
};

void clickArrow(QSpinBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 4));
}

TEST_F(ManualSourceSimulatorTest, ShutterAndCrucibleFromTheManualPanelReachTheSimulator)
{
    TempFolder stateFolder("manualsource");
    SimulatorProcess sim({"--socket", socket, "--state-dir",
                          QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                          "--heartbeat-ms", "100", "--crucible-move-ms", "4000"});
    ASSERT_TRUE(sim.start());
    probePort = std::uint16_t(sim.reported("probe-port"));
    set("VCX-20.String.Relay-3", "SRC 1 Shutter");

    form->DepositionMonitor1Click();
    auto* monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    ASSERT_NE(monitor, nullptr);
    form->Connection->trigger();
    ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; }));
    // Connect loads the machine's source/sensor set-up; the shutter relay is assigned after it.
    monitor->ioTables().write(IoTable::Relays, 3, "SRC 1 Shutter", IoTextKind::Setup);
    monitor->state().ControllerConfigured = true;
    ASSERT_TRUE(waitUntil([&] { return monitor->controllerClient().group(6).isConnected(); }));

    // The layer's source and the controller's report of its crucible; the layer-panel refresh of
    // a manual layer opens the panel at the reported crucible.
    monitor->state().LayerParameterSet.Group3[19] = "1";
    set("VCX-20.Number.Source X ACT POS", "1");
    ASSERT_TRUE(waitUntil([&] { return monitor->state().Status.SourceActPos[0] == "1"; }));
    ManualSourcePanel& panel = *monitor->manualPanel;
    for (const char* name : {"XPB11", "XPB12", "XPB13", "XPB14", "XPB15", "UD1", "UD2", "SX_Cruc"})
        panel.setEnabled(name, true);
    panel.showText("MaterialN", "MAT1");
    panel.showText("GasFlow", "OFF");
    panel.setColor("GasFlow", ManualPanelColor::Red);
    panel.showText("Crucible", "1");
    panel.showText("Cruc_X", "1");

    // MANUAL from the main window's Tools menu; the manual panel is on the crystal monitor page.
    form->Xtal_Auto_Manual->trigger();
    ASSERT_TRUE(monitor->Panel95->isEnabled());
    QTabBar* tabs = monitor->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TFrmDEPMO::CrystalMonitorPage).center());
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::CrystalMonitorPage);

    // The shutter of source 1 opens.
    ASSERT_EQ(get("VCX-20.Flag.Source 1 Shutter"), "False");
    QPushButton* shutter = panel.button("XPB15");
    QTest::mouseClick(shutter, Qt::LeftButton, {}, shutter->rect().center());
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Flag.Source 1 Shutter") == "True"; }));

    // Crucible pocket 3: two steps of the crucible up-down, each sent when released.
    QSpinBox* crucible = panel.upDown("UD1");
    clickArrow(crucible);
    ASSERT_TRUE(waitUntil([&] { return crucible->isEnabled() && get("VCX-20.Number.Crucible-POS") == "2"; }));
    clickArrow(crucible);
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Number.Crucible-POS") == "3"; }));
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Flag.Crucible M1 Manual") == "True"; }));
    EXPECT_EQ(panel.text("Crucible"), "3");
    EXPECT_EQ(panel.position("SX_Cruc"), 3);
    // While the crucible travels the reported crucible reads ">>"; the controller reports pocket 3
    // and, once the crucible is in position, the reported crucible is the requested one.
    EXPECT_TRUE(waitUntil([&] { return panel.text("CrucFB") == ">>"; }));
    set("VCX-20.Number.Source X ACT POS", "3");
    EXPECT_TRUE(waitUntil([&] { return monitor->state().Status.SourceActPos[0] == "3"; }));
    EXPECT_TRUE(waitUntil([&] { return panel.text("CrucFB") == "3"; }));
    QCoreApplication::processEvents();
    if (const char* dir = std::getenv("SV_SCREENSHOT_DIR")) {
        monitor->window()->grab().save(QString::fromLocal8Bit(dir) + "/monitor-window.png");
        monitor->Panel95->grab().save(QString::fromLocal8Bit(dir) + "/manual-panel.png");
        monitor->RunSourcePanel->grab().save(QString::fromLocal8Bit(dir) + "/run-panel.png");
    }

    // Back to AUTO: the source's power and gas are switched off.
    set("VCX-20.Flag.Power ON/OFF", "True");
    set("VCX-20.Flag.Enable Gas", "True");
    form->Xtal_Auto_Manual->trigger();
    EXPECT_FALSE(monitor->Panel95->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.Flag.Enable Gas") == "False"; }));
    EXPECT_EQ(get("VCX-20.Flag.Power ON/OFF"), "False");
    EXPECT_EQ(QString::fromStdString(get("VCX-20.Float.Power Request (%)")).toDouble(), 0.0);
    // The controller leaves manual mode: the panel's read-outs go blank.
    EXPECT_TRUE(waitUntil([&] { return panel.text("Crucible") == " " && panel.text("GasFlow") == " "; }));
    for (const QString& text : messages.texts())
        ADD_FAILURE() << "message: " << text.toStdString();

    PasswordAnswers answers{{kUserPair}};
    monitor->closeWindow();
}

} // namespace
