// A full refresh of the controller's main group (117 data changes into the item cache) followed by
// one tick of the status decoding. The group updates every 300 ms; the pair should cost well under
// a millisecond so that the user-interface thread never falls behind the controller. The
// yardstick copies the 117 value texts.

#include "YardstickRatioReporter.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/link/StatusDisplay.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

// Sends 117 generated texts one by one through MonitorClients, then lets StatusDecoder decode them
// in one tick. Both are built on the same MonitorState, scheduler and virtual clock, set up once
// before timing starts. QuietDisplay stands where the window would be, so no drawing is measured.
// The yardstick assigns texts from the same generator to a second array.
constexpr int kItems = 117;

// Value texts as the controller sends them: names and stamps, counters, measurements, flags.
std::array<std::string, kItems> group0Values(long long heartbeat)
{
    // The broad loop fills items 6 to 53 first and single items are then overwritten, so the order
    // must stay.
    std::array<std::string, kItems> v;
    v[0] = "SIM 1.0";
    v[1] = "Coater 2";
    v[2] = "AR-Visible  Run# 1042";
    v[3] = "12.12.2026 17:30:00";
    v[4] = "12.12.2026 17:31:00";
    v[5] = std::to_string(heartbeat);
    // Item 17, for example, becomes "1017.7".
    for (int i = 6; i < 54; ++i)
        v[static_cast<std::size_t>(i)] = std::to_string(1000 + i) + "." + std::to_string(i % 10);
    v[24] = "Deposit";
    for (int i : {13, 26, 27, 28, 29, 30, 40, 41, 42, 43, 44})
        v[static_cast<std::size_t>(i)] = "False";
    // Items 54, 57 and so on up to 114 are "True": 21 of these 63 flags.
    for (int i = 54; i < kItems; ++i)
        v[static_cast<std::size_t>(i)] = (i % 3) == 0 ? "True" : "False";
    return v;
}

// Takes the decoder's output without a widget. The texts go to DoNotOptimize so that the compiler
// can't drop the work of making them.
struct QuietDisplay : StatusDisplay
{
    void blankManualDisplays() override {}
    void showPressure(const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
    void showOmReference(const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
    void showOmSignal(const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
    void showControlVoltage(int, const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
    void showControllerSimulation(bool) override {}
    void showControllerStop() override {}
    void clearManualTarget() override {}
    void showSensorPosition(int, const std::string& t, bool) override { benchmark::DoNotOptimize(t.data()); }
    void enableCrystalSwitch(int, bool) override {}
};

void BM_Group0Refresh(benchmark::State& bench)
{
    MonitorState state;
    state.MonitorCalibration.PressureAdj = 11.0;
    state.MachineConfigItems[36] = "2";
    state.MachineConfigItems[37] = "1";
    VirtualClock clock;
    TimerScheduler scheduler(clock);
    RecordingOpcClient controller(OpcClientKind::Controller), companion(OpcClientKind::Companion),
        remote(OpcClientKind::Remote);
    MonitorClients clients(state, scheduler, clock, controller, companion, remote);
    QuietDisplay display;
    StatusDecoder decoder(state, scheduler, clock, display);
    long long heartbeat = 0;
    // Taken once, so reading the system clock stays out of the timing.
    const auto stamp = std::chrono::system_clock::now();
    auto values = group0Values(heartbeat);
    for (auto _ : bench) {
        // The heartbeat is the one text that differs from pass to pass; the first pass sends "1",
        // and the other 116 items repeat.
        values[5] = std::to_string(++heartbeat);
        for (int i = 0; i < kItems; ++i)
            clients.ClientGroup0Job(i, values[static_cast<std::size_t>(i)], ItemQuality::Good, stamp);
        // Comes after the whole group, so each tick sees a complete refresh.
        decoder.tick();
        benchmark::DoNotOptimize(state.Status.ChamberPressure);
    }
}
// Five repetitions make the library report mean, median and standard deviation as well.
BENCHMARK(BM_Group0Refresh)->Repetitions(5);

void BM_Group0Refresh_Yardstick(benchmark::State& bench)
{
    const auto values = group0Values(1);
    // Lives outside the loop, so later passes assign into strings that already have room and the
    // timing is of copying alone.
    std::array<std::string, kItems> copy;
    for (auto _ : bench) {
        for (int i = 0; i < kItems; ++i)
            copy[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(i)];
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied texts as read, so it can't remove the assignments.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Group0Refresh_Yardstick)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
