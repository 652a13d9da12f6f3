// The controller's deposition process driven through its model with fixed ticks, as the monitor's
// writes would drive it.
#include "ControllerModel.h"
#include "DepositionProcess.h"
#include "LayerUpload.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <ranges>
#include <sstream>

namespace {

const std::string& id(int group, int index)
{
    return opcGroupItems(OpcClientKind::Controller, group).at(static_cast<std::size_t>(index));
}

struct Controller
{
    ControllerModel model;
    RunTrace trace;
    DepositionProcess process;
    std::vector<std::string> states;
    int layerEndEdges = 0;
    std::string lastLayerEnd = "False";

    explicit Controller(DepositionProcess::Options options = {}) : process(model, options, &trace)
    {
        model.onWrite = [this](const std::string& i, const std::string& v) { process.onWrite(i, v); };
    }
    std::string get(int index) const { return model.item(id(0, index)).value; }
    double number(int index) const
    {
        double v = 0.0;
        EXPECT_TRUE(parseNumber(get(index), v)) << index << ": " << get(index);
        return v;
    }
    void write(int group, int index, const std::string& text)
    {
        ASSERT_TRUE(model.write(id(group, index), text));
    }
    void upload(const LayerSpec& l)
    {
        for (const auto& [g, i, text] : layerUploadWrites(l))
            write(g, i, text);
    }
    // Ticks of 100 ms until the condition holds; false after the limit.
    bool runUntil(const std::function<bool()>& done, int maxTicks = 5000)
    {
        for (int t = 0; t < maxTicks; ++t) {
            if (done())
                return true;
            process.advance(100.0);
            observe();
        }
        return done();
    }
    void observe()
    {
        const std::string s = get(24);
        if (states.empty() || states.back() != s)
            states.push_back(s);
        const std::string end = get(44);
        if (end == "True" && lastLayerEnd != "True")
            ++layerEndEdges;
        lastLayerEnd = end;
    }
    bool in(const std::string& state) const { return get(24) == state; }
    void start()
    {
        write(3, 3, "0");
        write(6, 59, "1");
        write(0, 41, "1");
    }
};

TEST(DepositionProcess, ThreeLayersEndByTheirTerminationRules)
{
    Controller c;
    c.start();
    EXPECT_EQ(c.get(24), "Process Started");

    // Optical: ramps and soak, then Deposit until the monitor writes Delta Thickness "0".
    c.upload({1, "L", "Auto", 0.1, 5.0, 2, 1});
    c.process.advance(400.0); // the upload has not settled yet
    EXPECT_EQ(c.get(24), "Process Started");
    ASSERT_TRUE(c.runUntil([&] { return c.in("Deposit") && c.number(25) >= 3000.0; }));
    EXPECT_EQ((std::vector<std::string>{"Process Started", "Rise 1", "Soak 1", "Deposit"}), c.states);
    EXPECT_NEAR(c.number(20), 30.0, 1e-9);
    EXPECT_NEAR(c.number(11), 5.0, 1e-9);
    c.write(3, 6, "0");
    c.observe();
    EXPECT_EQ(c.get(24), "End of Layer");
    EXPECT_EQ(c.layerEndEdges, 1);
    EXPECT_EQ(c.get(31), "L");
    EXPECT_EQ(c.get(32), "1");
    EXPECT_NEAR(c.number(36), c.process.crystalThicknessKA(), 1e-4);
    EXPECT_NEAR(c.number(34), c.number(25), 0.5);
    EXPECT_LT(c.number(39), 6.0e6); // the crystal's frequency fell with the film

    // Crystal: ends at target + Delta within one rate step.
    c.states.clear();
    c.upload({2, "H", "Crystal", 0.1, 5.0, 2, 1});
    EXPECT_EQ(c.get(44), "False"); // cleared by the upload's Layer END "0"
    ASSERT_TRUE(c.runUntil([&] { return c.in("End of Layer") && c.get(32) == "2"; }));
    const double step = 5.0 * 0.1 / 1000.0; // kA in one 100 ms tick
    EXPECT_GE(c.process.crystalThicknessKA(), 0.1);
    EXPECT_LT(c.process.crystalThicknessKA(), 0.1 + step + 1e-12);
    EXPECT_EQ(c.layerEndEdges, 2);
    EXPECT_EQ(c.get(32), "2");

    // Time and power: ends after target / rate of deposition, 20 s here.
    c.upload({3, "L", "T&P", 0.1, 5.0, 0, 0});
    ASSERT_TRUE(c.runUntil([&] { return c.in("End of Layer") && c.get(32) == "3"; }));
    EXPECT_NEAR(c.number(34), 20000.0, 0.5);
    EXPECT_NEAR(c.process.crystalThicknessKA(), 0.1, 1e-9);
    EXPECT_EQ(c.layerEndEdges, 3);
    c.runUntil([] { return false; }, 20);
    EXPECT_EQ(c.layerEndEdges, 3); // once per layer

    c.write(6, 60, "1");
    EXPECT_EQ(c.get(24), "Process End");
    EXPECT_EQ(c.get(41), "True");
    c.write(0, 41, "0");
    c.write(6, 60, "0");
    EXPECT_EQ(c.get(24), "Standby");

    int layers = 0;
    for (const std::string& line : c.trace.lines())
        layers += line.rfind("layer ", 0) == 0;
    EXPECT_EQ(layers, 3);
}

TEST(DepositionProcess, StopResumeAndAutoDepositionOff)
{
    Controller c;
    c.start();
    c.upload({1, "L", "Crystal", 0.1, 5.0, 1, 0});
    ASSERT_TRUE(c.runUntil([&] { return c.in("Deposit") && c.number(25) >= 5000.0; }));
    // STOP: AUTO-Deposition "0", then the monitor's stopped flag.
    c.write(3, 59, "0");
    c.write(0, 26, "1");
    EXPECT_EQ(c.get(24), "Process Stopped");
    EXPECT_EQ(c.model.item("VCX-20.Flag.Source 2 Shutter").value, "False");
    const double held = c.process.crystalThicknessKA();
    c.runUntil([] { return false; }, 30);
    EXPECT_EQ(c.process.crystalThicknessKA(), held);
    EXPECT_EQ(c.number(11), 0.0);
    // RESUME continues from the thickness written, straight into Deposit with the timer from 0.
    c.states.clear();
    c.write(0, 26, "0");
    c.write(0, 27, "0");
    c.write(3, 4, "0.030");
    c.write(3, 59, "1");
    c.observe();
    EXPECT_EQ(c.states, std::vector<std::string>{"Deposit"});
    EXPECT_EQ(c.number(25), 0.0);
    EXPECT_EQ(c.model.item("VCX-20.Flag.Source 2 Shutter").value, "True");
    ASSERT_TRUE(c.runUntil([&] { return c.in("End of Layer"); }));
    EXPECT_NEAR(c.number(34), (0.1 - 0.030) / 5.0 * 1e6, 100.0);

    // A layer uploaded with AUTO-Deposition "0" waits for RESUME and then ramps.
    c.states.clear();
    LayerSpec waiting{2, "H", "Crystal", 0.05, 5.0, 1, 0};
    waiting.autoDeposition = false;
    c.upload(waiting);
    c.runUntil([] { return false; }, 20);
    EXPECT_EQ(c.get(24), "Process Stopped");
    c.write(3, 4, "0.000");
    c.write(3, 59, "1");
    ASSERT_TRUE(c.runUntil([&] { return c.in("End of Layer") && c.get(32) == "2"; }));
    EXPECT_EQ(
        (std::vector<std::string>{"End of Layer", "Process Stopped", "Rise 1", "Deposit", "End of Layer"}),
        c.states);
}

TEST(DepositionProcess, AChipChangeShowsItsStateForTheChipsIdleTimeFirst)
{
    struct Case
    {
        const char* measurement;
        bool autoDeposition;
        double idleS;         // the idle time of this chip kind
        const char* afterward; // the state the layer goes on in
    };
    for (const Case k : {Case{"R", false, 8.0, "Process Stopped"}, Case{"T", true, 3.0, "Rise 1"}}) {
        SCOPED_TRACE(k.measurement);
        Controller c;
        c.write(2, 46, "8");
        c.write(2, 47, "3");
        c.start();
        LayerSpec layer{1, "L", "Auto", 0.1, 5.0, 1, 0};
        layer.autoDeposition = k.autoDeposition;
        layer.chipChange = true;
        layer.measurement = k.measurement;
        c.upload(layer);
        ASSERT_TRUE(c.runUntil([&] { return c.in("OM Chip Change / SO Idle Time"); }));
        const double from = c.process.simulatedMs();
        ASSERT_TRUE(c.runUntil([&] { return c.in(k.afterward); }));
        EXPECT_NEAR(c.process.simulatedMs() - from, k.idleS * 1000.0, 100.0);
        EXPECT_EQ(c.process.crystalThicknessKA(), 0.0); // nothing deposits during the change
    }
    // RESUME after the wait goes on without a second chip change.
    Controller c;
    c.write(2, 46, "8");
    c.start();
    LayerSpec waiting{1, "L", "Auto", 0.1, 5.0, 1, 0};
    waiting.autoDeposition = false;
    waiting.chipChange = true;
    c.upload(waiting);
    ASSERT_TRUE(c.runUntil([&] { return c.in("Process Stopped"); }));
    c.write(3, 59, "1");
    ASSERT_TRUE(c.runUntil([&] { return c.in("Deposit"); }));
    EXPECT_EQ((std::vector<std::string>{"Process Started", "OM Chip Change / SO Idle Time", "Process Stopped",
                                        "Rise 1", "Deposit"}),
              c.states);
}

TEST(DepositionProcess, StateSurvivesARestartThroughTheModel)
{
    Controller a;
    a.start();
    a.upload({1, "L", "Crystal", 0.2, 5.0, 0, 0});
    ASSERT_TRUE(a.runUntil([&] { return a.in("Deposit") && a.number(25) >= 10000.0; }));
    const double thickness = a.process.crystalThicknessKA();

    Controller b;
    b.model.write(id(0, 41), "1");
    b.process.restore(a.process.state());
    EXPECT_EQ(b.get(24), "Deposit");
    EXPECT_EQ(b.process.crystalThicknessKA(), thickness);
    EXPECT_NEAR(b.number(25), a.number(25), 0.5);
    // The deposit's rates are published at once, also after a step of no time.
    b.process.advance(0.0);
    EXPECT_EQ(b.get(11), a.get(11));
    EXPECT_EQ(b.get(17), a.get(17));
    ASSERT_TRUE(b.runUntil([&] { return b.in("End of Layer"); }));
    EXPECT_NEAR(b.process.crystalThicknessKA(), 0.2, 5.0 * 0.1 / 1000.0);
}

// With a trace file, every step appends a sample line of the values as published, stamped with the
// simulated and the monotonic time; samples stay out of the trace's kept lines.
TEST(DepositionProcess, AFileTraceSamplesEveryStepWithThePublishedValues)
{
    TempFolder folder("simtrace");
    const auto file = folder.path() / "trace.txt";
    ControllerModel model;
    RunTrace trace(file);
    DepositionProcess process(model, {}, &trace);
    model.onWrite = [&](const std::string& i, const std::string& v) { process.onWrite(i, v); };
    model.write(id(0, 41), "1");
    for (const auto& [g, i, text] : layerUploadWrites({1, "L", "Crystal", 0.2, 5.0, 0, 0}))
        model.write(id(g, i), text);
    for (int t = 0; t < 30; ++t) {
        process.setLinkUp(t < 20);
        process.advance(100.0);
    }
    std::ifstream in(file);
    std::vector<std::string> samples;
    int states = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("sample ", 0) == 0)
            samples.push_back(line);
        states += line.rfind("state ", 0) == 0;
    }
    ASSERT_EQ(samples.size(), 30u);
    EXPECT_EQ(states, int(trace.lines().size()));
    const auto field = [](const std::string& line, const std::string& key) {
        const auto at = line.find(" " + key + "=");
        if (at == std::string::npos)
            return std::string("?");
        const auto from = at + key.size() + 2;
        return key == "state" ? line.substr(from) : line.substr(from, line.find(' ', from) - from);
    };
    const std::string& last = samples.back();
    EXPECT_EQ(field(last, "thickness"), model.item(id(0, 12)).value);
    EXPECT_EQ(field(last, "rate"), "5.00");
    EXPECT_EQ(field(last, "state"), "Deposit");
    EXPECT_EQ(field(last, "link"), "0");
    EXPECT_EQ(field(samples[19], "link"), "1");
    EXPECT_EQ(field(last, "reading"), model.item(id(0, 23)).value);
    EXPECT_EQ(field(last, "xtal-hz"), model.item(id(0, 7)).value + "," + model.item(id(0, 8)).value + "," +
                                          model.item(id(0, 9)).value + "," + model.item(id(0, 10)).value);
    // "sample T MONO LAYER": simulated ms, monotonic ms rising, the layer once the upload settled.
    double previous = 0.0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        std::istringstream words(samples[k]);
        std::string kind, simText, monotonicText, layer;
        double sim = 0.0, monotonic = 0.0;
        words >> kind >> simText >> monotonicText >> layer;
        ASSERT_TRUE(parseNumber(simText, sim) && parseNumber(monotonicText, monotonic)) << samples[k];
        EXPECT_EQ(sim, 100.0 * double(k + 1));
        EXPECT_GE(monotonic, previous);
        EXPECT_EQ(layer, k < 5 ? "0" : "1") << samples[k];
        previous = monotonic;
    }
}

