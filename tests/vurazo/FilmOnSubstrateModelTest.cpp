/*
 * Runs the film-on-substrate model against closed-form Fresnel values, an independent
 * transfer-matrix result and a medium whose range is too short. A test builds a fresh Sample, sets
 * the model's public fields, calls MainProgram_MASU and then reads the curves and the outcome.
 */
#include "core/vurazo/FilmOnSubstrateModel.h"

#include "EngineTestSupport.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>

namespace {

struct Sample
{
    // Members are initialised in declaration order, so the state and the materials must stay above
    // the model that is built from them.
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    FakeMaterials mats;
    FilmOnSubstrateModel model{*st, mats};

    Sample()
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        model.SubstrateEntryName = "GLASS";
        model.XAxisMinNm = 400.0;
        model.XAxisMaxNm = 800.0;
    }
};

} // namespace

TEST(FilmOnSubstrateModel, BareSubstrateCurve)
{
    // Reflectance of one air-glass face, ((1.52 - 1) / (1.52 + 1))^2 = 0.0426.
    const double r = std::pow(0.52 / 2.52, 2);
    for (const int sides : {1, 2}) {
        Sample s;
        s.model.MasuSideCount = sides;
        s.model.PolarizationIndex = 1; // no effect at normal incidence
        const auto outcome = s.model.MainProgram_MASU();
        EXPECT_TRUE(outcome.completed);
        const auto& curve = s.model.BareSubstrateValues;
        ASSERT_EQ(curve.size(), 251u);
        EXPECT_NEAR(curve.front().first, 400.0, 1e-9);
        EXPECT_NEAR(curve.back().first, 800.0, 1e-9);
        // With two faces the intensities of the repeated reflections add up to (1 - r)^2 / (1 -
        // r^2) = (1 - r) / (1 + r), here 0.918 against 0.957 for one face.
        const double expected = sides == 1 ? 1 - r : (1 - r) / (1 + r);
        EXPECT_NEAR(curve[100].second, 100 * expected, 1e-10);
        if (sides == 1) {
            EXPECT_NEAR(s.model.MasuFrontFaceValues[7], 100 * (1 - r), 1e-10);
        }
        EXPECT_TRUE(s.st->NTable.empty());
    }
}

TEST(FilmOnSubstrateModel, CoatedSampleAtGivenPointsMatchesIndependentFaces)
{
    Sample s;
    s.model.MasuFilmLayers = 1;
    s.model.MasuFilmThicknessNm = 100.0;
    s.model.MasuAtGivenPoints = true;
    s.model.MasuPointCount = 3;
    s.model.MasuAOI = 30.0;
    s.model.PolarizationIndex = 2;
    // Points count from 1, so entry 0 is filler here and in the wavelengths.
    s.model.MasuFilmN = {0, 2.0, 2.1, 2.2};
    s.model.MasuFilmK = {0, 0.05, 0.04, 0.03};
    const double lambdas[] = {0, 0.45, 0.55, 0.65};
    s.model.MasuWavelengthsUm.assign(std::begin(lambdas), std::end(lambdas));
    ASSERT_TRUE(s.model.MainProgram_MASU().completed);
    // Snell's law gives the angle inside the glass: asin(0.5 / 1.52) is about 19.2 degrees.
    const double th = std::numbers::pi / 6, thSub = std::asin(std::sin(th) / 1.52);
    for (int i = 1; i <= 3; ++i) {
        const std::vector<TestLayer> film = {{"F", s.model.MasuFilmN[i], s.model.MasuFilmK[i], 100.0}};
        const ReferenceResult front = referenceStack(1.0, film, 1.52, 0.0, lambdas[i], th);
        // The film seen from the glass side; with a single layer there is no layer order to
        // reverse.
        const ReferenceResult inside = referenceStack(1.52, film, 1.0, 0.0, lambdas[i], thSub);
        const ReferenceResult back = referenceStack(1.52, {}, 1.0, 0.0, lambdas[i], thSub);
        // Sums the geometric series of light bouncing between the two faces, as intensities
        // without interference.
        const double tS = front.ts * back.ts / (1 - inside.rs * back.rs);
        const double tP = front.tp * back.tp / (1 - inside.rp * back.rp);
        // Half the sum of S and P, times 100 for percent.
        EXPECT_NEAR(s.model.MasuSampleValues[i], 50 * (tS + tP), 1e-10);
        EXPECT_EQ(s.model.MasuSubstrateN[i], 1.52);
    }
}

TEST(FilmOnSubstrateModel, MediumOutsideTheRangeStopsWithTheWarning)
{
    Sample s;
    // The axis starts at 400 nm, so a range starting at 500 nm leaves part of it uncovered.
    s.mats.rangeMinNm = 500.0;
    const auto outcome = s.model.MainProgram_MASU();
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.warning,
              "SUBSTRATE  ' AIR '  is not defined within the wavelength range specified in the "
              "chart layout. Try a different medium or change the wavelength range. "
              "Operation Canceled.");
    EXPECT_TRUE(s.model.BareSubstrateValues.empty());
    EXPECT_TRUE(s.st->NTable.empty());
}
