/*
 * Evaluates and fits a polynomial or a rational fraction in x, choosing the formula from settings
 * kept in the NumericState passed in. SetModel stores the choice, and the parameter ranges,
 * equation texts, values and derivatives all read it, so it has to run before them. RunModelFit
 * drives a fit: weights from the variance model, a linear estimate, iterative refinement for the
 * rational fraction, then fitted values, statistics and deviations. When the state uses an
 * external model, RunModelFit hands over to a separate weighted path that takes its values from
 * that model.
 */
#include "core/numerics/ModelFit.h"

#include "core/numerics/ElementaryFunctions.h"

#include <cmath>

namespace {

// The order of the two codes matters: RunModelFit refines iteratively from kRational upwards.
constexpr int kPolynomial = 2;
constexpr int kRational = 3;

// Gives one term with its leading plus sign: power('b', 2) is " + b2.x^2".
std::string power(char letter, int i)
{
    return " + " + std::string(1, letter) + std::to_string(i) + ".x^" + std::to_string(i);
}

std::string equation(const ModelSettings& m, const char* head)
{
    std::string text = head;
    if (m.ModelCode == kPolynomial) {
        text += "b0 + b1.x";
        for (int i = 2; i <= m.PolyDegree; ++i)
            text += power('b', i);
        return text;
    }
    // With numerator degree 2, denominator degree 1 and a constant term the text becomes "(p0 +
    // p1.x + p2.x^2) / (1 + q1.x)". The first-degree terms are written outside the loops, which
    // start at 2.
    text += "(";
    if (m.RatConstantTerm)
        text += "p0 + ";
    text += "p1.x";
    for (int i = 2; i <= m.RatNumeratorDegree; ++i)
        text += power('p', i);
    text += ") / (1 + q1.x";
    for (int j = 2; j <= m.RatDenominatorDegree; ++j)
        text += power('q', j);
    return text + ")";
}

// Guards equation(), which would treat any code other than the polynomial's as a rational
// fraction.
bool hasEquation(const ModelSettings& m)
{
    return m.ModelCode == kPolynomial || m.ModelCode == kRational;
}

// The optimization copy's model fit: always weighted, thin-film model, no linear estimate.
int runExternalModelFit(NumericState& st, const TVector& X, const TVector& Y, int N, int MaxIter, double Tol,
                        TVector& Theta, TVector& B, const TVector& Bmin, const TVector& Bmax, TMatrix& V,
                        TVector& Ycalc, TVector& S, RegressionTest& Test)
{
    const ExternalModel& model = st.externalModel;
    TVector W;
    AllocVector(W, N);
    for (int i = 1; i <= N; ++i)
        W[i] = model.weights[i];
    const int last = model.parameterCount;
    const DerivativeProc derivatives = [&st](const RegressionFunc& f, double x, double y, const TVector& b,
                                             TVector& D) { NumericDerivatives(st, f, x, y, b, D); };
    // With MaxIter at 0 or below no fit runs: the model is evaluated at the B passed in, and V
    // goes to the statistics as the caller left it.
    int code = 0;
    if (MaxIter > 0)
        code = NonlinearFit(st, model.value, derivatives, 1, X, Y, W, N, 1, last, MaxIter, Tol, B, Bmin, Bmax,
                            V);
    if (code != 0)
        return code;
    for (int i = 1; i <= N; ++i) {
        // The external model reads this index, so it must be set before each call; otherwise the
        // value would belong to an earlier point.
        st.RegressionPointIndex = i;
        Ycalc[i] = model.value(X[i], B);
    }
    RegressionStatistics(st, 1, Y, Ycalc, W, N, 1, last, V, Test);
    Theta[0] = Test.ResidualVariance;
    // A point of weight 0 does not enter the fit: its deviation is left at 0.
    for (int i = 1; i <= N; ++i)
        S[i] = W[i] > 0.0 ? std::sqrt(Test.ResidualVariance) / std::sqrt(W[i]) : 0.0;
    return 0;
}

} // namespace

void SetModel(NumericState& st, int Code, int VarType, const TVector& P)
{
    ModelSettings& m = st.model;
    m.ModelCode = Code;
    m.VarianceModel = VarType;
    if (Code == kPolynomial) {
        // Rounds to the nearest integer, so 2.6 selects degree 3. A result of 1 or less leaves
        // PolyDegree as it was.
        const int degree = static_cast<int>(std::lround(P[0]));
        if (degree > 1)
            m.PolyDegree = degree;
    } else if (Code == kRational) {
        const int numerator = static_cast<int>(std::lround(P[0]));
        const int denominator = static_cast<int>(std::lround(P[1]));
        if (numerator > 0)
            m.RatNumeratorDegree = numerator;
        if (denominator > 0)
            m.RatDenominatorDegree = denominator;
        m.RatConstantTerm = P[2] == 1.0;
    }
}

int FirstModelParam(const NumericState& st)
{
    if (st.behaviour.usesExternalModel)
        return 1;
    // Without the constant term the range starts at 1, which keeps B[0] out of the nonlinear fit.
    return st.model.ModelCode == kRational && !st.model.RatConstantTerm ? 1 : 0;
}

