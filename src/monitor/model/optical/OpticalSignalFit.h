#pragma once

#include "monitor/model/optical/LayerSignalModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MonitorState;

// The stability fit's settings: the window's share of one quarter wave [%] (20 to 40), the
// sampling intervals the fitted curve is drawn beyond the window, and the largest window.
struct OpticalFitSettings
{
    int quarterWaveSegmentPercent = 30;
    double extrapolationFactor = 2.0;
    int maxPdp = 190;
    // Sampling interval of the fit job [ms].
    int intervalMs = 500;
};

// One sample of the layer's signal and where the layer was when it was read: the time it was
// taken on the layer's sampling clock [ms from the layer's first sample, a pause in sampling
// counted as one interval] and the crystal's growth in the layer up to its reading [kA].
struct OpticalSample
{
    double signal = 0.0;
    double sampledMs = 0.0;
    double grownKA = 0.0;
    // The first sample after a pause in sampling: its time follows the last sample's by one
    // interval, whatever the layer grew meanwhile (a lost link).
    bool afterPause = false;
};

// The window and the two quadratic fits of the optical-monitor signal of the depositing layer.
// The window fit's coefficients, OMFitReady and the sample number live in the monitor state.
struct OpticalFitState
{
    int PDPCount = 0;
    int OMLocalFitCount = 0;
    // The window's span on the fit's axis [min]: the newest sample's place, from which the
    // termination extrapolates (PDPCount x I while nothing is fitted, or the samples are evenly
    // spaced).
    double PDPWindowMinutes = 0.0;
    int OMExtrapolationSteps = 0;
    double OMExtrapolationMinutes = 0.0;
    double OMFitSpanMinutes = 0.0;
    // The short fit's span on its axis [min], likewise.
    double OMLocalWindowMinutes = 0.0;
    int OMFitOrder = 2;
    // Samples 1 (oldest) to PDPCount (newest); index 0 unused.
    std::vector<double> window;
    // Short fit over the newest OMLocalFitCount samples: c, b, a.
    std::array<double, 3> OMLocalFitCoefficients{};
    double OMLocalR2 = 0.0;
    // Clock time [ms] of the newest sample.
    std::int64_t OMFitTimeMs = 0;
    double OMSignalPlotted = 0.0;
    // The layer's newest samples, oldest first: the window is cut from them.
    std::vector<OpticalSample> recentSamples;
    // Samples per quarter wave as the crystal measures them; 0 until it has grown in the layer.
    double measuredSamplesPerQuarterWave = 0.0;
    // The crystal's reading at the last sample [kA] (negative: none yet), and the samples and the
    // growth [kA] counted since the layer's reading began.
    double lastCrystalKA = -1.0;
    int grownSamples = 0;
    double grownKA = 0.0;
    // The layer's signal against the crystal's growth in it, fitted over its last quarter wave
    // (LayerSignalModel), once the layer has grown over half of one; the termination extrapolates
    // it in thickness. `modelNewestKA` is where the layer was at the newest sample (the freshest of
    // the newest crystal readings carried on at the rate: a reading can be older than the sample
    // that took it), `modelKAPerMs` the crystal's rate over the newest samples on the sampling clock.
    bool modelReady = false;
    LayerSignalModel model;
    // The distinct readings the model was fitted to (a reading the controller has not refreshed
    // yet counts once), the reading's noise about it [%], and whether its period was held to the
    // narrow band its material's earlier layers taught.
    std::vector<ModelSample> modelReadings;
    double modelNoiseSigma = 0.0;
    bool modelPeriodTaught = false;
    double modelNewestKA = 0.0;
    double modelKAPerMs = 0.0;
    // The growth the layer's longest pause in sampling went over (a lost link): no sample saw the
    // signal there. Empty (from not below to) without such a pause; from the layer's start (below
    // 0) where its first sample came only after half a quarter wave.
    double pauseFromKA = 0.0, pauseToKA = 0.0;
    // The signal model has been fitted since that pause to samples from both sides of it, or to a
    // whole quarter wave after it.
    bool pauseFitted = false;
    // Whether the layer's quarter wave spans too few samples for its turning point to be resolved
    // (by the run sheet before it starts, or as the crystal measures it).
    bool unresolved = false;
    bool unresolvedBeforeStart = false;
    // The samples per quarter wave that found the layer unresolved.
    double unresolvedSamplesPerQuarterWave = 0.0;
    // The reading's noise (standard deviation [%], from the spread of the samples' second
    // differences over the newest samples) and how far the layer's signal has moved: the range of
    // its samples, each averaged with its neighbours [%]. A turning point needs a swing the noise
    // cannot make.
    double noiseSigma = 0.0;
    double signalSwing = 0.0;
    double smoothedLow = 0.0, smoothedHigh = 0.0;
    bool swingStarted = false, noiseKnown = false;
    // Whether the signal has moved further than its noise can take it.
    // The crystal's reading [kA] where the layer had grown `grownKA` in it (a growth on the samples'
    // axis), from the newest sample's growth and reading; needs a sample.
    double crystalKAAtGrowth(double grownKA) const
    {
        return grownKA - recentSamples.back().grownKA + lastCrystalKA;
    }
    // Where the signal model puts the layer at `nowMs` on the samples' growth axis [kA]: its newest
    // growth, carried on at its rate since the fit.
    double modelGrowthAt(std::int64_t nowMs) const
    {
        return modelNewestKA +
               modelKAPerMs * static_cast<double>(std::max<std::int64_t>(nowMs - OMFitTimeMs, 0));
    }
    // When the layer stood at growth `atKA` by the signal model (no later than the fit) [ms]; needs
    // a model rate.
    std::int64_t modelTimeAtGrowth(double atKA) const
    {
        return OMFitTimeMs - std::llround(std::max(modelNewestKA - atKA, 0.0) / modelKAPerMs);
    }
    bool swingBeyondNoise(double sigmas) const { return noiseKnown && signalSwing > sigmas * noiseSigma; }
    // Whether the signal model has not been fitted since the layer's longest pause in sampling to
    // samples from both sides of it, or to a whole quarter wave after it: until then it cannot place
    // the turning points the signal made unseen there (a model fitted over part of a quarter wave
    // after a long outage has an uncertain period, which its extrapolation back over the outage
    // multiplies).
    bool pauseUnfitted() const { return pauseToKA > pauseFromKA && !pauseFitted; }
    // Whether the layer's samples fill the fit window at the layer's sample count `sampleTick`
    // (OMSampleTick): the fit asks before it counts its sample, a check between ticks after.
    bool windowFilledAt(int sampleTick) const
    {
        return sampleTick > PDPCount && static_cast<int>(recentSamples.size()) >= PDPCount;
    }
    // The standard deviation of the place of the model's extremum at `atKA` that the reading's
    // noise leaves [kA] (extremumSpread).
    double modelExtremumSpreadKA(double atKA) const
    {
        return extremumSpread(model, modelReadings, modelNoiseSigma, atKA, modelPeriodTaught);
    }
};

