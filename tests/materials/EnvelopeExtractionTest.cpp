/*
 * Builds synthetic transmittance curves of films with known n, k and thickness, finds their
 * turning points, and checks that the extraction gets the same film back. The same FilmSample
 * computation makes the curve and serves the extraction, so differences come from the point
 * finding and the solving rather than from two optical models. A second group of tests replaces
 * that model with constants to reach the refusals. The last tests cover the turning point helpers
 * and the merge of extracted rows into a database table without running an extraction.
 */
#include "materials/EnvelopeExtraction.h"
#include "materials/TurningPoints.h"

#include "core/vurazo/FilmOnSubstrateModel.h"
#include "vurazo/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using NFunction = std::function<double(double um)>;

// Film of n(x), k on glass (n 1.52) in air at AOI 0, through the film-on-substrate model.
struct FilmSample
{
    // The model keeps using the state and materials it is given here, so both are declared before
    // it and, with it, before the computation. Members are built in this order and destroyed in
    // reverse.
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    FakeMaterials mats;
    FilmOnSubstrateModel model{*st, mats};
    FilmOnSubstrateComputation computation{model};

    FilmSample()
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", 1.52);
        model.SubstrateEntryName = "GLASS";
        model.PolarizationIndex = 2;
    }

    // The measured curve: 400 to 900 nm in 0.05 nm steps.
    std::vector<CurvePoint> curve(const NFunction& n, double k, double d)
    {
        std::vector<CurvePoint> out;
        std::vector<double> lambdas, ns, ks;
        // Hands the collected batch to the model and empties all three inputs together, because
        // coatedSample pairs wavelength, n and k by index. Results are appended, so the curve
        // stays in rising wavelength across batches.
        const auto flush = [&] {
            const auto t = computation.coatedSample(lambdas, ns, ks, d);
            for (std::size_t i = 0; i < t.size(); ++i)
                out.push_back({lambdas[i], t[i]});
            lambdas.clear(), ns.clear(), ks.clear();
        };
        // The bound is inclusive: 10001 samples, the last at 400 + 0.05 * 10000 = 900 nm.
        // Computing each wavelength from i avoids the drift of repeated addition.
        for (int i = 0; i <= 10000; ++i) {
            const double l = 400.0 + 0.05 * i;
            lambdas.push_back(l);
            // Wavelengths are kept in nm, but the index functions take micrometres, hence the
            // division by 1000.
            ns.push_back(n(l / 1000.0));
            ks.push_back(k);
            if (lambdas.size() == 1000)
                flush();
        }
        // Ten full batches cover 10000 samples, so this flush delivers the single one left at 900
        // nm.
        if (!lambdas.empty())
            flush();
        return out;
    }
};

