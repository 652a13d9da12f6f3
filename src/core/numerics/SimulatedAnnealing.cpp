/*
 * Minimizes a function inside a box by random one-coordinate moves that may also go uphill, less
 * often as the temperature falls. MinimizeAnnealing seeds the generator from the clock and runs
 * one or more cycles, each starting from the best point of the one before. A cycle takes its
 * starting temperature from InitialTemperature, decides its moves through AcceptMove and adapts a
 * step length per coordinate. All draws after the seeding come from st.random, so results can
 * differ between runs.
 */
#include "core/numerics/SimulatedAnnealing.h"

#include "core/numerics/ElementaryFunctions.h"
#include "core/numerics/Minimizers.h"
#include "core/numerics/RandomGenerator.h"
#include "core/numerics/Statistics.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kTemperatureTrials = 50;
constexpr double kLn2 = 0.69314718055994530943;

} // namespace

void SeedFromClock(NumericState& st)
{
    std::mt19937 runtime(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> draw(0, 9999);
    // Drawn into named variables because C++ does not fix the order in which function arguments
    // are evaluated. The second draw becomes the X0 seed.
    const int first = draw(runtime);
    const int second = draw(runtime);
    SeedRandom(st, second, first);
}

// A downhill move is accepted without using a random number or touching the counters. Otherwise
// the chance is exp(-DeltaF / T): an unchanged value has p = 1 and always passes, since the
// uniform stays below 1.
bool AcceptMove(NumericState& st, double DeltaF, double T, int& Ntry, int& Nacc)
{
    if (DeltaF < 0.0)
        return true;
    ++Ntry;
    const double p = CheckedExp(st, -DeltaF / T);
    if (RandomUniform(st) >= p)
        return false;
    ++Nacc;
    return true;
}

double InitialTemperature(NumericState& st, const ObjectiveFunc& Func, const TVector& X, const TVector& Xmin,
                          const TVector& Range, int Lb, int Ub)
{
    // Trial points are drawn on a working copy, so the caller's point keeps its objective value.
    TVector trial = X;
    TVector increases;
    AllocVector(increases, kTemperatureTrials);
    int count = 0;
    double previous = Func(trial);
    int j = Lb;
    for (int k = 0; k < kTemperatureTrials; ++k) {
        // One coordinate is redrawn over its full range per trial, cycling from Lb to Ub, and each
        // value is compared with the trial before it rather than with the start.
        trial[j] = Xmin[j] + RandomUniform(st) * Range[j];
        const double f = Func(trial);
        if (f > previous)
            increases[++count] = f - previous;
        previous = f;
        j = j == Ub ? Lb : j + 1;
    }
    if (count == 0)
        return 1.0;
    // Solves exp(-m / T) = 1/2 for the median rise m, giving T = m / ln 2. A median rise of 2
    // starts the annealing at about 2.885.
    return Median(increases, 1, count) / kLn2;
}

// Each pass of the outer loop holds one temperature while sweeps of single-coordinate moves run,
// with the step lengths retuned between groups of sweeps.
int AnnealingCycle(NumericState& st, const ObjectiveFunc& Func, TVector& X, const TVector& Xmin,
                   const TVector& Xmax, int Lb, int Ub, int MaxIter, double Tol, MinimizerLog& log,
                   double& F_min)
{
    const StochasticSettings& set = st.stochastic;
    TVector range, step, best;
    TIntVector accepted;
    AllocVector(range, Ub);
    AllocVector(step, Ub);
    AllocIntVector(accepted, Ub);
    for (int j = Lb; j <= Ub; ++j) {
        range[j] = Xmax[j] - Xmin[j];
        step[j] = range[j] / 2.0;
    }
    best = X;
    double f = Func(X);
    F_min = f;
    double t = InitialTemperature(st, Func, X, Xmin, range, Lb, Ub);
    int iter = 0;

    bool finished = false;
    do {
        int ntry = 0, nacc = 0;
        for (int adjustment = 0; adjustment < set.AnnealStepAdjustments; ++adjustment) {
            for (int sweep = 0; sweep < set.AnnealStepsPerAdjustment; ++sweep) {
                for (int j = Lb; j <= Ub; ++j) {
                    const double saved = X[j];
                    X[j] += (2.0 * RandomUniform(st) - 1.0) * step[j];
                    // A move that leaves the box is replaced by a fresh draw over the whole range,
                    // not clipped, so points do not pile up on a bound.
                    if (X[j] < Xmin[j] || X[j] > Xmax[j])
                        X[j] = Xmin[j] + RandomUniform(st) * range[j];
                    const double fn = Func(X);
                    if (AcceptMove(st, fn - f, t, ntry, nacc)) {
                        ++accepted[j];
                        f = fn;
                    } else {
                        X[j] = saved;
                    }
                    // The walk may climb away from a good point, so the best one is kept apart
                    // from the current X.
                    if (f < F_min) {
                        best = X;
                        F_min = f;
                    }
                }
            }
            for (int j = Lb; j <= Ub; ++j) {
                const double ratio = static_cast<double>(accepted[j]) / set.AnnealStepsPerAdjustment;
                // Steers acceptance into the band 0.4 to 0.6. A ratio of 0.8 doubles the step and
                // 0.2 halves it; the extremes 1 and 0 change it by a factor of 3, with growth
                // capped at the full range.
                if (ratio > 0.6) {
                    step[j] *= 1.0 + 2.0 * (ratio - 0.6) / 0.4;
                    if (step[j] > range[j])
                        step[j] = range[j];
                } else if (ratio < 0.4) {
                    step[j] /= 1.0 + 2.0 * (0.4 - ratio) / 0.4;
                }
                accepted[j] = 0;
            }
        }
        char counts[32];
        std::snprintf(counts, sizeof counts, "%6d%6d", ntry, nacc);
        char number[16];
        std::snprintf(number, sizeof number, "%4d", iter);
        log.line(std::string(number) + "   " + logNumber(t) + "   " + logNumber(f) + counts);
        t *= set.AnnealTemperatureFactor;
        ++iter;

        // The counter has already advanced, so MaxIter = 10 allows 11 temperatures.
        finished = iter > MaxIter;
        bool small = true;
        for (int j = Lb; j <= Ub && small; ++j)
            small = step[j] < MaxOf(Tol, std::fabs(best[j]) * Tol);
        finished = finished || small;
    } while (!finished);

    for (int j = Lb; j <= Ub; ++j)
        X[j] = best[j];
    return iter > MaxIter ? -3 : 0;
}

int MinimizeAnnealing(NumericState& st, const ObjectiveFunc& Func, TVector& X, const TVector& Xmin,
                      const TVector& Xmax, int Lb, int Ub, int MaxIter, double Tol, double& F_min)
{
    MinimizerLog log(st.AnnealLogEnabled, st.logFileName);
    SeedFromClock(st);
    const bool repeatFailed = st.behaviour.annealingRepeatsFailedCycles;
    int code = repeatFailed ? -3 : 0;
    for (int cycle = 1; cycle <= st.stochastic.AnnealCycles; ++cycle) {
        // The flag reverses the meaning of a further cycle: when set, cycles repeat until one
        // succeeds; otherwise they go on until one fails.
        if (cycle > 1 && (repeatFailed ? code == 0 : code != 0))
            break;
        log.line("Simulated annealing: Cycle " + std::to_string(cycle));
        log.line("");
        log.line("Iter         T              F        Inc   Acc");
        code = AnnealingCycle(st, Func, X, Xmin, Xmax, Lb, Ub, MaxIter, Tol, log, F_min);
    }
    if (repeatFailed)
        code = 0;
    return failWith(st, code, FitCause::IterationLimit);
}
