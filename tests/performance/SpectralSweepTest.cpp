/*
 * Runs sweeps over small coatings with constant indices and compares sheet, curves and recorded
 * points with closed formulas. Most tests take a base state, change the few fields that matter,
 * run MainProgram with a fake library and a recording sink, and read the results. MainProgram also
 * writes into the state it gets, so some tests inspect converted thicknesses, layer order or the
 * wavelength grid there. Others cover refused input and the library entries that are loaded.
 */
#include "core/vurazo/SpectralSweep.h"
#include "performance/SpectralSweepPlot.h"

#include "core/vurazo/EffectiveIndex.h"
#include "core/vurazo/EngineErrors.h"
#include "performance/ResultSeries.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// A published two-material design on glass in air, 400..800 nm.
std::unique_ptr<EngineState> publishedDesign(const std::string& polarization, int sides, int points)
{
    auto st = std::make_unique<EngineState>();
    st->IncidentMediumName = "AIR";
    st->SubstrateName = "GLASS";
    st->ExitMediumName = "AIR";
    st->SideCount = sides;
    st->PolarizationText = polarization;
    st->PointCount = points;
    st->LambdaMinUm = 0.4;
    st->LambdaMaxUm = 0.8;
    st->DesignWavelengthUm = 0.55;
    st->PlotOverSlot = 1;
    // With unit 1 the physical layer thicknesses are used as given; tests that enter phase
    // thicknesses set 0. A test that adds no layers computes bare faces.
    st->ThicknessUnit = 1;
    return st;
}

FakeMaterials library()
{
    FakeMaterials m;
    m.add("AIR", 1.0);
    m.add("GLASS", 1.52);
    m.add("H", 2.35);
    m.add("L", 1.46);
    m.add("DENSE", 1.8);
    return m;
}

double bareFaceR(double n0, double n1)
{
    // Normal incidence without absorption: air on glass gives r = -0.52 / 2.52, so R is about
    // 0.0426.
    const double r = (n0 - n1) / (n0 + n1);
    return r * r;
}

} // namespace

TEST(SpectralSweep, OneSidedWavelengthSweepFillsSheetAndCurve)
{
    auto st = publishedDesign("S", 1, 251);
    FakeMaterials mats = library();
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    const double r = bareFaceR(1.0, 1.52);
    // The state takes its limits in micrometres, while the sheet holds nm and percent. The 250
    // steps are 1.6 nm each.
    EXPECT_EQ(sink.sheet.number(1, 1), 400.0);
    EXPECT_NEAR(sink.sheet.number(251, 1), 800.0, 1e-9);
    EXPECT_NEAR(sink.sheet.number(251, 2), 100.0 * r, 1e-12);
    EXPECT_TRUE(sink.sheet.isEmpty(1, 3));
    EXPECT_NEAR(sink.plot.PlotCurveData[1][100], 100.0 * r, 1e-12);
    EXPECT_EQ(sink.seriesPoints(curveSeriesIndex(0, 0, 1)).size(), 251u);
    EXPECT_EQ(sink.statusTexts.back(), "");
    EXPECT_TRUE(st->NTable.empty());
}

