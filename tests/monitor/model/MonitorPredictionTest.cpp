#include "monitor/model/optical/MonitorPrediction.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "monitor/model/MonitorState.h"
#include "plant/model/RunSheetRules.h"
#include "vurazo/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kNs = 1.52;

// Reflectance [%] of one non-absorbing film (index n, d nm) on the substrate at normal incidence
// from air.
double filmReflectance(double n, double d, double lambda)
{
    const double r01 = (1.0 - n) / (1.0 + n), r12 = (n - kNs) / (n + kNs);
    const std::complex<double> phase = std::polar(1.0, -4.0 * std::numbers::pi * n * d / lambda);
    const std::complex<double> r = (r01 + r12 * phase) / (1.0 + r01 * r12 * phase);
    return 100.0 * std::norm(r);
}

// A material lookup that refuses one entry as the material model refuses a missing file.
class RefusingMaterials : public FakeMaterials
{
public:
    void load(Library library, const std::string& entryName) override
    {
        if (entryName == refused)
            throw StratavueError("The material file ' " + entryName + " ' cannot be found.");
        FakeMaterials::load(library, entryName);
    }
    std::string refused;
};

// Records what the prediction sends to the chart.
class ChartLog : public MonitorPredictionSink
{
public:
    void predictionRunning(bool running) override { runningCalls.push_back(running); }
    void chartRange(double xMin, double xMax) override { ranges.push_back({xMin, xMax}); }
    void clearLayer(int row) override { curves[row].clear(); }
    void hideLayer(int row) override { hidden.push_back(row); }
    void curvePoint(int row, Point p, unsigned colour) override
    {
        curves[row].push_back(p);
        colours[row] = colour;
    }
    void turningPoints(int row, const std::vector<Point>& points) override { turns[row] = points; }
    void placeLabels(int first, int last) override { labels = {first, last}; }
    void sample(const PredictionSample& s) override { lastSample = s; }

    std::vector<bool> runningCalls;
    std::vector<std::pair<double, double>> ranges;
    std::map<int, std::vector<Point>> curves, turns;
    std::map<int, unsigned> colours;
    std::vector<int> hidden;
    std::pair<int, int> labels{0, 0};
    PredictionSample lastSample;
};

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

// A loaded run of layers on chips of "GLASS" in "AIR" with constant-index materials H (2.0),
// L (1.45), M (1.8), and the monitor's prediction over it.
struct PredictedRun
{
    MonitorProcessModel model = newMonitorProcessModel();
    RefusingMaterials mats;
    std::map<std::string, double> index{{"H", 2.0}, {"L", 1.45}, {"M", 1.8}};
    MonitorState monitor;
    ChartLog chart;
    std::unique_ptr<MonitorPrediction> prediction;

