/*
 * Checks the sweep that varies one layer's thickness, computeVariationSpectrum, against the
 * kernel's full sweep, the per-point Matrix_TV and a closed formula. A call with false as its last
 * argument computes the whole stack and fills a VariationCache; later calls with true reuse that
 * cache while the varied layer's thickness changes. The tests therefore build a state with
 * design(), add layers, sweep once and then step. Per polarisation and point the cache holds the
 * product before the varied layer (prefix) and [B; C] after it (suffix), or a frozen product where
 * the running product overflowed. Layers and points count from 1, polarisations from 0.
 */
#include "core/vurazo/ThicknessVariation.h"

#include "EngineTestSupport.h"

#include "core/vurazo/EngineErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Materials with a little dispersion, so every point differs; "PRISM" is a lossless substrate of
// index 1.5 that the light from "DENSE" (1.9) meets beyond its critical angle at 60 degrees.
FakeMaterials library()
{
    FakeMaterials m;
    m.add("AIR", 1.0);
    m.add("DENSE", 1.9);
    m.add("GLASS", [](double um, double& n, double& k) { n = 1.5 + 0.004 / (um * um), k = 0.0; });
    m.add("PRISM", 1.5);
    m.add("H", [](double um, double& n, double& k) { n = 2.3 + 0.02 / (um * um), k = 0.0; });
    m.add("L", [](double um, double& n, double& k) { n = 1.46 + 0.003 / (um * um), k = 0.0; });
    // The absorbing material: k grows in proportion to the wavelength and is 0.05 at 0.55 um.
    // Without it the random stacks would be lossless and absorption would go untested.
    m.add("M", [](double um, double& n, double& k) { n = 1.8, k = 0.05 * um / 0.55; });
    return m;
}

std::unique_ptr<EngineState> design(const std::string& entry, const std::string& substrate, double aoi)
{
    // Sets everything but the layers: the caller still has to fill LayerCount[1] and, from index
    // 1, the material and thickness of each layer. The design wavelength is held twice, in nm and
    // in um, and the two must agree.
    auto st = std::make_unique<EngineState>();
    st->IncidentMediumName = entry;
    st->SubstrateName = substrate;
    st->SideCount = 1;
    st->ThicknessUnit = 1;
    st->PlotQuantity = 0;
    st->DesignWavelength = 550.0;
    st->DesignWavelengthUm = 0.55;
    st->DesignAOI = aoi;
    st->PointCount = 41;
    st->LambdaMinUm = 0.4;
    st->LambdaMaxUm = 0.8;
    return st;
}

// The variation's S, P and mean of quantity q against the kernel's sweep of the same stack.
void expectSameAsKernel(EngineState& variation, const SpectrumResult& got, FakeMaterials& mats,
                        const std::string& what)
{
    // The kernel sweeps a copy, so what it writes into its state cannot leak into the variation
    // that the caller goes on stepping.
    EngineState full = variation; // the same design and varied thickness
    const SpectrumResult want = computeSpectrum(full, mats);
    // Checked first because the loop below reads got up to want's point count. A failed ASSERT
    // leaves this helper only; the calling test carries on.
    ASSERT_EQ(got.pointCount, want.pointCount);
    for (int q = 0; q < 3; ++q)
        for (int m = 1; m <= want.pointCount; ++m)
            ASSERT_NEAR(got.side1[q][m], want.side1[q][m], 1e-10) << what << " pol " << q << " point " << m;
}

// Largest entry difference relative to the larger of 1 and the largest entry of b.
double gap(const Matrix2& a, const Matrix2& b)
{
    const TComplex d[] = {a.m11 - b.m11, a.m12 - b.m12, a.m21 - b.m21, a.m22 - b.m22};
    const TComplex m[] = {b.m11, b.m12, b.m21, b.m22};
    // The scale starts at 1, so matrices with small entries are compared by absolute difference
    // and large ones by relative difference. With a largest entry of 200, a difference of 1e-10
    // gives a gap of 5e-13.
    double scale = 1.0, worst = 0.0;
    for (int q = 0; q < 4; ++q)
        scale = std::max(scale, m[q].abs()), worst = std::max(worst, d[q].abs());
    return worst / scale;
}

