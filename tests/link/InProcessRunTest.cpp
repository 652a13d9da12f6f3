// The controller simulator in-process: on a clock the test moves, reached by an item client
// through the in-process link, with the link's faults injected. No sockets, no waiting.
#include "CompanionStore.h"
#include "ControllerSimulator.h"
#include "InProcessLink.h"
#include "InProcessOpcClient.h"
#include "LayerUpload.h"
#include "OpticalScenario.h"
#include "SimulationLoop.h"

#include "common/Clock.h"
#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "link/OpcCatalogue.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace std::chrono_literals;

const std::string& id(int group, int index)
{
    return opcGroupItems(OpcClientKind::Controller, group).at(static_cast<std::size_t>(index));
}

std::string fileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One optical layer's truth, so that the reading's noise is part of the run too.
const char* kScenario = R"(noise=1.5
layer=1 wavelength=552 chip=new incident=1.0 substrate=1.52 exit=1.0 sides=1 angle=0 polarization=S
        signal=R tooling=95 min=0 max=10 offset=0 nk:L=1.38,0
)";

// The controller, its link and the monitor's controller client on one clock, with what the client
// saw of group 0: the latest values and a line per data change.
struct InProcessRig
{
    ManualClock clock;
    RunTrace trace;
    ControllerSimulator controller;
    InProcessLink link;
    InProcessOpcClient client;
    SimulationLoop loop;
    std::map<int, std::string> seen;
    std::map<int, ItemQuality> quality;
    std::vector<std::string> changes;
    int connects = 0, disconnects = 0;

    InProcessRig(ControllerSimulator::Options options, const std::filesystem::path& traceFile = {})
        : trace(traceFile), controller(clock, withClockStamps(std::move(options), clock), &trace),
          link(controller, clock), client(OpcClientKind::Controller, link), loop(clock)
    {
        loop.add(controller);
        loop.add(link);
        client.onConnect = [this] { ++connects; };
        client.onDisconnect = [this] { ++disconnects; };
        client.group(0).onDataChange = [this](int i, const std::string& v, ItemQuality q, ItemClock::time_point t) {
            seen[i] = v;
            quality[i] = q;
            changes.push_back(std::to_string(clock.now().count()) + " " + std::to_string(i) + " " + v + " " +
                              std::to_string(qualityByte(q)) + " " +
                              std::to_string(t.time_since_epoch() / std::chrono::milliseconds(1)));
        };
    }
    static ControllerSimulator::Options withClockStamps(ControllerSimulator::Options o, const Clock& clock)
    {
        o.plant.monotonicMs = [&clock] { return static_cast<double>(clock.now().count()); };
        return o;
    }
    bool connect()
    {
        client.connectToServer();
        return loop.runUntil([this] { return client.isConnected(); }, 1s);
    }
    void write(int group, int index, const std::string& text) { client.group(group).writeItem(index, text); }
    void start()
    {
        write(3, 3, "0");
        write(6, 59, "1");
        write(0, 41, "1");
    }
    void upload(const LayerSpec& l)
    {
        for (const auto& [g, i, text] : layerUploadWrites(l))
            write(g, i, text);
    }
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        return loop.runUntil(done, limit);
    }
    std::string state() { return seen[24]; }
    double number(int index)
    {
        double v = 0.0;
        parseNumber(seen[index], v);
        return v;
    }
};

// Intervals given in real time take the clock's time at its rate: at 10x a 100 ms step is 1 s of
// clock time, and the upload's 500 ms settling 5 s.
TEST(ControllerSimulator, RealIntervalsTakeClockTimeAtTheClocksRate)
{
    ManualClock clock;
    clock.setRate(10.0);
    ControllerSimulator controller(clock, {});
    SimulationLoop loop(clock);
    loop.add(controller);
    EXPECT_EQ(controller.nextDue(), 1000ms);
    controller.write(id(3, 3), "0");
    controller.write(id(6, 59), "1");
    controller.write(id(0, 41), "1");
    for (const auto& [g, i, text] : layerUploadWrites({1, "L", "T&P", 0.1, 5.0, 2, 0}))
        controller.write(id(g, i), text);
    loop.advance(5000ms);
    EXPECT_EQ(controller.item(id(0, 24)).value, "Process Started"); // settling: 500 ms have not passed
    loop.advance(1000ms);
    EXPECT_EQ(controller.item(id(0, 24)).value, "Rise 1"); // from 5 s, when the upload settled
    // 2 s of ramp and 20 s of deposit at the set point from 5 s, in steps of 1 s of clock time;
    // the time-and-power layer ends on the step after its time is full.
    int steps = 0;
    while (controller.item(id(0, 24)).value != "End of Layer" && steps < 100) {
        loop.step();
        ++steps;
    }
    EXPECT_EQ(steps, 22);
    EXPECT_EQ(clock.now(), 28000ms);
    EXPECT_EQ(controller.item(id(0, 34)).value, "20000");
    EXPECT_EQ(controller.item(id(0, 5)).value, "28"); // one beat per clock second
}

