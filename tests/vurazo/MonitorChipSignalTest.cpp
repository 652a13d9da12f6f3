/*
 * Checks that updating just the growing layer of a coating gives the same monitor signal as
 * forming the product of the whole stack again. The comparison tests drive two chips in step: one
 * clears its tables-ready flag when a layer starts, the other at every point and with a full
 * reload. Results are also held against referenceStack, which computes the same stack
 * independently. Callers write the finished thicknesses of the lower layers themselves, because
 * signal() sets that of layer k alone.
 */
#include "core/vurazo/MonitorChipSignal.h"

#include "EngineTestSupport.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

namespace {

// A complete engine set up for one wavelength and coated on side 1. The layer list runs in
// deposition order, so its first entry lies on the glass.
struct Chip
{
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    FakeMaterials mats;
    // Declared last because its initializer takes *st and mats, and members are constructed in
    // declaration order.
    MonitorChipSignal monitor{*st, mats};

    Chip(const std::vector<TestLayer>& layers, int quantity, int sides, double aoiDeg, const std::string& pol)
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        for (const TestLayer& l : layers)
            mats.add(l.material, l.n, l.k);
        st->IncidentMediumName = "AIR";
        st->SubstrateName = "GLASS";
        st->ExitMediumName = "AIR";
        st->IncidenceAngleRad = aoiDeg * std::numbers::pi / 180.0;
        // 0 gives reflectance and 1 transmittance, both in percent, as the comparisons with
        // referenceStack below show.
        st->PlotQuantity = quantity;
        st->SideCount = sides;
        // In micrometres, while layer thicknesses are in nanometres: 0.6 is the 600 nm also passed
        // to referenceStack.
        st->GridWavelengthUm[1] = 0.6;
        monitor.Polarization = pol;
        // Holds the whole chip's count while the tables are allocated; signal() later replaces it
        // with the number of the growing layer.
        st->LayerCount[1] = static_cast<int>(layers.size());
        monitor.AllocMonitorNKTables();
        monitor.SubstrateNKStale = true;
        // Engine layers count from 1, so layers[0] becomes layer 1. Thicknesses are not copied
        // here; the tests write them as the layers grow.
        for (std::size_t i = 0; i < layers.size(); ++i)
            st->LayerMaterial[1][i + 1] = layers[i].material;
    }
    // Signal with layer k growing at the given thickness.
    double signal(int k, double thickness, bool firstPoint, int fullReload = 0)
    {
        st->LayerCount[1] = k;
        st->LayerPhysicalThickness[1][k] = thickness;
        if (firstPoint)
            monitor.MonitorTablesReady = false;
        monitor.ComputeMonitorSignal(fullReload, 0);
        return monitor.MonitorSignal;
    }
};

// H and L each occur twice, so a later layer can meet a material already in use, and A absorbs.
// Thicknesses are in nm.
const std::vector<TestLayer> kChip = {{"H", 2.3, 0.0, 80.0},
                                      {"L", 1.45, 0.0, 100.0},
                                      {"A", 1.9, 0.02, 70.0},
                                      {"H", 2.3, 0.0, 80.0},
                                      {"L", 1.45, 0.0, 130.0}};

} // namespace

TEST(MonitorChipSignal, IncrementalPointsEqualTheFullProduct)
{
    struct Case
    {
        int quantity, sides;
        double aoi;
        const char* pol;
    };
    for (const Case c :
         {Case{0, 1, 0.0, "S"}, Case{1, 1, 30.0, "Ave"}, Case{0, 2, 20.0, "P"}, Case{1, 2, 45.0, "Ave"}}) {
        Chip grown(kChip, c.quantity, c.sides, c.aoi, c.pol);
        Chip fresh(kChip, c.quantity, c.sides, c.aoi, c.pol);
        for (int k = 1; k <= static_cast<int>(kChip.size()); ++k) {
            for (int i = 1; i < k; ++i) {
                grown.st->LayerPhysicalThickness[1][i] = kChip[i - 1].thicknessNm;
                fresh.st->LayerPhysicalThickness[1][i] = kChip[i - 1].thicknessNm;
            }
            // Nine points from 0 to the full thickness: for the 100 nm second layer, step 3 is
            // 37.5 nm. Step 0 marks the start of the layer for the grown chip, and the later steps
            // build on the tables it left.
            for (int step = 0; step <= 8; ++step) {
                const double d = kChip[k - 1].thicknessNm * step / 8.0;
                const double incremental = grown.signal(k, d, step == 0);
                const double full = fresh.signal(k, d, true, 1);
                ASSERT_NEAR(incremental, full, 1e-12) << c.pol << " layer " << k << " step " << step;
            }
        }
        // The finished chip against an independent computation (the growing layer faces the medium).
        if (c.sides == 1 && c.quantity == 0) {
            // referenceStack lists layers from the incident side, the reverse of deposition order.
            // The signal compared is the one left by step 8 of layer 5, where all layers have
            // their full thickness.
            std::vector<TestLayer> reversed(kChip.rbegin(), kChip.rend());
            const ReferenceResult ref = referenceStack(1.0, reversed, 1.52, 0.0, 0.6, 0.0);
            EXPECT_NEAR(grown.monitor.MonitorSignal, 100.0 * ref.rs, 1e-10);
        }
    }
}

