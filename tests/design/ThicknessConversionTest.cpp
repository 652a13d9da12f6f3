/*
 * Checks how a layer's phase, physical thickness and optical thickness are derived from one
 * another, from the formulas up to a whole two-sided design. The effective index, with its lower
 * floor, is tested first because the phase relations divide or multiply by it; hand-worked
 * conversions then build on it. Later tests cover the grid side: number formats, the layer
 * recount, and a conversion that reads material files, rewrites both grids and stores the angle
 * and wavelength in the shared state.
 */
#include "design/ThicknessConversion.h"

#include "DesignLibraryFixture.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignDataSheet.h"
#include "design/DesignErrors.h"
#include "design/LayerGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

// EffectiveIndex takes its angle in radians, so degrees are multiplied by this;
// convertLayerThicknesses takes degrees directly.
constexpr double kDeg = std::numbers::pi / 180.0;

TEST(EffectiveIndexTest, MatchesTheComplexRootAndItsFloor)
{
    // At normal incidence the sine term vanishes and the root is n itself whatever k is, hence the
    // exact comparison.
    EXPECT_EQ(EffectiveIndex(1.5, 0.2, 1.0, 0.0), 1.5);
    EXPECT_NEAR(EffectiveIndex(1.5, 0.0, 1.0, 45 * kDeg), std::sqrt(1.75), 1e-12);
    // With absorption the index is the real part of sqrt((n - ik)^2 - (n0 sin(theta))^2), computed
    // here with complex arithmetic as an independent check.
    const std::complex<double> reference =
        std::sqrt(std::complex<double>(2.1, -0.3) * std::complex<double>(2.1, -0.3) -
                  std::pow(1.33 * std::sin(30 * kDeg), 2));
    EXPECT_NEAR(EffectiveIndex(2.1, 0.3, 1.33, 30 * kDeg), std::fabs(reference.real()), 1e-12);
    // n equal to n0 sin(theta) with k = 0: the index would be 0 and is raised to the floor.
    EXPECT_EQ(EffectiveIndex(std::sin(60 * kDeg), 0.0, 1.0, 60 * kDeg), kMinEffectiveIndex);
    EXPECT_EQ(EffectiveIndex(0.0, 0.0, 1.0, 0.0), kMinEffectiveIndex);
}

// One row of the relation table. The unit selects which member of the given thicknesses is the
// master: 0 phase, 1 physical, 2 FWOT; the rows leave the other two at 0.
struct ConversionCase
{
    const char* name;
    int unit;
    LayerThicknesses given;
    double n, k, n0, aoiDeg, lambdaNm;
    LayerThicknesses expected;
};

class ThicknessRelations : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(ThicknessRelations, ReproduceHandValues)
{
    const ConversionCase& c = GetParam();
    const auto t = convertLayerThicknesses(c.unit, c.given, c.n, c.k, c.n0, c.aoiDeg, c.lambdaNm);
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(t->phaseDeg, c.expected.phaseDeg, 5e-4);
    EXPECT_NEAR(t->physicalNm, c.expected.physicalNm, 5e-4);
    // FWOT uses the plain index n, not the effective one: at 45 degrees 1.5 * 103.94023 / 550 =
    // 0.28347, although the phase is still 90 degrees.
    EXPECT_NEAR(t->fwot, c.expected.fwot, 5e-7);
}