// The same for [B; C] after the varied layer.
double gap(const SuffixEnd& a, const SuffixEnd& b)
{
    // b and c share one scale, so a small c next to a large b is judged by the size of b.
    const double scale = std::max({1.0, b.b.abs(), b.c.abs()});
    return std::max((a.b - b.b).abs(), (a.c - b.c).abs()) / scale;
}

// The first sweep of a variation (on the many-point kernel) against the per-point first sweep of
// Matrix_TV on the same cache and tables: results and every point's kept products.
void expectFirstSweepPerPoint(EngineState& st, FakeMaterials& mats, int v, const std::string& what)
{
    VariationCache cache;
    const SpectrumResult got = computeVariationSpectrum(st, mats, cache, v, false);
    // Matrix_TV writes its products into the same cache below, so the first sweep's products have
    // to be copied out before that loop starts.
    const VariationCache kept = cache;
    const int count = st.PointCount, layers = st.LayerCount[1];
    // The index tables are filled and read between this call and ND_KD_Free. Matrix_TV reads its
    // indices from the state, so the loops that follow must load each layer and the substrate
    // before the first point is computed.
    ND_KD_Declaration(st);
    const double* grid = st.GridWavelengthUm.data();
    for (int i = 1; i <= layers; ++i)
        evaluateEntry(mats, MaterialLookup::Library::Materials, st.LayerMaterial[1][i], grid, count, st.NTable[i],
                      st.KTable[i]);
    // The substrate takes the column after the last layer: with 24 layers it is column 25.
    evaluateEntry(mats, MaterialLookup::Library::Substrates, st.SubstrateName, grid, count, st.NTable[layers + 1],
                  st.KTable[layers + 1]);
    for (int m = 1; m <= count; ++m) {
        // Matrix_TV has no point argument; it works on the point that PointIndex names, so this
        // must be set before the call.
        st.PointIndex = m;
        Matrix_TV(st, cache, v, false);
    }
    ND_KD_Free(st);
    // The per-point results are stored by quantity, while the variation returns just the plotted
    // one. This picks the matching column: 1 is T, 2 is A and anything else R.
    const int qty = st.PlotQuantity == 1 ? kQtyT : st.PlotQuantity == 2 ? kQtyA : kQtyR;
    for (int m = 1; m <= count; ++m) {
        // The two result arrays count polarisations differently: side1 from 0, SpectralResults
        // from 1, hence q + 1.
        for (int q = 0; q < 3; ++q)
            ASSERT_NEAR(got.side1[q][m], st.SpectralResults[q + 1][qty][1][m], 1e-12) << what << " point " << m;
        // At normal incidence S and P coincide, so only the products of polarisation 0 are
        // compared there.
        for (int pol = 0; pol < (cache.oblique ? 2 : 1); ++pol) {
            ASSERT_EQ(kept.overflow[pol][m], cache.overflow[pol][m]) << what << " point " << m;
            // Where the product overflowed, the frozen product is what counts, so prefix and
            // suffix are not compared for this polarisation and point.
            if (cache.overflow[pol][m]) {
                // A product stopped within opaque layers carries their cancellation (1e-10 seen); the
                // results it gives agree within 1e-12 above.
                ASSERT_LE(gap(kept.frozen[pol][m], cache.frozen[pol][m]), 1e-9) << what << " point " << m;
                continue;
            }
            ASSERT_LE(gap(kept.prefix[pol][m], cache.prefix[pol][m]), 1e-12) << what << " point " << m;
            ASSERT_LE(gap(kept.suffix[pol][m], cache.suffix[pol][m]), 1e-12) << what << " point " << m;
        }
    }
}

} // namespace