// A layer uploaded, started and ended through the client, on the clock alone; a seed gives the
// same trace to the byte and the same data changes, another seed another run.
TEST(InProcessRun, ALayerRunsTheSameForTheSameSeed)
{
    TempFolder folder("inprocess");
    const OpticalScenario scenario = parseOpticalScenario(kScenario);
    const auto run = [&](std::uint64_t seed, const std::string& name) {
        ControllerSimulator::Options o;
        o.plant.scenario = &scenario;
        o.plant.seed = seed;
        o.plant.rateNoisePct = 5.0;
        InProcessRig rig(o, folder.path() / name);
        EXPECT_TRUE(rig.connect());
        EXPECT_EQ(rig.connects, 1);
        EXPECT_EQ(rig.state(), "Standby"); // the first refresh of group 0
        rig.start();
        rig.upload({1, "L", "Crystal", 0.5, 5.0, 2, 1});
        EXPECT_TRUE(rig.until([&] { return rig.seen[44] == "True"; }, 300s));
        EXPECT_EQ(rig.state(), "End of Layer");
        EXPECT_GE(rig.controller.process().crystalThicknessKA(), 0.5);
        EXPECT_NE(rig.seen[23], "0"); // readings were published
        rig.loop.advance(2s);
        return std::make_pair(fileText(folder.path() / name), rig.changes);
    };
    const auto [first, firstChanges] = run(7, "a.trace");
    const auto [second, secondChanges] = run(7, "b.trace");
    const auto [other, otherChanges] = run(8, "c.trace");
    EXPECT_GT(first.size(), 10000u);
    EXPECT_NE(first.find("\nlayer 1 material=L crystal-kA="), std::string::npos);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstChanges, secondChanges);
    EXPECT_NE(first, other);
}

// The faults through the in-process link: a frozen heartbeat, bad quality, writes ignored, a link
// drop (the deposition goes on, connecting fails until the server is back) and a server restart
// from the state file (the process pauses and goes on where it stood).
TEST(InProcessRun, TheLinksFaultsReachTheClient)
{
    TempFolder folder("inprocessfaults");
    ControllerSimulator::Options o;
    o.stateFile = folder.path() / "controller-state.json";
    InProcessRig rig(o);
    ASSERT_TRUE(rig.connect());
    rig.start();
    rig.upload({1, "H", "Crystal", 0.4, 5.0, 0, 0});
    ASSERT_TRUE(rig.until([&] { return rig.state() == "Deposit"; }, 5s));

    // Frozen heartbeat: the counter stands for 3 s, then rises again.
    ASSERT_TRUE(rig.controller.command("freeze-heartbeat", "3")->succeeded);
    rig.loop.advance(400ms);
    const std::string frozen = rig.seen[5];
    rig.loop.advance(2500ms);
    EXPECT_EQ(rig.seen[5], frozen);
    rig.loop.advance(500ms);
    EXPECT_NE(rig.seen[5], frozen);

    // Bad quality on the thickness until it is served good again.
    ASSERT_TRUE(rig.controller.command("quality", id(0, 12), "24")->succeeded);
    rig.loop.advance(400ms);
    EXPECT_EQ(rig.quality[12], ItemQuality::Bad);
    ASSERT_TRUE(rig.controller.command("quality", id(0, 12), "192")->succeeded);
    rig.loop.advance(400ms);
    EXPECT_EQ(rig.quality[12], ItemQuality::Good);
    EXPECT_FALSE(rig.controller.command("quality", "no such item", "24")->succeeded);

    // Writes ignored for 1 s: each is answered as written and changes nothing; then they count.
    const std::string spare = id(0, StatusItem::kSpareFlag);
    ASSERT_EQ(rig.controller.item(spare).value, "False");
    ASSERT_TRUE(rig.controller.command("ignore-writes", "1")->succeeded);
    rig.loop.advance(900ms);
    EXPECT_TRUE(rig.controller.write(spare, "True"));
    EXPECT_EQ(rig.controller.item(spare).value, "False");
    rig.loop.advance(100ms);
    EXPECT_TRUE(rig.controller.write(spare, "True"));
    EXPECT_EQ(rig.controller.item(spare).value, "True");
    EXPECT_TRUE(rig.controller.write(spare, "False"));

    // Link drop for 2 s: the client loses its connection; a write meanwhile is lost, a connection
    // is refused; the deposition goes on.
    ASSERT_TRUE(rig.controller.command("drop-link", "2")->succeeded);
    rig.loop.step();
    EXPECT_EQ(rig.disconnects, 1);
    EXPECT_FALSE(rig.client.isConnected());
    EXPECT_FALSE(rig.controller.serverUp());
    const double before = rig.controller.process().crystalThicknessKA();
    rig.loop.advance(1s);
    rig.client.connectToServer();
    rig.loop.advance(100ms);
    EXPECT_FALSE(rig.client.isActive());
    EXPECT_EQ(rig.connects, 1);
    EXPECT_GT(rig.controller.process().crystalThicknessKA(), before);
    rig.loop.advance(1s);
    ASSERT_TRUE(rig.controller.serverUp());
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.connects, 2);
    EXPECT_EQ(rig.state(), "Deposit");

    // Restart for 1 s: the model comes back from the state file; the process stood still.
    ASSERT_TRUE(rig.controller.command("restart", "1")->succeeded);
    rig.loop.step();
    EXPECT_EQ(rig.disconnects, 2);
    const double atRestart = rig.controller.process().crystalThicknessKA();
    const std::int64_t heartbeat = rig.controller.model().heartbeat();
    const ControllerModel* oldModel = &rig.controller.model();
    rig.loop.advance(900ms);
    EXPECT_FALSE(rig.controller.serverUp());
    EXPECT_EQ(rig.controller.process().crystalThicknessKA(), atRestart);
    rig.loop.advance(100ms);
    ASSERT_TRUE(rig.controller.serverUp());
    EXPECT_NE(&rig.controller.model(), oldModel);
    EXPECT_EQ(rig.controller.model().heartbeat(), heartbeat); // it goes on from the count it had
    EXPECT_EQ(rig.controller.process().crystalThicknessKA(), atRestart);
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.state(), "Deposit");
    ASSERT_TRUE(rig.until([&] { return rig.seen[44] == "True"; }, 120s));
    EXPECT_NEAR(rig.controller.process().crystalThicknessKA(), 0.4, 5.0 * 0.1 / 1000.0 + 1e-12);

    std::vector<std::string> faults;
    for (const std::string& line : rig.trace.lines())
        if (line.rfind("fault ", 0) == 0)
            faults.push_back(line.substr(line.find(' ', 6) + 1));
    EXPECT_EQ(faults, (std::vector<std::string>{"freeze-heartbeat 3000ms", "quality-24 " + id(0, 12),
                                                "quality-192 " + id(0, 12), "ignore-writes 1000ms",
                                                "write-ignored " + spare + "=True", "drop-link 2000ms",
                                                "restart 1000ms"}));
}

