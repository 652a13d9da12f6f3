// The manual source panel against the controller simulator process, driven as an operator drives
// it: the monitor connected and configured, no run started, the crystal monitor in MANUAL mode with
// a monitor material opened; power on, a power request, shutter open, crucible to pocket 3, zero
// and power off, each checked against the simulator's items and against what the monitor window
// shows on the crystal monitor page and on the I/O Status page. A smoke run: it checks the states
// the clicks lead to, none that lasts only a few seconds (the crucible on its way, say); those and
// every check made here are made exactly on the deterministic harness
// (tests/monitor/model/ManualPanelRunTest.cpp).
#include "MonitorSimulatorFixture.h"

#include "link/OpcCatalogue.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/ManualSourcePanel.h"

#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>

#include <cstdlib>

namespace {

class ManualPanelRoundTripTest : public MonitorSimulatorFixture
{
protected:
    std::string get(const std::string& id) const { return simulatorItem(id); }
    double number(const std::string& id) const
    {
        double value = -1.0;
        parseNumber(get(id), value);
        return value;
    }
    static const std::string& g0(int item) { return opcGroupItems(OpcClientKind::Controller, 0)[std::size_t(item)]; }

    // The colour a manual-panel button is drawn in.
    static QColor colourOf(ManualSourcePanel& panel, const char* button)
    {
        return panel.button(button)->palette().color(QPalette::Button);
    }
    static void clickArrow(QSpinBox* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 4));
    }
    // An entry of a list widget, clicked where it is drawn.
    static void clickEntry(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }

    // With SV_MONITOR_SCREENSHOTS set, the monitor window as it is drawn now is saved there.
    static void picture(TFrmDEPMO* monitor, const char* name)
    {
        if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS")) {
            QApplication::processEvents();
            monitor->grab().save(QString::fromLocal8Bit(folder) + "/manual-" + name + ".png");
        }
    }
    // The operator switches from the crystal page to the I/O Status page and watches it until the
    // condition holds (pictured under `name`), then goes back.
    bool watchIoStatus(TFrmDEPMO* monitor, const std::function<bool()>& condition, const char* name)
    {
        picture(monitor, (std::string(name) + "-crystal").c_str());
        clickTab(monitor->PageControl1, TFrmDEPMO::IOStatusPage);
        const bool seen = runUntilDoneOrTold(condition);
        picture(monitor, (std::string(name) + "-io").c_str());
        clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
        return seen;
    }
};

} // namespace

