#pragma once

#include "core/numerics/NumericState.h"
#include "core/numerics/Regression.h"
#include "core/vurazo/DesignState.h"

#include "common/Progress.h"
#include "common/TComplex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MaterialLookup;

// The thickness optimization's thin-film model, its live spectrum and the glue to the optimization
// copy of the numerical library. The optimization window owns one OptimizationSession per run
// (its unit's variables), fills it through prepareOptimization and fits through
// runOptimizationFit; everything here is plain C++ and talks to the window through the observer.

// What the optimization window shows while a fit runs. Every call comes from the fit's thread.
class OptimizationObserver
{
public:
    virtual ~OptimizationObserver() = default;
    // True while the optimization window is the main window's topmost (active) child; otherwise no
    // grid, status, progress, chart or spectrum output happens.
    virtual bool windowOnTop() { return true; }
    // The variable layer `layer` took the thickness `current` (nm); `start` is its thickness before
    // the run.
    virtual void layerThickness(int /*layer*/, double /*start*/, double /*current*/) {}
    // The fit finished iteration `iteration` with the merit function at `merit`.
    virtual void iterationDone(int /*iteration*/, double /*merit*/) {}
    // Redraws the chart: the window computes its points through optimizationSpectrum.
    virtual void redrawChart() {}
    // Every iteration, just before the run's Progress is told (where the window repaints and
    // Pause may run).
    virtual void processMessages() {}
};

// One Target Function.
struct OptimizationTarget
{
    double lambdaNm = 0.0;
    double angleDeg = 0.0;
    int type = 0;  // 0 reflectance, 1 transmittance
    int polar = 0; // 0 mean of s and p, 1 s, 2 p
    double valuePercent = 0.0;
    double weight = 1.0;
};

// A layer's characteristic matrix [[m11, m12], [m21, m22]] as real and imaginary parts.
struct LayerMatrix
{
    double m11r = 1.0, m11i = 0.0, m12r = 0.0, m12i = 0.0, m21r = 0.0, m21i = 0.0, m22r = 1.0, m22i = 0.0;
};

// Admittances prepared per layer and point (targets of the fit or points of the plot) and the
// layer matrices kept between calls. Points 1..points, layers 1..layers; per point the layer
// entries are contiguous.
struct PreparedPoints
{
    int layers = 0;
    int points = 0;
    std::vector<double> lambdaUm;       // [point]
    std::vector<double> entryS, entryP; // n0 cos theta, n0 / cos theta
    std::vector<TComplex> exitS, exitP; // substrate eta and N^2 / eta
    std::vector<double> exitReS, exitReP;
    std::vector<char> tilted; // [point]: the angle is not 0 (p is formed)
    // [point][layer]: eta with Re >= 0 (its imaginary part is the layer's FitIndexRe) and N^2 / eta.
    std::vector<TComplex> admS, admP;
    std::vector<char> lossless;          // [point]: every layer's eta (and p admittance) is real
    std::vector<int> sameValues;         // [layer]: first layer with the same admittances at every point
    std::vector<LayerMatrix> matS, matP; // [point][layer], kept between calls
    int cacheIndex = 0;                  // 0, or points once the last point was computed
    // Every point's value for the parameters sweepParams, formed at once when a sweep over the
    // points starts (the fit's targets only).
    std::vector<double> sweepValues; // [point]
    std::vector<double> sweepParams; // [1..]
    bool sweepReady = false;
    int lastPoint = 0; // the point of the previous call

    std::size_t at(int point, int layer) const
    {
        return static_cast<std::size_t>(point) * (layers + 2) + layer;
    }
    void size(int layerCount, int pointCount);
    // Groups the layers by their admittances (after every entry is filled).
    void groupLayers();

    // The target sweep's arrays: the points in the order lossless tilted, lossless, absorbing
    // tilted, absorbing (so each kind of product runs over one range); per layer the admittances
    // over that order; the matrices of the layers kept between sweeps (fixed layers, and layers a
    // later identical layer takes), and the sweep's scratch.
    std::vector<int> sweepOrder; // [j]: point
    int sweepLossless = 0, sweepTiltedLossless = 0, sweepTiltedAbsorbing = 0;
    std::vector<double> sweepFactor, sweepX; // [j]: pi / (x 500) and x
    std::vector<double> sweepAdm;            // [layer][S re, S im, P re, P im][j]
    std::vector<char> sweepLayerKind;        // [layer]: 0 real at every point, 1 absorbing at some
    std::vector<char> sweepLayerMixed;       // [layer]: real at some points and absorbing at others
    std::vector<double> sweepMats;           // [layer][S cr ci m12r m12i m21r m21i, P ...][j]
    std::vector<double> sweepWork;
    bool sweepLaidOut = false; // the arrays above follow the admittances
    bool sweepKept = false;    // sweepMats holds the fixed layers' matrices that matS and matP hold

    // Scratch of one point's work.
    std::vector<int> identical; // [layer]: earlier layer with the same values and thickness
    std::vector<double> identicalThickness;
    std::vector<double> delta, sn, cs; // real phase thicknesses and their sines and cosines
    std::vector<int> deltaLayer;
    // The absorbing layers' complex phase thicknesses (imSafe: the imaginary parts the array
    // function takes), their sines, cosines, hyperbolic sines and cosines, and their layers.
    struct AbsorbingPhases
    {
        std::vector<double> re, im, imSafe, sx, cx, sh, ch;
        std::vector<int> layer;
    };
    AbsorbingPhases lossy;

