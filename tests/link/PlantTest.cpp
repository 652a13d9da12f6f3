// The simulated plant around the deposition: co-deposited sources, crystal heads and their
// failure, the source driven by hand, the pump-down and the gas flows; values are read back the
// way the monitor's status decoding reads them.
#include "ControllerModel.h"
#include "DepositionProcess.h"
#include "LayerUpload.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"
#include "monitor/model/MonitorFakes.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// The index is checked by at(), so a number outside the group's catalogue throws and fails the
// test instead of touching some other item.
const std::string& id(int group, int index)
{
    return opcGroupItems(OpcClientKind::Controller, group).at(static_cast<std::size_t>(index));
}

// A model and a process wired together. Tests act by writing items, let time pass with
// process.advance, and read the published items back as text.
struct Plant
{
    // Declared before process because members are built in this order and the process is
    // constructed on the model.
    ControllerModel model;
    DepositionProcess process;

    explicit Plant(DepositionProcess::Options options = {}) : process(model, options)
    {
        // Each write to the model is passed on to the process, so a flag can take effect inside
        // write(), before any time is advanced. The lambda holds this, so a Plant must stay where
        // it was built: a copy's callback would still drive the old object.
        model.onWrite = [this](const std::string& i, const std::string& v) { process.onWrite(i, v); };
    }
    std::string get(const std::string& item) const { return model.item(item).value; }
    std::string get(int index) const { return get(id(0, index)); }
    std::string get(int group, int index) const { return get(id(group, index)); }
    // Text that does not parse records a failure with the item's index and content, but the test
    // goes on with the returned value.
    double number(int index) const
    {
        double v = 0.0;
        EXPECT_TRUE(parseNumber(get(index), v)) << index << ": " << get(index);
        return v;
    }
    void write(int group, int index, const std::string& text)
    {
        // ASSERT_TRUE returns from this helper only. A refused write marks the test as failed, yet
        // the caller carries on with its next line.
        ASSERT_TRUE(model.write(id(group, index), text));
    }
    void write(const std::string& item, const std::string& text) { ASSERT_TRUE(model.write(item, text)); }
    // Begins a run. The run tests call it before upload(); an upload without it leaves the plant
    // in Standby, as the manual test checks.
    void start()
    {
        write(3, 3, "0");
        write(6, 59, "1");
        write(0, 41, "1");
    }
    // A layer as the monitor uploads it; co lists the second and third material (rate, soak power)
    // with the crystal roles thickness, first, second, third.
    void upload(const LayerSpec& l, std::vector<std::pair<double, double>> co = {},
                std::string sensorFail = "Stop", std::array<int, 4> roles = {1, 2, 3, 4})
    {
        for (const auto& [g, i, text] : layerUploadWrites(l)) {
            // In co-deposition the layer's own group 6 writes are held back. The role writes at
            // the end of upload() take their place, after groups 4 and 5 have been filled.
            if (g == 6 && !co.empty())
                continue;
            // Only item 39 of group 3 departs from the standard upload: it carries the action on a
            // sensor failure, "Stop" or "T&P".
            write(g, i, g == 3 && i == 39 ? sensorFail : text);
        }
        // Groups 4 and 5 hold the second and third material, so co[0] goes to group 4 and co[1] to
        // group 5. A group without an entry is still written, with an empty name and zero rate and
        // power, so nothing from an earlier layer remains.
        for (int g : {4, 5}) {
            const bool used = co.size() > static_cast<std::size_t>(g - 4);
            const auto [rate, power] = used ? co[static_cast<std::size_t>(g - 4)] : std::pair{0.0, 0.0};
            write(g, 0, used ? (g == 4 ? "M2" : "M3") : "");
            write(g, 3, "1.000");
            write(g, 4, formatFixed(rate, 1));
            write(g, 6, std::to_string(g - 1));
            write(g, 12, formatFixed(power, 1));
        }
        // Items 62 to 65 take the thickness role, the first material's role and one for each entry
        // of co. With one entry and the default roles they become 1, 2, 3, 0; with two, 1, 2, 3,
        // 4.
        if (!co.empty())
            for (int k = 0; k < 4; ++k)
                write(6, 62 + k,
                      k < static_cast<int>(co.size()) + 2 ? std::to_string(roles[static_cast<std::size_t>(k)])
                                                          : "0");
    }
    // Advances in 100 ms ticks until done() holds. The condition is tested before each tick, so no
    // time passes if it already holds, and once more after the last one. The default limit is 500
    // s of simulated time; running out returns false.
    bool runUntil(const std::function<bool()>& done, int maxTicks = 5000)
    {
        for (int t = 0; t < maxTicks; ++t) {
            if (done())
                return true;
            process.advance(100.0);
        }
        return done();
    }
    bool in(const std::string& state) const { return get(24) == state; }
};