TEST(ThicknessVariation, FirstSweepEqualsThePerPointSweep)
{
    FakeMaterials mats = library();
    mats.add("METAL", 0.2, 3.5);
    // The fixed seed repeats the same stacks on every run with one standard library. The
    // distributions are not specified bit for bit, so another library may draw other stacks.
    std::mt19937 rng(51);
    std::uniform_int_distribution<int> material(0, 2);
    std::uniform_real_distribution<double> thickness(5.0, 300.0);
    const char* names[] = {"H", "L", "M"};
    struct Case
    {
        const char* entry;
        const char* substrate;
        double aoi;
        int quantity;
        bool opaque; // three thick metal layers in the middle: the running product stops
        // Cases that leave this out get 24 layers; the last two give 60 to test a longer running
        // product.
        int layers = 24;
    };
    const Case cases[] = {{"AIR", "GLASS", 0.0, 0, false},      {"AIR", "GLASS", 30.0, 1, false},
                          {"AIR", "GLASS", 60.0, 2, false},     {"DENSE", "PRISM", 60.0, 0, false},
                          {"AIR", "GLASS", 0.0, 1, true},       {"AIR", "GLASS", 45.0, 0, true},
                          {"AIR", "GLASS", 45.0, 0, false, 60}, {"AIR", "GLASS", 45.0, 1, false, 60}};
    for (const Case& c : cases) {
        auto st = design(c.entry, c.substrate, c.aoi);
        st->PlotQuantity = c.quantity;
        const int n = c.layers;
        st->LayerCount[1] = n;
        for (int i = 1; i <= n; ++i) {
            st->LayerMaterial[1][i] = names[material(rng)];
            st->LayerPhysicalThickness[1][i] = thickness(rng);
            // Layers 11 to 13 become metal after the random draw, so the opaque cases use up as
            // many random numbers as the others.
            if (c.opaque && i >= 11 && i <= 13)
                st->LayerMaterial[1][i] = "METAL", st->LayerPhysicalThickness[1][i] = 400.0;
        }
        st->LayerPhysicalThickness[1][7] = st->LayerPhysicalThickness[1][5]; // twins, if the names match
        // Covers a varied layer with nothing before it (1), one that may have a twin (7), one
        // inside the opaque block (12), and the last two, where one layer or none follows.
        for (int v : {1, 7, 12, n - 1, n})
            expectFirstSweepPerPoint(*st, mats, v,
                                     std::string(c.substrate) + " aoi " + std::to_string(c.aoi) + " varied " +
                                         std::to_string(v) + (c.opaque ? " opaque" : ""));
    }
}

TEST(ThicknessVariation, CachedStepsEqualTheKernelForRandomStacks)
{
    FakeMaterials mats = library();
    std::mt19937 rng(28);
    std::uniform_int_distribution<int> layerCount(1, 20);
    std::uniform_int_distribution<int> material(0, 2);
    std::uniform_real_distribution<double> thickness(5.0, 300.0);
    const char* names[] = {"H", "L", "M"};
    struct Setting
    {
        const char* entry;
        const char* substrate;
        double aoi;
    };
    const Setting settings[] = {
        {"AIR", "GLASS", 0.0}, {"AIR", "GLASS", 30.0}, {"AIR", "GLASS", 60.0}, {"DENSE", "PRISM", 60.0}};
    // Four settings, three quantities and three trials give 36 random stacks, and every layer of
    // each stack takes its turn as the varied one.
    for (const Setting& s : settings)
        for (int quantity = 0; quantity <= 2; ++quantity)
            for (int trial = 0; trial < 3; ++trial) {
                auto st = design(s.entry, s.substrate, s.aoi);
                st->PlotQuantity = quantity;
                const int n = layerCount(rng);
                st->LayerCount[1] = n;
                for (int i = 1; i <= n; ++i) {
                    st->LayerMaterial[1][i] = names[material(rng)];
                    st->LayerPhysicalThickness[1][i] = thickness(rng);
                }
                for (int v = 1; v <= n; ++v) {
                    // A cache belongs to one varied layer, so each v starts with a new one and
                    // fills it by the first sweep below.
                    VariationCache cache;
                    const double d0 = st->LayerPhysicalThickness[1][v];
                    const std::string what = std::string(s.substrate) + " aoi " + std::to_string(s.aoi) +
                                             " layers " + std::to_string(n) + " varied " + std::to_string(v);
                    SpectrumResult first = computeVariationSpectrum(*st, mats, cache, v, false);
                    expectSameAsKernel(*st, first, mats, what + " first sweep");
                    // The factors apply to the starting thickness d0, not to the previous step:
                    // 100 nm gives 90, 137 and 0 nm. At zero the layer has no optical effect, so
                    // the result must be that of the stack without it.
                    for (double factor : {0.9, 1.37, 0.0}) {
                        st->LayerPhysicalThickness[1][v] = d0 * factor;
                        // Read again for each factor, because the kernel check at the end of the
                        // loop body works with the same mats and may raise the count.
                        const int loads = mats.loads;
                        const SpectrumResult step = computeVariationSpectrum(*st, mats, cache, v, true);
                        ASSERT_EQ(mats.loads, loads) << "a cached step loads nothing";
                        expectSameAsKernel(*st, step, mats, what + " factor " + std::to_string(factor));
                    }
                    // Puts the thickness back so that the next varied layer starts from the same
                    // stack.
                    st->LayerPhysicalThickness[1][v] = d0;
                }
            }
}

