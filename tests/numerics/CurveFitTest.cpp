/*
 * Checks the least-squares polynomial fit and the Gauss-Jordan solver behind it, on small data
 * worked out by hand. PolyFit takes the points, the number of points and the number of terms, and
 * fills the coefficients from the constant term upwards together with a correlation. Bad input and
 * singular systems are reported by exceptions, which a local helper turns into text for
 * comparison.
 */
#include "core/numerics/CurveFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string polyFitMessage(std::vector<double> x, std::vector<double> y, int nPoints, int nTerms)
{
    std::vector<double> coef(4, 0.0);
    double corr = 0.0;
    try {
        PolyFit(x, y, coef, corr, nPoints, nTerms);
    } catch (const StratavueError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(CurveFit, FitsPolynomialsThroughExactData)
{
    struct Case
    {
        std::vector<double> x, y;
        int terms;
        std::vector<double> coef;
    };
    // The last row is 1 - 3x + 2x^2, so x = 3 gives 1 - 9 + 18 = 10. The flat data of the third
    // row must also give a correlation of 1.
    const Case cases[] = {
        {{1, 2, 3}, {1, 4, 9}, 3, {0, 0, 1}},
        {{1, 3}, {2, 8}, 2, {-1, 3}},
        {{1, 2, 3}, {5, 5, 5}, 2, {5, 0}},
        {{-1, 0, 1, 2, 3}, {6, 1, 0, 3, 10}, 3, {1, -3, 2}},
    };
    for (const auto& c : cases) {
        // One element more than the fit needs: its 42 must survive, so PolyFit may write only the
        // first nTerms coefficients.
        std::vector<double> coef(c.terms + 1, 42.0);
        double corr = 0.0;
        PolyFit(c.x, c.y, coef, corr, static_cast<int>(c.x.size()), c.terms);
        for (int k = 0; k < c.terms; ++k)
            EXPECT_NEAR(coef[k], c.coef[k], 1e-12) << k;
        EXPECT_EQ(coef[c.terms], 42.0);
        EXPECT_NEAR(corr, 1.0, 1e-12);
    }
}

TEST(CurveFit, CorrelationOfAnInexactLine)
{
    // Least-squares line through (0,0), (1,1), (2,1): slope 0.5, r^2 = 0.75.
    std::vector<double> coef(2);
    double corr = 0;
    PolyFit(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1, 1}, coef, corr, 3, 2);
    EXPECT_NEAR(coef[0], 1.0 / 6.0, 1e-14);
    EXPECT_NEAR(coef[1], 0.5, 1e-14);
    EXPECT_NEAR(corr, std::sqrt(0.75), 1e-14);
}

TEST(CurveFit, ErrorsCarryTheirMessages)
{
    // One point and no terms break both rules; the message about terms wins.
    EXPECT_EQ(polyFitMessage({1}, {1}, 1, 0), "PolyFit called with less than one term");
    EXPECT_EQ(polyFitMessage({1}, {1}, 1, 2), "PolyFit called with less than two points");
    EXPECT_EQ(polyFitMessage({2, 2, 2}, {1, 2, 3}, 3, 2), "Error in GaussJordan: matrix is singular");
    EXPECT_EQ(polyFitMessage({2, 2, 2}, {1, 2, 3}, 3, 3), "Error in GaussJordan2: matrix is singular");
    // Three points are claimed but only two given: this must raise an error, whatever its text.
    EXPECT_NE(polyFitMessage({1, 2}, {1, 2}, 3, 2), "no error");
}

TEST(CurveFit, GaussJordanSetsSingularAndInverts)
{
    std::vector<std::vector<double>> a = {{0, 2}, {4, 0}};
    std::vector<double> x(2);
    // Starts as true so that the solver has to clear it itself.
    bool singular = true;
    GaussJordan(a, std::vector<double>{2, 8}, singular, 2, x);
    EXPECT_FALSE(singular);
    EXPECT_EQ(x, (std::vector<double>{2, 1}));
    // The matrix is replaced by its inverse, so a caller that still needs the original must copy
    // it first.
    EXPECT_EQ(a, (std::vector<std::vector<double>>{{0, 0.25}, {0.5, 0}}));

    std::vector<std::vector<double>> s = {{1, 2}, {2, 4}};
    EXPECT_THROW(GaussJordan(s, std::vector<double>{1, 1}, singular, 2, x), PolyFitError);
    EXPECT_TRUE(singular);
}