// Runs the same layer with one and then two extra materials and checks rates, powers, shutter and
// crystal frequencies against sums worked out by hand.
TEST(Plant, CoDepositedSourcesFollowTheirSetPointsAndCrystals)
{
    for (const std::size_t materials : {2u, 3u}) {
        SCOPED_TRACE(materials);
        Plant p;
        p.start();
        std::vector<std::pair<double, double>> co{{2.0, 40.0}};
        if (materials == 3)
            co.push_back({1.0, 50.0});
        p.upload({1, "L", "Crystal", 0.2, 4.0, 2, 1}, co);
        ASSERT_TRUE(p.runUntil([&] { return p.in("Deposit"); }));
        // One more tick after the state change, so that the rates and powers read below come from
        // a full step of deposition.
        p.process.advance(100.0);
        EXPECT_NEAR(p.number(17), 4.0, 1e-9);
        EXPECT_NEAR(p.number(18), 2.0, 1e-9);
        EXPECT_NEAR(p.number(19), materials == 3 ? 1.0 : 0.0, 1e-9);
        EXPECT_NEAR(p.number(11), materials == 3 ? 7.0 : 6.0, 1e-9); // the thickness crystal sees all
        EXPECT_NEAR(p.number(20), 30.0, 1e-9);
        EXPECT_NEAR(p.number(21), 40.0, 1e-9);
        EXPECT_NEAR(p.number(22), materials == 3 ? 50.0 : 0.0, 1e-9);
        EXPECT_EQ(p.get("VCX-20.Flag.Source 3 Shutter"), "True");

        ASSERT_TRUE(p.runUntil([&] { return p.in("End of Layer"); }));
        const double total = p.process.crystalThicknessKA();
        EXPECT_GE(total, 0.2);
        // The layer ends on a tick boundary, so it may overshoot by one tick at most: 7 A/s for
        // 0.1 s is 0.7 A, or 7.0e-4 kA. With two materials the step is 6.0e-4, inside the same
        // bound.
        EXPECT_LT(total, 0.2 + 7.0e-4 + 1e-12);
        // Each crystal's fall follows its own film: thickness crystal all of it (density 2 and 1),
        // the rate crystals their own material's share.
        const double fall1 = 6.0e6 - p.number(7), fall2 = 6.0e6 - p.number(8), fall3 = 6.0e6 - p.number(9);
        // The summed rate; a material's part of the total thickness is its own rate divided by
        // this.
        const double share = materials == 3 ? 7.0 : 6.0;
        // A crystal falls by 815 Hz x density x kA. For two materials and a total of 0.2 kA, the
        // first gives 815 x 2 x 0.2 x 4/6 = 217.3 Hz and the second 815 x 1 x 0.2 x 2/6 = 54.3 Hz,
        // so the thickness crystal falls by 271.7 Hz.
        EXPECT_NEAR(fall2, 815.0 * 2.0 * total * 4.0 / share, 0.1);
        EXPECT_NEAR(fall3, 815.0 * 1.0 * total * 2.0 / share, 0.1);
        EXPECT_NEAR(fall1, fall2 + fall3 + (materials == 3 ? 815.0 * total / share : 0.0), 0.1);
        // With two materials the fourth crystal has no role and keeps its starting frequency.
        EXPECT_NEAR(p.number(10), materials == 3 ? 6.0e6 - 815.0 * total / share : 6.0e6, 0.1);
        EXPECT_EQ(p.get("VCX-20.Flag.Source 3 Shutter"), "False");
        EXPECT_NEAR(p.number(18), 0.0, 1e-12);
        p.process.advance(100.0);
        EXPECT_NEAR(p.number(21), 0.0, 1e-12); // the sources idle after the layer
    }
}