TEST(SpectralSweep, GlassPlateThroughIncoherentSubstrate)
{
    // Both faces bare: R = 2R1 / (1 + R1), T = (1 - R1) / (1 + R1) per polarization.
    for (const double aoi : {0.0, 45.0}) {
        auto st = publishedDesign("SPA", 2, 11);
        st->DesignAOI = aoi;
        FakeMaterials mats = library();
        RecordingSink sink;
        MainProgram(*st, sink, mats);
        const double th = aoi * std::numbers::pi / 180.0;
        // Snell's law gives the angle in the glass; S uses n * cos as admittance and P uses n /
        // cos. At 45 degrees rs is about 0.0967 and rp about 0.0094, so swapped polarizations
        // would show; at 0 degrees the two are equal.
        const double s1 = std::sin(th) / 1.52, c0 = std::cos(th), c1 = std::sqrt(1 - s1 * s1);
        const double rs = std::pow((c0 - 1.52 * c1) / (c0 + 1.52 * c1), 2);
        const double rp = std::pow((1.0 / c0 - 1.52 / c1) / (1.0 / c0 + 1.52 / c1), 2);
        const double plateS = 2 * rs / (1 + rs), plateP = 2 * rp / (1 + rp);
        for (int row : {1, 11}) {
            // Columns 2 to 4 hold S, P and mean for side 1, columns 8 to 10 the same for both
            // sides. Curve numbers are one lower than columns, so curve 9 is column 10.
            EXPECT_NEAR(sink.sheet.number(row, 2), 100 * rs, 1e-10);
            EXPECT_NEAR(sink.sheet.number(row, 3), 100 * rp, 1e-10);
            EXPECT_NEAR(sink.sheet.number(row, 4), 50 * (rs + rp), 1e-10);
            EXPECT_NEAR(sink.sheet.number(row, 8), 100 * plateS, 1e-10);
            EXPECT_NEAR(sink.sheet.number(row, 9), 100 * plateP, 1e-10);
            EXPECT_NEAR(sink.sheet.number(row, 10), 50 * (plateS + plateP), 1e-10);
            EXPECT_NEAR(sink.plot.PlotCurveData[9][row], 50 * (plateS + plateP), 1e-10);
        }
        // Side-1 series on the first pass, side 2 and both sides on the second.
        EXPECT_EQ(sink.seriesPoints(curveSeriesIndex(0, 2, 1)).size(), 11u);
        EXPECT_EQ(sink.seriesPoints(curveSeriesIndex(1, 0, 1)).size(), 11u);
        EXPECT_EQ(sink.seriesPoints(curveSeriesIndex(2, 1, 1)).size(), 11u);
    }
}

TEST(SpectralSweep, TransmittanceOfPlateWithAbsorbingSubstrate)
{
    auto st = publishedDesign("S", 2, 3);
    st->PlotQuantity = 1;
    st->SkipSubstrateAbsorptionTest = true;
    st->SubstrateThickness = 1.0; // mm
    FakeMaterials mats = library();
    mats.add("GLASS", 1.52, 1e-5);
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    const double r = bareFaceR(1.0, 1.52);
    // x is the share of light left after one pass: 1 mm is 1000 um, so at 0.4 um the exponent is
    // -0.314 and x about 0.730. The denominator sums the repeated reflections between the faces,
    // and t comes to about 0.670.
    const double x = std::exp(-4 * std::numbers::pi * 1e-5 * 1000.0 / 0.4);
    const double t = (1 - r) * (1 - r) * x / (1 - x * x * r * r);
    EXPECT_NEAR(sink.sheet.number(1, 4), 100 * t, 1e-7); // the face values ignore the tiny k
}

TEST(SpectralSweep, FrequencySweepRowsAscendInFrequency)
{
    auto st = publishedDesign("S", 1, 5);
    st->XAxisMode = 1;
    st->FrequencyMin = 400.0;
    st->FrequencyMax = 600.0;
    FakeMaterials mats = library();
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    // Grid index 1 is the highest frequency, 600 THz or 0.49965 um, while sheet row 1 is the
    // lowest. The sweep therefore plots from the far end of the grid, starting at 400.
    EXPECT_NEAR(st->GridWavelengthUm[1], 299792.458 / 600000.0, 1e-15);
    EXPECT_NEAR(sink.sheet.number(1, 1), 400.0, 1e-9);
    EXPECT_NEAR(sink.sheet.number(5, 1), 600.0, 1e-9);
    EXPECT_NEAR(sink.points.front().x, 400.0, 1e-9);
}

