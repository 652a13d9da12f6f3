/*
 * Checks the curve fitting of optical data and the sampling of the fitted models for the plot,
 * with small inputs whose answers can be worked out by hand. The fitting tests pass points and
 * settings to fitQuantity and look at the model, the messages and the equation text that come out.
 * The sampling tests build their models directly, so they do not depend on a fit. Points for a fit
 * start at index 1 and wavelengths are in micrometres, while sampled rows give nanometres.
 */
#include "materials/MaterialFit.h"
#include "materials/ModelSampling.h"

#include "core/numerics/NumericState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MaterialFit, RationalWithConstantTermRecoversItsCoefficients)
{
    NumericState st = makeFittingCopy();
    // The element at index 0 is only a filler, since the fit counts its points from 1.
    std::vector<double> x{0.0}, y{0.0};
    for (int i = 0; i < 10; ++i) {
        const double w = 0.4 + 0.15 * i;
        x.push_back(w);
        // The points lie exactly on the rational curve, from 0.4 to 1.75, so the fit has to return
        // 2.0, 0.3 and 0.1. The leading 1 of the denominator is fixed and is not among the
        // coefficients.
        y.push_back((2.0 + 0.3 * w) / (1.0 + 0.1 * w));
    }
    FitSettings s;
    s.modelCode = kFitRational;
    s.constantTerm = true;
    const FitOutcome out = fitQuantity(st, s, x, y, false);
    ASSERT_TRUE(out.succeeded) << out.message;
    EXPECT_EQ(out.model.kind, kRationalModel);
    EXPECT_EQ(out.model.firstIndex, 0);
    EXPECT_EQ(out.model.lastIndex, 2);
    EXPECT_NEAR(out.model.coef[0], 2.0, 1e-6);
    EXPECT_NEAR(out.model.coef[1], 0.3, 1e-6);
    EXPECT_NEAR(out.model.coef[2], 0.1, 1e-6);
    EXPECT_EQ(rSquaredText(out.test.RSquared), "1.000000");
    EXPECT_FALSE(out.equation.empty());
}

TEST(MaterialFit, TooFewPointsNameHowManyAreMissing)
{
    NumericState st = makeFittingCopy();
    // Without the filler at index 0 these are four points. Degrees 3 and 2 and the constant term
    // make 6 parameters, so two points are missing.
    const std::vector<double> x{0, 0.4, 0.5, 0.6, 0.7}, y{0, 2, 2.1, 2.2, 2.3};
    FitSettings s;
    s.modelCode = kFitRational;
    s.firstDegree = 3;
    s.secondDegree = 2;
    s.constantTerm = true;
    FitOutcome out = fitQuantity(st, s, x, y, false);
    EXPECT_FALSE(out.attempted);
    EXPECT_EQ(out.message, notEnoughPointsMessage(2));
    // The missing number closes the sentence, so the last two characters are the digit and the
    // full stop.
    EXPECT_EQ(out.message.substr(out.message.size() - 2), "2.");
    s.constantTerm = false; // 5 parameters: one missing
    out = fitQuantity(st, s, x, y, false);
    EXPECT_EQ(out.message, notEnoughPointsMessage(1));
}

TEST(MaterialFit, FailureTextsFollowTheCause)
{
    const std::string tail = " Try different values for regression parameters.";
    EXPECT_EQ(fitFailureMessage(-1, FitCause::SingularMatrix), "Singular matrix." + tail);
    EXPECT_EQ(fitFailureMessage(-2, FitCause::SvdNoConvergence), "Non-convergence of SVD algorithm." + tail);
    EXPECT_EQ(fitFailureMessage(-3, FitCause::NotPositiveDefinite), "Matrix not positive definite." + tail);
    // The other causes of -2 and -3 say what happened instead of the SVD or definiteness text.
    for (auto [code, cause] : {std::pair{-2, FitCause::DampingLimit}, std::pair{-3, FitCause::IterationLimit},
                               std::pair{-3, FitCause::LineSearchExhausted}}) {
        const std::string text = fitFailureMessage(code, cause);
        EXPECT_EQ(text.find("SVD"), std::string::npos);
        EXPECT_EQ(text.find("positive definite"), std::string::npos);
        EXPECT_NE(text.find(tail), std::string::npos);
    }
    EXPECT_EQ(fitFailureMessage(5, FitCause::None), "");
    // An R squared clearly above 1 gives an empty text, while an excess as small as rounding is
    // still shown as 1.
    EXPECT_EQ(rSquaredText(1.5), "");
    EXPECT_EQ(rSquaredText(0.25), "0.250000");
    EXPECT_EQ(rSquaredText(1.0 + 1e-13), "1.000000"); // a perfect fit's rounding error
}

// The plain text "y = b" ends where the index 0 begins as a subscript. The dot between b1 and x
// becomes the multiply run, and the 2 after the caret becomes the superscript.
TEST(MaterialFit, EquationRunsSwitchStyles)
{
    const std::vector<EquationRun> runs = equationRuns("y = b0 + b1.x^2");
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "y = b");
    EXPECT_EQ(runs[1].style, EquationStyle::SubScript);
    EXPECT_EQ(runs[1].text, "0");
    bool multiply = false, superscript = false;
    for (const EquationRun& r : runs) {
        multiply |= r.style == EquationStyle::Multiply;
        superscript |= r.style == EquationStyle::SuperScript && r.text == "2";
    }
    EXPECT_TRUE(multiply);
    EXPECT_TRUE(superscript);
}