int LastModelParam(const NumericState& st)
{
    if (st.behaviour.usesExternalModel)
        return st.externalModel.parameterCount;
    switch (st.model.ModelCode) {
    case kPolynomial:
        return st.model.PolyDegree;
    case kRational:
        // Numerator coefficients come first in B: with degrees 2 and 1 the last index is 3, and
        // B[3] is q1.
        return st.model.RatNumeratorDegree + st.model.RatDenominatorDegree;
    default:
        return 0;
    }
}

int LastVarianceParam(const NumericState& st)
{
    if (st.behaviour.usesExternalModel)
        return 1;
    switch (st.model.VarianceModel) {
    case 0:
        return 0;
    case 2:
        return 2;
    case 3:
        return 3;
    // Variance models 1, 4 and 5 use Theta[1] alone.
    default:
        return 1;
    }
}

void ModelEquationN(const NumericState& st, std::string& Text)
{
    if (hasEquation(st.model))
        Text = equation(st.model, "n  =  ");
}

void ModelEquationK(const NumericState& st, std::string& Text)
{
    if (hasEquation(st.model))
        Text = equation(st.model, "k  =  ");
}

void ModelParamName(const NumericState& st, int i, std::string& Name)
{
    // With numerator degree 2, index 2 gives "p2" and index 3 gives "q1". Other model codes leave
    // Name unchanged.
    if (st.model.ModelCode == kPolynomial)
        Name = "b" + std::to_string(i);
    else if (st.model.ModelCode == kRational)
        Name = i <= st.model.RatNumeratorDegree ? "p" + std::to_string(i)
                                                : "q" + std::to_string(i - st.model.RatNumeratorDegree);
}

double ModelValue(const NumericState& st, const TVector& B, double x)
{
    if (st.behaviour.usesExternalModel)
        return st.externalModel.value(x, B);
    const ModelSettings& m = st.model;
    if (m.ModelCode == kPolynomial) {
        // Horner's scheme from the highest coefficient down: B = (1, 2, 3) at x = 2 gives 3, then
        // 3 * 2 + 2 = 8, then 8 * 2 + 1 = 17.
        double y = B[m.PolyDegree];
        for (int i = m.PolyDegree - 1; i >= 0; --i)
            y = y * x + B[i];
        return y;
    }
    if (m.ModelCode == kRational) {
        const int num = m.RatNumeratorDegree;
        const int den = m.RatDenominatorDegree;
        // B[0] is always added, so it must be 0 when the model has no constant term.
        double numerator = B[num];
        for (int i = num - 1; i >= 0; --i)
            numerator = numerator * x + B[i];
        // Builds q1 + q2 x + ...; the remaining factor x is applied in the return. With q1 = 0.5,
        // q2 = 0.25 and x = 2 the sum is 1 and the denominator 3.
        double sum = B[num + den];
        for (int j = den - 1; j >= 1; --j)
            sum = sum * x + B[num + j];
        return numerator / (1.0 + x * sum);
    }
    return 0.0;
}

void RationalDerivatives(const NumericState& st, double x, double y, const TVector& B, TVector& D)
{
    const int num = st.model.RatNumeratorDegree;
    const int den = st.model.RatDenominatorDegree;
    double sum = 0.0, xj = 1.0;
    for (int j = 1; j <= den; ++j) {
        xj *= x;
        sum += B[num + j] * xj;
    }
    const double denominator = 1.0 + sum;
    // Written even without a constant term, so D needs index 0 in either case.
    D[0] = 1.0 / denominator;
    double xi = 1.0;
    for (int i = 1; i <= num; ++i) {
        xi *= x;
        D[i] = xi / denominator;
    }
    xj = 1.0;
    for (int j = 1; j <= den; ++j) {
        xj *= x;
        // The quotient rule gives -x^j times numerator over denominator squared, which is -x^j y /
        // denominator. This holds only if y is the model value, not the observation. For x = 2, y
        // = 3, denominator 4 and j = 1 it is -1.5.
        D[num + j] = -xj * y / denominator;
    }
}

void ModelDerivatives(const NumericState& st, const RegressionFunc& RegFunc, double x, double y,
                      const TVector& B, TVector& D)
{
    if (!st.behaviour.usesExternalModel && st.model.ModelCode == kRational)
        RationalDerivatives(st, x, y, B, D);
    else
        NumericDerivatives(st, RegFunc, x, y, B, D);
}

