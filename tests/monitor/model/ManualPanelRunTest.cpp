// The manual source panel against the in-process controller simulator, on the deterministic
// harness with the window's manual parts (support/DeterministicManual.h): the monitor connected and
// configured, no run started, the crystal monitor in MANUAL mode with monitor material A opened;
// power on, a power request, shutter open, crucible to pocket 3, zero and power off, each checked
// against the controller's items and against what the panel, the crystal page's read-outs and the
// I/O Status page's LEDs show.
#include "support/DeterministicManual.h"
#include "support/MonitorRunSheets.h"

#include "common/NumberFormat.h"
#include "common/SourceSensorFile.h"
#include "link/OpcCatalogue.h"
#include "monitor/model/config/IoStatusLabels.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ManualPanelHarnessTest : public MonitorRunSheets
{
protected:
    TempFolder work{"manualpanel", memoryTempBase()};
};

double number(const std::string& text)
{
    double value = -1.0;
    parseNumber(text, value);
    return value;
}

} // namespace

TEST_F(ManualPanelHarnessTest, PowerShutterCrucibleZeroAndPowerOffReachTheControllerAndShow)
{
    giveSourceOneAShutterRelay();
    // 5 A/s per percent of power, and a crucible that takes 15 s to move.
    DeterministicRun::Options options;
    options.plant = [](DepositionProcess::Options& plant) {
        plant.manualRatePerPct = 5.0;
        plant.crucibleMoveMs = 15000.0;
    };
    DeterministicRun run(m_folders, work.path(), options);
    MonitorState& state = run.state;
    // Material A, on source 1, opened on the Materials & Files page.
    DeterministicManual manual(run, "A", 1);
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.uploadConfiguration());
    const auto get = [&](const std::string& id) { return run.controller.item(id).value; };
    const auto g0 = [&](int item) { return get(opcGroupItems(OpcClientKind::Controller, 0)[std::size_t(item)]); };
    // The loop's read-outs, and the manual source panel's and layer panels' (which show the
    // crystal page's thickness and the reported crucible too).
    const auto shown = [&](const char* control) { return run.runPanelText(control); };
    const auto panel = [&](const char* control) { return manual.text(control); };
    const auto until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return run.runUntil(done, limit);
    };
    const std::string relayItem = "VCX-20.Output.REL " + std::to_string(kShutterRelay);
    ASSERT_EQ(get("VCX-20.String.Relay-" + std::to_string(kShutterRelay)), "SRC 1 Shutter");

    // Crystal Monitor MANUAL; Refresh, once offered, uploads the manual layer and opens the panel.
    manual.setManualMode(true);
    ASSERT_TRUE(until([&] { return manual.isEnabled("XPB12"); }, 50s));
    ASSERT_TRUE(manual.click("XPB12"));
    ASSERT_TRUE(until([&] { return manual.isEnabled("XPB11") && panel("MaterialN") == "A"; }, 100s))
        << "state " << state.Status.DMStateText << " " << (run.messages.empty() ? "" : run.messages.front());
    EXPECT_EQ(state.RunMode, "Manual");
    EXPECT_EQ(get("VCX-20.Flag.Select Manual"), "True");
    EXPECT_EQ(get("VCX-20.Flag.Power ON/OFF"), "False");

    // Power on, then 2.0 % requested by twenty clicks on the power up-down's upper arrow.
    ASSERT_TRUE(manual.click("XPB11"));
    ASSERT_TRUE(until([&] { return get("VCX-20.Flag.Power ON/OFF") == "True"; }, 25s));
    EXPECT_EQ(manual.color("AVLL1"), ManualPanelColor::Green);
    // The Power button shows the source's power, the Shutter button the closed shutter's relay.
    EXPECT_TRUE(until([&] { return manual.color("XPB11") == ManualPanelColor::Green; }, 25s));
    EXPECT_EQ(manual.color("XPB15"), ManualPanelColor::Red);
    ASSERT_TRUE(until([&] { return manual.isEnabled("UD3"); }, 25s));
    for (int click = 0; click < 20; ++click) {
        EXPECT_TRUE(manual.clickUp("UD3"));
        run.runFor(150ms);
    }
    ASSERT_TRUE(until([&] { return number(get("VCX-20.Float.Power Request (%)")) == 2.0; }, 25s))
        << get("VCX-20.Float.Power Request (%)");
    EXPECT_EQ(panel("SrcPower"), "2.0");
    EXPECT_TRUE(until([&] { return number(g0(20)) == 2.0; }, 25s)) << "source power " << g0(20);
    // The crystal page's read-outs of the controller's rate and source power.
    EXPECT_TRUE(until([&] { return shown("Panel37") == "2.0"; }, 25s)) << shown("Panel37");
    EXPECT_EQ(shown("Panel35"), "0.0");
    // With the shutter closed the crystal sees nothing.
    EXPECT_EQ(number(g0(12)), 0.0);

    // Shutter open: the shutter flag switches the relay, its LED lights and the crystal sees the
    // source's 10 A/s.
    EXPECT_EQ(get(relayItem), "False");
    ASSERT_TRUE(manual.click("XPB15"));
    ASSERT_TRUE(until([&] { return get("VCX-20.Flag.Source 1 Shutter") == "True"; }, 25s));
    EXPECT_EQ(get(relayItem), "True");
    EXPECT_TRUE(until([&] { return manual.color("XPB15") == ManualPanelColor::Green; }, 25s));
    const auto relayLed = [&] { return manual.ioLed(IoTable::Relays, kShutterRelay); };
    const auto inPosition = [&] { return manual.ioLed(IoTable::Inputs, 4); };
    EXPECT_TRUE(until([&] { return relayLed() && inPosition(); }, 50s));
    EXPECT_EQ(ioStatusLines(run.session.ioTables(), IoTable::Relays, state.UserIONames)[kShutterRelay - 1].label,
              "SRC 1 Shutter");
    EXPECT_TRUE(until([&] { return number(g0(12)) > 0.0 && number(g0(11)) == 10.0; }, 25s)) << "rate " << g0(11);
    EXPECT_TRUE(until([&] { return shown("Panel35") == "10.0"; }, 25s)) << shown("Panel35");
    double thickness = 0.0;
    EXPECT_TRUE(until([&] { return parseNumber(shown("Panel36"), thickness) && thickness > 0.0; }, 25s))
        << shown("Panel36");

    // Crucible to pocket 3: two clicks on the crucible up-down's upper arrow, each sent on release.
    ASSERT_GE(manual.maximum("UD1"), 3);
    ASSERT_EQ(manual.position("UD1"), 1);
    ASSERT_TRUE(manual.clickUp("UD1"));
    ASSERT_TRUE(until([&] { return manual.isEnabled("UD1") && get("VCX-20.Number.Crucible-POS") == "2"; }, 25s));
    ASSERT_TRUE(manual.clickUp("UD1"));
    ASSERT_EQ(manual.position("UD1"), 3);
    ASSERT_TRUE(until([&] { return get("VCX-20.Number.Crucible-POS") == "3"; }, 25s));
    EXPECT_EQ(panel("Crucible"), "3");
    EXPECT_EQ(panel("Cruc_X"), "3");
    // While it moves the controller's "crucible in position" input is low and the reported crucible
    // reads ">>"; then the input is high again and the reported crucible is pocket 3.
    EXPECT_EQ(get("VCX-20.Input.IN 4"), "False");
    EXPECT_TRUE(until([&] { return !inPosition() && relayLed(); }, 50s));
    EXPECT_TRUE(until([&] { return shown("CrucFB") == ">>"; }, 25s)) << shown("CrucFB");
    EXPECT_TRUE(until([&] { return inPosition(); }, 50s));
    EXPECT_EQ(get("VCX-20.Input.IN 4"), "True");
    EXPECT_EQ(g0(49), "3");
    EXPECT_EQ(get("VCX-20.Flag.Crucible M1 Manual"), "False");
    EXPECT_TRUE(until([&] { return shown("CrucFB") == "3" && state.Status.SourceActPos[0] == "3"; }, 25s))
        << shown("CrucFB") << " " << state.Status.SourceActPos[0];

    // Zero: the crystal's thickness starts again from 0 (and grows on while the shutter is open).
    const double before = number(g0(12));
    ASSERT_GT(before, 0.05);
    ASSERT_TRUE(manual.click("XPB13"));
    EXPECT_EQ(panel("Panel36"), "0.000");
    EXPECT_TRUE(until([&] { return number(g0(12)) < before / 2; }, 25s)) << g0(12);
    EXPECT_EQ(get("VCX-20.Flag.ZERO Thickness"), "False");

    // Power off: no power, no rate, and the thickness holds.
    run.runFor(1500ms); // the buttons' one-second lock-out
    ASSERT_TRUE(manual.click("XPB11"));
    ASSERT_TRUE(until([&] { return get("VCX-20.Flag.Power ON/OFF") == "False"; }, 25s));
    EXPECT_EQ(manual.color("AVLL1"), ManualPanelColor::Red);
    EXPECT_EQ(panel("SrcPower"), "0.0");
    EXPECT_TRUE(until([&] { return manual.color("XPB11") == ManualPanelColor::Red; }, 25s));
    EXPECT_TRUE(until([&] { return number(g0(20)) == 0.0 && number(g0(11)) == 0.0; }, 25s))
        << "power " << g0(20) << " rate " << g0(11);
    EXPECT_TRUE(until([&] { return shown("Panel35") == "0.0" && shown("Panel37") == "0.0"; }, 25s))
        << shown("Panel35") << " " << shown("Panel37");
    const double held = number(g0(12));
    run.runFor(2500ms);
    EXPECT_EQ(number(g0(12)), held);
    // The shutter stays open until it is closed: its relay LED is still lit.
    EXPECT_TRUE(until([&] { return relayLed(); }, 50s));

    // No message for the operator, and no command failed (a failure is in the message log).
    for (const std::string& text : run.messages)
        ADD_FAILURE() << "message: " << text;
    for (const std::string& line : state.Messages.lines())
        if (line.find(" failed: ") != std::string::npos)
            ADD_FAILURE() << "message log: " << line;
}