// An upload cut short by a restart settles again from the items the state file kept.
TEST(DepositionProcess, AnUploadInterruptedByARestartStillBegins)
{
    TempFolder folder("simstate");
    const auto file = folder.path() / "controller-state.json";
    {
        ControllerModel model(file);
        DepositionProcess process(model, {});
        model.onWrite = [&](const std::string& i, const std::string& v) { process.onWrite(i, v); };
        model.write(id(0, 41), "1");
        for (const auto& [g, i, text] : layerUploadWrites({4, "H", "Crystal", 0.1, 5.0, 0, 0}))
            model.write(id(g, i), text);
        model.processState = process.state();
        model.save();
    }
    ControllerModel model(file);
    ASSERT_FALSE(model.load());
    DepositionProcess process(model, {});
    process.restore(model.processState);
    settleUpload(process);
    EXPECT_EQ(model.item(id(0, 24)).value, "Deposit");
}

TEST(DepositionProcess, AStepOverAStallSettlesTheUploadOnlyAfterTheWritesQueuedMeanwhile)
{
    // The controller stalls for 2 s halfway through the upload: one step covers the stall, and the
    // rest of the upload (the rate among it) is read only after that step.
    Controller c;
    c.start();
    const auto writes = layerUploadWrites({1, "H", "Crystal", 0.1, 7.0, 0, 0});
    const auto rateWrite = std::find(writes.begin(), writes.end(), ItemWrite{3, 17, "7.0"});
    ASSERT_NE(rateWrite, writes.end());
    for (const auto& [g, i, text] : std::ranges::subrange(writes.begin(), rateWrite))
        c.write(g, i, text);
    c.process.advance(2000.0);
    EXPECT_EQ(c.get(24), "Process Started");
    for (const auto& [g, i, text] : std::ranges::subrange(rateWrite, writes.end()))
        c.write(g, i, text);
    ASSERT_TRUE(c.runUntil([&] { return c.in("Deposit"); }));
    EXPECT_NEAR(c.number(11), 7.0, 1e-9);
}

