#include "monitor/model/optical/LayerSignalModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kWavelength = 520.0, kLow = 1.46128, kHigh = 2.14038, kGlass = 1.52;

// Normal-incidence reflectance [%] of non-absorbing layers (n, d nm; the first on the glass) in air,
// by the characteristic matrices.
double reflectance(const std::vector<std::pair<double, double>>& layers)
{
    using C = std::complex<double>;
    C m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const auto [n, d] = *it;
        const double delta = 2.0 * std::numbers::pi * n * d / kWavelength;
        const C a00 = std::cos(delta), a01 = C(0.0, std::sin(delta) / n), a10 = C(0.0, n * std::sin(delta)),
                a11 = std::cos(delta);
        const C b00 = m00 * a00 + m01 * a10, b01 = m00 * a01 + m01 * a11, b10 = m10 * a00 + m11 * a10,
                b11 = m10 * a01 + m11 * a11;
        m00 = b00, m01 = b01, m10 = b10, m11 = b11;
    }
    const C b = m00 + m01 * kGlass, c = m10 + m11 * kGlass;
    return 100.0 * std::norm((b - c) / (b + c));
}

// The model fitted to one side of the layer's extremum finds it where the signal has it.
TEST(LayerSignalModel, FindsTheExtremumFromOneSideOfItsPeak)
{
    struct Case
    {
        const char* name;
        int below;          // quarter waves below, alternating L H from the glass
        double periodError; // the run sheet's quarter wave against the chip's
        bool transmission;
    };
    const Case cases[] = {
        {"L on L H L H (broad minimum)", 4, 1.0, false},
        {"H on L H L H L (sharp maximum)", 5, 1.0, false},
        {"H, the run sheet's quarter wave 3 % short", 5, 0.97, false},
        {"L, the run sheet's quarter wave 3 % long", 4, 1.03, false},
        {"H in transmission", 5, 1.03, true},
    };
    std::mt19937_64 random(5);
    std::normal_distribution<double> noise(0.0, 0.025);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<double, double>> stack;
        for (int k = 0; k < c.below; ++k) {
            const double n = k % 2 == 0 ? kLow : kHigh;
            stack.emplace_back(n, kWavelength / 4.0 / n);
        }
        const double n = c.below % 2 == 0 ? kLow : kHigh;
        const double quarterWave = kWavelength / 4.0 / n;
        const auto signal = [&](double d) {
            auto grown = stack;
            grown.emplace_back(n, d);
            const double r = reflectance(grown);
            return c.transmission ? 100.0 - r : r;
        };
        // 15 samples to a quarter wave, up to 5 % of it before the extremum (a quarter wave: the
        // stack below is of quarter waves).
        std::vector<ModelSample> samples;
        for (double d = 0.0; d <= 0.95 * quarterWave; d += quarterWave / 15.0)
            samples.push_back({d, signal(d) + noise(random)});
        LayerSignalModel model;
        ASSERT_TRUE(fitLayerSignalModel(samples, std::numbers::pi / (quarterWave * c.periodError), 0.15, model));
        // The model's extremum past the samples' middle.
        const double m = std::ceil((model.k * samples[samples.size() / 2].x - model.theta) / std::numbers::pi);
        const double extremum = (model.theta + m * std::numbers::pi) / model.k;
        EXPECT_NEAR(extremum, quarterWave, 0.01 * quarterWave);
        EXPECT_NEAR(model.slope(extremum), 0.0, 1e-9);
        EXPECT_NEAR(model.value(extremum), signal(quarterWave), 0.1);
    }
}

// Too few samples, or no period to search, fit nothing.
TEST(LayerSignalModel, TooLittleToFitIsRefused)
{
    LayerSignalModel model;
    const std::vector<ModelSample> five{{0, 1}, {1, 2}, {2, 3}, {3, 2}, {4, 1}};
    EXPECT_FALSE(fitLayerSignalModel(five, 0.5, 0.15, model));
    std::vector<ModelSample> six = five;
    six.push_back({5, 0.5});
    EXPECT_FALSE(fitLayerSignalModel(six, 0.0, 0.15, model));
}

// The largest pole a layer can give is its top surface's 2 r / (1 + r^2) (with the index's
// slack), the larger polarisation's at an angle: an index of 1.5 has r = 0.2 at normal incidence,
// and at 45 degrees r = 0.3033 for s (0.0920 for p).
TEST(LayerSignalModel, ThePoleIsBoundByTheLayersTopSurface)
{
    EXPECT_NEAR(largestPoleOf(1.5, 0.0), 0.4 / 1.04 + 0.03, 1e-9);
    EXPECT_NEAR(largestPoleOf(1.5, 45.0), 2.0 * 0.30334 / (1.0 + 0.30334 * 0.30334) + 0.03, 1e-4);
    EXPECT_EQ(largestPoleOf(1.0, 0.0), 1.0);
    EXPECT_EQ(largestPoleOf(0.0, 0.0), 1.0);
}

} // namespace