    // The chart's [B; C] carried over all its points at once (CarryPoints.h): per group of layers
    // with the same admittances, its 8 arrays over the points, laid out once per session.
    std::vector<double> carryAdm;      // [group][S re, im, P re, im, 1 / S, 1 / P][point - 1]
    std::vector<int> carryGroup;       // [layer]: its group
    std::vector<char> carryLossless;   // [group]
    std::vector<double> carryMedia;    // [factor, S exit re, im, P exit re, im][point - 1]
    std::vector<double> carryOut, carryScratch;
    int carryLaidOut = 0; // 0 not yet, 1 laid out, -1 the points cannot be carried
};

// The optimization unit's variables: targets, start thicknesses, counters, the texts and timing
// the copy writes, Pause, the prepared arrays and the optimizer's spectrum. OptIteration and
// OptLastIteration are the copy's nextIteration and lastIteration.
struct OptimizationSession
{
    DesignState* design = nullptr;    // the design being optimized (side 1)
    NumericState* numerics = nullptr; // the optimization copy
    OptimizationObserver* observer = nullptr;
    // Monotonic milliseconds; tests replace it.
    std::function<std::int64_t()> clockMs;

    std::vector<OptimizationTarget> targets; // [0..count-1] for target 1..count
    std::vector<double> startThickness;      // OptStartThickness [layer 1..]
    int targetCount = 0;
    int variableCount = 0;
    TVector weights; // OptWeights [1..targetCount]

    // The run's Progress (the fit's iteration of iterationLimit, reported at every pass of the
    // message loop) and its cancel request, which Pause sets; none: the fit runs to its end.
    Progress* progress = nullptr;
    int iteration = 0, iterationLimit = 0;
    // The merit at the start of the last run, and the last iteration and merit reported while the
    // window was on top.
    bool started = false, reported = false;
    double startMerit = 0.0, lastMerit = 0.0;
    int lastIteration = 0;
    int fitMethod = -1; // the fit method code of the last run
    std::int64_t lastPlotTime = 0, nowTime = 0, plotElapsedMs = 0;

    PreparedPoints fit;  // per target
    PreparedPoints plot; // per plot point

    // The optimizer's spectrum: PointIndex, RTPlot ("0" R, "1" T as 0 and 1), the results.
    int pointIndex = 0;
    int rtPlot = 0;
    // [pol kPolS..kPolMean][quantity kQtyR, kQtyT][point 1..]
    std::array<std::array<std::vector<double>, 3>, 4> spectralResults;

    bool onTop() const { return observer == nullptr || observer->windowOnTop(); }
    std::int64_t now() const;
};

// Part of the fit: the index range of the parameter vector.
inline int ThinFilmFirstParam(const OptimizationSession&)
{
    return 1;
}
inline int ThinFilmLastParam(const OptimizationSession& s)
{
    return s.variableCount;
}

// R or T (fraction) of the design at target e = the copy's RegressionPointIndex with the variable
// layers set to B[1..variableCount] (written into the design). The matrices of the fixed layers
// are kept after the last target's first evaluation; a layer with the same admittances and
// thickness as an earlier one takes its matrix. A layer with |x Im delta| > 10 has Im delta set to
// +-10 / x (its sign kept, Re delta kept): opaque and finite. The product stops when |Re P11|
// exceeds 1e40. Target type other than 0 and 1, or polarization other than 0, 1, 2: 0.
double ThinFilmTargetValue(OptimizationSession& s, const TVector& B, double x);

// Computes plot point pointIndex of the optimizer's spectrum into spectralResults (only while the
// window is on top and rtPlot is 0 or 1). A layer tripping |sin delta| >= 1e6 keeps Re delta and
// has Im delta clamped with its sign. p and the mean are formed when the design's angle is not 0.
void ThinFilmPlotSpectrum(OptimizationSession& s);
// All plot points in turn (what the window's chart redraw runs).
void optimizationSpectrum(OptimizationSession& s);

// The preparation before a fit: the targets and weights, start thicknesses, parameter count, the
// admittances of the media and layers at every target and plot point (plotPointCount points
// spread evenly from plotMinNm to plotMaxNm at the design's angle), caches reset, and the fit's
// vectors X (um), Y (fraction), B (variable thicknesses, nm), Bmin 0 and Bmax 1e6.
// Throws what the material lookup throws.
void prepareOptimization(OptimizationSession& s, DesignState& design,
                         const std::vector<OptimizationTarget>& targets, double plotMinNm, double plotMaxNm,
                         int plotPointCount, MaterialLookup& materials, TVector& X, TVector& Y, TVector& B,
                         TVector& Bmin, TVector& Bmax);

// Connects the session to its copy (which keeps references to the session: connect again, or
// clear the copy's hooks and model, before the session goes): the thin-film model as the copy's external
// model and the progress report, message pump, Pause and start report as its iteration hooks.
void connectOptimizationCopy(OptimizationSession& s, NumericState& copy);

// Outputs of a fit besides B.
struct OptimizationFitResult
{
    TVector theta, ycalc, s;
    TMatrix v;
    RegressionTest test;
};

// One run: OptIteration := 1 unless resuming, OptLastIteration := 0, the progress reset (Pause
// cleared), then the copy's RunModelFit. Returns its code (non-zero: B as the minimizer left it). Throws
// FitAlreadyRunning when a fit runs on the copy already.
int runOptimizationFit(OptimizationSession& s, const TVector& X, const TVector& Y, int maxIter, double tol,
                       bool resume, TVector& B, const TVector& Bmin, const TVector& Bmax,
                       OptimizationFitResult& out);
