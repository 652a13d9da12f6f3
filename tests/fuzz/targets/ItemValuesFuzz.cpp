#include "FuzzTarget.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/link/StatusDisplay.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/RunFlagsFixture.h"

using namespace std::chrono_literals;

namespace {

struct QuietDisplay : StatusDisplay
{
    void blankManualDisplays() override {}
    void showPressure(const std::string&) override {}
    void showOmReference(const std::string&) override {}
    void showOmSignal(const std::string&) override {}
    void showControlVoltage(int, const std::string&) override {}
    void showControllerSimulation(bool) override {}
    void showControllerStop() override {}
    void clearManualTarget() override {}
    void showSensorPosition(int, const std::string&, bool) override {}
    void enableCrystalSwitch(int, bool) override {}
};

} // namespace

// Controller group 0 values as the status decoding takes them from the item cache: each line of
// the input is one data change, its first byte choosing the item and the rest its text. A tick
// follows every eighth change and the last one, in local and then remote mode.
SV_FUZZ_TARGET(ItemValues)
{
    const std::string text = fuzzText(data, size);
    for (const int mode : {0, 1}) {
        MonitorState state;
        state.CommMode = mode;
        setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
        state.MonitorCalibration.MFC1Size = 100.0;
        state.MonitorCalibration.MFC2Size = 200.0;
        state.OMCalibMax = 100.0;
        VirtualClock clock;
        TimerScheduler scheduler(clock);
        for (const char* job : {StatusDecoder::kWatchdogJob, job::kNextLayer,
                                job::kProcessStop, job::kReloadLists})
            scheduler.addJob(job, 250ms, [] {});
        QuietDisplay display;
        StatusDecoder decoder(state, scheduler, clock, display);
        std::size_t at = 0;
        int changes = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            if (end > at) {
                const int item = static_cast<unsigned char>(text[at]) % 117;
                state.Items.store(item, text.substr(at + 1, end - at - 1), 192, {});
                if (++changes % 8 == 0)
                    decoder.tick();
            }
            at = end + 1;
        }
        decoder.tick();
    }
    return 0;
}
