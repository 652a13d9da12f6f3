/*
 * Checks how a layer is prepared for optical monitoring: the predicted curve becomes a reference
 * trace and chart, the panels are filled from the run sheets, and the run is handed on. The rig
 * puts the set-up between fake curves and materials on one side and a recording display on the
 * other, and drives it through the scheduler. The first 400 ms tick does the preparation; the
 * second switches the job off and starts the upload, or in the optical-monitor test only shows the
 * deposit state. Resampling and slope limit are static functions and are tested without a rig.
 */
#include "monitor/model/optical/OpticalLayerSetup.h"

#include "monitor/model/JobNames.h"
#include "LayerFixture.h"
#include "MonitorFakes.h"

#include "core/vurazo/MaterialLookup.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Curves made by the test, one per row.
struct FakeCurves : PredictedLayerCurves
{
    std::map<int, std::vector<double>> curves;
    std::vector<double> layerSignals(int row) const override
    {
        const auto it = curves.find(row);
        // An unknown row gives an empty curve, from which resample makes an empty trace.
        return it == curves.end() ? std::vector<double>{} : it->second;
    }
};

// n = 1 + (length of the name) / 10 at every wavelength, k = wavelength [um] / 100; "Gone" has no file.
struct FakeMaterials : MaterialLookup
{
    std::string loaded;
    void load(Library, const std::string& name) override
    {
        // Thrown before loaded is assigned, so the name of the previous material stays in place
        // and a caller that went on to nkAt would read that material's index.
        if (name == "Gone")
            throw std::runtime_error("no file Gone");
        loaded = name;
    }
    void nkAt(double um, double& n, double& k) override
    {
        // The index tells which name was loaded last: "BK7" reads 1.3 and "SiO2" 1.4. At 550 nm,
        // or 0.55 um, k is 0.0055.
        n = 1.0 + static_cast<double>(loaded.size()) / 10.0;
        k = um / 100.0;
    }
};

// The set-up over the layer fixture's run: row 1 starts chip W1 (BK7, one face, reflection, two
// layers), row 3 chip W2 (NARROW, two faces, transmission); rows 1 and 2 are 100 nm at 5 A/s
// with a linear predicted curve from 10 to 60 %.
struct Rig : SequencerRig
{
    Rig()
    {
        controller.connectToServer();
        RunSheetModel& m = layers.process.runSheet;
        m.F1Book1.setNumber(1, BasicCol::CrystalThickness, 100.0);
        m.F1Book1.setNumber(2, BasicCol::CrystalThickness, 100.0);
        m.F1Book3.setText(2, TermCol::Cutoff, "Auto");
        for (int r = 1; r <= 5; ++r) {
            // Scaled, design and crystal thickness are 88, 95.5 and 100 nm, all different, so a
            // panel that reads the wrong column shows.
            m.F1Book1.setNumber(r, BasicCol::ScaledOMThickness, 88.0);
            m.F1Book1.setNumber(r, BasicCol::LayerLineColor, 65280.0);
            m.F1Book1.setNumber(r, BasicCol::DesignThickness, 95.5);
            m.F1Book1.setNumber(r, BasicCol::Qwot, 0.5);
            m.F1Book1.setText(r, BasicCol::SignalStart, "R=35.13");
            m.F1Book1.setText(r, BasicCol::SignalEnd, "R=4.20");
            m.F1Book3.setNumber(r, 3, 2);
            m.F1Book3.setNumber(r, 6, 4.2);
            m.F1Book3.setNumber(r, 8, 1.5);
        }
        m.F1Book1.setText(1, BasicCol::SourceName, "Gun B");
        m.F1Book1.setText(1, BasicCol::SourceMaterial, "TiO2");
        m.F1Book1.setText(2, BasicCol::SourceName, "Gun A");
        m.F1Book1.setText(2, BasicCol::SourceMaterial, "SiO2");
        // An empty chip cell means that the layer stays on the chip above: rows 1 and 2 share W1,
        // rows 3 to 5 share W2, matching the 2 and 3 layers entered below.
        const char* chip[] = {"W1", "", "W2", "", ""};
        for (int r = 1; r <= 5; ++r)
            m.F1Book2.setText(r, ChipCol::Chip, chip[r - 1]);
        m.F1Book2.setText(1, ChipCol::Substrate, "BK7");
        m.F1Book2.setText(1, ChipCol::Faces, "1");
        m.F1Book2.setText(1, ChipCol::LayersOnChip, "2");
        m.F1Book2.setText(3, ChipCol::Substrate, "NARROW");
        m.F1Book2.setText(3, ChipCol::Faces, "2");
        m.F1Book2.setText(3, ChipCol::ReflOrTrans, "T");
        m.F1Book2.setText(3, ChipCol::LayersOnChip, "3");
        curves.curves[1] = curves.curves[2] = {10.0, 20.0, 30.0, 40.0, 50.0, 60.0};
        setRunFlags(state, [](RunFlags& f) { f.RunMode = "Auto"; });
        // The signal at which the layer before ended. Its third decimal separates the stored value
        // from the panel's text, which is rounded to 17.26.
        state.TermSignal = 17.256;
    }
    // The set-up's first tick for a row.
    void setUp(int row)
    {
        state.Layer.CurrentLayer = row;
        // The count decides which step the job does, so it must be 0 before the start. The clock
        // then moves by exactly one period, and the second tick is left to the test.
        state.Layer.OMSetupTick = 0;
        scheduler.start(job::kOpticalLayerSetup, 400ms);
        clock.advance(scheduler, 400ms);
    }

