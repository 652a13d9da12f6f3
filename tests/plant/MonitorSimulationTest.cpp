#include "plant/model/MonitorSimulation.h"

#include "common/NumberFormat.h"
#include "plant/RunSheetSignalExtremes.h"
#include "plant/model/RunSheetRules.h"
#include "ui/PublishedDesign.h"
#include "vurazo/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kNs = 1.52;

// Reflectance [%] of one non-absorbing layer (index n, d nm) on the substrate, at normal
// incidence from air: the closed form of a single film.
double singleLayerR(double n, double d, double lambda)
{
    const double r01 = (1.0 - n) / (1.0 + n), r12 = (n - kNs) / (n + kNs);
    const std::complex<double> phase = std::polar(1.0, -4.0 * std::numbers::pi * n * d / lambda);
    const std::complex<double> r = (r01 + r12 * phase) / (1.0 + r01 * r12 * phase);
    return 100.0 * std::norm(r);
}

struct Layer
{
    std::string material;
    double d;
    double wavelength; // 0: none
    std::string cutoff = "Auto";
};
struct Chip
{
    int row, count;
    std::string faces = "1", quantity = "R";
};

// A run sheet of layers on chips of the substrate "GLASS" in "AIR", with constant-index materials
// H (2.0), L (1.45), M (1.8).
struct Sheet
{
    RunSheetModel model = newRunSheetModel();
    FakeMaterials mats;
    std::map<std::string, double> index{{"H", 2.0}, {"L", 1.45}, {"M", 1.8}};
    std::unique_ptr<MonitorSimulation> sim;
    std::map<int, int> samplesSeen; // progress: samples per row

    Sheet(const std::vector<Layer>& layers, const std::vector<Chip>& chips, double rate = 0.0)
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", kNs);
        for (const auto& [name, n] : index)
            mats.add(name, n);
        setRunSheetRows(model, static_cast<int>(layers.size()));
        GridSheet& b = model.F1Book1;
        b.setText(ParamRow::Medium, BasicCol::ParameterValue, "AIR");
        b.setNumber(ParamRow::Aoi, BasicCol::ParameterValue, 0.0);
        b.setText(ParamRow::Polarization, BasicCol::ParameterValue, "S");
        b.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, static_cast<double>(layers.size()));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            const Layer& l = layers[i];
            b.setText(row, BasicCol::Material, l.material);
            b.setNumber(row, BasicCol::ScaledOMThickness, l.d);
            if (l.wavelength > 0.0) {
                b.setNumber(row, BasicCol::MonitorWavelength, l.wavelength);
                b.setNumber(row, BasicCol::QuarterWaveThickness,
                            quarterWaveThickness(l.wavelength, index.at(l.material)));
            }
            model.F1Book3.setText(row, TermCol::Cutoff, l.cutoff);
            if (rate > 0.0)
                model.F1Book4.setNumber(row, SignalCol::Rate, rate);
        }
        for (const Chip& c : chips) {
            model.F1Book2.setText(c.row, ChipCol::Chip, "W1");
            model.F1Book2.setText(c.row, ChipCol::Substrate, "GLASS");
            model.F1Book2.setText(c.row, ChipCol::Faces, c.faces);
            model.F1Book2.setNumber(c.row, ChipCol::LayersOnChip, c.count);
            model.F1Book2.setText(c.row, ChipCol::ReflOrTrans, c.quantity);
        }
        model.rangeStart = 1;
        model.rangeEnd = static_cast<int>(layers.size());
        sim = std::make_unique<MonitorSimulation>(model, mats);
        sim->progress = [this](const MonitorProgress& p) {
            if (p.stage == MonitorProgress::Stage::Sample)
                ++samplesSeen[p.row];
        };
    }
    const MonitorSimulation::LayerTrace& trace(int row) const { return sim->traces().at(row); }
    std::string term(int row, int col) const { return model.F1Book3.text(row, col); }
    bool termEmpty(int row, int col) const { return model.F1Book3.isEmpty(row, col); }
    std::string analysis(int row, int col) const { return model.F1Book4.text(row, col); }
};

} // namespace