// The name in each row becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Design, ThicknessRelations,
    testing::Values(
        // A quarter wave at normal incidence: lambda / (4 n) = 91.667 nm.
        ConversionCase{"QuarterWavePhase", 0, {90, 0, 0}, 1.5, 0, 1, 0, 550, {90, 91.66667, 0.25}},
        ConversionCase{"QuarterWaveFwot", 2, {0, 0, 0.25}, 1.5, 0, 1, 0, 550, {90, 91.66667, 0.25}},
        // At 45 degrees the effective index is sqrt(1.75) = 1.32288: 90 degrees are 103.940 nm.
        ConversionCase{"NinetyDegreesAt45", 0, {90, 0, 0}, 1.5, 0, 1, 45, 550, {90, 103.94023, 0.28347335}},
        ConversionCase{"PhysicalMaster", 1, {0, 200, 0}, 2, 0, 1, 0, 500, {288, 200, 0.8}},
        ConversionCase{"DoubledPhase", 0, {180, 0, 0}, 1.5, 0, 1, 0, 550, {180, 183.33333, 0.5}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(ThicknessRelationsTest, FloorAppliesToEveryConversionAndOtherUnitsChangeNothing)
{
    // An effective index of 0 gives a huge but finite physical thickness.
    const auto t = convertLayerThicknesses(0, {90, 0, 0}, std::sin(60 * kDeg), 0, 1, 60, 500);
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(std::isfinite(t->physicalNm));
    // 45000 / 3.6e-7 is 1.25e11 nm. The literal 1e-9 pins the floor's value, which the checks
    // against kMinEffectiveIndex below would not notice changing.
    EXPECT_NEAR(t->physicalNm, 90 * 500 / (360 * 1e-9), 1);
    EXPECT_EQ(thicknessesFromPhase(90, 500, 0.0, 1.5).physicalNm, 90 * 500 / (360 * kMinEffectiveIndex));
    // A negative index is raised to the floor as well, so the phase stays positive.
    EXPECT_EQ(thicknessesFromPhysical(100, 500, -1.0, 1.5).phaseDeg, 360 * 100 * kMinEffectiveIndex / 500);
    // Unit 3 names no master column, so the result is empty even though all three thicknesses are
    // given.
    EXPECT_FALSE(convertLayerThicknesses(3, {1, 2, 3}, 1.5, 0, 1, 0, 500).has_value());
}

TEST(LayerGridFormatsTest, SwitchToScientificAboveTheirLimits)
{
    // Each column has its own limit. For phase and FWOT the limit value itself already switches:
    // 100000 and 1000 are scientific, 99999 and 999 are not.
    EXPECT_EQ(thicknessNumberFormat(LayerColumns::Phase, 99999), "0.000");
    EXPECT_EQ(thicknessNumberFormat(LayerColumns::Phase, 100000), kScientificFormat);
    EXPECT_EQ(thicknessNumberFormat(LayerColumns::Physical, 999999), "0.00");
    EXPECT_EQ(thicknessNumberFormat(LayerColumns::Physical, 1500000), kScientificFormat);
    EXPECT_EQ(thicknessNumberFormat(LayerColumns::FWOT, 999), "0.00000");
    EXPECT_EQ(thicknessNumberFormat(LayerColumns::FWOT, 1000), kScientificFormat);

    GridSheet grid;
    grid.setNumber(1, LayerColumns::Physical, 1500000);
    grid.setNumber(1, LayerColumns::FWOT, 999);
    formatThicknessCells(grid, 1);
    EXPECT_EQ(grid.text(1, LayerColumns::Physical), "1.50E+06");
    EXPECT_EQ(grid.text(1, LayerColumns::FWOT), "999.00000");
}

// The flag's presence counts, not its value: "No" and "Yes" rows both add up, 100 + 50.5. The
// unflagged row 2 is skipped without ending the count, so row 3 is still reached.
TEST(RecountLayersTest, CountsRowsWithAFlagAndSumsTheirPhysicalThickness)
{
    GridSheet grid;
    grid.setText(1, LayerColumns::Optim, "No");
    grid.setNumber(1, LayerColumns::Physical, 100);
    grid.setNumber(2, LayerColumns::Physical, 999); // no flag: not a layer
    grid.setText(3, LayerColumns::Optim, "Yes");
    grid.setNumber(3, LayerColumns::Physical, 50.5);
    grid.setText(kLayerScratchRow2, LayerColumns::Optim, "No"); // scratch rows never count
    const LayerRecount r = RecountLayers(grid);
    EXPECT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ(r.totalPhysicalNm, 150.5);
}

class ThicknessConversionFsSsTest : public DesignLibraryFixture
{
};

TEST_F(ThicknessConversionFsSsTest, ReevaluatesBothSidesFromTheUnitColumn)
{
    material("H", 2.0, 0.01);
    material("L", 1.5);
    DesignDataSheet data;
    data.applyCreationDefaults("D");
    // Makes the physical column the master, so the stale phase of row 1 must be overwritten rather
    // than used.
    data.setInteger(DesignRows::TH, kPhysicalUnit);
    data.setValue(DesignRows::RIIDWLS1, 1.0);
    GridSheet first, second;
    first.setText(1, LayerColumns::Material, "H");
    first.setNumber(1, LayerColumns::Physical, 100);
    first.setNumber(1, LayerColumns::Phase, 1); // stale
    first.setText(2, LayerColumns::Material, "L");
    first.setNumber(2, LayerColumns::Physical, 50);
    second.setText(1, LayerColumns::Material, "L");
    second.setNumber(1, LayerColumns::Physical, 1500000);
    DesignState state;
    // Index 1 is the first side and 2 the second; the counts match the rows filled above.
    state.LayerCount[1] = 2;
    state.LayerCount[2] = 1;
    MaterialModel model;

    const SideTotals totals =
        Thickness_Conversion_FS_SS(first, second, data, 30.0, 500.0, state, model, folders);
    EXPECT_DOUBLE_EQ(totals.firstSideNm, 150);
    EXPECT_DOUBLE_EQ(totals.secondSideNm, 1500000);
    EXPECT_EQ(first.number(1, LayerColumns::N), 2.0);
    EXPECT_EQ(first.number(1, LayerColumns::K), 0.01);
    const double f = EffectiveIndex(2.0, 0.01, 1.0, 30 * kDeg);
    // The phase follows the effective index at 30 degrees, while FWOT is 2.0 * 100 / 500 = 0.4 at
    // any angle.
    EXPECT_NEAR(first.number(1, LayerColumns::Phase), 360 * 100 * f / 500, 1e-9);
    EXPECT_NEAR(first.number(1, LayerColumns::FWOT), 0.4, 1e-12);
    EXPECT_EQ(second.text(1, LayerColumns::Physical), "1.50E+06");
    EXPECT_EQ(state.DesignAOI, 30.0);
    EXPECT_EQ(state.DesignWavelength, 500.0);

    // A material that fails its check stops the conversion before any cell is written.
    writeBadEntry(folders.MaterialFilesFolder + "L");
    // Only layer 2 uses the rejected material. Layer 1 is valid and has a new thickness, so
    // converting row by row would change it before the failure. The same model accepted L earlier,
    // so the check has to run again on this call.
    first.setNumber(1, LayerColumns::Physical, 120);
    EXPECT_THROW(Thickness_Conversion_FS_SS(first, second, data, 0.0, 500.0, state, model, folders),
                 MaterialFileRejected);
    // Had row 1 been rewritten, this would read 2.0 * 120 / 500 = 0.48.
    EXPECT_NEAR(first.number(1, LayerColumns::FWOT), 0.4, 1e-12);
}

} // namespace