TEST(ThicknessVariation, PrefixSuffixAndTwinLayers)
{
    FakeMaterials mats = library();
    auto st = design("AIR", "GLASS", 30.0);
    st->LayerCount[1] = 4;
    // Entry 0 is a filler that lets the arrays be indexed by layer number.
    const char* names[] = {"", "H", "L", "L", "M"};
    const double d[] = {0, 120.0, 90.0, 90.0, 60.0};
    for (int i = 1; i <= 4; ++i)
        st->LayerMaterial[1][i] = names[i], st->LayerPhysicalThickness[1][i] = d[i];
    // Compares exactly, without a tolerance: an empty product has to be the identity itself, not
    // something rounded close to it.
    const auto isIdentity = [](const Matrix2& m) {
        return m.m11 == TComplex(1.0) && m.m22 == TComplex(1.0) && m.m12 == TComplex() && m.m21 == TComplex();
    };

    VariationCache first;
    computeVariationSpectrum(*st, mats, first, 1, false);
    VariationCache last;
    computeVariationSpectrum(*st, mats, last, 4, false);
    // Both polarisations are checked because the design is at 30 degrees, where S and P differ.
    for (int pol = 0; pol < 2; ++pol)
        for (int m = 1; m <= st->PointCount; ++m) {
            EXPECT_TRUE(isIdentity(first.prefix[pol][m]));
            // Nothing after the last layer: [B; C] is the exit medium's [1; etaX].
            const TComplex exit = pol == 0 ? last.etaX[m] : last.etaXP[m];
            EXPECT_EQ(last.suffix[pol][m].b, TComplex(1.0));
            EXPECT_EQ(last.suffix[pol][m].c, exit);
        }

    // Layers 2 and 3 are twins: layer 3 takes layer 2's matrix in the first sweep; varied, only
    // its own matrix changes.
    VariationCache twin;
    computeVariationSpectrum(*st, mats, twin, 3, false);
    // When layer 3 is the varied one it must stand for itself, otherwise a step would be tied to
    // the thickness of layer 2.
    EXPECT_EQ(twin.firstIdentical[3], 3);
    computeVariationSpectrum(*st, mats, twin, 2, false);
    EXPECT_EQ(twin.firstIdentical[3], 2);
    // The cache was last filled for layer 2, so a first sweep for layer 3 has to come before the
    // cached step below.
    computeVariationSpectrum(*st, mats, twin, 3, false);
    const Matrix2 prefix = twin.prefix[0][7];
    st->LayerPhysicalThickness[1][3] = 150.0;
    const SpectrumResult step = computeVariationSpectrum(*st, mats, twin, 3, true);
    // The prefix covers layers 1 and 2, which keep their thickness, so the step must leave it bit
    // for bit the same.
    EXPECT_EQ(twin.prefix[0][7].m11, prefix.m11);
    expectSameAsKernel(*st, step, mats, "twin varied");
}