// A long run: at every step of every layer of a 200-layer chip the one-layer update (which leaves
// the layers below untouched) gives the full product's signal.
TEST(MonitorChipSignal, UpdateEqualsTheFullProductThroughA200LayerChip)
{
    std::vector<TestLayer> layers;
    // The test for A comes first, so the pattern repeats as H, L, A, L, H, A and no two neighbours
    // share a material. For example, i = 5 is odd but gives A with 70 + 5 = 75 nm.
    for (int i = 0; i < 200; ++i)
        layers.push_back(i % 3 == 2 ? TestLayer{"A", 1.9, 0.01, 70.0 + i % 7}
                                    : i % 2 ? TestLayer{"L", 1.45, 0.0, 103.0 + 0.1 * i}
                                            : TestLayer{"H", 2.3, 0.0, 65.0 + 0.05 * i});
    for (const double aoi : {0.0, 30.0}) {
        Chip grown(layers, 1, 1, aoi, "Ave");
        Chip fresh(layers, 1, 1, aoi, "Ave");
        for (int k = 1; k <= 200; ++k) {
            if (k > 1) // the layer below is finished
                for (Chip* chip : {&grown, &fresh})
                    chip->st->LayerPhysicalThickness[1][k - 1] = layers[k - 2].thicknessNm;
            for (int step = 0; step <= 3; ++step) {
                const double d = layers[k - 1].thicknessNm * step / 3.0;
                const double incremental = grown.signal(k, d, step == 0);
                const double full = fresh.signal(k, d, true, 1);
                // The bound scales with the signal: transmittance falls as absorbing layers pile
                // up, and a fixed bound would then check less and less.
                ASSERT_NEAR(incremental, full, 1e-12 * std::fabs(full)) << "aoi " << aoi << " layer " << k
                                                                        << " step " << step;
            }
        }
        // Every deposited layer keeps its thickness: the update wrote nothing below the growing one.
        for (int i = 1; i < 200; ++i)
            ASSERT_EQ(grown.st->LayerPhysicalThickness[1][i], layers[i - 1].thicknessNm) << i;
    }
}

// Light passing the coated face bounces between both faces of the glass, and the intensities add
// without phase. The bounces form a geometric series with ratio inside.rs * r2, which gives the
// denominator. front.ts appears squared because the light crosses the coating on its way in and
// again on its way out.
TEST(MonitorChipSignal, TwoFacesCombineThroughTheSubstrate)
{
    Chip chip({{"H", 2.3, 0.0, 65.0}}, 0, 2, 0.0, "S");
    const double signal = chip.signal(1, 65.0, true);
    const ReferenceResult front = referenceStack(1.0, {{"H", 2.3, 0.0, 65.0}}, 1.52, 0.0, 0.6, 0.0);
    // The same layer seen from within the glass, so the media are swapped: 1.52 on the incident
    // side, 1.0 behind.
    const ReferenceResult inside = referenceStack(1.52, {{"H", 2.3, 0.0, 65.0}}, 1.0, 0.0, 0.6, 0.0);
    // Reflectance of the bare rear face, ((1.52 - 1) / (1.52 + 1))^2, about 0.0426.
    const double r2 = std::pow(0.52 / 2.52, 2);
    EXPECT_NEAR(signal, 100.0 * (front.ts * front.ts * r2 / (1 - inside.rs * r2) + front.rs), 1e-10);
}