TEST(SpectralSweep, DecibelCapsAndTotalReflectionInSubstrate)
{
    // From a dense medium at 60 degrees no light enters the glass: T = 0 and the side-3 term is 0.
    auto st = publishedDesign("SPA", 2, 3);
    st->IncidentMediumName = "DENSE";
    st->DesignAOI = 60.0;
    st->PlotQuantity = 1;
    st->YAxisMode = 1;
    st->SkipSubstrateAbsorptionTest = true;
    st->SubstrateThickness = 1.0;
    FakeMaterials mats = library();
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    // 1.8 * sin 60 = 1.559 exceeds the glass index of 1.52, so T is 0 and has no finite decibel
    // value. The sheet gets fixed caps instead, a different one for S, P and mean.
    EXPECT_EQ(sink.sheet.number(2, 8), 139.9);
    EXPECT_EQ(sink.sheet.number(2, 9), 140.1);
    EXPECT_EQ(sink.sheet.number(2, 10), 140.0);
    EXPECT_EQ(st->SpectralResults[kPolS][kQtyR][3][2], 0.0);
    EXPECT_FALSE(std::isnan(st->PointBothSidesMean));

    st = publishedDesign("S", 2, 3);
    st->IncidentMediumName = "DENSE";
    st->DesignAOI = 60.0;
    RecordingSink sinkR;
    MainProgram(*st, sinkR, mats);
    // With no light in the substrate the second face adds nothing, so both sides together reflect
    // what the first face does.
    EXPECT_NEAR(sinkR.sheet.number(2, 4), sinkR.sheet.number(2, 2), 1e-12); // both sides = R1 = 100 %
    EXPECT_NEAR(sinkR.sheet.number(2, 2), 100.0, 1e-9);
}

TEST(SpectralSweep, ThicknessConversionAndSecondSideReversal)
{
    auto st = publishedDesign("S", 2, 3);
    st->ThicknessUnit = 0;
    st->DesignAOI = 30.0;
    st->DesignAOR = 10.0;
    st->LayerCount = {0, 1, 2, 0};
    st->LayerMaterial[1][1] = "H";
    st->LayerPhaseThickness[1][1] = 90.0;
    st->LayerMaterial[2][1] = "H";
    st->LayerMaterial[2][2] = "L";
    st->LayerPhaseThickness[2][1] = 90.0;
    st->LayerPhaseThickness[2][2] = 180.0;
    FakeMaterials mats = library();
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    const double a = std::sin(30.0 * std::numbers::pi / 180.0);
    // The conversion uses the design angle of 30 degrees: 90 * 550 / (2.296 * 360) is about 59.9
    // nm. The incidence angle checked next is DesignAOI + DesignAOR, 40 degrees.
    EXPECT_NEAR(st->LayerPhysicalThickness[1][1], 90.0 * 550.0 / (std::sqrt(2.35 * 2.35 - a * a) * 360.0),
                1e-9);
    EXPECT_NEAR(st->IncidenceAngleRad, 40.0 * std::numbers::pi / 180.0, 1e-15);
    // Side 2 is reversed in the state itself, side 1 is not. Thickness moves with its material: L
    // was entered second with 180 degrees and now comes first, at about 200.5 nm.
    EXPECT_EQ(st->LayerMaterial[2][1], "L");
    EXPECT_EQ(st->LayerMaterial[2][2], "H");
    EXPECT_NEAR(st->LayerPhysicalThickness[2][1], 180.0 * 550.0 / (std::sqrt(1.46 * 1.46 - a * a) * 360.0),
                1e-9);
    EXPECT_EQ(st->LayerMaterial[1][1], "H");
}