TEST(ThicknessVariation, NormalIncidenceLosslessAndClosedForm)
{
    FakeMaterials mats;
    mats.add("AIR", 1.0);
    mats.add("SUB", 1.52);
    mats.add("H", 2.35);
    auto st = design("AIR", "SUB", 0.0);
    st->PointCount = 11;
    st->LayerCount[1] = 1;
    st->LayerMaterial[1][1] = "H";
    st->LayerPhysicalThickness[1][1] = 80.0;
    VariationCache cache;
    for (int quantity : {0, 1, 2}) {
        st->PlotQuantity = quantity;
        // Each quantity starts from an empty cache and a first sweep at 80 nm. The step then goes
        // to 97 nm, so results left over from the first sweep would miss the formula.
        cache.clear();
        computeVariationSpectrum(*st, mats, cache, 1, false);
        st->LayerPhysicalThickness[1][1] = 97.0;
        const SpectrumResult r = computeVariationSpectrum(*st, mats, cache, 1, true);
        for (int m = 1; m <= 11; ++m) {
            EXPECT_EQ(r.side1[1][m], r.side1[0][m]);
            EXPECT_EQ(r.side1[2][m], r.side1[0][m]);
            const double lambda = r.wavelengthUm[m] * 1000.0;
            // Thickness and wavelength are both in nm here. The optical thickness is 2.35 * 97 =
            // 227.95 nm, so at 455.9 nm delta is pi and the formula below gives the bare
            // substrate's R, (0.52 / 2.52)^2 = 0.0426.
            const double delta = 2.0 * M_PI * 2.35 * 97.0 / lambda;
            // Single layer at normal incidence: r = (r01 + r12 e^-2i delta) / (1 + r01 r12 e^-2i delta).
            const double r01 = (1.0 - 2.35) / 3.35, r12 = (2.35 - 1.52) / (2.35 + 1.52);
            const double c = std::cos(2 * delta);
            // The squared modulus of r written out. Both indices are real, so r01 and r12 are real
            // and delta enters through cos(2 delta) alone.
            const double rr =
                (r01 * r01 + r12 * r12 + 2 * r01 * r12 * c) / (1 + r01 * r01 * r12 * r12 + 2 * r01 * r12 * c);
            const double expected[] = {rr, 1.0 - rr, 0.0}; // lossless: R + T = 1, A = 0
            EXPECT_NEAR(r.side1[0][m], expected[quantity], 1e-12);
        }
        st->LayerPhysicalThickness[1][1] = 80.0;
    }
}

TEST(ThicknessVariation, FrequencyGridRefusedLayerAndOverflow)
{
    FakeMaterials mats = library();
    auto st = design("AIR", "GLASS", 0.0);
    // Switches to a grid in frequency from 400 to 700 THz, so the first point is expected at
    // 299.792458 / 700 = 0.4283 um and not at the 0.4 um set by design().
    st->XAxisMode = 1;
    st->FrequencyMin = 400.0;
    st->FrequencyMax = 700.0;
    st->LayerCount[1] = 2;
    st->LayerMaterial[1][1] = "H";
    st->LayerMaterial[1][2] = "L";
    st->LayerPhysicalThickness[1][1] = 50.0;
    st->LayerPhysicalThickness[1][2] = 80.0;
    VariationCache cache;
    const SpectrumResult r = computeVariationSpectrum(*st, mats, cache, 2, false);
    // The grid starts at the highest frequency (the shortest wavelength), as the kernel's sweep.
    EXPECT_NEAR(r.wavelengthUm[1], 299792.458 / 700000.0, 1e-12);
    EXPECT_LT(r.wavelengthUm[1], r.wavelengthUm[st->PointCount]);
    // The varied layer must lie between 1 and the layer count. Layer 3 of two is refused in a
    // first sweep, and layer 0 in a cached step, before any result is given.
    EXPECT_THROW(computeVariationSpectrum(*st, mats, cache, 3, false), EngineInputError);
    EXPECT_THROW(computeVariationSpectrum(*st, mats, cache, 0, true), EngineInputError);

    // An opaque absorbing stack overflows the first sweep: the point keeps its frozen result at
    // every later thickness of the varied layer.
    mats.add("METAL", 0.2, 3.5);
    st->XAxisMode = 0;
    st->LayerCount[1] = 5;
    // At 400 nm one such layer has an attenuation exponent of 2 pi * 3.5 * 2000 / 400, about 110,
    // so three of them make the matrix entries grow past what the running product accepts.
    for (int i = 3; i <= 5; ++i) {
        st->LayerMaterial[1][i] = "METAL";
        st->LayerPhysicalThickness[1][i] = 2000.0;
    }
    // The cache still belongs to the two-layer stack on the frequency grid and must not be carried
    // over to the new one.
    cache.clear();
    const SpectrumResult opaque = computeVariationSpectrum(*st, mats, cache, 1, false);
    ASSERT_EQ(cache.overflow[0][1], 1);
    st->LayerPhysicalThickness[1][1] = 200.0;
    const SpectrumResult later = computeVariationSpectrum(*st, mats, cache, 1, true);
    // Exact equality, although layer 1 went from 50 to 200 nm: the step has to return the kept
    // result and not compute a new one.
    EXPECT_EQ(later.side1[0][1], opaque.side1[0][1]);
}