// Switches each head through its positions during a deposit. Type 2 goes round six positions, type
// 1 alternates between two, and type 0 stays at 1.
TEST(Plant, CrystalHeadsMoveToTheirNextPosition)
{
    struct Case
    {
        int sensor;
        const char* type;
        std::vector<std::string> positions; // after each switch
    };
    const Case cases[] = {
        {1, "2", {"2", "3", "4", "5", "6", "1"}},
        {1, "1", {"2", "1"}},
        {3, "2", {"2", "3", "4", "5", "6", "1"}},
        {2, "0", {"1"}},
    };
    // Indexed by position - 1 and read as a binary number with IN 1 as the highest bit: position 4
    // gives 3, which is FTT.
    const char* codes[] = {"FFF", "FFT", "FTF", "FTT", "TFF", "TFT"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sensor) + " type " + c.type);
        DepositionProcess::Options o;
        o.sensorSwitchMs = 300.0;
        Plant p(o);
        p.write("VCX-20.Number.Sensor " + std::to_string(c.sensor) + " Type", c.type);
        p.start();
        p.upload({1, "L", "Crystal", 1.0, 5.0, 0, 0});
        ASSERT_TRUE(p.runUntil([&] { return p.in("Deposit"); }));
        // Wears the first crystal before any switch: 1 s at 5 A/s is 0.005 kA, a fall of about 8
        // Hz. That is what later tells position 1 from a fresh crystal.
        p.process.advance(1000.0);
        for (const std::string& expected : c.positions) {
            p.write(6, 10 + c.sensor, "1");
            // A head that moved shows the new crystal's frequency, one back at 1 the worn one's.
            if (c.sensor == 1 && expected != "1") {
                EXPECT_EQ(p.get(7), "6000000.0");
            }
            // No time has been advanced since the write, so this and the checks below see what the
            // write itself did.
            EXPECT_EQ(p.get(6, 10 + c.sensor), "False"); // the flag is taken
            EXPECT_EQ(p.get(24), "Sensor Switching");
            EXPECT_EQ(p.get(44 + c.sensor), expected);
            if (c.sensor == 1 && std::string(c.type) == "2") {
                std::string code;
                for (int in = 1; in <= 3; ++in)
                    code += p.get("VCX-20.Input.IN " + std::to_string(in)) == "True" ? 'T' : 'F';
                EXPECT_EQ(code, codes[std::stoi(expected) - 1]);
            }
            // Longer than the 300 ms switch time, so the head has settled and the deposit has
            // resumed before the next switch is asked for.
            p.process.advance(400.0);
            EXPECT_EQ(p.get(24), "Deposit");
        }
        if (c.sensor == 1 && c.positions.back() == "1") {
            EXPECT_LT(p.number(7), 6.0e6);
        }
    }
}

// Fails the thickness sensor partway through a layer. With Stop the run halts, holds its thickness
// and finishes after a resume; with T&P it reaches the end without stopping.
TEST(Plant, AFailedSensorStopsOrGoesOnByTimeAndPower)
{
    struct Case
    {
        const char* name;
        const char* action;
        bool scripted; // else the crystal wears out below the alive limit
    };
    for (const Case& c : {Case{"scripted, Stop", "Stop", true}, Case{"scripted, T&P", "T&P", true},
                          Case{"worn out, Stop", "Stop", false}}) {
        SCOPED_TRACE(c.name);
        DepositionProcess::Options o;
        // The limit lies 815 x 2 x 0.06 = 97.8 Hz below a new crystal, so it is crossed at 0.06
        // kA, before the 0.1 kA layer is complete.
        if (!c.scripted)
            o.crystalAliveHz = 6.0e6 - 815.0 * 2.0 * 0.06; // dies at 0.06 kA
        Plant p(o);
        p.write("VCX-20.Number.Sensor 1 Type", "1");
        p.start();
        p.upload({1, "L", "Crystal", 0.1, 5.0, 0, 0}, {}, c.action);
        // 0.04 kA is well into the layer but still short of the 0.06 kA at which the worn case
        // fails.
        ASSERT_TRUE(p.runUntil([&] { return p.in("Deposit") && p.number(12) >= 0.04; }));
        if (c.scripted) {
            // A sensor number that does not exist is refused, and the run is left as it was.
            EXPECT_FALSE(p.process.failSensor(5));
            ASSERT_TRUE(p.process.failSensor(1));
        }
        if (std::string(c.action) == "Stop") {
            ASSERT_TRUE(p.runUntil([&] { return p.in("Process Stopped - Sensor Fail"); }, 200));
            EXPECT_EQ(p.get(27), "True");
            EXPECT_EQ(p.get("VCX-20.Flag.Source 2 Shutter"), "False");
            const double held = p.number(12);
            EXPECT_LT(held, 0.1);
            // Two seconds at 5 A/s would add 0.01 kA, so an unchanged reading shows that the
            // deposit has really stopped.
            p.process.advance(2000.0);
            EXPECT_EQ(p.number(12), held);
            if (!c.scripted) // a worn crystal is switched out before the run goes on
                p.write(6, 11, "1");
            // RESUME as the monitor sends it: flags cleared, the current thickness, AUTO on.
            p.write(0, 26, "0");
            p.write(0, 27, "0");
            // The thickness goes in before AUTO is switched on, so the layer continues from the
            // held value.
            p.write(3, 4, formatFixed(held, 4));
            p.write(3, 59, "1");
        }
        ASSERT_TRUE(p.runUntil([&] { return p.in("End of Layer"); }, 400));
        EXPECT_GE(p.process.crystalThicknessKA(), 0.1 - 1e-9);
        // One tick of overshoot at 5 A/s is 0.5 A, or 5e-4 kA.
        EXPECT_LT(p.process.crystalThicknessKA(), 0.1 + 5e-4 + 1e-12);
    }
}

