#include "monitor/model/run/OMTestSimulation.h"

#include "monitor/model/JobNames.h"
#include "core/numerics/ElementaryFunctions.h"
#include "core/numerics/RandomGenerator.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

using namespace std::chrono_literals;

namespace {

// Thicknesses compare with this much slack so that a sum of rate steps landing on the margin counts.
constexpr double kCompareSlackKA = 1e-9;

} // namespace

OMTestSimulation::OMTestSimulation(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                                   MonitorProcessModel& process, CommandSequencer& sequencer)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_process(process), m_sequencer(sequencer)
{
}

void OMTestSimulation::seedRun()
{
    std::uint64_t seed = m_state.RandomSeed;
    if (seed == 0)
        seed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.dateTime().time_since_epoch()).count());
    // Both halves of the generator need a state other than 0.
    const int x = static_cast<int>(1 + seed % 65535);
    const int y = static_cast<int>(1 + (seed / 65535) % 65535);
    SeedRandom(m_state.Random, x, y);
}

double OMTestSimulation::drawRate()
{
    const double r = m_state.Layer.LayerRateSetPoint;
    const double v = m_state.RateVariation;
    const std::int64_t lo = std::llround((r - r * v / 100.0) * 10000.0);
    const std::int64_t hi = std::llround((r + r * v / 100.0) * 10000.0);
    std::int64_t drawn = lo;
    if (hi > lo) {
        const auto span = static_cast<double>(hi - lo);
        drawn = lo + static_cast<std::int64_t>(std::floor(RandomUniform(m_state.Random) * span));
        if (drawn >= hi)
            drawn = hi - 1;
    }
    return static_cast<double>(drawn) / 10000.0;
}

void OMTestSimulation::depositTick()
{
    ControllerStatus& st = m_state.Status;
    st.RateMeasured = drawRate();
    double grown = st.RateMeasured / 5000.0;
    int elapsedMs = kTickMs;
    if (crystalTerminated()) {
        // The crystal closes the shutter at the target within the tick: a crystal layer never
        // grows past its target, nor at all once its end is under way.
        const double room =
            m_scheduler.isEnabled(job::kLayerTermination) ? 0.0 : std::max(0.0, st.LayerXtalTarget - st.ThicknessMeasured);
        if (grown > room) {
            elapsedMs = grown > 0.0 ? static_cast<int>(std::lround(kTickMs * room / grown)) : 0;
            grown = room;
        }
    }
    st.ThicknessMeasured += grown;
    st.DepositTimer += elapsedMs;
    recordErrorAnalysis();
    endCrystalLayer();
}

bool OMTestSimulation::crystalTerminated() const
{
    return crystalCutoff(m_process.runSheet.F1Book3.text(m_state.Layer.CurrentLayer, TermCol::Cutoff));
}

void OMTestSimulation::recordErrorAnalysis()
{
    MonitorState& s = m_state;
    GridSheet& grid = m_process.F1Book9;
    const int row = s.Layer.CurrentLayer;
    if (row >= 1) {
        const double thickness = s.Status.ThicknessMeasured;
        grid.setNumber(row, ErrorCol::DeltaThickness, (thickness - s.Status.LayerXtalTarget) * 100.0);
        if (s.OMSignalNoise == 0.0)
            grid.setNumber(row, ErrorCol::SignalToNoise, 80.0);
        else if (s.Status.OMSignal != 0.0)
            grid.setNumber(row, ErrorCol::SignalToNoise,
                           20.0 * CheckedLog10(s.Random, s.Status.OMSignal / s.OMSignalNoise));
        grid.setNumber(row, ErrorCol::DepositedThickness, thickness * 100.0);
        // Without a crystal tooling factor the scaled thickness has no value; the cell keeps its own.
        const double crystalTooling = grid.number(row, ErrorCol::CrystalTooling);
        if (crystalTooling != 0.0)
            grid.setNumber(row, ErrorCol::ScaledOMThickness,
                           grid.number(row, ErrorCol::DepositedThickness) *
                               grid.number(row, ErrorCol::OpticalTooling) / crystalTooling);
    }
    if (++s.MonitorLoopTick >= 2) {
        s.MonitorLoopTick = 0;
        m_scheduler.start(job::kOMTestSignal, 20ms);
    }
}

void OMTestSimulation::endCrystalLayer()
{
    const MonitorState& s = m_state;
    if (!crystalTerminated())
        return;
    if (s.Status.LayerXtalTarget - s.Status.ThicknessMeasured > kCrystalEndMarginKA + kCompareSlackKA)
        return;
    // The end-of-layer sequence runs once; asking again while it runs changes nothing.
    if (!m_scheduler.isEnabled(job::kLayerTermination))
        m_sequencer.terminateLayer();
}