// Wavelength where the film is `order` quarter waves thick (bisection; n falls with wavelength).
double quarterWaveNm(const NFunction& n, double d, double order)
{
    // The wanted wavelength must lie between these bounds, since bisection would otherwise settle
    // on one of them. The optical thickness in quarter waves, 4nd / wavelength, falls as
    // wavelength grows, so a value above `order` moves the lower bound up. For n 2.1, d 600 and
    // order 6 the result is 5040 / 6 = 840 nm.
    double lo = 300.0, hi = 2000.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (4 * n(mid / 1000) * d / mid > order ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The turning points the page's find gives on a zoom window around each extremum of order m.
std::vector<CurvePoint> findTurningPoints(const std::vector<CurvePoint>& curve, const NFunction& n, double d,
                                          int mFrom, int mTo)
{
    TurningPointSet set;
    // Counting the order down visits the extrema in rising wavelength, so the point of order m
    // ends up at index mTo - m.
    for (int m = mTo; m >= mFrom; --m) {
        // The higher order gives the shorter wavelength and so the left edge. For n 2.1, d 600 and
        // m 7 the window runs from about 705 to 736 nm around the extremum at 720 nm. The curve
        // has to cover each window, because the result is dereferenced directly.
        const auto w = visibleWindow(curve, quarterWaveNm(n, d, m + 0.15), quarterWaveNm(n, d, m - 0.15));
        TurningPointMenu menu;
        isItMaximumOrMinimum(curve, *w, {}, menu);
        // A window this narrow holds one extremum, so exactly one of the two find commands may be
        // offered. The next call relies on that to choose its mode.
        EXPECT_NE(menu.findMinimum, menu.findMaximum) << m;
        const auto i =
            findExtremum(curve, *w, menu.findMinimum ? ExtremumMode::Minimum : ExtremumMode::Maximum);
        EXPECT_EQ(set.add(curve[*i]), TurningPointSet::AddResult::Added);
    }
    return set.points;
}

NFunction constantN(double n)
{
    return [n](double) { return n; };
}

} // namespace

// Works from the outside in: first the turning points, then the model against closed forms, then
// those forms against the known film, and last the extraction. A failure therefore shows which
// layer is off.
TEST(EnvelopeExtraction, LosslessFilmMatchesClosedForms)
{
    FilmSample s;
    const double n = 2.1, d = 600.0, ns = 1.52;
    const auto curve = s.curve(constantN(n), 0.0, d);
    // Orders 6 to 12 of this film lie between 420 and 840 nm, well inside the curve. Even orders
    // are half-wave maxima and odd orders quarter-wave minima, as n is higher than that of the
    // glass.
    const auto tps = findTurningPoints(curve, constantN(n), d, 6, 12);
    ASSERT_EQ(tps.size(), 7u);
    for (int m = 6; m <= 12; ++m)
        EXPECT_NEAR(tps[12 - m].wavelengthNm, 4 * n * d / m, 0.5) << m;

    // The model at the exact quarter- and half-wave points against the closed forms.
    std::vector<double> exact;
    for (int m = 12; m >= 6; --m)
        exact.push_back(4 * n * d / m);
    const auto t =
        s.computation.coatedSample(exact, std::vector<double>(7, n), std::vector<double>(7, 0.0), d);
    // R is the reflectance of the air, film and glass stack at a quarter-wave point, Rb that of
    // the bare glass back. tMin sums the incoherent reflections between them. At half-wave points
    // the film has no effect, so tMax is the transmittance of bare glass.
    const double R = std::pow((ns - n * n) / (ns + n * n), 2), Rb = std::pow((ns - 1) / (ns + 1), 2);
    const double tMin = (1 - R) * (1 - Rb) / (1 - R * Rb), tMax = 2 * ns / (ns * ns + 1);
    EXPECT_NEAR(tMin, 0.737479, 1e-6);
    EXPECT_NEAR(tMax, 0.918318, 1e-6);
    for (int m = 12; m >= 6; --m)
        EXPECT_NEAR(t[12 - m] / 100, m % 2 ? tMin : tMax, 1e-9) << m;
    // The classical transparent-film formulas: n from a maximum and a minimum, d from two maxima.
    const double N = 2 * ns * (tMax - tMin) / (tMax * tMin) + (ns * ns + 1) / 2;
    // N is about 2.467 here; the root of N * N - ns * ns adds about 1.943, which gives 4.41, the
    // square of 2.1.
    EXPECT_NEAR(std::sqrt(N + std::sqrt(N * N - ns * ns)), 2.1, 1e-9);
    // Indices 0 and 2 are the neighbouring maxima of orders 12 and 10, at 420 and 504 nm: 420 *
    // 504 / (2 * 2.1 * 84) = 600.
    const double l1 = exact[0], l2 = exact[2];
    EXPECT_NEAR(l1 * l2 / (2 * (n * l2 - n * l1)), 600.0, 1e-9);

    EnvelopeExtraction ex(s.computation);
    int passes = 0;
    ex.onPass = [&](const ExtractionPass&) { ++passes; };
    const auto res = ex.run({tps, curve, true, false});
    ASSERT_EQ(res.status, ExtractionResult::Status::Done) << res.message;
    // The callback runs once more than the result's own pass count.
    EXPECT_EQ(passes, res.passes + 1);
    // Index 0 is order 12, a maximum, so even indices are maxima and odd ones minima.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(res.kinds[i], i % 2 ? kTurningMinimum : kTurningMaximum) << i;
        EXPECT_NEAR(res.n[i], n, 1e-4) << i;
        EXPECT_NEAR(res.k[i], 0.0, 1e-6) << i;
    }
    EXPECT_NEAR(res.thicknessNm, d, d * 5e-4);
    EXPECT_FALSE(res.fineTuned);
}

