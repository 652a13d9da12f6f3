#pragma once

#include "core/numerics/NumericState.h"
#include "core/numerics/Regression.h"
#include "core/vurazo/MaterialFile.h"

#include <string>
#include <vector>

// Model codes of the fitting copy's SetModel.
enum FitModelCode : int
{
    kFitLinear = 0,
    kFitPolynomial = 2,
    kFitRational = 3,
};

struct FitSettings
{
    int modelCode = kFitRational;
    bool constantTerm = false;
    int firstDegree = 1;  // numerator degree (rational) or degree (polynomial)
    int secondDegree = 1; // denominator degree (rational)
};

struct FitOutcome
{
    // False when too few points were given (message set, nothing else filled).
    bool attempted = false;
    bool succeeded = false;
    int code = 0; // RunModelFit's result (0 for the linear model)
    FitCause cause = FitCause::None;
    std::string message;   // the error box text, empty when none is shown
    DispersionModel model; // the quantity's model after the fit (also after a failed one)
    int firstParam = 0, lastParam = 0;
    std::vector<double> b;                   // parameters by index (0..lastParam)
    std::vector<std::string> parameterNames; // by index, firstParam..lastParam filled
    std::vector<double> ycalc;               // fitted values 1..N (index 0 unused)
    RegressionTest test;
    std::string equation; // ModelEquationN or ModelEquationK text
};

// Fits one quantity's model on the fitting copy: x [um] and y (index 1..N; index 0 unused).
// `extinction` selects the equation text for k.
FitOutcome fitQuantity(NumericState& st, const FitSettings& settings, const std::vector<double>& x,
                       const std::vector<double>& y, bool extinction);

// "Not enough data points ... for at least " + missing + "."
std::string notEnoughPointsMessage(int missing);
// The message of a failed fit by its code and cause; empty for codes that show none.
std::string fitFailureMessage(int code, FitCause cause);
// R-squared as "0.000000" (at most 8 characters) when 0 <= r2 <= 1, else empty.
std::string rSquaredText(double r2);

// The equation text split into runs of one style, for the equation view.
enum class EquationStyle
{
    Normal,
    SubScript,
    SuperScript,
    Multiply,
};
struct EquationRun
{
    EquationStyle style;
    std::string text;
};
std::vector<EquationRun> equationRuns(const std::string& equation);
