#include "MonitorFakes.h"

#include "monitor/model/MonitorState.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// A decoder over a state whose cache the test fills, with the jobs it starts set up idle.
struct Decoding
{
    Decoding()
    {
        state.MonitorCalibration.PressureAdj = 11.0;
        state.MonitorCalibration.MFC1Size = 100.0;
        state.MonitorCalibration.MFC2Size = 200.0;
        state.OMCalibMin = 0.0;
        state.OMCalibMax = 100.0;
        for (const char* job : {"LinkWatchdog", "NextLayer", "ProcessStop", "TIL1IL2"})
            scheduler.addJob(job, 250ms, [] {});
    }
    void set(int item, const std::string& text) { state.Items.store(item, text, 192, {}); }
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingStatusDisplay display;
    StatusDecoder decoder{state, scheduler, clock, display};
};

struct ValueCase
{
    const char* name;
    bool simulation;
    int item;
    const char* text;
    std::function<void(const Decoding&)> check;
};

TEST(StatusDecoder, ConvertsControllerReadingsIntoPlantValues)
{
    const ValueCase cases[] = {
        {"pressure from gauge counts", false, 14, "2047.5",
         [](const Decoding& d) {
             EXPECT_NEAR(d.state.Status.ChamberPressure, 1e-6, 1e-18);
             EXPECT_EQ(d.display.pressure, "5.000");
         }},
        {"pressure of the simulated controller", true, 14, "2047.5",
         [](const Decoding& d) {
             EXPECT_EQ(d.state.Status.ChamberPressure, 2047.5);
             EXPECT_EQ(d.display.pressure, "14.311"); // log10(2047.5) + 11
         }},
        {"simulated pressure of zero: below the gauge's range", true, 14, "0",
         [](const Decoding& d) {
             EXPECT_EQ(d.state.Status.ChamberPressure, 0.0);
             EXPECT_EQ(d.display.pressure, "0.000");
         }},
        {"negative simulated pressure", true, 14, "-1e-6",
         [](const Decoding& d) { EXPECT_EQ(d.display.pressure, "0.000"); }},
        {"simulated pressure under the gauge's lowest reading", true, 14, "1e-13",
         [](const Decoding& d) { EXPECT_EQ(d.display.pressure, "0.000"); }},
        {"simulated pressure inside the gauge's range", true, 14, "1e-6",
         [](const Decoding& d) { EXPECT_EQ(d.display.pressure, "5.000"); }},
        {"optical monitor on a 0-100 calibration", false, 23, "2047.5",
         [](const Decoding& d) {
             EXPECT_DOUBLE_EQ(d.state.Status.OMRawSignal, 5.0);
             EXPECT_DOUBLE_EQ(d.state.Status.OMSignal, 50.0);
             EXPECT_EQ(d.display.omReference, "5.000");
             EXPECT_EQ(d.display.omSignal, "50.00");
         }},
        {"optical monitor of the simulated controller", true, 23, "2047.5",
         [](const Decoding& d) {
             EXPECT_EQ(d.display.omReference, "5.000");
             EXPECT_EQ(d.display.omSignal, " ");
         }},
        {"gas 1 flow in counts of the full scale", false, 15, "2047.5",
         [](const Decoding& d) { EXPECT_DOUBLE_EQ(d.state.Status.GasFlowMeasured[0], 50.0); }},
        {"gas 2 flow at full scale", false, 16, "4095",
         [](const Decoding& d) { EXPECT_DOUBLE_EQ(d.state.Status.GasFlowMeasured[1], 200.0); }},
        {"heartbeat", false, 5, "1234",
         [](const Decoding& d) {
             EXPECT_EQ(d.state.CommCounter, 1234);
             EXPECT_TRUE(d.scheduler.isEnabled("LinkWatchdog"));
         }},
        {"crucible position 0 reads blank", false, 50, "0",
         [](const Decoding& d) { EXPECT_EQ(d.state.Status.SourceActPos[1], " "); }},
        {"control voltage", false, 53, "2.5",
         [](const Decoding& d) { EXPECT_EQ(d.display.controlVoltage.at(2), "2.500"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoding d;
        if (c.simulation) {
            d.set(42, "True");
            d.decoder.tick();
            EXPECT_EQ(d.display.simulationShown, 1);
        }
        d.set(c.item, c.text);
        d.decoder.tick();
        c.check(d);
        EXPECT_FALSE(d.state.Items.ItemChanged[static_cast<std::size_t>(c.item)]);
    }
}

TEST(StatusDecoder, AMalformedTextSkipsOnlyItsItem)
{
    Decoding d;
    setRunFlags(d.state, [](RunFlags& f) { f.ProcessRunning = true; });
    d.set(14, "2047.5");
    d.decoder.tick();
    d.set(14, "12,3x");
    d.set(27, "True");
    d.set(44, "True");
    d.decoder.tick();
    EXPECT_NEAR(d.state.Status.ChamberPressure, 1e-6, 1e-18); // old value kept
    EXPECT_EQ(d.display.controllerStops, 1);                  // item 27 decoded on the same tick
    EXPECT_TRUE(d.scheduler.isEnabled("ProcessStop"));
    EXPECT_TRUE(d.scheduler.isEnabled("NextLayer")); // item 44 as well
    ASSERT_EQ(d.state.Messages.lines().size(), 1u);
    EXPECT_NE(d.state.Messages.lines()[0].find("12,3x"), std::string::npos);

    // Not retried on every tick, and noted once while it stays unreadable.
    d.decoder.tick();
    d.set(14, "12,3x");
    d.decoder.tick();
    EXPECT_EQ(d.state.Messages.lines().size(), 1u);
    d.set(14, "409.5");
    d.decoder.tick();
    EXPECT_NEAR(d.state.Status.ChamberPressure, 1e-10, 1e-22);
}

// A controller's text holding a NUL, a control character or bytes that are not UTF-8 reaches the
// message log escaped: one line of valid, printable UTF-8.
TEST(StatusDecoder, AnUnreadableValueIsNotedEscaped)
{
    using namespace std::string_literals;
    Decoding d;
    d.set(14, "1.5\0\x1B[2J\xFF\n"s);
    d.decoder.tick();
    ASSERT_EQ(d.state.Messages.lines().size(), 1u);
    EXPECT_EQ(d.state.Messages.lines()[0],
              "Controller item 14 is not a number: \"1.5\\x00\\x1B[2J\\xFF\\x0A\"; its last value is kept");
}

// A controller that held the file's configuration and comes back with other stamps (started again
// without its state) is said to need the upload; the first stamps after Connect, the same stamps
// again and the stamps of an upload in progress are not.
TEST(StatusDecoder, AControllerThatLostTheConfigurationItHeldSaysItMustBeUploaded)
{
    Decoding d;
    d.state.FileLastIOAssignment = "14.12.2026 10:00:00";
    d.state.FileLastSourceSensorConfig = "14.12.2026 10:00:05";
    const auto report = [&](const std::string& io, const std::string& config) {
        d.set(3, io);
        d.set(4, config);
        d.decoder.tick();
    };
    report("", "");
    report(d.state.FileLastIOAssignment, d.state.FileLastSourceSensorConfig);
    report(d.state.FileLastIOAssignment, d.state.FileLastSourceSensorConfig);
    EXPECT_TRUE(d.display.notes.empty());

    report("", d.state.FileLastSourceSensorConfig);
    ASSERT_EQ(d.display.notes,
              std::vector<std::string>{"The controller no longer holds the machine's I/O assignment: upload it on "
                                       "Connections > VCX-20 Configuration before the next START."});
    EXPECT_EQ(d.state.Messages.lines(), d.display.notes);
    report("", "");
    EXPECT_EQ(d.display.notes.size(), 2u);
    EXPECT_NE(d.display.notes[1].find("source/sensor configuration"), std::string::npos);

    // An upload sends the controller its new stamp before the file takes it.
    report(d.state.FileLastIOAssignment, d.state.FileLastSourceSensorConfig);
    d.state.SequencerBusy = true;
    report("14.12.2026 11:00:00", d.state.FileLastSourceSensorConfig);
    EXPECT_EQ(d.display.notes.size(), 2u);
}

TEST(StatusDecoder, LayerEndRequestsTheNextLayerOncePerReport)
{
    Decoding d;
    d.set(44, "True");
    d.decoder.tick();
    EXPECT_FALSE(d.scheduler.isEnabled("NextLayer")); // no run in progress

    setRunFlags(d.state, [](RunFlags& f) {
        f.ProcessRunning = true;
        f.NextLayerState = 9;
    });
    d.set(44, "True");
    d.decoder.tick();
    EXPECT_TRUE(d.scheduler.isEnabled("NextLayer"));
    EXPECT_EQ(d.scheduler.period("NextLayer"), 100ms);
    EXPECT_EQ(d.state.NextLayerState, -1);
    EXPECT_EQ(d.state.RunMode, "Auto");
    EXPECT_TRUE(d.state.ProcessStopped);
    EXPECT_EQ(d.display.manualTargetCleared, 1);

    // The sequencing runs and ends; the same report delivered again is not a new layer end.
    d.scheduler.setEnabled("NextLayer", false);
    d.set(44, "True");
    d.decoder.tick();
    EXPECT_FALSE(d.scheduler.isEnabled("NextLayer"));

    // The controller clears the flag at the next layer and reports the next end.
    d.set(44, "False");
    d.decoder.tick();
    d.set(44, "True");
    d.decoder.tick();
    EXPECT_TRUE(d.scheduler.isEnabled("NextLayer"));
}

TEST(StatusDecoder, RunFlagsAndRemoteMode)
{
    Decoding d;
    setRunFlags(d.state, [](RunFlags& f) { f.ProcessRunning = true; });
    d.set(41, "False");
    d.decoder.tick();
    EXPECT_FALSE(d.state.ProcessRunning);

    Decoding remote;
    remote.state.CommMode = 1;
    for (int item : {5, 11, 12, 24, 25})
        remote.set(item, "77");
    remote.set(42, "True");
    remote.decoder.tick();
    EXPECT_EQ(remote.state.CommCounter, 0);
    EXPECT_EQ(remote.state.Status.RateMeasured, 0.0);
    EXPECT_EQ(remote.state.Status.DMStateText, "");
    EXPECT_FALSE(remote.scheduler.isEnabled("LinkWatchdog"));
    EXPECT_EQ(remote.display.simulationShown, -1);
    for (int item : {5, 11, 12, 24, 25, 42})
        EXPECT_FALSE(remote.state.Items.ItemChanged[static_cast<std::size_t>(item)]);
}

TEST(StatusDecoder, SensorLabelsAndCrystalSwitches)
{
    Decoding d;
    d.state.MachineConfigItems[36] = "2"; // sensor 1: six-position carousel
    d.state.MachineConfigItems[37] = "1"; // sensor 2: two-position changer
    d.state.MachineConfigItems[38] = "0";
    d.state.MachineConfigItems[39] = "2";
    d.set(45, "9"); // not used for a carousel on sensor 1
    d.set(46, "2");
    d.set(48, "5");
    d.set(87, "True"); // IN 2: off/on/off
    d.decoder.tick();
    for (int sensor = 1; sensor <= 4; ++sensor) {
        EXPECT_EQ(d.display.sensorText[sensor], "0-0"); // configuration not confirmed
        EXPECT_FALSE(d.display.sensorEnabled[sensor]);
        EXPECT_FALSE(d.display.crystalSwitch[sensor]);
    }

    d.state.LinkUp = true;
    d.state.CtrlLastSourceSensorConfig = d.state.FileLastSourceSensorConfig = "stamp";
    d.decoder.tick();
    EXPECT_EQ(d.display.sensorText[1], "3-6");
    EXPECT_EQ(d.display.sensorText[2], "2-2");
    EXPECT_EQ(d.display.sensorText[3], "1-1");
    EXPECT_EQ(d.display.sensorText[4], "5-6");
    EXPECT_TRUE(d.display.crystalSwitch[1]);
    EXPECT_TRUE(d.display.crystalSwitch[2]);
    EXPECT_FALSE(d.display.crystalSwitch[3]);

    // A pattern the carousel does not use leaves the label; a run under way locks the switches.
    d.set(86, "True");
    d.set(88, "True"); // on/on/on
    d.state.RunSheetName = "AR-Coat";
    d.decoder.startOffered = [] { return false; };
    d.decoder.tick();
    EXPECT_EQ(d.display.sensorText[1], "3-6");
    EXPECT_FALSE(d.display.crystalSwitch[1]);
}

} // namespace

TEST(StatusDecoder, AControllerStopCountsOnlyWhileTheRunsLayerGoesOn)
{
    // The operator's STOP has stopped the layer already, RESET is stepping, or no run: the
    // controller's "Process Stopped" is no stop of its own.
    struct Case
    {
        const char* name;
        bool running, stopped, resetting;
        int stops;
    };
    const Case cases[] = {{"depositing", true, false, false, 1},
                          {"stopped by the operator", true, true, false, 0},
                          {"resetting", true, false, true, 0},
                          {"no run", false, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoding d;
        setRunFlags(d.state, [&](RunFlags& f) {
            f.ProcessRunning = c.running;
            f.ProcessStopped = c.stopped;
            f.ResetInProgress = c.resetting;
        });
        d.set(27, "True");
        d.decoder.tick();
        EXPECT_EQ(d.display.controllerStops, c.stops);
        EXPECT_EQ(d.scheduler.isEnabled("ProcessStop"), c.stops == 1);
    }
}

TEST(StatusDecoder, CountersOutsideTheirTypeAreRefusedLikeANonNumber)
{
    // The heartbeat (item 5) and the deposit timer (item 25) are the controller's unsigned 32-bit
    // counter and timer items.
    struct Case
    {
        const char* text;
        bool taken;
    };
    const Case cases[] = {{"4294967295", true},          {"4294967296", false}, {"-1", false},
                          {"99999999999999999999", false}, {"0", true},         {"12x", false}};
    for (const int item : {5, 25}) {
        for (const Case& c : cases) {
            Decoding d;
            d.set(item, "41");
            d.decoder.tick();
            d.set(item, c.text);
            d.decoder.tick();
            const std::int64_t value = item == 5 ? d.state.CommCounter : d.state.Status.DepositTimer;
            SCOPED_TRACE(std::to_string(item) + " " + c.text);
            if (c.taken) {
                EXPECT_EQ(std::to_string(value), c.text);
                EXPECT_TRUE(d.state.Messages.lines().empty());
            } else {
                EXPECT_EQ(value, 41); // the last value is kept
                ASSERT_EQ(d.state.Messages.lines().size(), 1u);
                EXPECT_NE(d.state.Messages.lines()[0].find("item " + std::to_string(item)), std::string::npos);
                EXPECT_NE(d.state.Messages.lines()[0].find(std::string("\"") + c.text + "\""), std::string::npos);
                EXPECT_NE(d.state.Messages.lines()[0].find("last value is kept"), std::string::npos);
            }
        }
    }
    // Noted once while it stays out of range, and taken again once it is back.
    Decoding d;
    d.set(5, "4294967296");
    d.decoder.tick();
    d.set(5, "4294967297");
    d.decoder.tick();
    EXPECT_EQ(d.state.Messages.lines().size(), 1u);
    EXPECT_NE(d.state.Messages.lines()[0].find("outside the range of its type"), std::string::npos);
    d.set(5, "7");
    d.decoder.tick();
    EXPECT_EQ(d.state.CommCounter, 7);
}