// One non-absorbing layer 1.5 quarter waves thick: the bare substrate at the start, a maximum at the
// quarter wave with the closed form's value, 1.5 quarter waves, TSV over S, E and the turn. A layer
// whose quarter wave falls on the second-last sample gets its turn from the end parabola, which
// replaces the detected point and meets the closed form exactly.
TEST(MonitorSimulation, SingleLayerMatchesTheClosedForm)
{
    const double lambda = 550.0, n = 2.0, q = lambda / (4 * n);
    const double bare = 100.0 * std::pow((1.0 - kNs) / (1.0 + kNs), 2);
    const double atQuarter = 100.0 * std::pow((kNs - n * n) / (kNs + n * n), 2);
    {
        Sheet s({{"H", 1.5 * q, lambda}, {"L", 80.0, lambda}}, {{1, 2}});
        s.sim->plot();
        const auto& t = s.trace(1);
        ASSERT_EQ(t.samples.size(), 101u); // 103.1 nm: 100 steps
        EXPECT_NEAR(t.samples.front().y, bare, 1e-9);
        for (std::size_t k = 0; k < t.samples.size(); k += 10)
            EXPECT_NEAR(t.samples[k].y, singleLayerR(n, k * 1.5 * q / 100, lambda), 1e-9) << k;
        ASSERT_EQ(t.turning.size(), 1u);
        const double h = 1.5 * q / 100;
        EXPECT_NEAR(t.turning[0].x, q, 0.01 * h);
        // The parabola through samples j..j+2 moves the turn towards the true top.
        const double sampled = t.samples[static_cast<std::size_t>(q / h)].y;
        EXPECT_LT(std::fabs(t.turning[0].y - atQuarter), std::fabs(sampled - atQuarter));
        EXPECT_NEAR(t.turning[0].y, atQuarter, 1e-5); // 2.8e-6 measured
        EXPECT_EQ(s.model.F1Book1.text(1, BasicCol::Qwot), "1.5000");
        EXPECT_EQ(s.model.F1Book1.text(1, BasicCol::SignalStart), "R=" + formatNumber(bare, "0.00"));
        const double end = singleLayerR(n, 1.5 * q, lambda);
        EXPECT_EQ(s.term(1, 5), "R=" + formatNumber(end, "0.00"));
        EXPECT_EQ(s.term(1, 3), "1");
        EXPECT_TRUE(s.termEmpty(1, 6));
        EXPECT_NEAR(s.model.F1Book3.number(1, 7), t.turning[0].y, 0.0);
        EXPECT_NEAR(s.model.F1Book4.number(1, SignalCol::FirstResult), t.turning[0].y - bare, 1e-12);
        // Relative after a maximum, in red.
        const double relative = std::fabs((t.turning[0].y - end) / (t.turning[0].y - bare)) * 100;
        EXPECT_EQ(s.term(1, 8), formatNumber(relative, "0.00"));
        EXPECT_EQ(s.model.F1Book3.cellStyle(1, 8).textColor, 0xFF0000u);
    }
    {
        const int steps = 76;
        const double d = q * steps / (steps - 1); // 69.67 nm: the quarter wave at sample 75
        Sheet s({{"H", d, lambda}}, {{1, 1}});
        s.sim->plot();
        const auto& t = s.trace(1);
        ASSERT_EQ(t.samples.size(), 77u);
        ASSERT_EQ(t.turning.size(), 1u);
        EXPECT_NEAR(t.turning[0].x, q, 1e-9);
        EXPECT_NEAR(t.turning[0].y, atQuarter, 1e-9);
    }
}