TEST(EnvelopeExtraction, AbsorbingAndDispersiveFilms)
{
    // nTol, dTol are relative: 0.002 on a 600 nm film allows 1.2 nm.
    struct Case
    {
        const char* name;
        NFunction n;
        double k, d;
        int mFrom, mTo;
        double nTol, dTol;
    };
    const Case cases[] = {
        {"absorbing", constantN(2.1), 1e-3, 600.0, 6, 12, 0.005, 0.002},
        {"dispersive", [](double x) { return 2.0 + 0.02 / (x * x); }, 1e-3, 800.0, 8, 16, 0.01, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmSample s;
        const auto curve = s.curve(c.n, c.k, c.d);
        const auto tps = findTurningPoints(curve, c.n, c.d, c.mFrom, c.mTo);
        EnvelopeExtraction ex(s.computation);
        const auto res = ex.run({tps, curve, true, false});
        ASSERT_EQ(res.status, ExtractionResult::Status::Done) << res.message;
        double meanDev = 0;
        for (std::size_t i = 0; i < tps.size(); ++i) {
            const double x = tps[i].wavelengthNm / 1000;
            EXPECT_NEAR(res.n[i], c.n(x), c.n(x) * c.nTol) << i;
            // Values of k and the mean misfit are held to limits for the constant-index film
            // alone; the dispersive one is checked on n and thickness.
            if (std::string(c.name) == "absorbing") {
                EXPECT_NEAR(res.k[i], c.k, c.k * 0.15) << i;
            }
            meanDev += std::abs(res.tcalc[i] - tps[i].valuePercent);
        }
        EXPECT_NEAR(res.thicknessNm, c.d, c.d * c.dTol);
        if (std::string(c.name) == "absorbing") {
            EXPECT_LT(meanDev / tps.size(), 0.1);
        }
    }
}

// With one maximum between two minima, only a single point of the upper envelope exists, so the
// minima have to borrow its k.
TEST(EnvelopeExtraction, ThreePointsMinMaxMinCarryTheMaximumAndFineTune)
{
    FilmSample s;
    const auto curve = s.curve(constantN(2.1), 1e-3, 600.0);
    // Orders 9, 8 and 7 give a minimum at 560 nm, a maximum at 630 nm and a minimum at 720 nm.
    const auto tps = findTurningPoints(curve, constantN(2.1), 600.0, 7, 9);
    ASSERT_EQ(tps.size(), 3u);
    EnvelopeExtraction ex(s.computation);
    std::vector<ExtractionPass> passes;
    ex.onPass = [&](const ExtractionPass& p) { passes.push_back(p); };
    const auto res = ex.run({tps, curve, true, false});
    ASSERT_EQ(res.status, ExtractionResult::Status::Done) << res.message;
    EXPECT_EQ(res.kinds, (std::vector<int>{kTurningMinimum, kTurningMaximum, kTurningMinimum}));
    ASSERT_GE(passes.size(), 2u);
    // The last reported pass is left out of this comparison; in each earlier one both minima must
    // hold exactly the k of the maximum.
    for (std::size_t p = 0; p + 1 < passes.size(); ++p) {
        EXPECT_EQ(passes[p].k[0], passes[p].k[1]);
        EXPECT_EQ(passes[p].k[2], passes[p].k[1]);
    }
    EXPECT_TRUE(res.fineTuned);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(res.tcalc[i], tps[i].valuePercent, 0.1) << i; // one k step
}

namespace {

// Fixed sample values for the checks and the guards.
struct FixedComputation : SampleComputation
{
    double bare = 91.8318, face = 95.7413, ns = 1.52;
    std::vector<double> bareSample(const std::vector<double>& l) override
    {
        return std::vector<double>(l.size(), bare);
    }
    void frontFace(const std::vector<double>& l, std::vector<double>& f, std::vector<double>& n) override
    {
        f.assign(l.size(), face);
        n.assign(l.size(), ns);
    }
    std::vector<double> coatedSample(const std::vector<double>& l, const std::vector<double>&,
                                     const std::vector<double>&, double) override
    {
        ++coatedRuns;
        return std::vector<double>(l.size(), 80.0);
    }
    int coatedRuns = 0;
};

// A sine curve between lowT and highT with minima at 500 and 700 nm and maxima at 600 and 800 nm.
std::vector<CurvePoint> sineCurve(double lowT, double highT)
{
    std::vector<CurvePoint> c;
    for (int i = 0; i <= 5000; ++i) {
        const double l = 450.0 + 0.1 * i;
        // The cosine is 1 at 500 nm, where the curve is at lowT, and -1 at 600 nm, where it is at
        // highT.
        const double phase = std::cos(2 * 3.14159265358979 * (l - 500.0) / 200.0);
        c.push_back({l, (lowT + highT) / 2 - (highT - lowT) / 2 * phase});
    }
    return c;
}

} // namespace

TEST(EnvelopeExtraction, ChecksAndGuards)
{
    using Status = ExtractionResult::Status;
    const auto curve = sineCurve(70.0, 90.0);
    const CurvePoint min1{500, 70}, max1{600, 90}, min2{700, 70}, max2{800, 90};
    // These minima, at 93, lie above the bare level of 91.8318. That contradicts a film of higher
    // index than the glass but fits one of lower index, so the same points serve two cases with
    // different outcomes.
    const std::vector<CurvePoint> high = {{500, 93}, {600, 97}, {700, 93}};
    struct Case
    {
        const char* name;
        std::vector<CurvePoint> tps;
        std::vector<CurvePoint> curve;
        bool highIndex;
        Status status;
        std::string message;
    };
    // Each row breaks one condition. The maximum of 90 is below the bare level, which rules out
    // the low-index choice, and a transmittance of 0 leaves the closed form for n dividing by
    // zero.
    const Case cases[] = {
        {"two points", {min1, max1}, curve, true, Status::Refused, ExtractionText::TooFewPoints},
        {"above 100", {min1, {600, 100.5}, min2}, curve, true, Status::Refused, ExtractionText::Above100},
        {"min min", {min1, min2, max2}, curve, true, Status::Refused, ExtractionText::NotAlternating},
        {"minimum above bare", high, sineCurve(93.0, 97.0), true, Status::Refused,
         ExtractionText::MinimaAboveBare},
        {"maximum below bare",
         {min1, max1, min2},
         curve,
         false,
         Status::Refused,
         ExtractionText::MaximaBelowBare},
        {"low index", high, sineCurve(93.0, 97.0), false, Status::LowIndex, ExtractionText::LowIndexOnly},
        {"no real n (T 0 at a minimum)",
         {{500, 0.0}, max1, min2},
         curve,
         true,
         Status::NotAcceptable,
         ExtractionText::NotAcceptable},
        {"equal wavelengths",
         {min1, max1, {600, 70}},
         curve,
         true,
         Status::NotAcceptable,
         ExtractionText::NotAcceptable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedComputation model;
        EnvelopeExtraction ex(model);
        const auto res = ex.run({c.tps, c.curve, c.highIndex, false});
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.message, c.message);
        // No row expects Done, so each of them must come back without n values and with thickness
        // 0, leaving no partial result to be shown.
        EXPECT_TRUE(res.n.empty() || c.status == Status::Done);
        EXPECT_EQ(res.thicknessNm, 0.0);
    }
}

TEST(TurningPoints, FindOnFlatAndLopsidedWindows)
{
    // Flat bottom from index 10 to 20 (within 0.5 %), then rising: centred at 15.
    std::vector<CurvePoint> flat;
    for (int i = 0; i <= 30; ++i) {
        // The lowest sample, 49.9, is at index 14, yet the expected answer is the middle of the
        // flat stretch, (10 + 20) / 2 = 15.
        const double t = i < 10 ? 60.0 - i : i <= 20 ? 50.0 + (i == 14 ? -0.1 : 0.0) : 50.0 + (i - 20);
        flat.push_back({500.0 + i, t});
    }
    auto w = visibleWindow(flat, 0, 1e9);
    ASSERT_TRUE(w);
    TurningPointMenu menu;
    isItMaximumOrMinimum(flat, *w, {}, menu);
    EXPECT_TRUE(menu.findMinimum);
    EXPECT_FALSE(menu.findMaximum);
    EXPECT_FALSE(menu.deleteAll);
    EXPECT_EQ(findExtremum(flat, *w, ExtremumMode::Minimum), 15);

    // The low stretch runs from 2 to 20 but the minimum sits at 18: lopsided, the first sample stays.
    std::vector<CurvePoint> lop;
    for (int i = 0; i <= 30; ++i) {
        // The middle of this stretch would be index 11, far from the real minimum at 18, so
        // centring must not apply.
        const double t = i < 2 ? 60.0 : i <= 20 ? (i == 18 ? 49.9 : 50.0) : 50.0 + (i - 20);
        lop.push_back({500.0 + i, t});
    }
    w = visibleWindow(lop, 0, 1e9);
    EXPECT_EQ(findExtremum(lop, *w, ExtremumMode::Minimum), 18);

    // A window holding no values (both indices at the last point) does nothing.
    w = visibleWindow(flat, 600, 700);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->valueCount(), 0);
    EXPECT_FALSE(findExtremum(flat, *w, ExtremumMode::Minimum));
    // Starting with each flag set shows that an empty window leaves the menu as it was rather than
    // clearing it.
    menu = {true, true, true, true};
    isItMaximumOrMinimum(flat, *w, {{510, 50}}, menu);
    EXPECT_TRUE(menu.findMinimum && menu.findMaximum && menu.deletePoint);
}