// A lossless layer beyond its critical angle has an effective index of 0: the sweep takes the
// floored index, as the design window does, instead of dividing by zero.
TEST(SpectralSweep, PhaseThicknessBeyondTheCriticalAngleUsesTheFlooredIndex)
{
    auto st = publishedDesign("SPA", 1, 5);
    st->IncidentMediumName = "DENSE";
    st->ThicknessUnit = 0;
    st->DesignAOI = 60.0;
    st->LayerCount[1] = 1;
    st->LayerMaterial[1][1] = "L";
    st->LayerPhaseThickness[1][1] = 90.0;
    FakeMaterials mats = library();
    RecordingSink sink;
    ASSERT_NO_THROW(MainProgram(*st, sink, mats));
    const double f = EffectiveIndex(1.46, 0.0, 1.8, 60.0 * std::numbers::pi / 180.0);
    EXPECT_EQ(f, kMinEffectiveIndex);
    EXPECT_DOUBLE_EQ(st->LayerPhysicalThickness[1][1], 90.0 * 550.0 / (360.0 * kMinEffectiveIndex));
    // physicalFromPhase takes the wavelength in nm, while the state keeps it in um.
    EXPECT_EQ(st->LayerPhysicalThickness[1][1], physicalFromPhase(90.0, st->DesignWavelengthUm * 1000.0, f));
    for (int row = 1; row <= 5; ++row)
        EXPECT_TRUE(std::isfinite(sink.sheet.number(row, 2))) << "row " << row;
}

TEST(SpectralSweep, RefusesGridsWithoutTwoPoints)
{
    auto st = publishedDesign("S", 1, 1);
    FakeMaterials mats = library();
    RecordingSink sink;
    EXPECT_THROW(MainProgram(*st, sink, mats), EngineInputError);
    // A single point leaves no interval to step through; 1002 is above the accepted count.
    st->PointCount = 1002;
    EXPECT_THROW(MainProgram(*st, sink, mats), EngineInputError);
}

TEST(SpectralSweep, RepeatedMaterialsLoadOnce)
{
    auto st = publishedDesign("S", 1, 5);
    st->LayerCount[1] = 4;
    for (int i = 1; i <= 4; ++i) {
        st->LayerMaterial[1][i] = i % 2 ? "H" : "L";
        st->LayerPhysicalThickness[1][i] = 60.0;
    }
    FakeMaterials mats = library();
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    // Layers 3 and 4 repeat H and L without loading them again, but must still receive their
    // index, which LayerN[1][3] shows.
    EXPECT_EQ(mats.loads, 4); // two media, two materials
    EXPECT_EQ(st->LayerN[1][3], 2.35);
}

// The entries a plot checks before it computes: the media of the coated sides and every layer
// material of each side ("GONE" is not in the library, so loading it throws).
TEST(SpectralSweep, SweepEntriesAreTheMediaAndLayersOfTheCoatedSides)
{
    struct Case
    {
        int sides;
        const char* exitMedium;
        const char* secondSideLayer;
        bool throws;
        int loads;
    };
    // With one side, the missing exit medium and side 2 layer do not matter, although
    // LayerCount[2] is set. In the last case the 6 loads are three media, with AIR counted as
    // incident and as exit medium, plus H, L and DENSE. The 0 in the throwing cases is not
    // compared.
    for (const Case& c : {Case{1, "GONE", "GONE", false, 4}, Case{2, "GONE", "L", true, 0},
                          Case{2, "AIR", "GONE", true, 0}, Case{2, "AIR", "DENSE", false, 6}}) {
        auto st = publishedDesign("S", c.sides, 5);
        st->ExitMediumName = c.exitMedium;
        st->LayerCount[1] = 3;
        st->LayerMaterial[1][1] = st->LayerMaterial[1][3] = "H";
        st->LayerMaterial[1][2] = "L";
        st->LayerCount[2] = 2;
        st->LayerMaterial[2][1] = "H";
        st->LayerMaterial[2][2] = c.secondSideLayer;
        FakeMaterials mats = library();
        if (c.throws) {
            EXPECT_ANY_THROW(loadSweepEntries(*st, mats)) << c.sides << c.exitMedium << c.secondSideLayer;
            continue;
        }
        loadSweepEntries(*st, mats);
        EXPECT_EQ(mats.loads, c.loads) << c.sides; // each material once
    }
}
