/*
 * Runs a regression for one optical quantity and turns its outcome into texts and data for
 * display. The fit selects the model in the shared numeric state, checks the number of points,
 * runs the solver and then reads parameter names and equation text back from that same state, so
 * no other model may be selected in between. Failure codes become messages, and the equation text
 * is split into styled runs.
 */
#include "materials/MaterialFit.h"

#include "common/NumberFormat.h"
#include "core/numerics/ModelFit.h"

#include <algorithm>

std::string notEnoughPointsMessage(int missing)
{
    return "Not enough data points to perform interpolation with current regression parameters. Increase "
           "the number of data points for at least " +
           std::to_string(missing) + ".";
}

std::string fitFailureMessage(int code, FitCause cause)
{
    const std::string tail = " Try different values for regression parameters.";
    // Codes -2 and -3 each cover several failures, so the cause picks the text and the matrix or
    // SVD wording remains as the fallback.
    switch (code) {
    case -1:
        return "Singular matrix." + tail;
    case -2:
        if (cause == FitCause::DampingLimit)
            return "The fit did not converge: the damping factor exceeded its limit." + tail;
        return "Non-convergence of SVD algorithm." + tail;
    case -3:
        if (cause == FitCause::IterationLimit)
            return "The fit did not converge within the maximum number of iterations." + tail;
        if (cause == FitCause::LineSearchExhausted)
            return "The fit stopped: a line search found no better parameters." + tail;
        return "Matrix not positive definite." + tail;
    default:
        return {};
    }
}

std::string rSquaredText(double r2)
{
    // A perfect fit may come out a rounding error above 1; it still shows as 1.
    constexpr double rounding = 1e-9;
    // Written as a negated range test so that NaN also gives an empty text.
    if (!(r2 >= -rounding && r2 <= 1.0 + rounding))
        return {};
    return formatFixed(std::clamp(r2, 0.0, 1.0), 6).substr(0, 8);
}

FitOutcome fitQuantity(NumericState& st, const FitSettings& settings, const std::vector<double>& x,
                       const std::vector<double>& y, bool extinction)
{
    FitOutcome out;
    // Index 0 is unused, so the usable points are one fewer than the shorter vector's size; empty
    // input gives -1, which the message below counts as 0.
    const int n = static_cast<int>(std::min(x.size(), y.size())) - 1;
    int first = 0, last = 1;
    if (settings.modelCode != kFitLinear) {
        TVector p;
        if (settings.modelCode == kFitPolynomial)
            p = {static_cast<double>(settings.firstDegree)};
        else
            p = {static_cast<double>(settings.firstDegree), static_cast<double>(settings.secondDegree),
                 settings.constantTerm ? 1.0 : 0.0};
        // Must come before the parameter range is read, since the range depends on the selected
        // model.
        SetModel(st, settings.modelCode, 0, p);
        first = FirstModelParam(st);
        last = LastModelParam(st);
    }
    // The range includes both ends: the linear model's 0..1 makes 2 parameters, so a single point
    // is reported as 1 missing.
    const int parameters = last - first + 1;
    if (n < parameters) {
        out.message = notEnoughPointsMessage(parameters - std::max(n, 0));
        return out;
    }
    out.attempted = true;
    out.firstParam = first;
    out.lastParam = last;

    // No solver runs for the linear model: b, ycalc, the names and the equation stay empty, and
    // the code stays 0.
    if (settings.modelCode == kFitLinear) {
        out.succeeded = true;
        out.model.firstIndex = 0;
        out.model.lastIndex = 1;
        out.model.numeratorDegree = 0;
        out.model.kind = kLinearModel;
        out.test.RSquared = 1.0;
        return out;
    }

    TVector theta, b, bmin, bmax, ycalc, s;
    TMatrix v;
    AllocVector(theta, LastVarianceParam(st));
    AllocVector(b, last);
    AllocVector(bmin, last);
    AllocVector(bmax, last);
    for (int i = first; i <= last; ++i) {
        bmin[i] = -1000000;
        bmax[i] = 1000000;
    }
    AllocMatrix(v, last, last);
    AllocVector(ycalc, n);
    AllocVector(s, n);
    // Cleared first so that a cause left by an earlier fit is not reported for this one.
    st.lastFitCause = FitCause::None;
    out.code =
        RunModelFit(st, x, TMatrix{}, y, n, true, 1000, 0.001, theta, b, bmin, bmax, v, ycalc, s, out.test);
    out.cause = st.lastFitCause;
    out.succeeded = out.code == 0;
    out.message = fitFailureMessage(out.code, out.cause);

    out.model.firstIndex = first;
    out.model.lastIndex = last;
    out.model.numeratorDegree = settings.firstDegree;
    out.model.kind = settings.modelCode == kFitRational ? kRationalModel : kPolynomialModel;
    // Copied after a failed fit too. Parameters beyond the model's fixed array are left out here
    // but remain in out.b.
    for (int i = first; i <= last && i <= kMaxCoefficientIndex; ++i)
        out.model.coef[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)];
    out.b.assign(b.begin(), b.end());
    out.ycalc.assign(ycalc.begin(), ycalc.end());
    out.parameterNames.assign(static_cast<std::size_t>(last) + 1, std::string());
    for (int i = first; i <= last; ++i)
        ModelParamName(st, i, out.parameterNames[static_cast<std::size_t>(i)]);
    if (extinction)
        ModelEquationK(st, out.equation);
    else
        ModelEquationN(st, out.equation);
    return out;
}

// Reads the text once, switching style at marker characters. "b1.x^2" gives "b" normal, "1"
// subscript, "." multiply, "x" normal and "2" superscript.
std::vector<EquationRun> equationRuns(const std::string& equation)
{
    std::vector<EquationRun> runs;
    // Extends the last run while the style is unchanged, so neighbouring runs always differ in
    // style.
    const auto add = [&runs](EquationStyle style, char c) {
        if (runs.empty() || runs.back().style != style)
            runs.push_back({style, {}});
        runs.back().text += c;
    };
    EquationStyle running = EquationStyle::Normal;
    for (char c : equation) {
        if (c == 'b' || c == 'p' || c == 'q') {
            add(EquationStyle::Normal, c);
            running = EquationStyle::SubScript;
        } else if (c == ' ' || c == ')') {
            running = EquationStyle::Normal;
            add(running, c);
        } else if (c == '.') {
            add(EquationStyle::Multiply, c);
            running = EquationStyle::Normal;
        } else if (c == '^') {
            // The caret only switches the style and is not shown; the superscript lasts until a
            // space, a closing bracket, a dot or a new b, p or q.
            running = EquationStyle::SuperScript;
        } else {
            add(running, c);
        }
    }
    return runs;
}