    PredictedRun(const std::vector<Layer>& layers, const std::vector<Chip>& chips, double rate = 0.0)
    {
        mats.add("AIR", 1.0);
        mats.add("GLASS", kNs);
        for (const auto& [name, n] : index)
            mats.add(name, n);
        RunSheetModel& m = model.runSheet;
        const int count = static_cast<int>(layers.size());
        setRunSheetRows(m, count);
        applyMonitorLayout(model, count);
        model.RunLayerCount = count;
        GridSheet& b = m.F1Book1;
        b.setText(ParamRow::Medium, BasicCol::ParameterValue, "AIR");
        b.setNumber(ParamRow::Aoi, BasicCol::ParameterValue, 0.0);
        b.setText(ParamRow::Polarization, BasicCol::ParameterValue, "S");
        b.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, count);
        for (int row = 1; row <= count; ++row) {
            const Layer& l = layers[static_cast<std::size_t>(row - 1)];
            b.setText(row, BasicCol::Material, l.material);
            b.setNumber(row, BasicCol::ScaledOMThickness, l.d);
            b.setNumber(row, BasicCol::LayerLineColor, 0x0000FF + row);
            if (l.wavelength > 0.0) {
                b.setNumber(row, BasicCol::MonitorWavelength, l.wavelength);
                b.setNumber(row, BasicCol::QuarterWaveThickness,
                            quarterWaveThickness(l.wavelength, index.at(l.material)));
            }
            m.F1Book3.setText(row, TermCol::Cutoff, l.cutoff);
            if (rate > 0.0)
                m.F1Book4.setNumber(row, SignalCol::Rate, rate);
        }
        for (const Chip& c : chips) {
            m.F1Book2.setText(c.row, ChipCol::Chip, "W1");
            m.F1Book2.setText(c.row, ChipCol::Substrate, "GLASS");
            m.F1Book2.setText(c.row, ChipCol::Faces, c.faces);
            m.F1Book2.setNumber(c.row, ChipCol::LayersOnChip, c.count);
            m.F1Book2.setText(c.row, ChipCol::ReflOrTrans, c.quantity);
        }
        prediction = std::make_unique<MonitorPrediction>(model, mats, &monitor);
        prediction->sink = &chart;
    }
    std::string basic(int row, int col) const { return model.runSheet.F1Book1.text(row, col); }
    std::string term(int row, int col) const { return model.runSheet.F1Book3.text(row, col); }
    std::string analysis(int row, int col) const { return model.runSheet.F1Book4.text(row, col); }
};

} // namespace

// One non-absorbing layer 1.5 quarter waves thick on a one-face chip at normal incidence: the
// curve is the closed form, the refined turning point lies at one quarter wave with the closed
// form's extreme, and the simulation test's signal at half the layer is the curve's value there,
// whether the layer's first call formed the whole product or a later call grew the layer.
TEST(MonitorPrediction, SingleLayerMatchesTheClosedForm)
{
    const double lambda = 550.0, n = 2.0, q = lambda / (4 * n), d = 1.5 * q;
    PredictedRun run({{"H", d, lambda}, {"L", 80.0, lambda}}, {{1, 2}});
    ASSERT_EQ(run.prediction->predictRange(1, 2), MonitorPrediction::Outcome::Done);
    const auto& curve = run.chart.curves[1];
    ASSERT_EQ(curve.size(), 101u); // 103.1 nm: 100 steps
    for (std::size_t k = 0; k < curve.size(); k += 10)
        EXPECT_NEAR(curve[k].y, filmReflectance(n, k * d / 100, lambda), 1e-9) << k;
    const auto& turns = run.chart.turns[1];
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_NEAR(turns[0].x, q, 0.01);
    EXPECT_NEAR(turns[0].y, 100.0 * std::pow((kNs - n * n) / (kNs + n * n), 2), 1e-5);
    EXPECT_EQ(run.basic(1, BasicCol::Qwot), "1.5000");
    EXPECT_EQ(run.basic(1, BasicCol::SignalStart), "R=" + formatNumber(filmReflectance(n, 0, lambda), "0.00"));
    EXPECT_EQ(run.term(1, 3), "1");
    EXPECT_NEAR(run.model.runSheet.F1Book3.number(1, 7), turns[0].y, 1e-12); // L Max
    EXPECT_TRUE(run.model.runSheet.F1Book3.isEmpty(1, 6)); // a maximum: L Min empty
    // The second layer's curve starts where the first ends.
    EXPECT_NEAR(run.chart.curves[2].front().x, d, 1e-12);

    GridSheet& errors = run.model.F1Book9;
    run.prediction->state.CurrentLayer = 1;
    errors.setNumber(1, ErrorCol::ScaledOMThickness, d / 2);
    run.prediction->predictSimulationLayer(true);
    EXPECT_NEAR(run.monitor.Status.OMSignal, curve[50].y, 1e-9);
    errors.setNumber(1, ErrorCol::ScaledOMThickness, 0.25 * d);
    run.prediction->predictSimulationLayer(true);
    errors.setNumber(1, ErrorCol::ScaledOMThickness, d / 2);
    run.prediction->predictSimulationLayer(false);
    EXPECT_NEAR(run.monitor.Status.OMSignal, curve[50].y, 1e-9);
}

