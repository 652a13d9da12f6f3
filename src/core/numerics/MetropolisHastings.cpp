/*
 * Samples parameter vectors by random walk and condenses them into a mean and a covariance.
 * MetropolisFit draws a start and a diagonal covariance from the bounds, then MetropolisHastings
 * runs the cycles. Each cycle overwrites X and V with the statistics of its kept points, which
 * become the start and the proposal of the next one. The first cycle draws the parameters
 * independently, later ones use the Cholesky factor of V.
 */
#include "core/numerics/MetropolisHastings.h"

#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "core/numerics/ElementaryFunctions.h"
#include "core/numerics/LinearAlgebra.h"
#include "core/numerics/RandomGenerator.h"
#include "core/numerics/SimulatedAnnealing.h"

#include <cmath>
#include <cstdio>
#include <string>

// An improvement is accepted without drawing a random number; otherwise the chance falls with
// DeltaF. For DeltaF = 2 and T = 2 the draw must lie below exp(-1), about 0.37.
bool AcceptMetropolis(NumericState& st, double DeltaF, double T)
{
    if (DeltaF < 0.0)
        return true;
    const double d = DeltaF / T;
    if (d > MaxLog)
        return false;
    return std::exp(-d) > RandomUniform(st);
}

int DiagonalSqrt(const TMatrix& V, int Lb, int Ub, TVector& S)
{
    for (int i = Lb; i <= Ub; ++i) {
        if (V[i][i] <= 0.0)
            return -3;
        S[i] = std::sqrt(V[i][i]);
    }
    return 0;
}

int MetropolisCycle(NumericState& st, const ObjectiveFunc& Func, TVector& X, TMatrix& V, double T, int Lb,
                    int Ub, TMatrix& Xmat, TVector& Xmin, double& F_min, bool Indep)
{
    const int simulations = st.stochastic.MHSimulations;
    const int kept = st.stochastic.MHKept;
    TVector S;
    TMatrix L;
    AllocVector(S, Ub);
    AllocMatrix(L, Ub, Ub);
    const int code = Indep ? DiagonalSqrt(V, Lb, Ub, S) : CholeskyFactor(V, Lb, Ub, L);
    if (code != 0)
        return failWith(st, code, FitCause::NotPositiveDefinite);

    TVector candidate = X;
    double f = Func(X);
    int column = 1;
    // The counter advances on accepted points alone, so Func may run far more often than
    // simulations times.
    for (int i = 1; i <= simulations;) {
        if (Indep)
            RandomIndependentNormals(st, X, S, Lb, Ub, candidate);
        else
            RandomMultinormal(st, X, L, Lb, Ub, candidate);
        const double fn = Func(candidate);
        if (!AcceptMetropolis(st, fn - f, T))
            continue;
        for (int j = Lb; j <= Ub; ++j)
            X[j] = candidate[j];
        // Keeps the last points of the cycle: with 1000 simulations and 100 kept, i = 901 to 1000
        // fill columns 1 to 100.
        if (i >= simulations - kept + 1) {
            CopyVectorToColumn(Xmat, candidate, Lb, Ub, column);
            ++column;
        }
        if (fn < F_min) {
            for (int j = Lb; j <= Ub; ++j)
                Xmin[j] = candidate[j];
            F_min = fn;
        }
        ++i;
        f = fn;
    }

    // The means must be complete before the covariances below, which use X as the centre.
    for (int j = Lb; j <= Ub; ++j) {
        double sum = 0.0;
        for (int l = 1; l <= kept; ++l)
            sum += Xmat[j][l];
        X[j] = sum / kept;
    }
    for (int j = Lb; j <= Ub; ++j)
        for (int k = j; k <= Ub; ++k) {
            double sum = 0.0;
            for (int l = 1; l <= kept; ++l)
                sum += (Xmat[j][l] - X[j]) * (Xmat[k][l] - X[k]);
            V[j][k] = sum / kept;
            // CholeskyFactor reads the lower triangle, so the next cycle depends on this mirrored
            // half.
            V[k][j] = V[j][k];
        }
    return 0;
}

int MetropolisHastings(NumericState& st, const ObjectiveFunc& Func, TVector& X, TMatrix& V, double T, int Lb,
                       int Ub, TMatrix& Xmat, TVector& Xmin, double& F_min)
{
    SeedFromClock(st);
    // Set once before all cycles, so that the best value carries over from one cycle to the next.
    F_min = MaxNum;
    bool indep = true;
    int code = 0;
    for (int cycle = 1; cycle <= st.stochastic.MHCycles; ++cycle) {
        code = MetropolisCycle(st, Func, X, V, T, Lb, Ub, Xmat, Xmin, F_min, indep);
        if (code != 0)
            break;
        indep = false;
    }
    return code;
}

namespace {

void writeSimulationFile(const std::string& fileName, const TMatrix& Xmat, int Lb, int Ub, int kept)
{
    std::string text = "Simulation (Metropolis-Hastings)\n Iter";
    char buffer[64];
    for (int i = Lb; i <= Ub; ++i) {
        std::snprintf(buffer, sizeof buffer, "%14s%d", "b", i);
        text += buffer;
    }
    text += '\n';
    for (int l = 1; l <= kept; ++l) {
        std::snprintf(buffer, sizeof buffer, "%5d", l);
        text += buffer;
        for (int i = Lb; i <= Ub; ++i) {
            const std::string number = formatFixed(Xmat[i][l], 6); // "." in every locale
            // Pads to 15 characters: 1.500000 has 8 and gets 7 blanks. Longer numbers still get
            // one blank as separator.
            text += std::string(number.size() < 14 ? 15 - number.size() : 1, ' ') + number;
        }
        text += '\n';
    }
    writeFileAtomically(fileName, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

int MetropolisFit(NumericState& st, const ObjectiveFunc& Func, TVector& B, const TVector& Bmin,
                  const TVector& Bmax, int Lb, int Ub, double& F_min, TMatrix& V)
{
    const int kept = st.stochastic.MHKept;
    TMatrix Xmat;
    AllocMatrix(Xmat, Ub, kept);
    for (int i = Lb; i <= Ub; ++i)
        B[i] = Bmin[i] + RandomUniform(st) * (Bmax[i] - Bmin[i]);
    // A sixth of the range serves as standard deviation: bounds 0 and 12 give 2, hence a variance
    // of 4. Equal bounds give 0, which DiagonalSqrt rejects with -3.
    for (int i = Lb; i <= Ub; ++i)
        for (int j = Lb; j <= Ub; ++j)
            V[i][j] = i == j ? std::pow((Bmax[i] - Bmin[i]) / 6.0, 2) : 0.0;
    // B serves as both X and Xmin, so after a successful run it holds the mean of the last cycle's
    // kept points.
    const int code = MetropolisHastings(st, Func, B, V, 2.0, Lb, Ub, Xmat, B, F_min);
    if (code == 0 && !st.regression.MHFileName.empty())
        writeSimulationFile(st.regression.MHFileName, Xmat, Lb, Ub, kept);
    return code;
}