TEST(MonitorSimulation, SamplingTable)
{
    struct Case
    {
        double d;
        int steps;
    };
    for (const Case c : {Case{0.5, 50}, Case{50.0, 50}, Case{50.1, 76}, Case{100.0, 76}, Case{100.5, 100},
                         Case{200.0, 100}, Case{400.0, 120}, Case{800.0, 140}, Case{800.1, 160}})
        EXPECT_EQ(MonitorSimulation::samplingSteps(c.d), c.steps) << c.d;

    // Plot: 51 and 77 samples; a layer of 1 nm or less gets two and no figures.
    Sheet s({{"H", 50.0, 550}, {"L", 50.1, 550}, {"H", 0.8, 550}, {"L", 120.0, 550}}, {{1, 4}});
    s.sim->plot();
    EXPECT_EQ(s.samplesSeen[1], 51);
    EXPECT_EQ(s.samplesSeen[2], 77);
    EXPECT_EQ(s.samplesSeen[3], 2);
    EXPECT_EQ(s.trace(1).samples.size(), 51u);
    EXPECT_FALSE(s.termEmpty(1, 3));
    for (int col : {3, 6, 7, 8})
        EXPECT_TRUE(s.termEmpty(3, col)) << col;
    EXPECT_TRUE(s.model.F1Book4.isEmpty(3, SignalCol::FirstResult));
    EXPECT_FALSE(s.model.F1Book1.isEmpty(3, BasicCol::SignalEnd));
    // Layer 2's curve starts where layer 1 ends on the cumulative axis.
    EXPECT_DOUBLE_EQ(s.trace(2).samples.front().x, 50.0);
    EXPECT_DOUBLE_EQ(s.trace(4).samples.back().x, 50.0 + 50.1 + 0.8 + 120.0);

    // The single-layer recalculation of the thin layer samples it 51 times and fills its figures.
    s.samplesSeen.clear();
    s.model.rangeStart = s.model.rangeEnd = 3;
    s.sim->plot();
    EXPECT_EQ(s.samplesSeen[3], 51);
    EXPECT_EQ(s.term(3, 3), "0");
    EXPECT_FALSE(s.model.F1Book4.isEmpty(3, SignalCol::FirstResult));
    EXPECT_EQ(s.sim->state.CycleVal, "0");

    // Calculate: every layer, two samples, no turning points, start/end/QWOT but no figures.
    s.samplesSeen.clear();
    s.model.rangeStart = 2;
    s.model.rangeEnd = 3;
    s.sim->state.FullPlotMode = false;
    s.sim->plot();
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(s.samplesSeen[row], 2) << row;
        EXPECT_TRUE(s.trace(row).turning.empty());
        EXPECT_TRUE(s.termEmpty(row, 3));
        EXPECT_TRUE(s.model.F1Book4.isEmpty(row, SignalCol::FirstResult));
        EXPECT_FALSE(s.termEmpty(row, 4));
        EXPECT_FALSE(s.model.F1Book1.isEmpty(row, BasicCol::Qwot));
    }
    EXPECT_TRUE(s.sim->state.FullPlotMode);
    EXPECT_EQ(s.model.rangeStart, 1);
    EXPECT_EQ(s.model.rangeEnd, 4);
}

TEST(MonitorSimulation, TurningPointsNeedStrictNeighbours)
{
    struct Case
    {
        double a, b, c;
        int kind;
    };
    for (const Case c : {Case{1, 2, 1, 1}, Case{2, 1, 2, -1}, Case{1, 2, 2, 0}, Case{2, 2, 1, 0},
                         Case{1, 2, 3, 0}, Case{2, 2, 2, 0}})
        EXPECT_EQ(LayerWatch::turningKind(c.a, c.b, c.c), c.kind) << c.a << c.b << c.c;
}