TEST_F(ManualPanelRoundTripTest, PowerShutterCrucibleZeroAndPowerOffReachTheControllerAndShow)
{
    giveSourceOneAShutterRelay();
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    TempFolder work("e2emanual");
    // 5 A/s per percent of power, and a crucible that takes 15 s of simulated time to move.
    const auto sim = startSimulator(work.path(), {"--manual-rate-per-pct", "5", "--crucible-move-ms", "15000"});
    ASSERT_NE(sim, nullptr);
    connectAndUpload(monitor);
    if (HasFatalFailure())
        return;
    const std::string relayItem = "VCX-20.Output.REL " + std::to_string(kShutterRelay);
    ASSERT_EQ(get("VCX-20.String.Relay-" + std::to_string(kShutterRelay)), "SRC 1 Shutter");

    // The monitor material A (source 1) opened on the Materials & Files page.
    clickTab(monitor->PageControl1, TFrmDEPMO::MaterialsFilesPage_);
    MaterialsFilesPage* materials = monitor->materialsPage;
    clickEntry(materials->JvCheckLB1, QStringLiteral("A"));
    ASSERT_TRUE(runUntilDoneOrTold([&] { return materials->JvXPB2->isEnabled(); }));
    clickButton(materials->JvXPB2);
    ASSERT_EQ(materials->JvEdit25->text(), QStringLiteral("A"));

    // Tools > Crystal Monitor MANUAL; on the crystal monitor page Refresh uploads the manual layer
    // and opens the panel.
    clickMenu(form->Tools1, form->Xtal_Auto_Manual);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(monitor->Panel95->isEnabled());
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    ManualSourcePanel& panel = *monitor->manualPanel;
    QPushButton* refresh = panel.button("XPB12");
    ASSERT_TRUE(runUntilDoneOrTold([&] { return refresh->isEnabled(); }));
    // Until a manual layer is prepared the panel says what to do.
    QLabel* hint = panel.display("ManualHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Manual mode: press Refresh to prepare a manual layer of A.");
    picture(monitor, "hint");
    clickButton(refresh);
    QPushButton* power = panel.button("XPB11");
    ASSERT_TRUE(runUntilDoneOrTold([&] { return power->isEnabled() && panel.text("MaterialN") == "A"; }))
        << "state " << state.Status.DMStateText << " " << firstMessage();
    EXPECT_TRUE(runUntilDoneOrTold([&] { return hint->isHidden(); }));
    EXPECT_EQ(state.RunMode, "Manual");
    EXPECT_EQ(get("VCX-20.Flag.Select Manual"), "True");
    EXPECT_EQ(get("VCX-20.Flag.Power ON/OFF"), "False");

    // Power on, then 2.0 % requested by twenty clicks on the power up-down's upper arrow.
    clickButton(power);
    ASSERT_TRUE(runUntilDoneOrTold([&] { return get("VCX-20.Flag.Power ON/OFF") == "True"; }));
    EXPECT_TRUE(panel.AVLL1->isOn());
    // The Power button shows the source's power, the Shutter button the closed shutter's relay.
    const QColor green(0, 255, 0), red(255, 0, 0);
    EXPECT_TRUE(runUntilDoneOrTold([&] { return colourOf(panel, "XPB11") == green; }));
    EXPECT_EQ(colourOf(panel, "XPB15"), red);
    QSpinBox* powerRequest = panel.upDown("UD3");
    ASSERT_TRUE(runUntilDoneOrTold([&] { return powerRequest->isEnabled(); }));
    for (int click = 0; click < 20; ++click) {
        clickArrow(powerRequest);
        runFor(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(runUntilDoneOrTold([&] { return number("VCX-20.Float.Power Request (%)") == 2.0; }))
        << get("VCX-20.Float.Power Request (%)");
    EXPECT_EQ(panel.text("SrcPower"), "2.0");
    EXPECT_TRUE(runUntilDoneOrTold([&] { return number(g0(20)) == 2.0; })) << "source power " << get(g0(20));
    // The crystal page's read-outs of the controller's rate and source power.
    EXPECT_TRUE(runUntilDoneOrTold([&] { return panel.text("Panel37") == "2.0"; })) << panel.text("Panel37");
    EXPECT_EQ(panel.text("Panel35"), "0.0");
    // With the shutter closed the crystal sees nothing.
    EXPECT_EQ(number(g0(12)), 0.0);

    // Shutter open: the shutter flag switches the relay, its LED lights and the crystal sees
    // the source's 10 A/s.
    EXPECT_EQ(get(relayItem), "False");
    clickButton(panel.button("XPB15"));
    ASSERT_TRUE(runUntilDoneOrTold([&] { return get("VCX-20.Flag.Source 1 Shutter") == "True"; }));
    EXPECT_EQ(get(relayItem), "True");
    EXPECT_TRUE(runUntilDoneOrTold([&] { return colourOf(panel, "XPB15") == green; }));
    LedIndicator* relayLed = monitor->ioStatusPage->RLED[kShutterRelay - 1];
    LedIndicator* inPosition = monitor->ioStatusPage->ILED[3];
    EXPECT_TRUE(watchIoStatus(monitor, [&] { return relayLed->isOn() && inPosition->isOn(); }, "shutter-open"));
    EXPECT_EQ(monitor->ioStatusPage->RL[kShutterRelay - 1]->text(), QStringLiteral("SRC 1 Shutter"));
    EXPECT_TRUE(runUntilDoneOrTold([&] { return number(g0(12)) > 0.0 && number(g0(11)) == 10.0; }))
        << "rate " << get(g0(11));
    EXPECT_TRUE(runUntilDoneOrTold([&] { return panel.text("Panel35") == "10.0"; })) << panel.text("Panel35");
    double shown = 0.0;
    EXPECT_TRUE(runUntilDoneOrTold([&] { return parseNumber(panel.text("Panel36"), shown) && shown > 0.0; }))
        << panel.text("Panel36");

    // Crucible to pocket 3: two clicks on the crucible up-down's upper arrow, each sent on release.
    QSpinBox* crucible = panel.upDown("UD1");
    ASSERT_GE(crucible->maximum(), 3);
    ASSERT_EQ(crucible->value(), 1);
    clickArrow(crucible);
    ASSERT_TRUE(runUntilDoneOrTold(
        [&] { return crucible->isEnabled() && get("VCX-20.Number.Crucible-POS") == "2"; }));
    clickArrow(crucible);
    ASSERT_TRUE(runUntilDoneOrTold([&] { return get("VCX-20.Number.Crucible-POS") == "3"; }));
    EXPECT_EQ(panel.text("Crucible"), "3");
    EXPECT_EQ(panel.text("Cruc_X"), "3");
    // Once the controller reports pocket 3 in position, the input is high on the I/O Status page
    // and the reported crucible is pocket 3.
    EXPECT_TRUE(runUntilDoneOrTold([&] { return get(g0(49)) == "3" && get("VCX-20.Input.IN 4") == "True"; }))
        << get(g0(49)) << " " << get("VCX-20.Input.IN 4");
    EXPECT_TRUE(watchIoStatus(monitor, [&] { return inPosition->isOn() && relayLed->isOn(); }, "crucible-in-position"));
    EXPECT_EQ(get("VCX-20.Flag.Crucible M1 Manual"), "False");
    EXPECT_TRUE(runUntilDoneOrTold([&] {
        return panel.text("CrucFB") == "3" && state.Status.SourceActPos[0] == "3";
    })) << panel.text("CrucFB")
        << " " << state.Status.SourceActPos[0];

    // Zero: the crystal's thickness starts again from 0 (and grows on while the shutter is open: it
    // takes the time since the shutter opened, over 15 s, to grow back to where it was).
    const double before = number(g0(12));
    ASSERT_GT(before, 0.05);
    clickButton(panel.button("XPB13"));
    EXPECT_EQ(panel.text("Panel36"), "0.000");
    EXPECT_TRUE(runUntilDoneOrTold([&] { return number(g0(12)) < before; })) << get(g0(12));
    EXPECT_EQ(get("VCX-20.Flag.ZERO Thickness"), "False");

    // Power off: no power, no rate, and the thickness holds.
    runFor(std::chrono::milliseconds(1500)); // the buttons' one-second lock-out
    clickButton(power);
    ASSERT_TRUE(runUntilDoneOrTold([&] { return get("VCX-20.Flag.Power ON/OFF") == "False"; }));
    EXPECT_FALSE(panel.AVLL1->isOn());
    EXPECT_EQ(panel.text("SrcPower"), "0.0");
    EXPECT_TRUE(runUntilDoneOrTold([&] { return colourOf(panel, "XPB11") == red; }));
    EXPECT_TRUE(runUntilDoneOrTold([&] { return number(g0(20)) == 0.0 && number(g0(11)) == 0.0; }))
        << "power " << get(g0(20)) << " rate " << get(g0(11));
    EXPECT_TRUE(runUntilDoneOrTold([&] {
        return panel.text("Panel35") == "0.0" && panel.text("Panel37") == "0.0";
    })) << panel.text("Panel35")
        << " " << panel.text("Panel37");
    const double held = number(g0(12));
    runFor(std::chrono::milliseconds(2500));
    EXPECT_EQ(number(g0(12)), held);
    // The shutter stays open until it is closed: its relay LED is still lit.
    EXPECT_TRUE(watchIoStatus(monitor, [&] { return relayLed->isOn(); }, "power-off"));

    for (const QString& text : messages.texts())
        ADD_FAILURE() << "message: " << text.toStdString();
}