    LayerFixture layers{&state};
    FakeCurves curves;
    FakeMaterials materials;
    RecordingSetupDisplay display;
    // Comes last because it is built from the members above, which must be initialised first and
    // destroyed after it.
    OpticalLayerSetup setup{state, scheduler, layers.process, curves, materials, seq, display};
};

} // namespace

TEST(OpticalLayerSetup, ResamplesThePredictedCurveTo500Milliseconds)
{
    // 100 nm at 5 A/s: 200 s, 400 points; the linear curve stays linear.
    const ReferenceTrace linear = OpticalLayerSetup::resample({10, 20, 30, 40, 50, 60}, 200000.0);
    ASSERT_EQ(linear.timeMs.size(), 400u);
    EXPECT_EQ(linear.predictedTimeMs.size(), 6u);
    EXPECT_DOUBLE_EQ(linear.signal.front(), 10.0);
    EXPECT_DOUBLE_EQ(linear.signal.back(), 60.0);
    // 400 points span the full 200 s, so they are 200000 / 399 = 501.25 ms apart, not exactly 500;
    // only then do the first and last point fall on the ends of the curve.
    for (std::size_t k : {1u, 133u, 200u, 398u}) {
        const double t = static_cast<double>(k) * 200000.0 / 399.0;
        EXPECT_DOUBLE_EQ(linear.timeMs[k], t);
        EXPECT_NEAR(linear.signal[k], 10.0 + 50.0 * t / 200000.0, 1e-9) << k;
    }

    // A point on a predicted time takes its signal; others lie on the line between neighbours.
    const ReferenceTrace hit = OpticalLayerSetup::resample({10, 80, 20}, 1500.0);
    EXPECT_EQ(hit.signal, (std::vector<double>{10, 80, 20}));
    // Four points at 0, 666.7, 1333.3 and 2000 ms straddle the predicted maximum at 1000 ms. Both
    // inner ones read 66.7, two thirds of the way up, and the 100 itself is not in the trace.
    const ReferenceTrace peak = OpticalLayerSetup::resample({0, 100, 0}, 2000.0);
    ASSERT_EQ(peak.signal.size(), 4u);
    EXPECT_NEAR(peak.signal[1], 200.0 / 3.0, 1e-9);
    EXPECT_NEAR(peak.signal[2], 200.0 / 3.0, 1e-9);

    // No trace, and no division by zero, for these.
    EXPECT_TRUE(OpticalLayerSetup::resample({10, 20}, 0.0).signal.empty());       // rate 0
    EXPECT_TRUE(OpticalLayerSetup::resample({10}, 200000.0).signal.empty());      // one point
    EXPECT_TRUE(OpticalLayerSetup::resample({}, 200000.0).signal.empty());        // no curve
    // 600 / 500 leaves a single point, and the spacing divides by the number of points less one.
    EXPECT_TRUE(OpticalLayerSetup::resample({10, 20, 30}, 600.0).signal.empty()); // M = 1
}