TEST(MonitorSimulation, LayerFiguresAndRelative)
{
    using F = LayerWatch;
    // One minimum: Relative |(P1 - E) / (P1 - S)| in navy; P1 = S leaves it empty.
    F::TurnFigures f = F::turnFigures(10.0, 6.0, {4.0}, false);
    EXPECT_EQ(f.cycles, 1);
    EXPECT_EQ(f.lastMin, 4.0);
    EXPECT_FALSE(f.lastMax);
    EXPECT_NEAR(*f.relative, 100.0 * 2.0 / 6.0, 1e-12);
    EXPECT_EQ(f.relativeColor, 0x000080u);
    EXPECT_EQ(f.tsv, 6.0);
    f = F::turnFigures(10.0, 12.0, {10.0}, true);
    EXPECT_FALSE(f.relative);
    EXPECT_EQ(f.lastMax, 10.0);
    // Two or more: the last two, the last a maximum gives red; equal ones leave Relative empty.
    f = F::turnFigures(5.0, 20.0, {30.0, 4.0, 25.0}, true);
    EXPECT_EQ(f.lastMin, 4.0);
    EXPECT_EQ(f.lastMax, 25.0);
    EXPECT_NEAR(*f.relative, 100.0 * 5.0 / 21.0, 1e-12);
    EXPECT_EQ(f.relativeColor, 0xFF0000u);
    EXPECT_EQ(f.tsv, 26.0);
    f = F::turnFigures(5.0, 20.0, {30.0, 30.0}, true);
    EXPECT_FALSE(f.relative);
    EXPECT_EQ(f.lastMin, 30.0);
    // No turning point: TSV |E - S|.
    f = F::turnFigures(5.0, 2.0, {}, false);
    EXPECT_EQ(f.cycles, 0);
    EXPECT_EQ(f.tsv, 3.0);
    // Below 0.0005 in black.
    f = F::turnFigures(10.0, 4.00001, {4.0}, false);
    EXPECT_EQ(f.relativeColor, 0u);

    struct Text
    {
        double value;
        const char* text;
    };
    for (const Text t :
         {Text{0.0004999, "0.000"}, Text{0.0005, "5.00E-4"}, Text{0.00999, "9.99E-3"}, Text{0.01, "0.01"},
          Text{999.994, "999.99"}, Text{1000.0, "1.00E+3"}, Text{123456.0, "1.23E+5"}})
        EXPECT_EQ(MonitorSimulation::relativeText(t.value), t.text) << t.value;
}

// TSC: the end signal against the signal rate x t / 10 nm earlier; windows longer than the layer
// and layers without a rate stay empty.
TEST(MonitorSimulation, TerminationSignalChange)
{
    const double lambda = 600.0, d = 100.0;
    Sheet s({{"H", d, lambda}, {"L", 30.0, lambda}}, {{1, 2}}, 2.0);
    s.sim->tscWindowSeconds = {5.0, 10.0, 200.0}; // 1 nm, 2 nm, 40 nm
    s.model.F1Book4.clearCell(2, SignalCol::Rate);
    s.sim->plot();
    const double end = singleLayerR(2.0, d, lambda);
    EXPECT_NEAR(s.model.F1Book4.number(1, 7), std::fabs(end - singleLayerR(2.0, d - 1.0, lambda)), 1e-9);
    EXPECT_NEAR(s.model.F1Book4.number(1, 8), std::fabs(end - singleLayerR(2.0, d - 2.0, lambda)), 1e-9);
    EXPECT_NEAR(s.model.F1Book4.number(1, 9), std::fabs(end - singleLayerR(2.0, d - 40.0, lambda)), 1e-9);
    // Layer 2 has no rate: no TSC, though its TSV is there.
    for (int col : {7, 8, 9})
        EXPECT_TRUE(s.model.F1Book4.isEmpty(2, col)) << col;
    EXPECT_FALSE(s.model.F1Book4.isEmpty(2, 6));
    // A window longer than the layer.
    s.model.F1Book4.setNumber(2, SignalCol::Rate, 2.0);
    s.sim->plot();
    EXPECT_FALSE(s.model.F1Book4.isEmpty(2, 8));
    EXPECT_TRUE(s.model.F1Book4.isEmpty(2, 9));
}