// One sample of the signal as the tick took it, the tick's inputs besides the state.
struct OpticalFitInputs
{
    double signal = 0.0;          // calibrated or simulated monitor signal [%]
    std::int64_t chartTimeMs = 0; // deposition time of the layer
    std::int64_t nowMs = 0;
    double quarterWaves = 0.0; // the layer's quarter-wave optical thickness
    std::string material;      // the layer's material
    SignalKind signalKind = SignalKind::Any; // whether the chip's signal is its reflectance or transmittance
    // The largest pole the layer's signal model may have (largestPoleOf the layer's index).
    double largestPole = 1.0;
    // The crystal's thickness of the layer as the controller reads it [kA], and the crystal
    // thickness of one of its quarter waves by the run sheet [kA] (0: the window is sized from the
    // run sheet's predicted time alone).
    double crystalKA = 0.0;
    double crystalKAPerQuarterWave = 0.0;
    // The rate the controller reports [A/s]: the quarter wave's length in samples until the
    // crystal's growth over the layer's first samples measures it.
    double reportedRate = 0.0;
    // Samples were withheld since the last one (the fit job stopped or skipped its ticks: STOP, a
    // lost link): the signal was not seen over the gap. A sample merely taken late is no pause.
    bool afterPause = false;
    // Noisy sampling (the optical-monitor test, or the controller in simulation): the noise's full
    // width [%] and the draw of an integer in [lo, hi) from the run's generator.
    bool noisy = false;
    double noisePercent = 0.0;
    std::function<std::int64_t(std::int64_t, std::int64_t)> drawInteger;
};

// What one tick did, for the charts and read-outs.
struct OpticalFitTick
{
    bool windowCreated = false;
    // The window's size changed with the measured rate.
    bool windowResized = false;
    // The sample (x minutes, y %); drawn on the filling series too while the window fills.
    double x = 0.0, y = 0.0;
    bool whileFilling = false;
    bool fitted = false;
    bool windowFitOk = false;
    bool shortFitOk = false;
    // The window in fit coordinates and the fitted curve over the window and its extrapolation.
    std::vector<std::pair<double, double>> windowPoints, curvePoints;
    // The R2 bar (900 to 1000) and text; unchanged when the short fit failed.
    int r2Bar = 900;
    bool r2Shown = false;
};

