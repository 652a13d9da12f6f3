/*
 * Runs the electric field calculation on a three-layer design and checks the sheet it fills. The
 * profile is cut into parts, one for each medium and layer asked for, and the points are shared
 * equally among them. Positions, part numbers, boundaries and the field in the substrate are
 * compared with values worked out by hand. Profiles that cannot be sampled must throw.
 */
#include "performance/ElectricFieldPlot.h"

#include "core/vurazo/EngineErrors.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Holds one complete input for a run. The design is entered twice, in the layer arrays of the
// state and in the snapshot sheet, and the two have to agree when a test changes it.
struct FieldSetup
{
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    GridSheet snapshot;
    FakeMaterials mats;
    RecordingSink sink;

    // Three quarter-wave layers H L H at 550 nm on glass in air.
    FieldSetup(const std::string& polarization, int first, int last, int im, int sb, double aoi = 0.0)
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        mats.add("H", 2.35);
        mats.add("L", 1.46);
        st->IncidentMediumName = "AIR";
        st->SubstrateName = "GLASS";
        st->DesignWavelength = 550.0;
        st->DesignWavelengthUm = 0.55;
        st->IncidentIndexAtDWL = 1.0;
        st->SubstrateIndexAtDWL = 1.52;
        st->DesignAOI = aoi;
        st->PointCount = 501;
        st->PolarizationText = polarization;
        st->PlotOverSlot = 1;
        st->EFieldFirstLayer = first;
        st->EFieldLastLayer = last;
        st->EFieldInputMedium = im;
        st->EFieldSubstrate = sb;
        const char* names[] = {"H", "L", "H"};
        const double n[] = {2.35, 1.46, 2.35};
        st->LayerCount[1] = 3;
        snapshot.setNumber(14, 1, 3);
        for (int i = 1; i <= 3; ++i) {
            st->LayerMaterial[1][i] = names[i - 1];
            // A quarter wave is 550 / (4n): about 58.5 nm for H and 94.2 nm for L.
            st->LayerPhysicalThickness[1][i] = 550.0 / (4.0 * n[i - 1]);
            snapshot.setText(i, 2, names[i - 1]);
            snapshot.setNumber(i, 5, 550.0 / (4.0 * n[i - 1]));
        }
    }
    void run() { MainProgram_ElectricField(*st, sink, mats, snapshot); }
};

} // namespace

TEST(ElectricField, WholeProfileWithBothMediumParts)
{
    FieldSetup f("S", 1, 3, 1, 1);
    f.run();
    EXPECT_EQ(f.sink.pointsPerLayer, "99");
    // 501 points over five parts give 100 each in integer division; the one left over is dropped
    // and PointCount falls to 500.
    EXPECT_EQ(f.st->PointCount, 500);
    EXPECT_EQ(f.st->PointIntervals, 100);
    EXPECT_EQ(f.st->PlotQuantity, 5);
    const double mediumPart = 550.0 / 2.0;
    const double substratePart = 550.0 / (2.0 * 1.52);
    const double stack = 2 * 550.0 / (4 * 2.35) + 550.0 / (4 * 1.46);
    GridSheet& sheet = f.sink.sheet;
    EXPECT_NEAR(sheet.number(1, 1), -mediumPart, 1e-9);
    EXPECT_NEAR(sheet.number(100, 1), 0.0, 1e-12);
    EXPECT_NEAR(sheet.number(101, 1), 0.0, 1e-12); // the next part starts where the previous ended
    EXPECT_NEAR(sheet.number(500, 1), stack + substratePart, 1e-9);
    // The incident medium is part -1, the layers keep their numbers and the substrate is layer
    // count + 1. Column 13 holds the last row of each part.
    const double layerNumbers[] = {-1, 1, 2, 3, 4};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(sheet.number(k, 14), layerNumbers[k - 1]);
        EXPECT_EQ(sheet.number(k, 13), 100.0 * k);
    }
    EXPECT_NEAR(sheet.number(4, 12), stack, 1e-9);
    // Lossless at normal incidence: the field in the substrate is constant, 27.459 sqrt(T / ns).
    const double t = f.st->PointValueS;
    for (int row = 401; row <= 500; ++row)
        EXPECT_NEAR(sheet.number(row, 2), kFieldAmplitude * std::sqrt(t / 1.52), 1e-9);
    // The field is continuous across each boundary.
    for (int row : {100, 200, 300, 400})
        EXPECT_NEAR(sheet.number(row, 2), sheet.number(row + 1, 2), 1e-9);
    ASSERT_EQ(f.sink.markers.size(), 2u);
    EXPECT_NEAR(f.sink.markers[1].second, stack, 1e-9);
}

TEST(ElectricField, PFieldUsesThePProduct)
{
    FieldSetup f("SP", 2, 3, 0, 1, 45.0);
    f.run();
    // Snell's law at 45 degrees gives a cosine of about 0.885 in the glass. The effective index is
    // n * c for S, about 1.35, and n / c for P, about 1.72, so the two fields divide by different
    // values.
    const double s = std::sin(std::numbers::pi / 4) / 1.52, c = std::sqrt(1 - s * s);
    // Read after the run, since the run can lower PointCount.
    const int last = f.st->PointCount;
    const double tS = f.st->PointValueS, tP = f.st->PointValueP;
    EXPECT_GT(tP, tS);
    EXPECT_NEAR(f.sink.sheet.number(last, 2), kFieldAmplitude * std::sqrt(tS / (1.52 * c)), 1e-9);
    EXPECT_NEAR(f.sink.sheet.number(last, 3), kFieldAmplitude * std::sqrt(tP / (1.52 / c)), 1e-9);
    // Layers 2..3 start at the end of layer 1.
    EXPECT_NEAR(f.sink.sheet.number(1, 1), 550.0 / (4 * 2.35), 1e-9);
    EXPECT_NEAR(f.sink.sheet.number(1, 11), 550.0 / (4 * 2.35), 1e-9);
}

TEST(ElectricField, RefusesProfilesWithoutSampling)
{
    {
        FieldSetup f("S", 3, 2, 0, 0);
        EXPECT_THROW(f.run(), EngineInputError);
        // The refused run must leave the design's layer count as it was.
        EXPECT_EQ(f.st->LayerCount[1], 3);
    }
    {
        FieldSetup f("S", 0, 0, 0, 0); // nothing to profile
        EXPECT_THROW(f.run(), EngineInputError);
    }
    {
        FieldSetup f("S", 1, 3, 1, 1);
        f.st->PointCount = 9; // 5 parts, 1 point each
        EXPECT_THROW(f.run(), EngineInputError);
    }
}

TEST(ElectricField, MediumPartWithLaterFirstLayerStaysWithinPointCount)
{
    FieldSetup f("S", 3, 3, 1, 0);
    f.run();
    EXPECT_LE(f.st->PointCount, 501);
    // The divisor is 4, as if layers 1 and 2 were counted along with the medium and layer 3.
    // Counting just the two parts asked for would give 250 intervals instead of 125.
    EXPECT_EQ(f.st->PointIntervals, 501 / 4);
}
