#pragma once

#include "monitor/model/run/CrystalOverrunGuard.h"
#include "monitor/model/optical/LayerTermination.h"
#include "monitor/model/run/OpticalLayerEvaluation.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class Clock;
class CommandSequencer;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The optical monitor of a depositing layer on the scheduler: the stability fit's 500 ms job
// ("OpticalFit"), the evaluation the monitoring loop hands each deposit tick to, and the display
// hold after a turning point ("TurningPointHold", 100 ms, 60 ticks while depositing). A layer the rules
// end gets the end-of-layer sequence ("LayerTermination") once. The last tick of each is kept for the
// window's charts and read-outs. A layer whose crystal passes its guard is stopped instead.
class OpticalMonitorJobs : public OpticalLayerEvaluation
{
public:
    static constexpr const char* kHoldJob = "TurningPointHold";
    // The end of a layer timed between two evaluations: a one-shot job that starts the end-of-layer
    // sequence so that the controller's end falls on the extremum the signal model predicts (for an
    // end handed to the controller's crystal it only shows the turning point or the level).
    static constexpr const char* kTimedEndJob = "TimedLayerEnd";
    // A layer whose crystal has grown this share of its expected thickness, over which its signal
    // should have moved by more than its noise and this floor [%], is stopped when its signal has
    // moved less than kFlatShare of that.
    static constexpr double kFlatCheckShare = 0.3;
    static constexpr double kFlatFloorPercent = 0.25;
    static constexpr double kFlatShare = 0.25;
    // A layer handed to the controller's crystal that has not ended this share past its end (and
    // half a second's growth) is ended by the monitor.
    static constexpr double kHandedEndMargin = 0.03;
    // A signal model whose period is fitted over too few samples to teach it, none taught before,
    // times no end this share or more from the run sheet's thickness: the crystal ends the layer.
    static constexpr double kUntaughtEndSpread = 0.02;
    // A signal model whose readings fix its turning point only to this share of the layer or worse
    // (one standard deviation: a broad extremum seen through few readings), its period taught by
    // the material's earlier layers, times no end: the crystal ends the layer at the thickness of
    // the taught period, which is then the surer.
    static constexpr double kTurnSpreadForCrystal = 0.008;
    // How long the waits between evaluations are remembered [ms of the clock]: the longest of them
    // tells how late the next evaluation may come on a busy window thread.
    static constexpr long long kGapMemoryMs = 20000;
    // From a decision to stop the layer to the controller's stop: the stop block's steps [ms].
    static constexpr double kStopDelayMs = 150.0;
    // A turn handed to the controller's crystal is handed again where a fresher signal model puts it
    // more than this share of a quarter wave away.
    static constexpr double kHandedTurnSpread = 0.003;

    // `statePanel` reads the run's state text; `group0Active` tells whether the controller's
    // Group0 is active. Both are asked each tick.
    OpticalMonitorJobs(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                       const MonitorProcessModel& process, CommandSequencer& sequencer,
                       std::function<std::string()> statePanel, std::function<bool()> group0Active);

    void evaluate(bool omTest) override;
    // One tick of the stability fit.
    void fitTick();
    void holdTick();
    void timedEndTick();