// The simulation's thicknesses: a row without one takes crystal thickness x optical / crystal
// tooling factor with no error and no noise; a current layer outside every chip keeps the signal.
TEST(MonitorPrediction, SimulationLayerThicknesses)
{
    PredictedRun run({{"L", 50.0, 0.0}, {"H", 60.0, 600.0}, {"M", 70.0, 600.0}}, {{2, 2}});
    GridSheet& errors = run.model.F1Book9;
    for (int row = 1; row <= 3; ++row) {
        errors.setNumber(row, ErrorCol::CrystalThickness, 100.0);
        errors.setNumber(row, ErrorCol::CrystalTooling, 1.25);
        errors.setNumber(row, ErrorCol::OpticalTooling, 1.0);
    }
    errors.setNumber(2, ErrorCol::ScaledOMThickness, 42.0);
    errors.setNumber(2, ErrorCol::DeltaThickness, 1.5);
    run.monitor.Status.OMSignal = 12.5;
    run.prediction->state.CurrentLayer = 1; // before the first chip
    run.prediction->predictSimulationLayer(true);
    EXPECT_EQ(run.monitor.Status.OMSignal, 12.5);
    EXPECT_EQ(errors.number(1, ErrorCol::ScaledOMThickness), 80.0);
    EXPECT_TRUE(errors.isNumber(1, ErrorCol::DeltaThickness));
    EXPECT_EQ(errors.number(1, ErrorCol::DeltaThickness), 0.0);
    EXPECT_TRUE(errors.isNumber(1, ErrorCol::SignalToNoise));

    run.prediction->state.CurrentLayer = 3;
    run.prediction->predictSimulationLayer(true);
    EXPECT_EQ(errors.number(2, ErrorCol::ScaledOMThickness), 42.0); // kept, with its error
    EXPECT_EQ(errors.number(2, ErrorCol::DeltaThickness), 1.5);
    EXPECT_TRUE(errors.isNumber(2, ErrorCol::SignalToNoise));
    EXPECT_EQ(errors.number(3, ErrorCol::ScaledOMThickness), 80.0);
    // The chip at its simulated thicknesses: H 42 nm under M 80 nm, by the single-layer prediction.
    PredictedRun reference({{"L", 50.0, 0.0}, {"H", 42.0, 600.0}, {"M", 80.0, 600.0}}, {{2, 2}});
    reference.prediction->state.SelectedLayer = 3;
    reference.prediction->predictLayerSignal();
    EXPECT_NEAR(run.monitor.Status.OMSignal, reference.chart.curves[3].back().y, 1e-9);
}