TEST(Plant, ManualRoundTripDrivesSourceShutterCrucibleAndZero)
{
    DepositionProcess::Options o;
    o.crucibleMoveMs = 1000.0;
    Plant p(o);
    // Assigns relay 4 to the source 2 shutter; opening the shutter by hand must then show on
    // output REL 4.
    p.write("VCX-20.String.Relay-4", "SRC 2 Shutter");
    p.upload({1, "L", "Crystal", 0.5, 5.0, 0, 0}); // the manual layer names source 2; no run
    settleUpload(p.process);
    EXPECT_EQ(p.get(24), "Standby");

    p.write(6, 1, "1");
    p.write(6, 10, "50");
    p.process.advance(100.0);
    EXPECT_NEAR(p.number(20), 50.0, 1e-9);
    EXPECT_NEAR(p.number(11), 0.0, 1e-9); // the shutter is still shut
    p.write(6, 45, "1");
    EXPECT_EQ(p.get("VCX-20.Output.REL 4"), "True");
    p.process.advance(1000.0);
    EXPECT_NEAR(p.number(11), 5.0, 1e-9);
    // One second at 5 A/s is 5 A, which item 12 gives as 0.005 kA.
    EXPECT_NEAR(p.number(12), 0.005, 1e-9);

    p.write(6, 7, "3");
    p.write(6, 67, "1");
    // Only 100 ms of the 1000 ms move: IN 4 is off and the old position still stands. The next
    // advance carries the total past the move time, and the new position appears.
    p.process.advance(100.0);
    EXPECT_EQ(p.get("VCX-20.Input.IN 4"), "False");
    EXPECT_EQ(p.get(49), "0");
    p.process.advance(1000.0);
    EXPECT_EQ(p.get("VCX-20.Input.IN 4"), "True");
    EXPECT_EQ(p.get(49), "3");
    EXPECT_EQ(p.get(6, 67), "False");

    p.write(6, 9, "0");
    p.write(6, 6, "1");
    // The thickness is cleared by the write itself; the rate and power below need a tick after
    // manual mode is switched off.
    EXPECT_NEAR(p.number(12), 0.0, 1e-12);
    p.write(6, 1, "0");
    p.process.advance(100.0);
    EXPECT_NEAR(p.number(11), 0.0, 1e-12);
    EXPECT_NEAR(p.number(20), 0.0, 1e-12);

    p.write(3, 15, "4"); // the IAD pattern is kept as the controller's item
    EXPECT_EQ(p.get(3, 15), "4");
}

TEST(Plant, ACrucibleMoveCutShortByARestartFinishes)
{
    DepositionProcess::Options o;
    o.crucibleMoveMs = 1000.0;
    Plant p(o);
    p.write(4, 1, "2");
    p.write(6, 68, "1");
    // Built on the same model while the move is pending. It has only the kept items to go by, and
    // IN 4 must read False before it is advanced at all.
    DepositionProcess restarted(p.model, o); // a restart rebuilds the process over the kept items
    EXPECT_EQ(p.get("VCX-20.Input.IN 4"), "False");
    // Slightly more than a whole move time, enough even if the move begins again from the start.
    restarted.advance(1100.0);
    EXPECT_EQ(p.get(50), "2");
    EXPECT_EQ(p.get("VCX-20.Input.IN 4"), "True");
}

