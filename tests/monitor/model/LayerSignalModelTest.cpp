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

// The extremum's spread foretells how far the reading's noise scatters the fitted extremum: the
// broad minimum of L on a quarter-wave stack, its period known, read every 9 % of a quarter
// wave up to 7 % short of it (a fast plant's fresh readings) or every 1 % up to 3 % short. The
// sparse readings leave it uncertain by about 0.8 % of the layer, the dense ones by a quarter of that.
TEST(LayerSignalModel, TheExtremumsSpreadIsTheScatterTheNoiseGivesIt)
{
    std::vector<std::pair<double, double>> stack;
    for (int k = 0; k < 5; ++k) {
        const double n = k % 2 == 0 ? kHigh : kLow;
        stack.emplace_back(n, kWavelength / 4.0 / n);
    }
    const double quarterWave = kWavelength / 4.0 / kLow;
    const auto signal = [&](double d) {
        auto grown = stack;
        grown.emplace_back(kLow, d);
        return reflectance(grown);
    };
    constexpr double kNoise = 0.05;
    struct Case
    {
        double step, last; // shares of the quarter wave
        double spreadFrom, spreadTo;
    };
    for (const Case c : {Case{0.09, 0.93, 0.006, 0.012}, Case{0.01, 0.97, 0.001, 0.004}}) {
        SCOPED_TRACE(c.step);
        std::mt19937_64 random(7);
        std::normal_distribution<double> noise(0.0, kNoise);
        constexpr int kDraws = 200;
        double sum = 0.0, squares = 0.0, spreads = 0.0;
        for (int draw = 0; draw < kDraws; ++draw) {
            std::vector<ModelSample> samples;
            for (double share = 0.0; share <= c.last + 1e-9; share += c.step)
                samples.push_back({share * quarterWave, signal(share * quarterWave) + noise(random)});
            LayerSignalModel model;
            ASSERT_TRUE(fitLayerSignalModel(samples, std::numbers::pi / quarterWave, 1e-6, model,
                                            SignalKind::Reflectance, largestPoleOf(kLow, 0.0)));
            const double m = std::round((model.k * quarterWave - model.theta) / std::numbers::pi);
            const double extremum = (model.theta + m * std::numbers::pi) / model.k;
            sum += extremum;
            squares += extremum * extremum;
            spreads += extremumSpread(model, samples, kNoise, extremum, true);
        }
        const double mean = sum / kDraws, scatter = std::sqrt(squares / kDraws - mean * mean);
        const double spread = spreads / kDraws;
        EXPECT_GT(spread, c.spreadFrom * quarterWave);
        EXPECT_LT(spread, c.spreadTo * quarterWave);
        EXPECT_GT(scatter, 0.8 * spread);
        EXPECT_LT(scatter, 1.25 * spread);
    }
    // Readings that cannot fix the model have no finite spread.
    const std::vector<ModelSample> one{{0.0, 1.0}};
    EXPECT_TRUE(std::isinf(extremumSpread({1.0, 0.5, 0.1, 1.0, 0.0}, one, kNoise, 0.0, false)));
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