// The cases at the edges of a range prediction, each on its own small run.
TEST(MonitorPrediction, RangeEdgeCases)
{
    struct Case
    {
        const char* what;
        std::vector<Layer> layers;
        std::vector<Chip> chips;
        double rate;
        int first, last;
        std::function<void(PredictedRun&)> check;
    };
    const Case cases[] = {
        {"a layer of 1 nm or less: start and end only",
         {{"H", 0.9, 550.0}, {"L", 90.0, 550.0}},
         {{1, 2}},
         2.0,
         1,
         2,
         [](PredictedRun& r) {
             EXPECT_EQ(r.chart.curves[1].size(), 2u);
             EXPECT_FALSE(r.basic(1, BasicCol::SignalStart).empty());
             EXPECT_FALSE(r.basic(1, BasicCol::SignalEnd).empty());
             EXPECT_TRUE(r.term(1, 3).empty()); // no turning-point summary
             EXPECT_TRUE(r.analysis(1, SignalCol::FirstResult).empty());
             EXPECT_FALSE(r.term(2, 3).empty()); // the next layer has its summary
             EXPECT_EQ(r.chart.labels, std::make_pair(1, 2));
         }},
        {"no scaled thickness: curve-less, chart untouched",
         {{"H", 0.0, 550.0}, {"L", 0.0, 550.0}},
         {{1, 2}},
         0.0,
         1,
         2,
         [](PredictedRun& r) {
             EXPECT_TRUE(r.chart.ranges.empty());
             EXPECT_TRUE(r.chart.curves[1].empty());
             EXPECT_EQ(r.basic(1, BasicCol::SignalStart), r.basic(1, BasicCol::SignalEnd));
             EXPECT_EQ(r.basic(2, BasicCol::Qwot), "0.0000");
             EXPECT_TRUE(r.term(2, 3).empty());
             EXPECT_EQ(r.chart.labels, std::make_pair(0, 0));
             EXPECT_TRUE(r.prediction->state.PlotPrediction); // back at rest
         }},
        {"a TSC window longer than the layer leaves its cell empty",
         {{"H", 20.0, 550.0}},
         {{1, 1}},
         25.0, // 12.5, 25 and 37.5 nm back
         1,
         1,
         [](PredictedRun& r) {
             EXPECT_FALSE(r.analysis(1, SignalCol::FirstResult + 1).empty());
             EXPECT_TRUE(r.analysis(1, SignalCol::FirstResult + 2).empty());
             EXPECT_TRUE(r.analysis(1, SignalCol::FirstResult + 3).empty());
         }},
        {"a layer without wavelength moves the following curves",
         {{"H", 60.0, 550.0}, {"L", 40.0, 0.0}, {"M", 70.0, 550.0}},
         {{1, 3}},
         0.0,
         1,
         3,
         [](PredictedRun& r) {
             EXPECT_EQ(r.chart.hidden, std::vector<int>{2});
             EXPECT_TRUE(r.basic(2, BasicCol::SignalStart).empty());
             ASSERT_FALSE(r.chart.curves[3].empty());
             EXPECT_DOUBLE_EQ(r.chart.curves[3].front().x, 100.0);
             EXPECT_DOUBLE_EQ(r.chart.curves[3].back().x, 170.0);
         }},
        {"earlier layers of the chip are not drawn and keep their cells",
         {{"H", 60.0, 550.0}, {"L", 40.0, 550.0}, {"M", 70.0, 550.0}},
         {{1, 3}},
         0.0,
         3,
         3,
         [](PredictedRun& r) {
             EXPECT_TRUE(r.chart.curves[1].empty());
             EXPECT_EQ(r.basic(1, BasicCol::SignalStart), "kept");
             EXPECT_EQ(r.chart.ranges.front(), std::make_pair(100.0, 170.0));
             // The third layer grows on the first two.
             PredictedRun whole({{"H", 60.0, 550.0}, {"L", 40.0, 550.0}, {"M", 70.0, 550.0}}, {{1, 3}});
             whole.prediction->predictRange(1, 3);
             EXPECT_EQ(r.basic(3, BasicCol::SignalEnd), whole.basic(3, BasicCol::SignalEnd));
             EXPECT_EQ(r.term(3, 8), whole.term(3, 8));
         }},
        {"no chip at or before the range: nothing at all",
         {{"H", 60.0, 550.0}, {"L", 40.0, 550.0}},
         {},
         0.0,
         1,
         2,
         [](PredictedRun& r) {
             EXPECT_TRUE(r.chart.runningCalls.empty());
             EXPECT_EQ(r.basic(1, BasicCol::SignalStart), "kept");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PredictedRun run(c.layers, c.chips, c.rate);
        run.model.runSheet.F1Book1.setText(1, BasicCol::SignalStart, "kept");
        const MonitorPrediction::Outcome outcome = run.prediction->predictRange(c.first, c.last);
        EXPECT_NE(outcome, MonitorPrediction::Outcome::Cancelled);
        EXPECT_FALSE(run.monitor.PredictionRunning);
        c.check(run);
    }
}

// Cancel is taken at the next layer's start; a refused material ends the prediction with its
// message. Either way the running flag, the curve mode and the n,k tables are back at rest.
TEST(MonitorPrediction, CancelAndRefusedMaterialRestoreTheState)
{
    {
        PredictedRun run({{"H", 60.0, 550.0}, {"L", 40.0, 550.0}, {"M", 70.0, 550.0}}, {{1, 3}});
        Progress progress([&](const Progress::Value& v) {
            EXPECT_TRUE(run.monitor.PredictionRunning);
            if (v.step == 2)
                progress.requestCancel();
        });
        EXPECT_EQ(run.prediction->predictRange(1, 3, &progress), MonitorPrediction::Outcome::Cancelled);
        EXPECT_FALSE(run.basic(2, BasicCol::SignalEnd).empty()); // the layer that was running ends
        EXPECT_TRUE(run.basic(3, BasicCol::SignalStart).empty());
        EXPECT_FALSE(run.monitor.PredictionRunning);
        EXPECT_EQ(run.chart.runningCalls, (std::vector<bool>{true, false}));
        EXPECT_EQ(run.prediction->engine().NTable.rows(), 0);
        EXPECT_EQ(progress.value().total, 3);
    }
    {
        PredictedRun run({{"H", 0.0, 550.0}, {"L", 0.0, 550.0}}, {{1, 2}});
        run.mats.refused = "L";
        EXPECT_THROW(run.prediction->predictRange(1, 2), StratavueError);
        EXPECT_FALSE(run.monitor.PredictionRunning);
        EXPECT_TRUE(run.prediction->state.PlotPrediction);
        EXPECT_EQ(run.chart.runningCalls, (std::vector<bool>{true, false}));
        EXPECT_EQ(run.prediction->engine().NTable.rows(), 0);
        EXPECT_TRUE(run.prediction->state.status.empty());
    }
}

// A clicked layer is predicted alone with the sampling table, even at 1 nm; a layer without a
// wavelength or before the first chip changes nothing.
TEST(MonitorPrediction, SingleLayerPrediction)
{
    PredictedRun run({{"L", 30.0, 0.0}, {"H", 1.0, 550.0}, {"M", 70.0, 0.0}}, {{2, 2}});
    for (int row : {1, 3}) {
        run.prediction->state.SelectedLayer = row;
        run.prediction->predictLayerSignal();
        EXPECT_TRUE(run.chart.ranges.empty()) << row;
    }
    run.prediction->state.SelectedLayer = 2;
    run.prediction->predictLayerSignal();
    EXPECT_EQ(run.chart.curves[2].size(), 51u);
    EXPECT_EQ(run.chart.colours[2], 0x0000FFu + 2);
    EXPECT_EQ(run.chart.ranges.back(), std::make_pair(30.0, 31.0));
    EXPECT_EQ(run.term(2, 3), "0");
    EXPECT_FALSE(run.analysis(2, SignalCol::FirstResult).empty());
    EXPECT_FALSE(run.prediction->state.LayerPredictionBusy);
    EXPECT_TRUE(run.chart.runningCalls.empty()); // the toolbar stays enabled
}

// The label button: off hides the labels in the visible range (its end excluded), on shows there
// the labels of layers with a shown curve that has points.
TEST(MonitorPrediction, LayerLabelToggle)
{
    LayerLabelToggle toggle;
    EXPECT_TRUE(toggle.labelling());
    const std::vector<LayerLabelToggle::Layer> layers = {
        {1, 0.0, true, true}, {2, 100.0, true, true}, {3, 150.0, false, true}, {4, 180.0, true, false},
        {5, 200.0, true, true}};
    const LayerLabelToggle::Change off = toggle.press(100.0, 200.0, layers);
    EXPECT_FALSE(off.show);
    EXPECT_EQ(off.rows, (std::vector<int>{2, 3, 4}));
    const LayerLabelToggle::Change on = toggle.press(100.0, 200.0, layers);
    EXPECT_TRUE(on.show);
    EXPECT_EQ(on.rows, std::vector<int>{2});
    EXPECT_TRUE(toggle.labelling());
}
