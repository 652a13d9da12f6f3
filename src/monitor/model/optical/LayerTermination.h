#pragma once

#include <optional>

#include <cstdint>
#include <string>
#include <vector>

class GridSheet;
struct MonitorState;
struct OpticalFitState;

// The layer's row of the Layer Termination grid as the rules read it.
struct TerminationRow
{
    double cycles = 0.0;
    std::string endSignal;    // "R=45.000" or "T=45.000"
    bool lowFilled = false;   // L Min
    bool highFilled = false;  // L Max
    double relative = 0.0;    // Relative [%]
    std::string relativeText; // as the grid shows it
    std::string cutoff;       // "Auto", "Manual", "Crystal", "T&P"

    static TerminationRow fromGrid(const GridSheet& grid, int row);
};

// One 200 ms tick's inputs besides the monitor state and the fit.
struct TerminationInputs
{
    std::int64_t nowMs = 0;
    std::int64_t depositTimerMs = 0;
    double omSignal = 0.0;
    bool omTest = false;
    bool group0Active = false;
    // The display hold after a turning point runs.
    bool holdRunning = false;
    int intervalMs = 500; // the fit job's sampling interval
    TerminationRow row;
};

// What the evaluation keeps between ticks.
struct TerminationState
{
    double ShownSlope = 0.0;
    int PrevShownSlopeSign = 0;
    int PrevFitSlopeSign = 0;
    // The last sign other than 0 of the window fit's slope: the direction the signal came from.
    int FitRunSign = 0;
    // The decisions came from the layer's signal model (else from the quadratic) at the last tick.
    bool ModelInUse = false;
    // The span of the layer's growth its samples passed before the first decision: from the start
    // of a pause in sampling (a lost link) before it, else from the layer's first sample
    // (UnwatchedFromFirstSample), to where the first decision was taken (its newest sample, or its
    // model's place ahead of it). And where the last turning point was counted (the newest
    // sample's growth).
    double UnwatchedFromKA = -1.0, UnwatchedToKA = -1.0;
    bool UnwatchedFromFirstSample = false;
    double LastTurnKA = -1.0;
    // Where each turn the layer counted lies on the samples' axis (a counted turn's newest sample,
    // or the model's extremum of a turn counted unseen), and up to where the turns of its longest
    // pause in sampling have been reckoned from the signal model fitted across it.
    std::vector<double> CountedTurnsKA;
    double PauseReckonedToKA = -1.0;
    bool LastTurningWasMin = false;
    double LastMinSignal = 0.0;
    double LastMaxSignal = 0.0;
    // Whether the layer has recorded its own minimum and maximum yet.
    bool MinRecordedInLayer = false;
    bool MaxRecordedInLayer = false;
    std::int64_t LastTurningTimeMs = 0;
    std::int64_t MsSinceLastTurning = 0;
    double TurningSpacingBaseMs = 0.0;
    double LayerEndSignal = 0.0;
    double TermRelativePercent = 0.0;
    double RelativeProgress = 0.0;
};

// What one tick decided and what the window shows of it. Texts left empty are not changed.
struct TerminationTick
{
    bool evaluated = false; // a fit was ready and extrapolated
    bool primingTick = false;
    std::string signalText;   // the signal panels
    double slope = 0.0;       // the dS/dt read-out's slope, %/min of the sampling clock
    unsigned slopeColour = 0; // 0xBBGGRR
    int slopeBar = 0;         // 0..1000
    bool signalPoint = false; // (chartMinutes, TermSignal) goes on the signal line
    double chartMinutes = 0.0;
    bool turningPoint = false; // counted; isMinimum tells which
    bool isMinimum = false;
    bool mark = false;     // a turning-point mark at (chartMinutes, TermSignal)
    std::string cycleText; // "k of N"
    std::string sinceTurningText;
    std::string lastMinText, lastMaxText;
    std::string relativeText;
    bool startHold = false; // the turning-point hold job
    bool terminate = false; // the layer termination job
    std::string firedRules; // the rules that fired, of "ABCD"
};

// Turning points and layer termination of an optically monitored layer, evaluated on each tick
// of the deposit branch: extrapolates the window fit from its newest sample to now, chooses the slope shown from the
// window or the short fit, and counts a turning point where the window fit's slope turns from one
// sign to the other (not closer than 1.8 windows to the last): a maximum where the signal came up
// to the fitted extremum and the fit bends down, a minimum where it came down and the fit bends
// up. A turn of the short fit's slope alone, or one the window fit's curvature contradicts, is the
// readings' noise and counts nothing. It fires the end-of-layer sequence by the layer's termination row: A at the end
// signal (Cycles 0), B at a share of the swing from the first extremum to the start signal
// (Cycles 1), C at a share of the last swing (Cycles N at the N-th turning point), D by the count.
// Rules B and C use only extrema the layer itself recorded.
class LayerTermination
{
public:
    explicit LayerTermination(MonitorState& state) : m_state(state) {}

    // The end-of-layer sequence's own steps, from its start to the controller's end command.
    static constexpr double kSequenceDelayMs = 125.0;
    // From a decision to end the layer to the controller's end: the end-of-layer sequence's steps
    // before its command, and half the evaluation's own tick (the end falls between two ticks).
    static constexpr double kEvaluationMs = 200.0;
    static constexpr double kEndDelayMs = kSequenceDelayMs + kEvaluationMs / 2.0;
    // A turning point needs a swing of the layer's signal beyond this many deviations of the
    // reading's noise: a flat signal's noise turns its fits at random.
    static constexpr double kTurnNoiseSigmas = 6.0;

    TerminationState& termination() { return m_term; }
    const TerminationState& termination() const { return m_term; }

    TerminationTick tick(const OpticalFitState& fit, const TerminationInputs& in);
    // Counts the turning point an end timed between two evaluations was started on: its kind and
    // its signal as the fit predicted them, at `nowMs`; `out` shows it.
    void countTimedTurningPoint(bool minimum, double signal, std::int64_t nowMs, double cycles, TerminationTick& out);
    // Whether the rules may end the layer of the row: its cut-off type is "Auto" or the Auto box
    // is checked.
    bool enabledFor(const TerminationRow& row) const;

private:
    // The model's extremum the layer has just passed (the decisions taken at `modelKA`), where no
    // turn was counted since: one in the layer within half a quarter wave behind, or one no decision
    // watched (over a pause in sampling, or before the first decision after one), a turn the signal
    // made unseen.
    struct PassedTurn
    {
        double atKA = 0.0;
        bool unwatched = false;
    };
    std::optional<PassedTurn> passedTurn(const OpticalFitState& fit, double modelKA) const;
    // Once the signal model is fitted across the layer's longest pause in sampling (a lost link),
    // counts every extremum it puts in the pause that no counted turn stands for: an outage may
    // span more than one turn, and a turn counted after it may be a later one. The signal's
    // direction is then taken as it is now. Whether it counted any.
    bool reckonPauseTurns(const OpticalFitState& fit, int fitSign, const TerminationInputs& in, TerminationTick& out);
    // `extremum`: the signal at the turn where it differs from the signal now.
    void recordTurningPoint(bool minimum, const TerminationInputs& in, TerminationTick& out,
                            std::optional<double> extremum = std::nullopt);
    bool evaluateRules(const TerminationInputs& in, TerminationTick& out);
    void showRelative(double numerator, double denominator, TerminationTick& out);

    MonitorState& m_state;
    TerminationState m_term;
};