// Two metal layers behind the growing one make the product pass the 1e8 bound at every point:
// the one-layer update still follows the growing layer as the full product does.
TEST(MonitorChipSignal, OpaqueChipUpdateEqualsTheFullProduct)
{
    struct Case
    {
        int quantity, sides;
        double aoi;
        const char* pol;
    };
    const std::vector<TestLayer> metal = {
        {"M", 0.1, 10.0, 100.0}, {"N", 0.1, 10.0, 101.0}, {"H", 2.3, 0.0, 90.0}};
    for (const Case c : {Case{0, 1, 0.0, "S"}, Case{1, 1, 0.0, "S"}, Case{0, 1, 30.0, "Ave"},
                         Case{1, 1, 45.0, "P"}, Case{0, 2, 20.0, "Ave"}, Case{1, 2, 0.0, "S"}}) {
        Chip grown(metal, c.quantity, c.sides, c.aoi, c.pol);
        Chip fresh(metal, c.quantity, c.sides, c.aoi, c.pol);
        // The two metal layers are finished from the start and only layer 3 grows, so one write
        // per chip is enough.
        for (Chip* chip : {&grown, &fresh}) {
            chip->st->LayerPhysicalThickness[1][1] = 100.0;
            chip->st->LayerPhysicalThickness[1][2] = 101.0;
        }
        for (int step = 0; step <= 6; ++step) {
            const double d = 15.0 * step;
            // Both chips ask for a full reload here, so they differ just in the tables-ready flag:
            // cleared at step 0 for grown, at each step for fresh.
            const double incremental = grown.signal(3, d, step == 0, 1);
            const double full = fresh.signal(3, d, true, 1);
            ASSERT_NEAR(incremental, full, 1e-12 * std::fabs(full)) << c.pol << " step " << step;
            if (c.sides == 2)
                continue; // the two faces' combination is checked elsewhere
            // The full product against the independent computation (growing layer facing the medium).
            std::vector<TestLayer> reversed(metal.rbegin(), metal.rend());
            // After the reversal the growing layer is entry 0, and its listed 90 nm gives way to
            // the current d.
            reversed[0].thicknessNm = d;
            const ReferenceResult ref =
                referenceStack(1.0, reversed, 1.52, 0.0, 0.6, c.aoi * std::numbers::pi / 180.0);
            // At normal incidence s and p coincide, so the s values serve for both.
            const double rp = c.aoi == 0.0 ? ref.rs : ref.rp, tp = c.aoi == 0.0 ? ref.ts : ref.tp;
            // The first letter selects the polarization; "Ave" falls through to the mean of s and
            // p.
            auto byPol = [&](double sv, double pv) {
                return c.pol[0] == 'S' ? sv : c.pol[0] == 'P' ? pv : (sv + pv) / 2;
            };
            const double expected = 100.0 * (c.quantity == 0 ? byPol(ref.rs, rp) : byPol(ref.ts, tp));
            const double tolerance = c.quantity == 0 ? 1e-10 : 1e-9 * expected; // T is tiny: relative
            EXPECT_NEAR(full, expected, tolerance) << c.pol << " step " << step;
        }
    }
}

TEST(MonitorChipSignal, PrepareOnlyGrowsTheTableAndComputesNothing)
{
    Chip chip(kChip, 0, 1, 0.0, "S");
    chip.signal(1, 80.0, true);
    // An exact comparison is right below: with the second argument 1 the signal must stay the very
    // number left by layer 1, though layer 2 now has 100 nm.
    const double before = chip.monitor.MonitorSignal;
    chip.st->LayerCount[1] = 2;
    chip.st->LayerPhysicalThickness[1][2] = 100.0;
    chip.monitor.MonitorTablesReady = false;
    chip.monitor.ComputeMonitorSignal(0, 1);
    EXPECT_EQ(chip.monitor.MonitorSignal, before);
    EXPECT_TRUE(chip.monitor.MonitorTablesReady);
    EXPECT_EQ(chip.st->NTable[2][1], 1.45); // deposition order: row 2 is the new layer
    EXPECT_EQ(chip.st->NTable[1][1], 2.3);
    EXPECT_EQ(chip.st->LayerMaterial[1][2], "L");
    // A new material is loaded; a repeated one takes the earlier layer's row.
    const int loads = chip.mats.loads;
    chip.st->LayerPhysicalThickness[1][3] = 0.0;
    // Layer 3 brings in A, which costs one load. Layer 4 is H again, so the count stays there and
    // row 4 gets the 2.3 of layer 1.
    chip.signal(3, 0.0, true);
    EXPECT_EQ(chip.mats.loads, loads + 1);
    chip.st->LayerPhysicalThickness[1][3] = 70.0;
    chip.signal(4, 0.0, true);
    EXPECT_EQ(chip.mats.loads, loads + 1);
    EXPECT_EQ(chip.st->NTable[4][1], 2.3);
}