TEST(ModelSampling, LinearModelPassesThroughThePointsAndExtendsTheEnds)
{
    DispersionModel linear;
    linear.kind = kLinearModel;
    linear.lastIndex = 1;
    const InterpolationTable table{{0.4, 0.5, 0.7}, {2.0, 1.9, 1.5}};
    // Ten intervals from 0.3 to 0.8 give 11 rows at steps of 50 nm, so each of the table's own
    // points falls on a row.
    const SamplingResult r = sampleModels(linear, table, DispersionModel{}, {}, 0.3, 0.8, 10);
    ASSERT_EQ(r.rows.size(), 11u);
    const auto nAt = [&](double nm) {
        for (const NKRow& row : r.rows)
            if (std::abs(row.lambdaNm - nm) < 1e-9)
                return row.n;
        // No expected n is near -1, so a wavelength without a row fails the comparison.
        return -1.0;
    };
    EXPECT_NEAR(nAt(400), 2.0, 1e-12);
    EXPECT_NEAR(nAt(500), 1.9, 1e-12);
    EXPECT_NEAR(nAt(700), 1.5, 1e-12);
    // The first segment falls by 0.1 over 0.1, so 0.1 further left gives 2.1. The last falls by
    // 0.4 over 0.2, so 0.1 further right gives 1.3.
    EXPECT_NEAR(nAt(300), 2.1, 1e-12); // first segment extended
    EXPECT_NEAR(nAt(800), 1.3, 1e-12); // last segment extended
    EXPECT_FALSE(r.nOutOfRange);
}

TEST(ModelSampling, MarksValuesOutsideTheRange)
{
    DispersionModel poly;
    poly.kind = kPolynomialModel;
    poly.lastIndex = 2;
    poly.coef = {};
    poly.coef[0] = 1.0;
    poly.coef[2] = 50.0; // 1 + 50 x^2 leaves [0, 100] beyond x = 1.407
    // At 1.0 the polynomial is 51 and inside the range; at 3.0, in the next call, it is 451.
    SamplingResult r = sampleModels(poly, {}, DispersionModel{}, {}, 0.3, 1.0, 100);
    EXPECT_FALSE(r.nOutOfRange);
    r = sampleModels(poly, {}, DispersionModel{}, {}, 0.3, 3.0, 100);
    EXPECT_TRUE(r.nOutOfRange);
    EXPECT_FALSE(r.kOutOfRange);
    DispersionModel pole; // 1 / (1 - x): a zero denominator at x = 1 is out of range
    pole.kind = kRationalModel;
    pole.numeratorDegree = 0;
    pole.lastIndex = 1;
    pole.coef[0] = 1.0;
    pole.coef[1] = -1.0;
    // Two intervals from 0.5 to 1.5 put the middle sample exactly on the pole at 1.0.
    r = sampleModels(DispersionModel{}, {}, pole, {}, 0.5, 1.5, 2);
    EXPECT_TRUE(r.kOutOfRange);
}

TEST(ModelSampling, AxisRules)
{
    const struct
    {
        // Each pair is a span and the increment expected for it, such as 1700 giving 100 and so 17
        // steps. For the smallest span, 0.05, the 7 passed as second argument comes back
        // unchanged.
        double span, increment;
    } spans[] = {{1700, 100}, {500, 20}, {100, 5}, {10, 0.5}, {1, 0.05}, {0.05, 7}};
    for (const auto& s : spans)
        EXPECT_EQ(bottomAxisIncrement(s.span, 7), s.increment) << s.span;
    // Constant values get a fixed range of 0.01 to either side in ten steps: 1.49 to 1.51 by
    // 0.002.
    ValueAxisRange n = valueAxisRange({1.5, 1.5}, false);
    EXPECT_TRUE(n.manual);
    EXPECT_DOUBLE_EQ(n.minimum, 1.49);
    EXPECT_DOUBLE_EQ(n.maximum, 1.51);
    EXPECT_DOUBLE_EQ(n.increment, 0.002);
    ValueAxisRange k = valueAxisRange({0.0}, true);
    EXPECT_DOUBLE_EQ(k.minimum, -0.002);
    EXPECT_DOUBLE_EQ(k.maximum, 0.008);
    // A model through constant points varies by rounding only: still the constant's range.
    n = valueAxisRange({1.38, 1.38 + 2.2e-16, 1.38 - 4.4e-16, 1.38}, false);
    EXPECT_TRUE(n.manual);
    EXPECT_NEAR(n.minimum, 1.37, 1e-12);
    EXPECT_NEAR(n.maximum, 1.39, 1e-12);
    // A spread of 1e-6 counts as real variation, unlike the rounding above, so the range is not
    // set by hand.
    n = valueAxisRange({1.38, 1.38 + 1e-6}, false);
    EXPECT_FALSE(n.manual);
    n = valueAxisRange({1.0, 3.0, 2.0}, false);
    EXPECT_FALSE(n.manual);
    // The span of 2 is divided into eight steps.
    EXPECT_DOUBLE_EQ(n.increment, 0.25);
    EXPECT_EQ(axisValueFormat(3), "#,##0.000");
    EXPECT_EQ(axisValueFormat(0), "#,##0");
}

} // namespace