int RationalLinearFit(NumericState& st, int Mode, const TVector& X, const TVector& Y, const TVector& W, int N,
                      TVector& B)
{
    const int num = st.model.RatNumeratorDegree;
    const int den = st.model.RatDenominatorDegree;
    const int first = st.regression.FirstPoint;
    TMatrix U, Vlocal;
    AllocMatrix(U, num + den, N);
    AllocMatrix(Vlocal, num + den, num + den);
    for (int k = first; k <= N; ++k) {
        U[1][k] = X[k];
        for (int i = 2; i <= num; ++i)
            U[i][k] = U[i - 1][k] * X[k];
        // Moving the q terms to the right-hand side makes -x^j y their regressors. Starting from
        // -x y lets the loop just multiply by x: x = 2, y = 3 gives -6, then -12.
        U[num + 1][k] = -X[k] * Y[k];
        for (int j = 2; j <= den; ++j)
            U[num + j][k] = U[num + j - 1][k] * X[k];
    }
    // Regressor rows follow the layout of B, p before q, so the solution needs no reordering. The
    // residuals minimized are those of the multiplied-out equation, not of y itself, hence only an
    // estimate.
    const int code = LinearFit(st, Mode, U, Y, W, N, num + den, st.model.RatConstantTerm, B, Vlocal);
    // ModelValue reads B[0] regardless of the constant-term setting.
    if (!st.model.RatConstantTerm)
        B[0] = 0.0;
    return code;
}

int FitModelLinear(NumericState& st, int Mode, const TVector& X, const TMatrix& /*U*/, const TVector& Y,
                   const TVector& W, int N, TVector& B, TMatrix& V)
{
    if (Mode != 0 && Mode != 1)
        return -1;
    switch (st.model.ModelCode) {
    case kPolynomial:
        return PolynomialFit(st, Mode, X, Y, W, N, st.model.PolyDegree, B, V);
    case kRational:
        // V is not filled on this path; the covariance of the linear step stays in a local matrix.
        return RationalLinearFit(st, Mode, X, Y, W, N, B);
    default:
        return 0;
    }
}

// Theta[0] is left out because it is the common scale, set after the fit. For model 2 with
// Theta[1] = 0.5, Theta[2] = 0.25 and y = 2 the result is 1 + 1 + 1 = 3.
double RelativeVariance(NumericState& st, const TVector& Theta, double y)
{
    switch (st.model.VarianceModel) {
    case 1:
        return 1.0 + Theta[1] * y;
    case 2:
        return 1.0 + Theta[1] * y + Theta[2] * y * y;
    case 3:
        return 1.0 + Theta[1] * y + Theta[2] * y * y + Theta[3] * y * y * y;
    case 4:
        return std::exp(Theta[1] * y);
    case 5:
        return CheckedPower(st, y, Theta[1]);
    default:
        return 1.0; // no defined variance model: equal weights
    }
}

int RunModelFit(NumericState& st, const TVector& X, const TMatrix& U, const TVector& Y, int N,
                bool DoLinearFit, int MaxIter, double Tol, TVector& Theta, TVector& B, const TVector& Bmin,
                const TVector& Bmax, TMatrix& V, TVector& Ycalc, TVector& S, RegressionTest& Test)
{
    st.lastFitCause = FitCause::None;
    if (st.behaviour.usesExternalModel)
        return runExternalModelFit(st, X, Y, N, MaxIter, Tol, Theta, B, Bmin, Bmax, V, Ycalc, S, Test);

    // In mode 0 W is allocated but not filled, so later steps read it only in mode 1.
    const int mode = st.model.VarianceModel != 0 ? 1 : 0;
    TVector W;
    AllocVector(W, N);
    // Theta[1] and up must be supplied by the caller. A relative variance of 4 gives weight 0.25,
    // and so doubles that point's S below.
    if (mode == 1)
        for (int i = 1; i <= N; ++i)
            W[i] = 1.0 / RelativeVariance(st, Theta, Y[i]);

    // Without the linear fit, the B passed in is the starting point of the refinement.
    int code = DoLinearFit ? FitModelLinear(st, mode, X, U, Y, W, N, B, V) : 0;
    // The polynomial is linear in its parameters, so its linear fit is already the solution. A
    // failed estimate is not refined.
    if (st.model.ModelCode >= kRational && MaxIter > 0 && code == 0) {
        const RegressionFunc value = [&st](double x, const TVector& b) { return ModelValue(st, b, x); };
        const DerivativeProc derivatives = [&st](const RegressionFunc& f, double x, double y,
                                                 const TVector& b,
                                                 TVector& D) { ModelDerivatives(st, f, x, y, b, D); };
        code = NonlinearFit(st, value, derivatives, mode, X, Y, W, N, FirstModelParam(st), LastModelParam(st),
                            MaxIter, Tol, B, Bmin, Bmax, V);
    }
    // On failure Ycalc, S, Test and Theta[0] are not updated here, though B may already have
    // changed.
    if (code != 0)
        return code;

    for (int i = 1; i <= N; ++i)
        Ycalc[i] = ModelValue(st, B, X[i]);
    // Needs Ycalc from the final B, and supplies the residual variance that Theta[0] and S are
    // taken from.
    RegressionStatistics(st, mode, Y, Ycalc, W, N, FirstModelParam(st), LastModelParam(st), V, Test);
    Theta[0] = Test.ResidualVariance;
    for (int i = 1; i <= N; ++i)
        S[i] =
            mode == 1 ? std::sqrt(Test.ResidualVariance) / std::sqrt(W[i]) : std::sqrt(Test.ResidualVariance);
    return 0;
}
