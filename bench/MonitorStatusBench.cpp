// The monitor's live status views after a full refresh of the controller's main group (117 data
// changes into the item cache): one tick of each I/O indicator job (63 LEDs and the nine
// most-recent-layer read-outs), of both plant-function jobs and of the 117-row item list. The
// jobs run every 100-400 ms and should cost well under 2 ms together. The yardstick formats the
// 117 value texts as the item list shows them.

#include "YardstickRatioReporter.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/manual/PlantFunctionIndicators.h"
#include "monitor/model/run/SequencerDisplay.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

constexpr int kItems = 117;

// Value texts as the controller sends them; every flag flips between refreshes.
std::array<std::string, kItems> group0Values(bool phase)
{
    std::array<std::string, kItems> v;
    v[0] = "SIM 1.0";
    v[1] = "Coater 2";
    v[2] = "AR-Visible  Run# 1042";
    v[24] = "Deposit";
    for (int i = 3; i < 54; ++i)
        if (v[std::size_t(i)].empty())
            v[std::size_t(i)] = std::to_string(1000 + i) + "." + std::to_string(i % 10);
    v[31] = "TiO2";
    v[33] = "Deposit";
    v[34] = "3723600";
    for (int i = 54; i < kItems; ++i)
        v[std::size_t(i)] = ((i % 3) == 0) != phase ? "True" : "False";
    return v;
}

struct QuietIoDisplay : IoIndicatorDisplay
{
    void showIoLed(IoTable, int n, bool on) override { benchmark::DoNotOptimize(n + int(on)); }
    void showLastLayer(LastLayerPanel, const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
};

struct QuietSequencerDisplay : SequencerDisplay
{
    void showRunState(const std::string&) override {}
    void showCommandFailure(const std::string&) override {}
};

void BM_StatusViews(benchmark::State& bench)
{
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler(clock);
    RecordingOpcClient controller(OpcClientKind::Controller), companion(OpcClientKind::Companion),
        remote(OpcClientKind::Remote);
    MonitorClients clients(state, scheduler, clock, controller, companion, remote);
    QuietSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer(state, scheduler, clients, sequencerDisplay);
    ManualHardwareControl control(state, scheduler, sequencer);
    IoAssignmentTables io;
    io.write(IoTable::Outputs, 1, "Gas 1 On/Off", IoTextKind::Pick);
    io.write(IoTable::Relays, 1, "SRC 1 Shutter", IoTextKind::Setup);
    control.MapManualPanelInputs(io);
    QuietIoDisplay display;
    IoIndicatorJobs leds(state.Items, scheduler, display);
    PlantFunctionIndicators functions(state.Items, leds, control, scheduler, [] { return std::string("1"); });
    ItemListRefresh list(false);
    const auto stamp = std::chrono::system_clock::now();
    const std::array<std::array<std::string, kItems>, 2> values{group0Values(false), group0Values(true)};
    bool phase = false;
    for (auto _ : bench) {
        bench.PauseTiming();
        phase = !phase;
        for (int i = 0; i < kItems; ++i)
            clients.ClientGroup0Job(i, values[phase][std::size_t(i)], ItemQuality::Good, stamp);
        bench.ResumeTiming();
        leds.outputTick();
        leds.inputTick();
        leds.relayTick();
        leds.lastLayerTick();
        functions.outputTick();
        functions.relayTick();
        benchmark::DoNotOptimize(list.tick(state.Items, true).size());
    }
}
BENCHMARK(BM_StatusViews)->Repetitions(5);

void BM_StatusViews_Yardstick(benchmark::State& bench)
{
    const auto values = group0Values(false);
    std::array<std::string, kItems> shown;
    for (auto _ : bench) {
        for (int i = 0; i < kItems; ++i)
            shown[std::size_t(i)] = ItemListRefresh::formatValue(i, values[std::size_t(i)]);
        benchmark::DoNotOptimize(shown.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StatusViews_Yardstick)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