// The limit is a fifth of the variation, but no more than 2: 6 % gives 1.2, 10 % just reaches 2.0,
// and 12 % would give 2.4 and is held at 2.0.
TEST(OpticalLayerSetup, SlopeLimitFromTheSignalVariation)
{
    EXPECT_DOUBLE_EQ(OpticalLayerSetup::slopeLimit(12.0), 2.0);
    EXPECT_DOUBLE_EQ(OpticalLayerSetup::slopeLimit(10.0), 2.0);
    EXPECT_DOUBLE_EQ(OpticalLayerSetup::slopeLimit(6.0), 1.2);
}

TEST(OpticalLayerSetup, OpticalLayerGetsTraceChartPanelsAndIndicesThenUploads)
{
    Rig rig;
    // Left-overs of a layer before, which the first tick must clear; otherwise the new layer would
    // start with three turning points already counted.
    rig.state.Layer.TurningPointCount = 3;
    rig.state.Layer.OMFitCoefficients = {1, 2, 3};
    rig.setUp(1);
    const LayerRunState& l = rig.state.Layer;
    EXPECT_EQ(l.OMSetupTick, 1);
    EXPECT_EQ(l.TurningPointCount, 0);
    EXPECT_EQ(l.OMFitCoefficients, (std::array<double, 3>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(l.OMSlopeLimit, 2.0); // TSV 12 %
    EXPECT_EQ(l.OMReferenceCount, 400);
    // Not the 35.13 of the sheet's "R=35.13", which is only shown in Panel180; the start signal
    // keeps its third decimal.
    EXPECT_DOUBLE_EQ(l.LayerStartSignal, 35.125);
    EXPECT_EQ(rig.display.clears, 1);

    // Asserted, not just expected, since the chart is dereferenced next.
    ASSERT_TRUE(rig.display.chart);
    const ReferenceChart& c = *rig.display.chart;
    ASSERT_EQ(c.points.size(), 400u);
    EXPECT_DOUBLE_EQ(c.points.front().first, 0.0);
    // The trace is sampled over time but drawn over the scaled thickness, so its last point lies
    // at 88 nm.
    EXPECT_DOUBLE_EQ(c.points.back().first, 88.0);
    EXPECT_DOUBLE_EQ(c.points.back().second, 60.0);
    EXPECT_EQ(c.colour, 65280u);
    // 100 nm are 1000 A, which take 200 s at 5 A/s: 3 min 20 s in the title and 3.333 min on the
    // top axis.
    EXPECT_EQ(c.title, "Signal [%]            Time = 00:03:20");
    EXPECT_NEAR(c.topMaxMinutes, 3.333, 1e-3);
    EXPECT_NEAR(c.topIncrement, 0.667, 1e-3);
    // A tenth of the curve's span from 10 to 60 %.
    EXPECT_NEAR(c.leftIncrement, 5.0, 1e-9);
    EXPECT_EQ(c.bottomTitle, "Thickness = 88.0 nm");

    const std::map<std::string, std::string> expected = {
        {"SignalS", "35.125"},      {"Panel110", "550.0"},   {"Panel111", " "},
        {"NoOfCy", "0 of 2"},       {"RelatTarg", "1.50"},   {"Relat", " "},
        {"Panel170", "SiO2"},       {"Panel172", "1 of 5"},  {"Panel157", "Position on Monitor Chip 1"},
        {"Panel173", "1 of 2"},     {"Panel174", "Gun A"},   {"Panel175", "95.50"},
        {"Panel176", "100.00"},     {"Panel177", "88.00"},   {"Panel178", "550.0"},
        {"Panel179", "0.5000"},     {"Panel184", "2"},       {"Panel180", "R=35.13"},
        {"Panel182", "R=4.20"},     {"Panel186", "4.20"},    {"Panel187", ""},
        {"Panel189", "1.50"},       {"Panel191", "Auto"},    {"Panel200", "W1"},
        {"Panel202", "1 of 2"},     {"Panel203", "BK7"},     {"Panel204", "Polish/Ground"},
        {"Panel205", "Reflection"}, {"Panel206", "1.30000"}, // "BK7"
        {"Panel207", "0.00550"},    {"Panel211", "1.40000"}, // "SiO2"
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(rig.display.panels[name], text) << name;
    // The upload must wait for the second tick; the sequencer is still idle after the first.
    EXPECT_FALSE(rig.seq.active());

    rig.clock.advance(rig.scheduler, 400ms);
    EXPECT_FALSE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));
    EXPECT_TRUE(rig.seq.active()); // the layer upload
}

// A layer that starts a chip or changes the wavelength takes its start signal from the sheet. One
// that goes on with the same chip at the same wavelength takes the signal at which the layer
// before ended, since the light level carries on.
TEST(OpticalLayerSetup, StartSignalFollowsChipAndWavelength)
{
    struct Case
    {
        const char* name;
        int row;
        std::function<void(Rig&)> setup;
        std::string signalPanel; // "-": unchanged
        double startSignal;
    };
    const std::vector<Case> cases = {
        {"a layer that starts a chip", 1, [](Rig&) {}, "35.125", 35.125},
        {"same chip, same wavelength", 2, [](Rig&) {}, "17.26", 17.256},
        {"same chip, new wavelength", 2,
         [](Rig& r) {
             r.layers.process.runSheet.F1Book1.setNumber(2, BasicCol::MonitorWavelength, 600.0);
             // The letter and equals sign in front are dropped, and 12.5 is used both as number
             // and as text.
             r.layers.process.runSheet.F1Book3.setText(2, 4, "T=12.5");
         },
         "12.5", 12.5},
        {"first row without a chip", 1,
         [](Rig& r) { r.layers.process.runSheet.F1Book1.setText(1, BasicCol::MonitorChip, " "); }, "-", -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setup(rig);
        // Both marks are set after the case's own changes and before the first tick; they survive
        // only if the set-up writes neither.
        rig.display.panels["SignalS"] = "-";
        rig.state.Layer.LayerStartSignal = -1.0;
        rig.setUp(c.row);
        EXPECT_EQ(rig.display.panels["SignalS"], c.signalPanel);
        EXPECT_DOUBLE_EQ(rig.state.Layer.LayerStartSignal, c.startSignal);
    }
}

TEST(OpticalLayerSetup, OtherLayers)
{
    // A crystal-terminated layer: plain charts, empty chip tab, termination shown.
    {
        Rig rig;
        // Turns row 2 from "Auto" into a layer that ends without the optical signal; the chip
        // panels must then be empty although the row still lies on W1.
        rig.layers.process.runSheet.F1Book3.setText(2, TermCol::Cutoff, "T&P");
        rig.setUp(2);
        EXPECT_EQ(rig.display.plainCharts, 1);
        EXPECT_FALSE(rig.display.chart);
        EXPECT_EQ(rig.display.panels["Panel191"], "Time & Power");
        EXPECT_EQ(rig.display.panels["Panel200"], "");
        EXPECT_EQ(rig.display.panels["Panel157"], "Position on Monitor Chip ");
        EXPECT_EQ(rig.display.panels["SignalS"], " ");
        EXPECT_EQ(rig.display.panels["Panel172"], "2 of 5");
        rig.clock.advance(rig.scheduler, 400ms);
        EXPECT_TRUE(rig.seq.active());
    }
    // A layer at rate 0: no trace and no error; the run goes on to the upload.
    {
        Rig rig;
        // The duration would be thickness over rate, a division by zero. The set-up must arrive at
        // a time of 0 instead, for which resample returns no points and the title reads 00:00:00.
        rig.layers.process.runSheet.F1Book4.setNumber(1, SignalCol::Rate, 0.0);
        rig.setUp(1);
        EXPECT_EQ(rig.state.Layer.OMReferenceCount, 0);
        ASSERT_TRUE(rig.display.chart);
        EXPECT_TRUE(rig.display.chart->points.empty());
        EXPECT_EQ(rig.display.chart->title, "Signal [%]            Time = 00:00:00");
        rig.clock.advance(rig.scheduler, 400ms);
        EXPECT_TRUE(rig.seq.active());
    }
    // A manual layer is handed over on the first tick, with no panel beyond the turning points.
    {
        Rig rig;
        setRunFlags(rig.state, [](RunFlags& f) { f.RunMode = "Manual"; });
        rig.setUp(1);
        // The job is already off after one tick, where an automatic layer needs a second one.
        EXPECT_FALSE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));
        EXPECT_TRUE(rig.seq.active());
        EXPECT_EQ(rig.display.clears, 1);
        // Counted and not read with the index operator, which would create the missing panel.
        EXPECT_EQ(rig.display.panels.count("Panel170"), 0u);
    }
    // In the optical-monitor test the second tick only shows the state.
    {
        Rig rig;
        rig.state.OMTestMode = true;
        // Thickness left over from the layer before; the simulation adds to this value, so the new
        // layer must start from 0.
        rig.state.Status.ThicknessMeasured = 2.0;
        rig.setUp(1);
        EXPECT_DOUBLE_EQ(rig.state.Status.ThicknessMeasured, 0.0);
        rig.clock.advance(rig.scheduler, 400ms);
        EXPECT_EQ(rig.display.runState, "Deposit - OM Test");
        // The second tick starts no upload here.
        EXPECT_FALSE(rig.seq.active());
    }
    // A layer material without a material file leaves its index empty.
    {
        Rig rig;
        rig.layers.process.runSheet.F1Book1.setText(1, BasicCol::Material, "Gone");
        rig.setUp(1);
        // The failed load must stay confined to this panel: the substrate's index, looked up by
        // its own name, is still shown.
        EXPECT_EQ(rig.display.panels["Panel211"], "");
        EXPECT_EQ(rig.display.panels["Panel206"], "1.30000");
    }
}