// The monitor's three clients on one loop: the controller's on the controller's link, the
// companion's and the remote mirror's on a companion store's link; what one writes the other sees.
TEST(InProcessRun, TheThreeClientsOfTheMonitorShareOneLoop)
{
    ManualClock clock;
    ControllerSimulator controller(clock, {});
    CompanionStore companion(&clock);
    InProcessLink controllerLink(controller, clock);
    InProcessLink companionLink(companion, clock);
    InProcessOpcClient client(OpcClientKind::Controller, controllerLink);
    InProcessOpcClient client2(OpcClientKind::Companion, companionLink);
    InProcessOpcClient client3(OpcClientKind::Remote, companionLink);
    SimulationLoop loop(clock);
    loop.add(controller);
    loop.add(controllerLink);
    loop.add(companionLink);
    std::string mirrored;
    client3.group(0).onDataChange = [&](int i, const std::string& v, ItemQuality, ItemClock::time_point) {
        if (i == 13)
            mirrored = v;
    };
    for (InProcessOpcClient* c : {&client, &client2, &client3})
        c->connectToServer();
    client3.group(0).setActive(true);
    ASSERT_TRUE(loop.runUntil([&] { return client.isConnected() && client2.isConnected() && client3.isConnected(); }, 1s));
    client2.group(0).writeItem(13, "4"); // the layer number the monitor publishes
    client2.group(2).writeItem(0, "1");  // "show the server's window"
    loop.advance(600ms);
    EXPECT_EQ(mirrored, "4");
    EXPECT_EQ(companion.windowRequests(), 1);
    // The controller's link going down leaves the companion's clients connected.
    ASSERT_TRUE(controller.command("drop-link", "1")->succeeded);
    loop.advance(10ms);
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client2.isConnected() && client3.isConnected());
}

// Faults scheduled by their text at a time from now, and texts that are not faults.
TEST(ControllerSimulator, ScheduledFaultsHappenAtTheirTime)
{
    ManualClock clock;
    RunTrace trace;
    ControllerSimulator controller(clock, {}, &trace);
    SimulationLoop loop(clock);
    loop.add(controller);
    EXPECT_TRUE(controller.scheduleFault("drop-link@5:2"));
    EXPECT_TRUE(controller.scheduleFault("quality@0:" + id(0, 12)));
    for (const char* bad : {"drop-link", "drop-link@x:2", "melt@3", "restart@-1"})
        EXPECT_FALSE(controller.scheduleFault(bad)) << bad;
    loop.advance(0ms);
    EXPECT_EQ(controller.item(id(0, 12)).quality, svlink::Quality::Bad);
    loop.advance(4999ms);
    EXPECT_TRUE(controller.serverUp());
    loop.advance(1ms);
    EXPECT_FALSE(controller.serverUp());
    loop.advance(2000ms);
    EXPECT_TRUE(controller.serverUp());
    ASSERT_EQ(trace.lines().size(), 3u);
    EXPECT_EQ(trace.lines()[2], "fault 5000 drop-link 2000ms");
}

} // namespace