// Layers without a chip or a wavelength are never computed; the second layer of a chip is computed
// on top of the first, whose signal at full thickness is the second's start.
TEST(MonitorSimulation, OnlyLayersOnAChipWithAWavelength)
{
    Sheet s({{"L", 90.0, 550}, {"H", 70.0, 550}, {"L", 90.0, 0}, {"M", 60.0, 700}}, {{2, 3}});
    s.sim->plot();
    EXPECT_FALSE(s.trace(1).computed);
    EXPECT_TRUE(s.model.F1Book1.isEmpty(1, BasicCol::SignalStart));
    EXPECT_FALSE(s.trace(3).computed);
    EXPECT_TRUE(s.model.F1Book1.isEmpty(3, BasicCol::SignalStart));
    EXPECT_TRUE(s.trace(2).computed);
    // Row 4 is the third layer of the chip: its start is the chip with rows 2 and 3 (mixed
    // wavelengths: n and k at 700 nm).
    EXPECT_TRUE(s.trace(4).computed);
    EXPECT_GT(s.trace(4).samples.size(), 2u);
    // Row 4 alone through the single-layer path gives the same curve.
    const auto before = s.trace(4).samples;
    s.model.rangeStart = s.model.rangeEnd = 4;
    s.sim->plot();
    ASSERT_EQ(s.trace(4).samples.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_NEAR(s.trace(4).samples[k].y, before[k].y, 1e-10);
}

// Layers before the range join the chip stack without being sampled (a one-layer update of the
// kept products); the curves equal those of a Plot over every layer and of the single-layer path.
// Curve points, turning points and markers reach the sink.
TEST(MonitorSimulation, RangeAfterEarlierChipLayers)
{
    struct Recording : MonitorChartSink
    {
        std::map<int, int> points, turningCalls;
        std::map<int, std::string> labels;
        void curvePoint(int row, int, Point, bool) override { ++points[row]; }
        void turningPoints(int row, const std::vector<Point>&) override { ++turningCalls[row]; }
        void marker(int row, Point, const std::string& label) override { labels[row] = label; }
    };
    const std::vector<Layer> layers = {
        {"H", 70.0, 550}, {"L", 95.0, 550}, {"H", 140.0, 550}, {"M", 60.0, 550}};
    Sheet all(layers, {{1, 4}});
    all.sim->plot();
    Sheet part(layers, {{1, 4}});
    Recording rec;
    part.sim->sink = &rec;
    part.model.rangeStart = 3;
    part.model.rangeEnd = 4;
    part.sim->plot();
    EXPECT_FALSE(part.trace(2).computed);
    for (int row : {3, 4}) {
        ASSERT_EQ(part.trace(row).samples.size(), all.trace(row).samples.size());
        for (std::size_t k = 0; k < all.trace(row).samples.size(); ++k)
            ASSERT_NEAR(part.trace(row).samples[k].y, all.trace(row).samples[k].y, 1e-10) << row << " " << k;
        EXPECT_EQ(rec.points[row], static_cast<int>(all.trace(row).samples.size()));
        EXPECT_EQ(part.term(row, 3), all.term(row, 3));
    }
    EXPECT_GT(rec.turningCalls[3], 0);
    EXPECT_EQ(rec.labels[3], "C1 L3");
    EXPECT_EQ(rec.labels[4], "C1 L4");
    EXPECT_EQ(rec.labels.count(2), 0u);
    EXPECT_EQ(part.sim->state.MarkerFirstLayer, 3);
    EXPECT_FALSE(part.sim->state.MarkerSingleLayer);
    // The single-layer path (every evaluation reloads n and k) gives the same curve.
    part.model.rangeStart = part.model.rangeEnd = 3;
    part.sim->plot();
    for (std::size_t k = 0; k < all.trace(3).samples.size(); ++k)
        ASSERT_NEAR(part.trace(3).samples[k].y, all.trace(3).samples[k].y, 1e-10) << k;
    EXPECT_TRUE(part.sim->state.MarkerSingleLayer);
}

TEST(MonitorSimulation, CancelStopsBeforeTheNextLayer)
{
    Sheet s({{"H", 70.0, 550}, {"L", 90.0, 550}, {"H", 70.0, 550}}, {{1, 3}});
    Progress run;
    s.sim->progress = [&](const MonitorProgress& p) {
        if (p.stage == MonitorProgress::Stage::LayerEnd && p.row == 1)
            run.requestCancel();
    };
    s.sim->plot(&run);
    EXPECT_FALSE(s.termEmpty(1, 3));
    EXPECT_FALSE(s.trace(2).computed);
    EXPECT_FALSE(s.trace(3).computed);
    EXPECT_TRUE(s.sim->state.LastRunCancelled);
}

// The quarter-wave test with 0.40: thin optically cut layers fail, crystal and time-and-power ones
// pass; one turning point is judged at the sample after it, none at the layer's end; the run stops
// at the first failure; an optically cut layer the monitor cannot watch fails.
TEST(MonitorSimulation, QuarterWaveTest)
{
    const double q = 550.0 / 8.0; // H at 550 nm: 68.75 nm
    struct Case
    {
        std::vector<Layer> layers;
        std::vector<Chip> chips;
        RunSheetTestResult result;
        int failed;
    };
    const std::vector<Case> cases = {
        {{{"H", 20.0, 550}}, {{1, 1}}, RunSheetTestResult::Failed, 1},
        {{{"H", 20.0, 550, "Crystal"}}, {{1, 1}}, RunSheetTestResult::Passed, 0},
        {{{"H", 20.0, 550, "T&P"}}, {{1, 1}}, RunSheetTestResult::Passed, 0},
        {{{"H", 0.39 * q, 550}}, {{1, 1}}, RunSheetTestResult::Failed, 1},
        {{{"H", 0.41 * q, 550}}, {{1, 1}}, RunSheetTestResult::Passed, 0},
        {{{"H", 1.5 * q, 550}, {"L", 20.0, 550}}, {{1, 2}}, RunSheetTestResult::Failed, 2},
        {{{"H", 20.0, 0}}, {{1, 1}}, RunSheetTestResult::Failed, 1},
        {{{"H", 20.0, 550, "Crystal"}, {"L", 80.0, 550, "Manual"}}, {{1, 1}}, RunSheetTestResult::Failed, 2},
        {{{"H", q, 0, "Crystal"}, {"L", 80.0, 550, "Manual"}}, {{1, 2}}, RunSheetTestResult::Passed, 0},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        Sheet s(cases[c].layers, cases[c].chips);
        EXPECT_EQ(s.sim->runQuarterWaveTest(0.40), cases[c].result) << c;
        EXPECT_EQ(s.sim->state.FailedLayer, cases[c].failed) << c;
        EXPECT_TRUE(s.sim->state.RunSheetTestRan);
    }

    // One turning point: the layer is judged at (j + 1) h / q, with j the turn's sample; a minimum
    // just below that value passes, just above it fails at the detection sample.
    Sheet probe({{"H", 1.5 * q, 550}}, {{1, 1}});
    probe.sim->plot();
    ASSERT_EQ(probe.trace(1).turning.size(), 1u);
    const double h = 1.5 * q / 100;
    int j = 0;
    for (int k = 1; k < 100; ++k)
        if (LayerWatch::turningKind(probe.trace(1).samples[k - 1].y, probe.trace(1).samples[k].y,
                                           probe.trace(1).samples[k + 1].y) != 0)
            j = k;
    const double atDetection = (j + 1) * h / q;
    {
        Sheet s({{"H", 1.5 * q, 550}}, {{1, 1}});
        EXPECT_EQ(s.sim->runQuarterWaveTest(atDetection - 1e-6), RunSheetTestResult::Passed);
        Sheet t({{"H", 1.5 * q, 550}}, {{1, 1}});
        EXPECT_EQ(t.sim->runQuarterWaveTest(atDetection + 1e-6), RunSheetTestResult::Failed);
        EXPECT_EQ(t.samplesSeen[1], j + 2); // stopped at the detection sample
    }
    // Later layers are not computed after the first failure.
    Sheet s({{"H", 10.0, 550}, {"L", 200.0, 550}}, {{1, 2}});
    EXPECT_EQ(s.sim->runQuarterWaveTest(0.40), RunSheetTestResult::Failed);
    EXPECT_EQ(s.samplesSeen.count(2), 0u);
}

// A failed test leaves the computed columns as the last Plot left them, so the pages need no
// second Calculate; a passed one leaves what it computed.
TEST(MonitorSimulation, AFailedQuarterWaveTestKeepsThePagesComputedValues)
{
    const double q = 550.0 / 8.0;
    Sheet s({{"H", 1.5 * q, 550}, {"L", 20.0, 550}, {"H", 1.2 * q, 550}}, {{1, 3}});
    s.sim->plot();
    const auto columns = [&] {
        std::vector<std::string> texts;
        for (int row = 1; row <= 3; ++row) {
            for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
                texts.push_back(s.model.F1Book1.text(row, col));
            for (int col = 1; col <= s.model.F1Book4.maxCol(); ++col)
                texts.push_back(s.analysis(row, col));
            for (int col = 1; col <= s.model.F1Book3.maxCol(); ++col)
                texts.push_back(s.term(row, col));
        }
        return texts;
    };
    const std::vector<std::string> before = columns();
    ASSERT_FALSE(s.model.F1Book1.isEmpty(3, BasicCol::Qwot));
    // Layer 2 is 0.21 quarter waves thick: under 0.4 it fails, and layer 3 is not computed.
    EXPECT_EQ(s.sim->runQuarterWaveTest(0.40), RunSheetTestResult::Failed);
    EXPECT_EQ(s.sim->state.FailedLayer, 2);
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(s.sim->runQuarterWaveTest(0.20), RunSheetTestResult::Passed);
    EXPECT_EQ(columns(), before);
}

TEST(MonitorSimulation, PlotLeavesTheProgramDesignStateAlone)
{
    DesignState& program = designState();
    const DesignState saved = program;
    program.LayerCount[1] = 3;
    program.DesignWavelengthUm = 0.777;
    program.IncidentMediumName = "KEEP";
    program.LayerPhysicalThickness[1][1] = 12.5;
    Sheet s({{"H", 70.0, 550}, {"L", 90.0, 600}}, {{1, 2}});
    s.sim->plot();
    EXPECT_EQ(program.LayerCount[1], 3);
    EXPECT_EQ(program.DesignWavelengthUm, 0.777);
    EXPECT_EQ(program.IncidentMediumName, "KEEP");
    EXPECT_EQ(program.LayerPhysicalThickness[1][1], 12.5);
    EXPECT_EQ(s.sim->engine().IncidentMediumName, "AIR");
    program = saved;
}

TEST(MonitorSimulation, SignalVariationExtremes)
{
    RunSheetModel m = newRunSheetModel();
    m.F1Book1.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, 5);
    const std::array<std::string, 3> windows{"5", "10", "15"};
    m.F1Book4.setNumber(3, 6, 1.234);
    SignalVariationExtremes e = showSignalVariationExtremes(m, 6, windows);
    EXPECT_EQ(e.caption, "Total Signal Variation (%)");
    EXPECT_EQ(e.minHeader, "Min TSV");
    EXPECT_EQ(e.minLayer, (std::array<std::string, 3>{"3", " ", " "}));
    EXPECT_EQ(e.minValue, (std::array<std::string, 3>{"1.23", " ", " "}));
    EXPECT_EQ(e.maxLayer, (std::array<std::string, 3>{"3", " ", " "}));
    // Equal values keep their own layers; a 0 belongs to its layer, not to an empty earlier cell.
    m.F1Book4.setNumber(1, 8, 4.0);
    m.F1Book4.setNumber(2, 8, 0.0);
    m.F1Book4.setNumber(4, 8, 4.0);
    m.F1Book4.setNumber(5, 8, 2.5);
    e = showSignalVariationExtremes(m, 8, windows);
    EXPECT_EQ(e.caption, "Termination Signal Change (%) - Last 10 sec");
    EXPECT_EQ(e.maxHeader, "Max TSC");
    EXPECT_EQ(e.minLayer, (std::array<std::string, 3>{"2", "5", "1"}));
    EXPECT_EQ(e.minValue, (std::array<std::string, 3>{"0.00", "2.50", "4.00"}));
    EXPECT_EQ(e.maxLayer, (std::array<std::string, 3>{"4", "1", "5"}));
    EXPECT_EQ(e.maxValue, (std::array<std::string, 3>{"4.00", "4.00", "2.50"}));
}