TEST(DepositionProcess, ALateStepEndsACrystalLayerWithinOneRateStep)
{
    // At 20x one 100 ms process step is 2 s of the plant's clock. A timer that fires ten steps late
    // just before the layer's end must not carry the layer on for the whole stall.
    DepositionProcess::Options options;
    options.timeScale = 20.0;
    options.rateNoisePct = 3.0;
    Controller c(options);
    c.start();
    const double target = 0.6, rate = 4.0;
    c.upload({1, "H", "Crystal", target, rate, 0, 0});
    const double stepSimMs = 100.0 * 20.0;
    const double rateStepKA = rate * 1.1 * stepSimMs / 1.0e6; // one step at 3 sigma of the noise
    for (int t = 0; t < 1000 && !(c.in("Deposit") && c.process.crystalThicknessKA() > target - 0.02); ++t)
        c.process.advance(stepSimMs);
    ASSERT_TRUE(c.in("Deposit"));
    c.process.advance(10 * stepSimMs);
    EXPECT_EQ(c.get(24), "End of Layer");
    EXPECT_GE(c.process.crystalThicknessKA(), target);
    EXPECT_LT(c.process.crystalThicknessKA(), target + rateStepKA);
}

TEST(DepositionProcess, AStartKeepsTheTraceAnEarlierStartLeftInTheFile)
{
    TempFolder folder("simtracekeep");
    const auto file = folder.path() / "run.trace";
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(file) << "state 0 0 Standby\nlayer 1 material=L\n";
    {
        RunTrace second(file);
        second.add("state 0 0 Standby");
    }
    EXPECT_EQ(read(folder.path() / "run.trace.1"), "state 0 0 Standby\nlayer 1 material=L\n");
    EXPECT_EQ(read(file), "state 0 0 Standby\n");
    {
        RunTrace third(file);
        third.add("state 5 0 Standby");
    }
    EXPECT_EQ(read(folder.path() / "run.trace.1"), "state 0 0 Standby\nlayer 1 material=L\n");
    EXPECT_EQ(read(folder.path() / "run.trace.2"), "state 0 0 Standby\n");
    EXPECT_EQ(read(file), "state 5 0 Standby\n");
}

} // namespace