TEST(TurningPoints, AddOnceRefuseTheHundredAndFirstDeleteKeepsFilmAligned)
{
    TurningPointSet set;
    EXPECT_EQ(set.add({600, 80}), TurningPointSet::AddResult::Added);
    // Half a nanometre from an existing point counts as the same point, even though the
    // wavelengths differ.
    EXPECT_EQ(set.add({600.5, 80}), TurningPointSet::AddResult::Duplicate);
    EXPECT_EQ(set.add({500, 70}), TurningPointSet::AddResult::Added);
    EXPECT_EQ(set.add({700, 70}), TurningPointSet::AddResult::Added);
    EXPECT_EQ(set.points.front().wavelengthNm, 500);
    // The film values and the calculated points run parallel to the turning points by index, so
    // removing one point must drop the same index from all four lists.
    set.filmN = {2.0, 2.1, 2.2};
    set.filmK = {0.1, 0.2, 0.3};
    set.coated = {{500, 71}, {600, 81}, {700, 71}};
    set.removeAt(1);
    EXPECT_EQ(set.points, (std::vector<CurvePoint>{{500, 70}, {700, 70}}));
    EXPECT_EQ(set.filmN, (std::vector<double>{2.0, 2.2}));
    EXPECT_EQ(set.filmK, (std::vector<double>{0.1, 0.3}));
    EXPECT_EQ(set.coated, (std::vector<CurvePoint>{{500, 71}, {700, 71}}));

    TurningPointSet full;
    for (int i = 0; i < kMaxTurningPoints; ++i)
        ASSERT_EQ(full.add({400.0 + 10 * i, 50}), TurningPointSet::AddResult::Added);
    // 5000 nm is far from the stored points, so the refusal comes from the limit and not from the
    // duplicate check.
    EXPECT_EQ(full.add({5000, 50}), TurningPointSet::AddResult::Full);
    EXPECT_EQ(full.points.size(), 100u);
}