    OpticalSignalFit& fit() { return m_fit; }
    LayerTermination& termination() { return m_termination; }
    const OpticalFitTick& lastFit() const { return m_lastFit; }
    const TerminationTick& lastTermination() const { return m_lastTermination; }
    // Fits and evaluations run since construction, for the window to know what is new.
    int fitCount() const { return m_fitCount; }
    int evaluationCount() const { return m_evaluationCount; }
    // Called after each fit and each evaluation; may be empty.
    std::function<void()> onFit, onEvaluation;
    // Stops the layer as the operator's STOP would, with the note of the crystal guard or of a flat
    // signal; whether it did (may be empty: no stops).
    std::function<bool(const std::string&)> onStopLayer;

private:
    bool opticallyTerminated() const;
    // A layer whose quarter wave spans too few samples ends by the crystal at the thickness of its
    // quarter waves as the run's earlier layers of its material found them, else the run sheet's:
    // the controller is handed that end (the monitor ends it itself in the OM test, or when the
    // controller has not), with a note unless the operator was told before it started; so does a
    // layer whose signal cannot judge it near its end, with `note` saying why.
    void endByCrystal(bool omTest, const std::string& note = {});
    bool blindAtItsEnd() const;
    // Whether the layer's signal cannot end it yet: a fit window not yet filled, no model and too
    // short a fit window, a model of an untaught period whose end was too far from the run sheet's,
    // turning points an outage may have hidden, or a turning point to count with the reading's
    // noise not yet measured.
    bool signalBlind() const;
    // Whether a lost link's outage in a layer ended by its turning points may hide turns its signal
    // model, not fitted across the outage since, cannot count yet.
    bool turnsHiddenByOutage() const;
    // The layer has been sampled, but too few times yet for its fit: no rule can judge it.
    bool fitNotReady() const;
    bool modelMissingOnAShortWindow() const;
    // How far `endKA` is from the crystal end of a layer too fast for its sampling (a share), where
    // the layer's model has an untaught period; 0 otherwise.
    double untaughtEndOff(double endKA) const;
    // Whether the crystal is past that end by the spread with such a model's end still ahead.
    bool untaughtModelEndPassed() const;
    // Ends the layer by the crystal instead of at the end its untaught model puts at `modelEndKA`,
    // or its model's turning point the readings fix only to `turnSpread` (a share of the layer),
    // for the rest of the layer.
    void distrustModelEnd(bool omTest, double modelEndKA, double turnSpread = 0.0);
    // The share of the layer to which the readings fix the model's turning point at `atKA` (on the
    // samples' axis), where the layer ends at `targetKA`; 0 unless the model's period is taught.
    double taughtTurnSpread(double atKA, double targetKA) const;
    std::string modelNotReadyNote(int row, double endKA) const;
    double expectedCrystalKA(int row) const;
    double crystalEndKA(int row) const;
    // Where the crystal will be when an end decided now takes effect [kA], and whether it is then
    // so far past `endKA`, an end handed to the controller, that the controller has missed it.
    double crystalAheadKA() const;
    // The waits between evaluations over the last kGapMemoryMs (but one after a pause in
    // sampling), and how much the longest of them exceeds the evaluations' period [ms].
    void noteEvaluationGap(std::int64_t nowMs, bool afterPause);
    double evaluationLatenessMs() const;
    // How far ahead of it an end is handed to the controller's crystal: two evaluations, each as
    // late as they have come [ms].
    double handOverLeadMs() const;
    bool pastHandedEnd(double endKA) const;
    // Hands the layer's end to the controller's crystal at `targetKA`; whether it was written.
    bool handEndToCrystal(double targetKA);
    // The end of a layer handed to the controller's crystal: left to the controller until it is
    // past its target by the margin, then ended by the monitor (group 0 active), noted once.
    void takeBackMissedEnd();
    bool stoppedByGuard();
    // A layer whose signal has not moved as its reference says it should over its growth so far is
    // stopped with a note naming the likely cause.
    bool stoppedForFlatSignal();
    std::string flatSignalNote(int row, double movedPercent, double expectedMovePercent) const;
    // Where the next counted turning point or the end level ends the layer and the signal model
    // puts it before the next evaluation could act, the end is handed to the controller's crystal at
    // that thickness, or, without the controller, started on time for it.
    void planTimedEnd(const TerminationInputs& in);
    // Where the layer's row ends it by the model, from `nowKA` on (a level only up to `reachKA`, and
    // only when `levelGate` lets rule A fire): the thickness, and the turning point or the level.
    struct TimedEnd
    {
        double atKA = 0.0, signal = 0.0;
        // `counted`: the turning point was counted at the tick that timed the end.
        bool turning = false, minimum = false, counted = false;
        std::string rule;
    };
    // An end handed to the controller's crystal at a turning point is judged again on each signal
    // model refitted since (on a busy window thread the hand-over comes early, on a model of less of
    // the layer): where the model now puts the turn more than kHandedTurnSpread of a quarter wave
    // from the handed thickness, the controller is handed the turn's new thickness.
    void reviseHandedTurn(const TerminationInputs& in);
    // The first thickness from `fromKA` up to `reachKA` where the signal model reaches `level`.
    std::optional<double> modelReaches(double level, bool rising, double fromKA, double reachKA) const;
    std::optional<TimedEnd> timedEndOf(const TerminationRow& row, double nowKA, double reachKA, bool levelGate,
                                       bool countedNow) const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    const MonitorProcessModel& m_process;
    CommandSequencer& m_sequencer;
    std::function<std::string()> m_statePanel;
    std::function<bool()> m_group0Active;
    OpticalSignalFit m_fit;
    LayerTermination m_termination;
    CrystalOverrunGuard m_guard;
    OpticalFitTick m_lastFit;
    TerminationTick m_lastTermination;
    int m_fitCount = 0, m_evaluationCount = 0, m_holdTicks = 0;
    int m_unresolvedNoted = 0, m_missedEndNoted = 0;
    // The layer handed to the controller's crystal, stopped for its flat signal, whose end is timed.
    int m_handedLayer = 0, m_flatStoppedLayer = 0, m_timedEndLayer = 0;
    // The layer whose untaught model's end was too far from the run sheet's, and how far (a share),
    // or whose model's turning point its readings fixed too loosely, and how loosely (a share).
    int m_distrustedModelLayer = 0;
    // The layer handed to the controller's crystal while an outage hid its turning points: it ends there.
    int m_outageHandedLayer = 0;
    double m_distrustedEndOff = 0.0, m_distrustedTurnSpread = 0.0;
    // The crystal thickness the controller was handed to end the layer at [kA].
    double m_handedTargetKA = 0.0;
    TimedEnd m_timedEnd;
    // The fit the end was last handed to the controller's crystal on.
    int m_handedFitCount = 0;
    // The last sample was taken with the controller linked.
    bool m_sampledLinked = false;
    std::int64_t m_lastEvaluationMs = -1;
    std::deque<std::pair<std::int64_t, double>> m_evaluationGaps;
    // The fit job was stopped or skipped its sample since the last one: the next follows a pause.
    bool m_samplingWithheld = false;
};