// The monitor's status decoding over the items the simulator publishes.
struct Monitor
{
    Monitor()
    {
        // Matches the gauge scale of the simulator, where counts = (log10 of the pressure + 11) x
        // 409.5.
        state.MonitorCalibration.PressureAdj = 11.0;
        state.MonitorCalibration.MFC1Size = 100.0;
        state.MonitorCalibration.MFC2Size = 200.0;
        // The jobs have empty bodies: their names are registered with the scheduler, but running
        // them does nothing.
        for (const char* job : {"LinkWatchdog", "NextLayer", "ProcessStop", "TIL1IL2"})
            scheduler.addJob(job, 250ms, [] {});
    }
    // Copies the items these tests need from the plant into the monitor's state, then runs one
    // decoding pass over them. Nothing is carried over by itself, so call it after each change to
    // be seen.
    void read(const Plant& p)
    {
        for (int item : {14, 15, 16, 45, 46, 47, 48, 86, 87, 88})
            state.Items.store(item, p.get(item), 192, {});
        decoder.tick();
    }
    // The order matters: the scheduler is built on the clock, and the decoder on all four members
    // above it.
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingStatusDisplay display;
    StatusDecoder decoder{state, scheduler, clock, display};
};

TEST(Plant, PressurePumpsDownAndGasFlowsLagTheirSetPoints)
{
    DepositionProcess::Options o;
    o.basePressureTorr = 1e-6;
    o.startPressureTorr = 1e-2;
    o.pumpDownS = 10.0;
    o.gasLagS = 2.0;
    Plant p(o);
    Monitor m;
    p.process.advance(100.0);
    m.read(p);
    const double early = m.state.Status.ChamberPressure;
    EXPECT_GT(early, 1e-3);
    p.process.advance(600000.0);
    m.read(p);
    // At 1e-6 Torr the gauge gives -6 + 11 = 5 volts, and 5 x 409.5 = 2047.5 counts.
    EXPECT_EQ(p.get(14), "2047.5");
    EXPECT_NEAR(m.state.Status.ChamberPressure, 1e-6, 1e-12);
    EXPECT_EQ(m.display.pressure, "5.000");

    // Gas 1: 50 sccm of a 100 sccm controller, gas 2: 50 of 200, switched on by hand.
    p.write(3, 57, "2047.5");
    p.write(3, 58, "1023.75");
    p.write(6, 5, "1");
    p.process.advance(2000.0);
    m.read(p);
    // 2 s is exactly one lag time, so the flow has covered 1 - 1/e of the way, about 31.6 sccm.
    EXPECT_NEAR(m.state.Status.GasFlowMeasured[0], 50.0 * (1.0 - std::exp(-1.0)), 0.01);
    EXPECT_NEAR(p.number(52), 5.0, 1e-9);
    // Thirty lag times, after which the remaining difference is far below the tolerance.
    p.process.advance(60000.0);
    m.read(p);
    EXPECT_NEAR(m.state.Status.GasFlowMeasured[0], 50.0, 0.01);
    EXPECT_NEAR(m.state.Status.GasFlowMeasured[1], 50.0, 0.01);
    p.write(6, 5, "0");
    p.process.advance(60000.0);
    m.read(p);
    EXPECT_NEAR(m.state.Status.GasFlowMeasured[0], 0.0, 0.01);
}

TEST(Plant, TheMonitorReadsTheCarouselPositionFromTheInputs)
{
    Plant p;
    Monitor m;
    m.state.LinkUp = true; // the source/sensor configuration is confirmed
    m.state.CtrlLastSourceSensorConfig = m.state.FileLastSourceSensorConfig = "stamp";
    m.state.MachineConfigItems[36] = "2";
    p.write("VCX-20.Number.Sensor 1 Type", "2");
    // The head starts at position 1, so the first switch shows 2 and the sixth comes back to 1. It
    // turns here without a run having been started.
    for (const char* label : {"2-6", "3-6", "4-6", "5-6", "6-6", "1-6"}) {
        p.write(6, 11, "1");
        m.read(p);
        EXPECT_EQ(m.display.sensorText[1], label);
    }
}

// With item 42 set, item 14 carries the pressure in Torr instead of gauge counts.
TEST(Plant, SimulationModePublishesTorr)
{
    DepositionProcess::Options o;
    o.basePressureTorr = 1e-6;
    o.startPressureTorr = 1e-2;
    Plant p(o);
    p.write(0, 42, "1");
    p.process.advance(100.0);
    double early = 0.0;
    ASSERT_TRUE(parseNumber(p.get(14), early));
    EXPECT_GT(early, 1e-3);
    p.process.advance(3600000.0);
    double late = 0.0;
    ASSERT_TRUE(parseNumber(p.get(14), late));
    // This value settles the unit: the same pressure in gauge counts would read 2047.5.
    EXPECT_NEAR(late, 1e-6, 1e-15);
}

} // namespace