TEST(ExportNK, MergesReplacesInPlaceAndRefusesPast500)
{
    std::vector<NKRow> table;
    for (int i = 0; i < 10; ++i)
        table.push_back({400.0 + 50 * i, 1.5, 0.0});
    // 7 points, two of them at 450 and 600 nm.
    std::vector<NKRow> extracted = {{420, 2.1, 1e-3}, {450, 2.1, 1e-3}, {480, 2.1, 1e-3}, {600, 2.1, 1e-3},
                                    {610, 2.1, 1e-3}, {630, 2.1, 1e-3}, {660, 2.1, 1e-3}};
    // The table runs from 400 to 850 nm, so 450 and 600 match existing rows and five points are
    // new: 10 + 5 = 15 rows.
    const auto first = mergeExtractedPoints(table, extracted);
    EXPECT_FALSE(first.refused);
    EXPECT_EQ(first.duplicates, 2);
    EXPECT_TRUE(first.indicatorsRed);
    EXPECT_EQ(first.message,
              "5 new wavelength data points from the transmittance curve have been inserted in the "
              "database table. 2 duplicate wavelength data points in the database table have been "
              "replaced with the points from the transmittance curve.");
    ASSERT_EQ(first.rows.size(), 15u);
    // Replaced rows keep their old positions. Had 420 been sorted in, 450 would have moved to
    // index 2.
    EXPECT_EQ(first.rows[1], (NKRow{450, 2.1, 1e-3}));
    EXPECT_EQ(first.rows[4], (NKRow{600, 2.1, 1e-3}));

    // Merging the same points again changes nothing, so there is no message and the fitted models
    // are not marked stale.
    const auto again = mergeExtractedPoints(first.rows, extracted);
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(again.message, "");
    EXPECT_FALSE(again.indicatorsRed);

    std::vector<NKRow> big;
    for (int i = 0; i < 495; ++i)
        big.push_back({1000.0 + i, 1.5, 0.0});
    // No wavelength matches, so the result would have 495 + 7 = 502 rows. The merge is refused as
    // a whole and not cut off at 500.
    const auto refused = mergeExtractedPoints(big, extracted);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.rows, big);
    EXPECT_EQ(refused.message, kExportTooManyRows);
}
