#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/optical/OpticalPageFeed.h"

#include "monitor/model/JobNames.h"
#include "core/numerics/RandomGenerator.h"
#include "monitor/model/Clock.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "plant/model/RunSheetRules.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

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

// The reference's swing [%] between two crystal thicknesses of a layer expected to end at
// `expectedKA` (the reference runs over the layer in even steps of thickness).
double referenceSwing(const std::vector<double>& reference, double fromKA, double toKA, double expectedKA)
{
    const double lastPoint = static_cast<double>(reference.size() - 1);
    const auto point = [&](double ka) {
        return static_cast<std::ptrdiff_t>(std::clamp(std::floor(ka / expectedKA * lastPoint), 0.0, lastPoint));
    };
    const auto from = point(fromKA), to = point(toKA);
    if (to < from)
        return 0.0;
    const auto [low, high] = std::minmax_element(reference.begin() + from, reference.begin() + to + 1);
    return *high - *low;
}

// How far the reference says the signal moved where the layer's samples saw it: from the layer's
// first sample to its newest, less the growth over its longest pause in sampling (a lost link), over
// which no sample saw the signal move (the layer's first sample itself may come only after one).
double sampledReferenceSwing(const OpticalFitState& f, const std::vector<double>& reference, double expectedKA)
{
    if (f.recentSamples.empty())
        return 0.0;
    const double firstKA = f.crystalKAAtGrowth(0.0);
    if (!(f.pauseToKA > f.pauseFromKA))
        return referenceSwing(reference, firstKA, f.lastCrystalKA, expectedKA);
    return std::max(referenceSwing(reference, firstKA, f.crystalKAAtGrowth(f.pauseFromKA), expectedKA),
                    referenceSwing(reference, f.crystalKAAtGrowth(f.pauseToKA), f.lastCrystalKA, expectedKA));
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
    if (!m_scheduler.hasJob(kTimedEndJob))
        m_scheduler.addJob(kTimedEndJob, 25ms, [this] { timedEndTick(); });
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
    // While a link the layer was sampled over is down, or its return not yet checked, the readings
    // are the last ones held: no sample is taken, and the first after the link comes back follows
    // a pause in sampling. The optical-monitor test samples without a link. Until the controller's
    // thickness is taken again (the status decoding may run after the check's end) the signal
    // would be paired with the thickness at the loss: no sample either.
    const bool linkLost = !m_state.OMTestMode && m_sampledLinked && !m_state.LinkLabelOn;
    if (linkLost || m_state.ReconnectCheckPending || m_state.Status.ThicknessWithheld) {
        m_samplingWithheld = true;
        return;
    }
    m_sampledLinked = m_state.LinkLabelOn;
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
    // The layer's index at the monitor's wavelength, from its quarter wave's thickness there.
    const double quarterWaveNm = m_process.runSheet.F1Book1.number(r, BasicCol::QuarterWaveThickness);
    if (quarterWaveNm > 0.0)
        in.largestPole = largestPoleOf(
            indexOfQuarterWave(m_process.runSheet.F1Book1.number(r, BasicCol::MonitorWavelength),
                               quarterWaveNm),
            m_process.runSheet.parameter(ParamRow::Aoi));
    in.crystalKA = m_state.Status.ThicknessMeasured;
    in.reportedRate = m_state.Status.RateMeasured;
    in.afterPause = m_samplingWithheld;
    m_samplingWithheld = false;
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
    if (m_lastFit.windowCreated) {
        m_handedLayer = 0;
        m_flatStoppedLayer = m_timedEndLayer = m_missedEndNoted = m_distrustedModelLayer = m_outageHandedLayer = 0;
    }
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
    // Where the crystal will be when a stop decided now takes effect (the stop block's steps and
    // up to one evaluation): the controller stops at the bound, not past it, and the next bound is
    // reckoned from there.
    const double measuredKA = m_state.Status.ThicknessMeasured + m_state.Status.RateMeasured / 1.0e6 *
                                                                     (kStopDelayMs + LayerTermination::kEvaluationMs);
    if (!onStopLayer || !m_guard.passed(r, measuredKA, expectedNm))
        return false;
    if (!onStopLayer(CrystalOverrunGuard::message(r, measuredKA, expectedNm, m_guard.boundKA())))
        return false;
    m_guard.stopped(measuredKA, expectedNm);
    return true;
}