// A layer whose quarter wave spans fewer samples than resolve a turning point is announced before
// it starts, with the crystal thickness it ends at; a resolvable one is not.
TEST(OpticalLayerSetup, ALayerTooShortForItsSamplingIsAnnouncedBeforeItStarts)
{
    // 1.5 nm at 5 A/s last 3 s. With a Qwot of 1 that is one quarter wave, or 6.0 samples of 500
    // ms, below the limit of 8. 100 nm give 400 samples and no message.
    for (const double crystalNm : {1.5, 100.0}) {
        Rig rig;
        RunSheetModel& m = rig.layers.process.runSheet;
        m.F1Book1.setNumber(2, BasicCol::CrystalThickness, crystalNm);
        m.F1Book1.setNumber(2, BasicCol::Qwot, 1.0);
        rig.curves.curves[2] = {10.0, 20.0, 30.0, 40.0, 50.0, 60.0};
        rig.setUp(2);
        const bool announced =
            std::any_of(rig.state.Messages.lines().begin(), rig.state.Messages.lines().end(), [](const std::string& line) {
                // The whole text is compared, so the sample count, the limit and the thickness,
                // 1.5 nm = 0.015 kA, are checked with it.
                return line == "Layer 2: one quarter wave lasts 6.0 samples of the optical monitor, too few to "
                               "resolve its signal (fewer than 8); it ends by the crystal at 0.015 kA.";
            });
        EXPECT_EQ(announced, crystalNm == 1.5) << crystalNm;
    }
}
