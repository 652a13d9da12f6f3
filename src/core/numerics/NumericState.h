#pragma once

#include "core/numerics/VectorsMatrices.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// The numerical library runs as two independent copies: the fitting copy (material fits and the
// deposition monitor) and the optimization copy (optimization window). Each copy is one
// NumericState: its module variables, its settings, the behaviour in which the copies differ and
// the hooks through which the optimization window follows and stops a run. Every stateful routine
// of the library takes the copy it works in as its first argument.

/// Result codes shared by the linear algebra, the minimizers, the regression and the model fit.
enum NumericResultCode : int
{
    kNumericOk = 0,
    kSingularMatrix = -1,
    kNoConvergence = -2,
    kIterationLimit = -3,
};

/// The finer cause behind a non-zero result code: -2 and -3 each stand for several causes.
enum class FitCause
{
    None,
    SingularMatrix,      // -1: the (damped) normal equations are singular
    SvdNoConvergence,    // -2: a singular value needed more than 30 QR steps
    DampingLimit,        // -2: Marquardt's damping factor exceeded 1000
    IterationLimit,      // -3: the minimizer used up its iterations
    LineSearchExhausted, // -3: a line search used up its golden-section steps
    NotPositiveDefinite, // -3: a covariance matrix is not positive definite
};

/// Module codes of the guarded elementary and special functions.
enum MathErrorCodes : std::int32_t
{
    kMathOk = 0,
    kMathDomain = -1,
    kMathSingularity = -2,
    kMathOverflow = -3,
    kMathUnderflow = -4,
    kMathNoConvergence = -6,
};

struct RandomGeneratorState
{
    std::uint32_t x = 1802;
    std::uint32_t y = 9373;
    std::uint32_t cx = 0;
    std::uint32_t cy = 0;
    double savedDeviate = 0.0;
    bool deviateWaiting = false;
};

/// Settings of the stochastic minimizers; constants of each copy.
struct StochasticSettings
{
    int AnnealStepAdjustments = 5;
    int AnnealStepsPerAdjustment = 15;
    double AnnealTemperatureFactor = 0.9;
    int AnnealCycles = 1;
    int MHCycles = 5;
    int MHSimulations = 100;
    int MHKept = 100;
};

using ObjectiveFunc = std::function<double(const TVector& X)>;
using GradientProc =
    std::function<void(const ObjectiveFunc& Func, const TVector& X, int Lb, int Ub, TVector& G)>;
using HessGradProc =
    std::function<void(const ObjectiveFunc& Func, const TVector& X, int Lb, int Ub, TVector& G, TMatrix& H)>;
using RegressionFunc = std::function<double(double x, const TVector& B)>;
/// Writes dy/dB[i] into D over the fitted parameters, given the model value y at x.
using DerivativeProc =
    std::function<void(const RegressionFunc& Func, double x, double y, const TVector& B, TVector& D)>;

/// Data of the nonlinear fit in progress, registered at its start and read by its objective.
struct RegressionData
{
    TVector X, Y, W, Ycalc;
    TVector Bmin, Bmax;
    int Mode = 0;
    int N = 1;
    int FirstPar = 0;
    int LastPar = 1;
    RegressionFunc RegFunc;
    DerivativeProc DerivProc;
};

struct RegressionSettings
{
    std::uint8_t LinearFitMethod = 1; // 0 normal equations, 1 singular value decomposition
    std::uint8_t FitMethod = 0;       // 0 Marquardt, 1 Simplex, 2 BFGS, 3 annealing, 4 Metropolis-Hastings
    int FirstPoint = 1;
    std::string MHFileName;
};

struct ModelSettings
{
    int ModelCode = 0; // 0 none (thin-film model in the optimization copy), 2 polynomial, 3 rational
    int VarianceModel = 0;
    int PolyDegree = 2;
    int RatNumeratorDegree = 1;
    int RatDenominatorDegree = 1;
    bool RatConstantTerm = true;
};

/// What the optimization copy does differently from the fitting copy.
struct CopyBehaviour
{
    double simplexStartScale = 0.1;             // coordinate i of simplex vertex i is multiplied by it
    double simplexZeroStartExtent = 0.0;        // ... or, when that coordinate is 0, set to this
    bool allMinimizersReport = false;           // Marquardt and BFGS call the hooks too (Simplex always)
    bool continuesIterationCount = false;       // iterations count on from nextIteration across runs
    bool marquardtHonoursIterationLimit = true; // otherwise MaxIter is ignored and the code reset per step
    bool minimizersAlwaysSucceed = false;       // Simplex and BFGS return 0 whatever happened
    bool minimizerLogAvailable = true;          // Simplex, Marquardt and BFGS may write the log file
    bool invertsHessianAfterDerivativeFreeFit = true; // methods 1 and 3 derive the covariance from H
    bool nonlinearFitAlwaysSucceeds = false;          // NonlinearFit returns 0 whatever the minimizer says
    bool annealingRepeatsFailedCycles = false;        // cycles go on while they fail; the result is 0
    bool usesExternalModel = false; // the model fit runs the thin-film model of externalModel, weighted
};

/// Hooks called once per minimizer iteration; each may be empty.
struct IterationHooks
{
    std::function<void(int iteration, double merit)> progress; // fitting copy: the shell's FitProgress
    std::function<void()> processMessages;                     // one pass of the message loop
    std::function<bool()> stopRequested;                       // the optimization window's Pause
    std::function<void(double startMerit)> fitStarted;         // NonlinearFit after registering its data
};

/// The optimization copy's thin-film model, supplied by the optimizer's optical model.
struct ExternalModel
{
    RegressionFunc value;   // model value of parameters B at x; reads RegressionPointIndex
    int parameterCount = 0; // parameters 1..parameterCount
    TVector weights;        // weight of each point 1..N
};

struct NumericState
{
    std::int32_t MathErrorCode = 0;
    RandomGeneratorState random;
    bool OptimLogEnabled = false;  // minimizers' log file, nothing sets it
    bool AnnealLogEnabled = false; // the annealing module's own copy of the switch
    std::string logFileName = "optim.log";
    StochasticSettings stochastic;
    RegressionSettings regression;
    RegressionData data;
    ModelSettings model;
    CopyBehaviour behaviour;
    IterationHooks hooks;
    ExternalModel externalModel;
    int RegressionPointIndex = 0;
    int nextIteration = 1; // number the next iteration gets (continued count)
    int lastIteration = 0; // last iteration number of the latest run
    FitCause lastFitCause = FitCause::None;
    bool fitActive = false; // a nonlinear fit runs on this copy (its message pump may re-enter)
};

/// A nonlinear fit was started on a copy while another fit was running on it.
class FitAlreadyRunning : public std::runtime_error
{
public:
    FitAlreadyRunning() : std::runtime_error("a fit is already running on this copy of the numerical library")
    {
    }
};

NumericState makeFittingCopy();
NumericState makeOptimizationCopy();

/// The program's two copies.
NumericState& fittingNumerics();
NumericState& optimizationNumerics();

/// Records the cause behind a non-zero code and returns the code.
int failWith(NumericState& st, int code, FitCause cause);