bool OpticalMonitorJobs::stoppedForFlatSignal()
{
    const int r = m_state.Layer.CurrentLayer;
    const OpticalFitState& f = m_fit.fit();
    const std::vector<double>& reference = m_state.Layer.Reference.signal;
    const double expectedKA = expectedCrystalKA(r);
    // A layer too fast for the sampling ends by the crystal: its samples cannot show its swing.
    if (!onStopLayer || m_flatStoppedLayer == r || !(expectedKA > 0.0) || reference.size() < 2 || !f.swingStarted ||
        f.unresolved)
        return false;
    // The swing is the samples' own: it is judged over the share of the layer they span (the crystal
    // at the newest sample), not the crystal's reading now, which after a pause in sampling (a lost
    // link) is ahead of every sample.
    const double share = f.lastCrystalKA / expectedKA;
    if (share < kFlatCheckShare)
        return false;
    const double expectedMove = sampledReferenceSwing(f, reference, expectedKA);
    if (expectedMove < std::max(kFlatFloorPercent, LayerTermination::kTurnNoiseSigmas * f.noiseSigma) ||
        f.signalSwing >= kFlatShare * expectedMove)
        return false;
    if (!onStopLayer(flatSignalNote(r, f.signalSwing, expectedMove)))
        return false;
    m_flatStoppedLayer = r;
    return true;
}

std::string OpticalMonitorJobs::flatSignalNote(int row, double movedPercent, double expectedMovePercent) const
{
    const double expectedKA = expectedCrystalKA(row);
    return "Layer " + std::to_string(row) + " stopped: its optical signal stays at " +
           formatFixed(m_state.Status.OMSignal, 2) + " % (moved " + formatFixed(movedPercent, 2) +
           " %) while its crystal has grown " + formatFixed(m_state.Status.ThicknessMeasured, 3) + " kA of its expected " +
           formatFixed(expectedKA, 3) + " kA, over which the signal should have moved " +
           formatFixed(expectedMovePercent, 2) +
           " %. The monitor chip is likely taking no coating (its shutter closed, the chip out of the beam or at "
           "the wrong position) or the reading is stuck: check the chip and the monitor's light path. RESUME "
           "continues the layer; a manual thickness target confirmed before RESUME ends it there by the crystal.";
}