// The 500 ms stability-test job of an optically terminated layer: the window is a share of one
// quarter wave, capped at the largest window; the short fit a tenth of a quarter wave, at least 3
// and at most the window. The quarter wave's length in samples is measured: the crystal thickness
// of one quarter wave over the crystal's growth per sample in this layer, so the window spans the
// same share of the signal's swing whatever rate the plant deposits at; until the crystal has grown
// it is the run sheet's predicted time. A sample taken late still counts with its growth; only a
// pause in sampling (STOP, a lost link) is left out of the count. Each sample slides the window,
// and once the layer has more samples than the window every tick fits a quadratic in minutes to the
// window and to its newest part. The samples sit on the fit's axis where the layer was when they
// were read, not where an even 500 ms would put them: by the crystal's growth where it grew over
// the window, else by the time each was taken (a busy machine takes samples late and unevenly). A
// failed window fit keeps the previous coefficients; a failed short fit is not trusted (R2 0,
// coefficients kept), so the termination logic takes the window fit's slope.
// Besides the quadratics, once the layer has grown over half a quarter wave, every fit tick fits
// the layer's signal model (LayerSignalModel) against the crystal's growth to the samples of its
// last quarter wave; the termination decides by it where it is ready.
class OpticalSignalFit
{
public:
    OpticalSignalFit(MonitorState& state, OpticalFitSettings settings);

    OpticalFitState& fit() { return m_fit; }
    const OpticalFitState& fit() const { return m_fit; }
    OpticalFitSettings& settings() { return m_settings; }

    // The layer's window sizes from its reference sample count and quarter waves.
    static std::pair<int, int> windowSizes(const OpticalFitSettings& settings, int referenceCount,
                                           double quarterWaves);
    // The fewest samples of one quarter wave that resolve its turning point.
    static constexpr double kMinSamplesPerQuarterWave = 8.0;
    // The window sizes for a quarter wave of `samplesPerQuarterWave` samples.
    static std::pair<int, int> windowSizesFor(const OpticalFitSettings& settings, double samplesPerQuarterWave);

    OpticalFitTick tick(const OpticalFitInputs& in);
    // The chip's quarter wave against the run sheet's on the crystal that the run's earlier layers
    // of `material` found (0: none yet).
    double learnedPeriodShare(const std::string& material) const;
    // Whether the layer's signal model is fitted over too few samples a quarter wave to teach its
    // material's period, and no earlier layer of the material taught one.
    bool periodUntaught() const;

private:
    void createWindow(const OpticalFitInputs& in, OpticalFitTick& out);
    OpticalSample placedSample(double signal, const OpticalFitInputs& in, std::int64_t sinceLastSampleMs) const;
    void measureQuarterWave(const OpticalFitInputs& in, double lastKA);
    std::vector<double> windowPlacesMs() const;
    void setWindowSizes(int pdp, int local);
    void runFits(OpticalFitTick& out);
    void fitModel(const OpticalFitInputs& in);
    // The signal model's points from the samples from `first` on: each the mean of a run of them.
    std::vector<ModelSample> modelPoints(std::size_t first) const;
    // The distinct readings from `first` on that `model` was fitted to, and their scatter about it.
    void keepModelReadings(std::size_t first, const LayerSignalModel& model, bool periodTaught);
    void measureSwing();

    MonitorState& m_state;
    OpticalFitSettings m_settings;
    OpticalFitState m_fit;
    double m_quarterWaves = 0.0;
    // The chip's quarter wave against the run sheet's on the crystal, per material, as the layers
    // of the run have found it (their signal models' period at their end): the period a layer's
    // model searches first. The current layer's material and its model's period share.
    // A layer numbered no higher than the last begins another run, which learns afresh.
    std::map<std::string, std::pair<double, int>> m_periodShares;
    std::string m_material;
    double m_periodShare = 0.0;
    int m_lastLayer = 0;
};

// Least-squares quadratic through (x[1..n], y[1..n]) by the numerical library's polynomial model:
// coefficients c, b, a and R2. False when the fit fails (then coef and r2 are untouched).
bool fitQuadratic(const std::vector<double>& x, const std::vector<double>& y, int n,
                  std::array<double, 3>& coef, double& r2);

// Whether a layer whose reference trace has `referenceCount` samples over `quarterWaves` quarter
// waves spans too few samples per quarter wave for its turning points.
bool unresolvedBySampling(int referenceCount, double quarterWaves);
// The operator's note on such a layer (`samplesPerQuarterWave` samples to one quarter wave), which
// therefore ends by the crystal at `crystalKA`.
std::string unresolvedLayerNote(int layer, double samplesPerQuarterWave, double crystalKA);
// A samples-per-quarter-wave count as the notes show it: cut, not rounded, to one decimal, so a
// count under the limit never reads as the limit.
std::string samplesText(double samplesPerQuarterWave);
