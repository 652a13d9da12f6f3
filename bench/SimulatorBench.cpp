// One 300 ms tick of the controller simulator while the 40th layer of a chip deposits: the
// process step with the optical reading (the engine's one-layer update) and the 117 items of the
// controller's main group read as the link server reads them for its data changes. At 1x the
// tick comes every 300 ms (under 1 ms keeps the simulator below 1 % of a core), at 20x it must
// still keep up. The yardstick is the engine's full product of the same 40-layer chip.

#include "YardstickRatioReporter.h"

#include "ControllerModel.h"
#include "DepositionProcess.h"
#include "OpticalScenario.h"

#include "link/OpcCatalogue.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <map>
#include <string>

namespace {

constexpr int kLayers = 40;

const OpticalScenario& scenario()
{
    static const OpticalScenario s = parseOpticalScenario(
        "noise=1.5 seed=3\n"
        "layer=40 wavelength=550 chip=new substrate=1.52 signal=T polarization=Ave angle=8 nk:H=2.3,0.0005 "
        "nk:L=1.46,0\n");
    return s;
}

std::string text(double v)
{
    char buffer[40];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// The material and true thickness of the chip's layer i (1-based).
std::pair<std::string, double> chipLayer(int i)
{
    return {i % 2 ? "H" : "L", i % 2 ? 59.8 + 0.1 * (i % 5) : 94.2 - 0.1 * (i % 3)};
}

std::map<std::string, std::string> depositingLayer40()
{
    std::map<std::string, std::string> s;
    s["phase"] = "5"; // Deposit
    s["active"] = "1";
    s["layer-number"] = "40";
    s["layer-material"] = chipLayer(kLayers).first;
    s["layer-termination"] = "Crystal";
    s["layer-target"] = "100000";
    s["layer-rate"] = "5";
    s["layer-density"] = "4.2";
    s["layer-source"] = "1";
    s["layer-crystal"] = "1";
    s["layer-auto"] = "1";
    s["chip-nm"] = "12.5";
    s["thickness-ka"] = "0.125";
    std::string chip;
    for (int i = 1; i < kLayers; ++i)
        chip += chipLayer(i).first + "\x1f" + text(chipLayer(i).second) + "\x1e";
    s["chip"] = chip;
    return s;
}

void BM_SimulatorTick(benchmark::State& bench)
{
    ControllerModel model;
    DepositionProcess::Options o;
    o.scenario = &scenario();
    o.rateNoisePct = 1.0;
    DepositionProcess process(model, o);
    process.restore(depositingLayer40());
    const auto& ids = opcGroupItems(OpcClientKind::Controller, 0);
    for (auto _ : bench) {
        process.advance(300.0);
        for (const std::string& id : ids) {
            const StoredItem item = model.item(id);
            benchmark::DoNotOptimize(item.value.data());
        }
        if (process.phase() != DepositionProcess::Phase::Deposit) {
            bench.SkipWithError("the layer left Deposit");
            break;
        }
    }
    bench.counters["items"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_SimulatorTick)->Repetitions(5);

void BM_SimulatorTick_Yardstick(benchmark::State& bench)
{
    const ScenarioLayer& layer = scenario().layers.front();
    std::vector<ChipOptics::Deposited> below;
    for (int i = 1; i < kLayers; ++i)
        below.push_back({chipLayer(i).first, chipLayer(i).second});
    ChipOptics optics;
    double d = 10.0;
    for (auto _ : bench) {
        optics.start(layer, below, chipLayer(kLayers).first);
        d += 0.01;
        benchmark::DoNotOptimize(optics.signalAt(d)); // the first point: the full product
    }
}
BENCHMARK(BM_SimulatorTick_Yardstick)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