void OpticalMonitorJobs::evaluate(bool omTest)
{
    if (!omTest && (stoppedByGuard() || stoppedForFlatSignal()))
        return;
    // Until the layer's first sample the fit is the last layer's (a layer the controller's crystal
    // ended never ran the end-of-layer steps that clear it): nothing is decided on it, nor is the
    // layer's end reckoned from it.
    const bool sampled = m_state.Layer.OMSampleTick > 1;
    if (!sampled)
        m_state.OMFitReady = false;
    TerminationInputs in;
    in.nowMs = m_clock.now().count();
    // A wait over a pause in sampling (between layers, STOP, a lost link) is no lateness.
    noteEvaluationGap(in.nowMs, !m_scheduler.isEnabled(job::kOpticalFit));
    in.depositTimerMs = m_state.Status.DepositTimer;
    in.omSignal = m_state.Status.OMSignal;
    in.omTest = omTest;
    in.group0Active = m_group0Active && m_group0Active();
    in.holdRunning = m_scheduler.isEnabled(kHoldJob);
    in.intervalMs = static_cast<int>(m_scheduler.period(job::kOpticalFit).count());
    in.row = TerminationRow::fromGrid(m_process.runSheet.F1Book3, m_state.Layer.CurrentLayer);
    m_lastTermination = m_termination.tick(m_fit.fit(), in);
    if (sampled) {
        if (m_fit.fit().unresolved)
            endByCrystal(omTest);
        else if (untaughtModelEndPassed())
            distrustModelEnd(omTest, crystalAheadKA());
        else if (blindAtItsEnd()) {
            if (turnsHiddenByOutage())
                m_outageHandedLayer = m_state.Layer.CurrentLayer;
            endByCrystal(omTest, modelNotReadyNote(m_state.Layer.CurrentLayer, crystalEndKA(m_state.Layer.CurrentLayer)));
        }
        else
            planTimedEnd(in);
    }
    // A layer whose end the controller holds is left to it, unless it has plainly missed it.
    if (m_handedLayer == m_state.Layer.CurrentLayer)
        takeBackMissedEnd();
    const TerminationTick& t = m_lastTermination;
    // The fit job keeps sampling while the layer deposits.
    if (!m_scheduler.isEnabled(job::kOpticalFit)) {
        m_scheduler.setEnabled(job::kOpticalFit, true);
        m_samplingWithheld = true;
    }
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

bool OpticalMonitorJobs::blindAtItsEnd() const
{
    // A fit window too short for a sound fit leaves the end to the signal model; a turning point
    // needs the reading's noise measured (its fresh readings: the controller refreshes them less
    // often than a fast layer's samples come). Where the layer nears the run sheet's end with the
    // model still not ready, or its turning point still uncountable, nothing else would judge it:
    // the crystal ends it, handed over while an evaluation can still act however late they come.
    if (!signalBlind())
        return false;
    const double reachKA = crystalAheadKA() + m_state.Status.RateMeasured / 1.0e6 * handOverLeadMs();
    return m_handedLayer == m_state.Layer.CurrentLayer || reachKA >= crystalEndKA(m_state.Layer.CurrentLayer);
}

bool OpticalMonitorJobs::fitNotReady() const
{
    // The window fills once per layer; a fit withheld over a pause (a STOP, a lost link) is judged
    // by the rules that follow the pause.
    const int tick = m_state.Layer.OMSampleTick;
    return !m_state.OMFitReady && tick > 1 && !m_fit.fit().windowFilledAt(tick);
}

bool OpticalMonitorJobs::modelMissingOnAShortWindow() const
{
    const OpticalFitState& f = m_fit.fit();
    return !f.modelReady && f.PDPCount < OpticalPageFeed::kFewestFitSamples && f.PDPCount > 0;
}

double OpticalMonitorJobs::untaughtEndOff(double endKA) const
{
    const double runSheetKA = crystalEndKA(m_state.Layer.CurrentLayer);
    return m_fit.periodUntaught() && runSheetKA > 0.0 ? std::abs(endKA / runSheetKA - 1.0) : 0.0;
}

bool OpticalMonitorJobs::untaughtModelEndPassed() const
{
    // The model has not ended the layer, so its end is further still.
    const double runSheetKA = crystalEndKA(m_state.Layer.CurrentLayer);
    return m_fit.periodUntaught() && crystalAheadKA() > runSheetKA * (1.0 + kUntaughtEndSpread);
}

double OpticalMonitorJobs::taughtTurnSpread(double atKA, double targetKA) const
{
    const OpticalFitState& f = m_fit.fit();
    return f.modelPeriodTaught && targetKA > 0.0 ? f.modelExtremumSpreadKA(atKA) / targetKA : 0.0;
}

bool OpticalMonitorJobs::signalBlind() const
{
    const int r = m_state.Layer.CurrentLayer;
    if (fitNotReady() || modelMissingOnAShortWindow() || m_distrustedModelLayer == r ||
        m_outageHandedLayer == r || turnsHiddenByOutage())
        return true;
    const TerminationRow row = TerminationRow::fromGrid(m_process.runSheet.F1Book3, r);
    return row.cycles >= 1.0 && !m_state.Layer.SkipCycles && !m_fit.fit().noiseKnown;
}

bool OpticalMonitorJobs::turnsHiddenByOutage() const
{
    // The turns passed unseen are counted where the model, fitted across the outage, puts them; a
    // model fitted only before it, or none, cannot tell how many the crystal's growth there held.
    const TerminationRow row = TerminationRow::fromGrid(m_process.runSheet.F1Book3, m_state.Layer.CurrentLayer);
    return row.cycles >= 1.0 && !m_state.Layer.SkipCycles && m_fit.fit().pauseUnfitted();
}

std::string OpticalMonitorJobs::modelNotReadyNote(int row, double endKA) const
{
    std::string why;
    const OpticalFitState& f = m_fit.fit();
    if (fitNotReady())
        why = "the fit of its signal is not ready near the layer's end (" +
              std::to_string(
                  std::min<std::size_t>(f.recentSamples.size(), static_cast<std::size_t>(f.PDPCount))) +
              " of the " + std::to_string(f.PDPCount) + " samples its window needs)";
    else if (modelMissingOnAShortWindow())
        why = "its signal model is not ready near the layer's end (the fit window holds " +
              std::to_string(f.PDPCount) + " samples)";
    else if (m_distrustedModelLayer == row && m_distrustedTurnSpread > 0.0)
        why = "its readings place its signal model's turning point only to within " +
              formatFixed(m_distrustedTurnSpread * 100.0, 1) + " % of the layer (one standard deviation)";
    else if (m_distrustedModelLayer == row)
        why = "its signal model, over too few samples to fix its period, puts its end " +
              formatFixed(m_distrustedEndOff * 100.0, 1) + " % from that thickness";
    else if (m_outageHandedLayer == row)
        why = "no sample saw its signal over " + formatFixed(f.pauseToKA - f.pauseFromKA, 3) +
              " kA of its growth (a lost link), and its signal model has not yet been fitted across "
              "that span to count the turning points passed there";
    else
        why = "its signal has too few fresh readings near the layer's end to tell a turning point from the "
              "reading's noise";
    return "Layer " + std::to_string(row) + ": " + why + "; it ends by the crystal at " + formatFixed(endKA, 3) +
           " kA.";
}

void OpticalMonitorJobs::distrustModelEnd(bool omTest, double modelEndKA, double turnSpread)
{
    const int r = m_state.Layer.CurrentLayer;
    if (m_distrustedModelLayer != r) {
        m_distrustedModelLayer = r;
        m_distrustedEndOff = untaughtEndOff(modelEndKA);
        m_distrustedTurnSpread = turnSpread;
    }
    endByCrystal(omTest, modelNotReadyNote(r, crystalEndKA(r)));
}

void OpticalMonitorJobs::endByCrystal(bool omTest, const std::string& note)
{
    TerminationTick& t = m_lastTermination;
    const int r = m_state.Layer.CurrentLayer;
    const OpticalFitState& f = m_fit.fit();
    // The signal's decisions are not taken: its turning points fall between the samples.
    t.terminate = false;
    t.firedRules.clear();
    const double endKA = crystalEndKA(r);
    if (m_unresolvedNoted != r) {
        m_unresolvedNoted = r;
        // The set-up's note named the run sheet's thickness.
        const bool toldBefore =
            f.unresolvedBeforeStart && formatFixed(endKA, 3) == formatFixed(expectedCrystalKA(r), 3);
        if (!note.empty())
            m_state.Messages.note(note);
        else if (!toldBefore)
            m_state.Messages.note(unresolvedLayerNote(r, f.unresolvedSamplesPerQuarterWave, endKA));
    }
    if (!m_termination.enabledFor(TerminationRow::fromGrid(m_process.runSheet.F1Book3, r)))
        return;
    if (!omTest && m_handedLayer != r)
        handEndToCrystal(endKA);
    // Unhanded (the OM test, no controller group), the monitor ends the layer there itself.
    if (m_handedLayer != r && (omTest || (m_group0Active && m_group0Active())) && crystalAheadKA() >= endKA) {
        t.terminate = true;
        t.firedRules = "X";
    }
}

bool OpticalMonitorJobs::handEndToCrystal(double targetKA)
{
    if (!m_sequencer.handEndToCrystal(targetKA))
        return false;
    m_handedLayer = m_state.Layer.CurrentLayer;
    m_handedTargetKA = targetKA;
    m_handedFitCount = m_fitCount;
    return true;
}

void OpticalMonitorJobs::takeBackMissedEnd()
{
    TerminationTick& t = m_lastTermination;
    const int r = m_state.Layer.CurrentLayer;
    t.terminate = m_group0Active && m_group0Active() && pastHandedEnd(m_handedTargetKA);
    if (!t.terminate)
        return;
    t.firedRules = "X";
    if (m_missedEndNoted == r || m_scheduler.isEnabled(job::kLayerTermination))
        return;
    m_missedEndNoted = r;
    m_state.Messages.note("Layer " + std::to_string(r) + ": the controller did not end it at its crystal target " +
                          formatFixed(m_handedTargetKA, 3) + " kA; the monitor ended it at " +
                          formatFixed(m_state.Status.ThicknessMeasured, 3) + " kA.");
}

void OpticalMonitorJobs::noteEvaluationGap(std::int64_t nowMs, bool afterPause)
{
    if (!afterPause && m_lastEvaluationMs >= 0 && nowMs > m_lastEvaluationMs)
        m_evaluationGaps.emplace_back(nowMs, static_cast<double>(nowMs - m_lastEvaluationMs));
    m_lastEvaluationMs = nowMs;
    while (!m_evaluationGaps.empty() && nowMs - m_evaluationGaps.front().first > kGapMemoryMs)
        m_evaluationGaps.pop_front();
}

double OpticalMonitorJobs::evaluationLatenessMs() const
{
    double longest = 0.0;
    for (const auto& [at, gapMs] : m_evaluationGaps)
        longest = std::max(longest, gapMs);
    return std::max(0.0, longest - LayerTermination::kEvaluationMs);
}

double OpticalMonitorJobs::handOverLeadMs() const
{
    return 2.0 * (LayerTermination::kEvaluationMs + evaluationLatenessMs());
}

double OpticalMonitorJobs::crystalAheadKA() const
{
    // The rate is in A/s, the thickness in kA: where the crystal will be when an end decided now
    // takes effect.
    const double rateKAPerS = m_state.Status.RateMeasured / 1000.0;
    return m_state.Status.ThicknessMeasured + rateKAPerS * LayerTermination::kEndDelayMs / 1000.0;
}

bool OpticalMonitorJobs::pastHandedEnd(double endKA) const
{
    // The controller ends a layer handed to it on its own step; the monitor ends it only when it
    // has not, well past the end.
    const double rateKAPerS = m_state.Status.RateMeasured / 1000.0;
    return crystalAheadKA() >= endKA + kHandedEndMargin * endKA + rateKAPerS * 0.5;
}

double OpticalMonitorJobs::crystalEndKA(int row) const
{
    const double share = m_fit.learnedPeriodShare(m_process.runSheet.F1Book1.text(row, BasicCol::Material));
    return share > 0.0 ? expectedCrystalKA(row) / share : expectedCrystalKA(row);
}

void OpticalMonitorJobs::planTimedEnd(const TerminationInputs& in)
{
    const OpticalFitState& f = m_fit.fit();
    const LayerRunState& layer = m_state.Layer;
    const TerminationRow& row = in.row;
    const int r = layer.CurrentLayer;
    // An end the rules took this tick by the count or the level is timed too; one by another rule
    // is left as it is.
    TerminationTick& t = m_lastTermination;
    const bool endsNow = t.terminate;
    if ((endsNow && t.firedRules != "D" && t.firedRules != "A" && t.firedRules != "B" && t.firedRules != "C") || !m_termination.enabledFor(row) ||
        !m_state.OMFitReady || !f.modelReady || !(f.modelKAPerMs > 0.0) || !(f.model.k > 0.0) ||
        m_scheduler.isEnabled(job::kLayerTermination))
        return;
    if (m_timedEndLayer == r) {
        if (m_handedLayer == r)
            reviseHandedTurn(in);
        return;
    }
    // An end the rules took now on an untaught model too far from the run sheet's is the crystal's.
    if (endsNow && untaughtEndOff(crystalAheadKA()) > kUntaughtEndSpread) {
        distrustModelEnd(in.omTest, crystalAheadKA());
        return;
    }
    // Where the layer is now.
    const double rate = f.modelKAPerMs;
    const double nowKA = f.modelGrowthAt(in.nowMs);
    // The next evaluation may come late by as much as the longest wait between evaluations of late
    // exceeds their period (a busy window thread runs them late and several at once). A level is
    // looked for one evaluation ahead, and twice as far again as the evaluations come late.
    const double reachMs =
        LayerTermination::kEvaluationMs + 2.0 * evaluationLatenessMs() + LayerTermination::kSequenceDelayMs;
    const std::optional<TimedEnd> end = timedEndOf(row, nowKA, nowKA + rate * reachMs, in.omTest || in.group0Active,
                                                   endsNow && t.turningPoint);
    if (!end)
        return;
    double leadMs = (end->atKA - nowKA) / rate - LayerTermination::kSequenceDelayMs;
    // A later evaluation can still act on time. The layer's place now is reckoned from the newest
    // readings, which at a fast rate lag it by up to an evaluation (the controller refreshes them
    // less often than the monitor samples): the end is taken that much earlier, or the layer may
    // be past the extremum at the next evaluation. The next evaluation may come that much later
    // again: an end handed to the controller's crystal holds however late our jobs run.
    if (leadMs >= handOverLeadMs())
        return;
    // The controller ends the layer where its crystal reaches the model's end: no step of ours, nor
    // the age of the readings, moves that end. The fit's thickness axis starts at the layer's first
    // sample; the controller's is the crystal's reading.
    const double targetKA = f.crystalKAAtGrowth(end->atKA);
    if (untaughtEndOff(targetKA) > kUntaughtEndSpread) {
        distrustModelEnd(in.omTest, targetKA);
        return;
    }
    // A turning point the readings cannot place: a broad extremum, whose signal barely moves about
    // it, seen through few readings that stop short of it (a fast plant), puts the model's phase
    // wherever the last readings' noise takes it.
    if (const double spread = end->turning ? taughtTurnSpread(end->atKA, targetKA) : 0.0;
        spread > kTurnSpreadForCrystal) {
        distrustModelEnd(in.omTest, targetKA, spread);
        return;
    }
    const bool handed = !in.omTest && handEndToCrystal(targetKA);
    // Unhanded, one due now is started now.
    if (!handed && endsNow && leadMs < 1.0)
        return;
    t.terminate = false;
    m_timedEndLayer = r;
    m_timedEnd = *end;
    m_timedEnd.rule = row.cycles == 0.0 ? "A" : row.relativeText == "0.00" ? "D" : row.cycles == 1.0 ? "B" : "C";
    if (handed) {
        // The turning point or the level is shown when the layer gets there.
        leadMs += LayerTermination::kSequenceDelayMs;
    }
    m_scheduler.start(kTimedEndJob, std::chrono::milliseconds(std::max<long long>(1, std::llround(leadMs))));
}

void OpticalMonitorJobs::reviseHandedTurn(const TerminationInputs& in)
{
    const OpticalFitState& f = m_fit.fit();
    const LayerSignalModel& model = f.model;
    if (!m_timedEnd.turning || m_handedFitCount == m_fitCount || f.recentSamples.empty())
        return;
    m_handedFitCount = m_fitCount;
    // The handed end on the samples' growth axis, and the fresh model's extremum of the same kind
    // nearest to it.
    const double handedAtKA = m_handedTargetKA - f.crystalKAAtGrowth(0.0);
    const double turns = std::round((model.k * handedAtKA - model.theta) / std::numbers::pi);
    const double atKA = (model.theta + turns * std::numbers::pi) / model.k;
    if ((model.curvature(atKA) > 0.0) != m_timedEnd.minimum ||
        std::abs(handedAtKA - atKA) <= kHandedTurnSpread * std::numbers::pi / model.k)
        return;
    const double targetKA = f.crystalKAAtGrowth(atKA);
    // A model the signal cannot vouch for (an outage hiding turns, a loosely placed turn) leaves
    // the end where it was handed.
    if (signalBlind() || taughtTurnSpread(atKA, targetKA) > kTurnSpreadForCrystal)
        return;
    // A target the crystal has passed ends the layer at once.
    if (!handEndToCrystal(targetKA))
        return;
    m_timedEnd.atKA = atKA;
    m_timedEnd.signal = model.value(atKA);
    // The turning point is shown when the layer gets there.
    const double rate = f.modelKAPerMs;
    const double nowKA = f.modelGrowthAt(in.nowMs);
    m_scheduler.start(kTimedEndJob,
                      std::chrono::milliseconds(std::max<long long>(1, std::llround((atKA - nowKA) / rate))));
}

std::optional<double> OpticalMonitorJobs::modelReaches(double level, bool rising, double fromKA, double reachKA) const
{
    const LayerSignalModel& model = m_fit.fit().model;
    const auto reached = [&](double x) { return rising ? model.value(x) >= level : model.value(x) <= level; };
    if (reached(fromKA) || !(reachKA > fromKA))
        return std::nullopt;
    constexpr int kSteps = 32;
    double before = fromKA;
    for (int i = 1; i <= kSteps; ++i) {
        double after = fromKA + (reachKA - fromKA) * i / kSteps;
        if (!reached(after)) {
            before = after;
            continue;
        }
        for (int k = 0; k < 40; ++k) {
            const double mid = 0.5 * (before + after);
            (reached(mid) ? after : before) = mid;
        }
        return after;
    }
    return std::nullopt;
}

std::optional<OpticalMonitorJobs::TimedEnd> OpticalMonitorJobs::timedEndOf(const TerminationRow& row, double nowKA,
                                                                           double reachKA, bool levelGate,
                                                                           bool countedNow) const
{
    const OpticalFitState& f = m_fit.fit();
    const LayerRunState& layer = m_state.Layer;
    const TerminationState& term = m_termination.termination();
    const LayerSignalModel& model = f.model;
    TimedEnd end;
    const int n = static_cast<int>(row.cycles);
    const int k = layer.TurningPointCount;
    if (row.cycles >= 1.0 && row.cycles == n && !layer.SkipCycles &&
        f.swingBeyondNoise(LayerTermination::kTurnNoiseSigmas)) {
        const bool atTurn = row.relativeText == "0.00";
        double fromKA = nowKA, extremum = 0.0;
        bool minimum = false;
        if (k == n - 1 || (countedNow && k == n)) {
            // The model's next extremum; the signal must come to it the way it has been going (up
            // to a maximum, down to a minimum). A turn counted this tick already took the new one.
            const double turns = std::floor((model.k * nowKA - model.theta) / std::numbers::pi) + 1.0;
            const double atKA = (model.theta + turns * std::numbers::pi) / model.k;
            const int cameFrom = term.FitRunSign * (countedNow ? -1 : 1);
            const double curvature = model.curvature(atKA);
            if (cameFrom == 0 || (cameFrom > 0 ? curvature >= 0.0 : curvature <= 0.0))
                return std::nullopt;
            end.turning = true;
            end.counted = countedNow;
            end.minimum = minimum = curvature > 0.0;
            end.signal = extremum = model.value(atKA);
            end.atKA = fromKA = atKA;
            if (atTurn)
                return end;
        } else if (k == n && !atTurn) {
            minimum = term.LastTurningWasMin;
            extremum = minimum ? term.LastMinSignal : term.LastMaxSignal;
        } else {
            return std::nullopt;
        }
        // The share of the swing back from the extremum (rules B and C).
        if (!levelGate || (n == 1 && !(minimum ? row.lowFilled : row.highFilled)) ||
            (n > 1 && !(minimum ? term.MaxRecordedInLayer : term.MinRecordedInLayer)))
            return std::nullopt;
        // A share of nothing ("0.000", not the count's "0.00") ends the layer on the extremum itself,
        // which the model puts ahead only before it is passed.
        if (row.relative == 0.0)
            return end.turning ? std::optional<TimedEnd>(end) : std::nullopt;
        const double other = n == 1 ? layer.LayerStartSignal : minimum ? term.LastMaxSignal : term.LastMinSignal;
        const double level = extremum + (other - extremum) * row.relative / 100.0;
        const std::optional<double> atKA = modelReaches(level, minimum, fromKA, reachKA);
        if (!atKA)
            return std::nullopt;
        end.atKA = *atKA;
        if (!end.turning)
            end.signal = level;
        return end;
    }
    double level = 0.0;
    if (row.cycles != 0.0 || !levelGate || row.endSignal.size() <= 2 || !parseNumber(row.endSignal.substr(2, 6), level))
        return std::nullopt;
    // Where the model first reaches the end level, going the way the level lies from the start.
    const std::optional<double> atKA = modelReaches(level, level >= layer.LayerStartSignal, nowKA, reachKA);
    if (!atKA)
        return std::nullopt;
    end.atKA = *atKA;
    end.signal = level;
    return end;
}

void OpticalMonitorJobs::timedEndTick()
{
    m_scheduler.setEnabled(kTimedEndJob, false);
    const std::string state = m_statePanel ? m_statePanel() : std::string();
    const bool depositing = state == "Deposit" || state == "Deposit - OM Test";
    if (m_timedEndLayer != m_state.Layer.CurrentLayer || !depositing || !m_state.OMFitReady ||
        m_scheduler.isEnabled(job::kLayerTermination))
        return;
    TerminationTick shown;
    if (m_timedEnd.turning && !m_timedEnd.counted) {
        const double cycles = TerminationRow::fromGrid(m_process.runSheet.F1Book3, m_timedEndLayer).cycles;
        m_termination.countTimedTurningPoint(m_timedEnd.minimum, m_timedEnd.signal, m_clock.now().count(), cycles,
                                             shown);
    } else if (!m_timedEnd.turning) {
        m_state.TermSignal = m_timedEnd.signal;
        shown.signalText = formatFixed(m_timedEnd.signal, 2);
    }
    shown.firedRules = m_timedEnd.rule;
    // A layer handed to the controller ends by its crystal.
    const bool handed = m_handedLayer == m_timedEndLayer;
    shown.terminate = !handed;
    m_lastTermination = shown;
    if (handed) {
        if (onEvaluation)
            onEvaluation();
        return;
    }
    m_sequencer.terminateLayer();
    if (onEvaluation)
        onEvaluation();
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
