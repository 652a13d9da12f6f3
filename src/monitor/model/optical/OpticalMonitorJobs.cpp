#include "monitor/model/optical/OpticalMonitorJobs.h"

#include "monitor/model/JobNames.h"
#include "core/numerics/RandomGenerator.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The fit's settings that the monitor's settings and its window's edits change.
void applySettings(const MonitorState& state, OpticalFitSettings& s)
{
    if (state.MaxPDP > 0)
        s.maxPdp = state.MaxPDP;
    if (state.PDPQuarterWaveSegment > 0)
        s.quarterWaveSegmentPercent = state.PDPQuarterWaveSegment;
}

OpticalFitSettings settingsOf(const MonitorState& state)
{
    OpticalFitSettings s;
    applySettings(state, s);
    return s;
}

} // namespace

OpticalMonitorJobs::OpticalMonitorJobs(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                                       const MonitorProcessModel& process, CommandSequencer& sequencer,
                                       std::function<std::string()> statePanel,
                                       std::function<bool()> group0Active)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_process(process), m_sequencer(sequencer),
      m_statePanel(std::move(statePanel)), m_group0Active(std::move(group0Active)),
      m_fit(state, settingsOf(state)), m_termination(state)
{
    if (!m_scheduler.hasJob(job::kOpticalFit))
        m_scheduler.addJob(job::kOpticalFit, 500ms, [this] { fitTick(); });
    if (!m_scheduler.hasJob(kHoldJob))
        m_scheduler.addJob(kHoldJob, 100ms, [this] { holdTick(); });
}

bool OpticalMonitorJobs::opticallyTerminated() const
{
    const int r = m_state.Layer.CurrentLayer;
    const auto& sheet = m_process.runSheet;
    return sheet.F1Book1.number(r, BasicCol::CrystalThickness) != 0.0 &&
           !crystalCutoff(sheet.F1Book3.text(r, TermCol::Cutoff));
}

void OpticalMonitorJobs::fitTick()
{
    if (!opticallyTerminated())
        return;
    applySettings(m_state, m_fit.settings());
    const int r = m_state.Layer.CurrentLayer;
    OpticalFitInputs in;
    in.signal = m_state.Status.OMSignal;
    in.chartTimeMs = static_cast<std::int64_t>(m_state.Layer.OMChartTime);
    in.nowMs = m_clock.now().count();
    in.quarterWaves = m_process.runSheet.F1Book1.number(r, BasicCol::Qwot);
    in.material = m_process.runSheet.F1Book1.text(r, BasicCol::Material);
    in.signalKind = m_process.runSheet.F1Book1.text(r, BasicCol::SignalStart).starts_with("T")
                        ? SignalKind::Transmittance
                        : SignalKind::Reflectance;
    in.crystalKA = m_state.Status.ThicknessMeasured;
    if (in.quarterWaves > 0.0)
        in.crystalKAPerQuarterWave =
            m_process.runSheet.F1Book1.number(r, BasicCol::CrystalThickness) / 100.0 / in.quarterWaves;
    in.noisy = m_state.OMTestMode || m_state.Status.SimulationMode;
    in.noisePercent = m_state.OMSignalNoise;
    in.drawInteger = [this](std::int64_t lo, std::int64_t hi) {
        const auto drawn = lo + static_cast<std::int64_t>(
                                    std::floor(RandomUniform(m_state.Random) * static_cast<double>(hi - lo)));
        return std::min(drawn, hi - 1);
    };
    m_lastFit = m_fit.tick(in);
    if (m_lastFit.whileFilling)
        m_state.OMSignalPlotted = m_lastFit.y;
    ++m_fitCount;
    if (onFit)
        onFit();
}

bool OpticalMonitorJobs::stoppedByGuard()
{
    const int r = m_state.Layer.CurrentLayer;
    const double expectedNm = m_process.runSheet.F1Book1.number(r, BasicCol::CrystalThickness);
    const double measuredKA = m_state.Status.ThicknessMeasured;
    if (!onOverrun || !m_guard.passed(r, measuredKA, expectedNm))
        return false;
    if (!onOverrun(CrystalOverrunGuard::message(r, measuredKA, expectedNm, m_guard.boundKA())))
        return false;
    m_guard.stopped(measuredKA, expectedNm);
    return true;
}

void OpticalMonitorJobs::evaluate(bool omTest)
{
    if (!omTest && stoppedByGuard())
        return;
    TerminationInputs in;
    in.nowMs = m_clock.now().count();
    in.depositTimerMs = m_state.Status.DepositTimer;
    in.omSignal = m_state.Status.OMSignal;
    in.omTest = omTest;
    in.group0Active = m_group0Active && m_group0Active();
    in.holdRunning = m_scheduler.isEnabled(kHoldJob);
    in.intervalMs = static_cast<int>(m_scheduler.period(job::kOpticalFit).count());
    in.row = TerminationRow::fromGrid(m_process.runSheet.F1Book3, m_state.Layer.CurrentLayer);
    m_lastTermination = m_termination.tick(m_fit.fit(), in);
    if (m_fit.fit().unresolved)
        endByCrystal(omTest);
    const TerminationTick& t = m_lastTermination;
    // The fit job keeps sampling while the layer deposits.
    if (!m_scheduler.isEnabled(job::kOpticalFit))
        m_scheduler.setEnabled(job::kOpticalFit, true);
    if (t.evaluated && !omTest)
        m_state.OMSignalPlotted = m_state.TermSignal;
    if (t.startHold && !m_scheduler.isEnabled(kHoldJob)) {
        m_holdTicks = 0;
        m_scheduler.setEnabled(kHoldJob, true);
    }
    // Enabling the end-of-layer sequence again would restart it.
    if (t.terminate && !m_scheduler.isEnabled(job::kLayerTermination))
        m_sequencer.terminateLayer();
    ++m_evaluationCount;
    if (onEvaluation)
        onEvaluation();
}

void OpticalMonitorJobs::endByCrystal(bool omTest)
{
    TerminationTick& t = m_lastTermination;
    const int r = m_state.Layer.CurrentLayer;
    // The signal's decisions are not taken: its turning points fall between the samples.
    t.terminate = false;
    t.firedRules.clear();
    if (m_unresolvedNoted != r) {
        m_unresolvedNoted = r;
        if (!m_fit.fit().unresolvedBeforeStart)
            m_state.MessageLog.push_back(unresolvedLayerNote(r, m_fit.fit().measuredSamplesPerQuarterWave,
                                                             expectedCrystalKA(r)));
    }
    const bool enabled = m_termination.enabledFor(TerminationRow::fromGrid(m_process.runSheet.F1Book3, r));
    // The rate is in A/s, the thickness in kA: where the crystal will be when an end decided now
    // takes effect.
    const double aheadKA = m_state.Status.ThicknessMeasured +
                           m_state.Status.RateMeasured / 1000.0 * LayerTermination::kEndDelayMs / 1000.0;
    if (enabled && (omTest || (m_group0Active && m_group0Active())) && aheadKA >= expectedCrystalKA(r)) {
        t.terminate = true;
        t.firedRules = "X";
    }
}

double OpticalMonitorJobs::expectedCrystalKA(int row) const
{
    return m_process.runSheet.F1Book1.number(row, BasicCol::CrystalThickness) / 100.0;
}

void OpticalMonitorJobs::holdTick()
{
    const std::string state = m_statePanel ? m_statePanel() : std::string();
    const bool depositing = state == "Deposit" || state == "Deposit - OM Test";
    if (!depositing || ++m_holdTicks >= 60)
        m_scheduler.setEnabled(kHoldJob, false);
}
