#include "monitor/model/optical/OpticalPageFeed.h"

#include "monitor/model/JobNames.h"
#include "OpticalLayerRig.h"

#include "common/NumberFormat.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

// An optical layer of two quarter waves with 240 reference samples (window 36, short fit 12): the
// signal rises from 30 % to its maximum 70 % at 60 s and falls again; Cycles 1 on L Max. The
// page feed is handed every fit and every evaluation as the window would be.
struct PageRig : OpticalLayerRig
{
    OpticalPageFeed feed;
    std::vector<OpticalPageUpdate> fits, evaluations;

    PageRig()
    {
        LayerRunState& l = state.Layer;
        for (int k = 0; k < 240; ++k) {
            l.Reference.timeMs.push_back(500.0 * k);
            l.Reference.signal.push_back(signalAt(500 * k));
        }
        jobs.onFit = [this] {
            fits.push_back(feed.fitTick(jobs.lastFit(), jobs.fit().fit(), state.Layer,
                                        state.Layer.OMSampleTick - 1, state.Status.OMSignal));
        };
        jobs.onEvaluation = [this] {
            evaluations.push_back(feed.evaluationTick(jobs.lastTermination(), state.TermSignal));
        };
    }
};

} // namespace

// A layer from its first sample to its end: the window's read-outs and the signal chart's range
// from the reference trace, red samples only while the window fills, then the Curve Fit chart and
// R2 on every fit, the extrapolated signal line, the turning point's mark and read-outs.
TEST(OpticalPageFeed, ALayerFromItsFirstSampleToItsEnd)
{
    PageRig rig;
    rig.deposit(130000);
    ASSERT_TRUE(rig.scheduler.isEnabled(job::kLayerTermination));
    ASSERT_GT(rig.fits.size(), 40u);

    const OpticalPageUpdate& first = rig.fits.front();
    EXPECT_EQ(first.texts.at("PolyDP"), "36");
    EXPECT_EQ(first.texts.at("PolyET"), "1000");
    EXPECT_EQ(first.texts.at("FFormula"), " ");
    EXPECT_EQ(first.texts.at("C5_lbl"), OpticalPageFeed::rateCaption());
    EXPECT_EQ(first.r2Bar, 900);
    // The trace runs 30..70 %: a tenth of the swing beyond either end.
    ASSERT_TRUE(first.signalAxis);
    EXPECT_NEAR(first.signalAxis->minimum, 26.0, 1e-9);
    EXPECT_NEAR(first.signalAxis->maximum, 74.0, 1e-9);
    EXPECT_NEAR(first.signalAxis->increment, 4.8, 1e-9);
    EXPECT_EQ(first.referenceMarker, 0);
    EXPECT_FALSE(first.curveFit);

    // Samples 1..37 are drawn, the 37th is the first fit.
    int drawn = 0;
    for (std::size_t i = 0; i < rig.fits.size(); ++i) {
        drawn += static_cast<int>(rig.fits[i].samples.size());
        EXPECT_EQ(rig.fits[i].curveFit, i >= 36) << i;
        EXPECT_EQ(rig.fits[i].referenceMarker,
                  i + 1 < 240 ? std::optional<int>(static_cast<int>(i)) : std::nullopt);
    }
    EXPECT_EQ(drawn, 37);

    const OpticalPageUpdate& fitted = rig.fits[40];
    EXPECT_EQ(fitted.windowPoints.size(), 36u);
    EXPECT_EQ(fitted.curvePoints.size(), 190u);
    const double span = 36 * 0.5 / 60.0 + 2 * 0.5 / 60.0;
    EXPECT_EQ(fitted.fitTimeAxis, (ChartAxis{0.0, span, span / 5.0}));
    EXPECT_EQ(fitted.texts.at("FFormula").rfind("R2 = 0.9", 0), 0u) << fitted.texts.at("FFormula");
    EXPECT_GE(*fitted.r2Bar, 990);
    // The signal's change over the window, signed: rising here, falling past the maximum at 60 s
    // (the fit's axis spans 36 intervals over 35 steps, so its slope is 35/36 of the signal's).
    const auto rateShown = [](const OpticalPageUpdate& u) {
        double rate = 0.0;
        EXPECT_TRUE(parseNumber(u.texts.at("C5_lbl").substr(OpticalPageFeed::rateCaption().size()), rate));
        return rate;
    };
    for (const std::size_t i : {std::size_t{40}, std::size_t{160}}) {
        const double newestS = i * 0.5, oldestS = newestS - 35 * 0.5;
        const double change = (OpticalLayerRig::signalAt(std::llround(newestS * 1000)) -
                               OpticalLayerRig::signalAt(std::llround(oldestS * 1000))) /
                              (36 * 0.5 / 60.0);
        EXPECT_NEAR(rateShown(rig.fits[i]), change, 0.1 * std::abs(change)) << i;
    }
    EXPECT_GT(rateShown(fitted), 10.0);
    EXPECT_LT(rateShown(rig.fits[160]), -10.0);

    // Before the first fit the evaluation shows the plain signal; then the extrapolated one with
    // its slope, one turning point (the maximum near 70 %) and the relative progress.
    EXPECT_EQ(rig.evaluations.front().texts.count("Panel111"), 1u);
    EXPECT_TRUE(rig.evaluations.front().signalLine.empty());
    EXPECT_FALSE(rig.evaluations.front().slopeBar);
    int lineCount = 0, markCount = 0;
    std::string lastMax, cycles, relative;
    for (const OpticalPageUpdate& u : rig.evaluations) {
        lineCount += static_cast<int>(u.signalLine.size());
        markCount += static_cast<int>(u.marks.size());
        if (u.texts.count("LastMax"))
            lastMax = u.texts.at("LastMax");
        if (u.texts.count("NoOfCy"))
            cycles = u.texts.at("NoOfCy");
        if (u.texts.count("Relat"))
            relative = u.texts.at("Relat");
    }
    EXPECT_GT(lineCount, 400);
    EXPECT_EQ(markCount, 1);
    EXPECT_EQ(cycles, "1 of 1");
    EXPECT_NEAR(std::stod(lastMax), 70.0, 0.5);
    EXPECT_NEAR(std::stod(relative), 90.0, 1.0);
    const OpticalPageUpdate& last = rig.evaluations.back();
    EXPECT_EQ(last.texts.at("FFDeriv").rfind("dS/dt = - ", 0), 0u);
    EXPECT_EQ(last.slopeColour, 0x0000FFu);
    EXPECT_NEAR(last.signalLine.back().first, rig.state.Status.DepositTimer / 60000.0, 1e-9);
}

// The Curve Fit chart shows its window on the signal chart's clock, the layer's deposition time by
// the controller, also where that runs faster than the monitor's sampling (a simulator's time
// scale): the window spans the deposition time of its samples and its change rate is per minute of
// that time, and so is the dS/dt read-out.
TEST(OpticalPageFeed, TheCurveFitChartRunsOnTheSignalChartsClock)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        PageRig rig;
        while (rig.fits.size() < 70 && !rig.scheduler.isEnabled(job::kLayerTermination)) {
            rig.clock.advance(rig.scheduler, 200ms);
            rig.state.Status.DepositTimer += 200 * scale;
            rig.state.Status.OMSignal = OpticalLayerRig::signalAt(rig.state.Status.DepositTimer);
            rig.jobs.evaluate(true);
        }
        ASSERT_EQ(rig.fits.size(), 70u);
        // The window: 36 samples, 500 ms of sampling apart; its axis spans 36 intervals.
        const double windowMinutes = 36 * 0.5 * scale / 60.0;
        for (const std::size_t i : {std::size_t{40}, std::size_t{69}}) {
            SCOPED_TRACE(i);
            const OpticalPageUpdate& u = rig.fits[i];
            ASSERT_TRUE(u.curveFit);
            // The deposition clock is read at the 200 ms evaluations: within a tick over the layer.
            EXPECT_NEAR(u.windowPoints.back().first - u.windowPoints.front().first, windowMinutes,
                        0.01 * windowMinutes);
            EXPECT_NEAR(u.fitTimeAxis.maximum, (36 + 2) * 0.5 * scale / 60.0, 0.01 * windowMinutes);
            EXPECT_NEAR(u.curvePoints.back().first, u.fitTimeAxis.maximum, 1e-9);
            // The change over the window per deposition minute (the axis's 35/36, as above).
            const double newestMs = static_cast<double>(i) * 500.0 * scale;
            const double change = (OpticalLayerRig::signalAt(std::llround(newestMs)) -
                                   OpticalLayerRig::signalAt(std::llround(newestMs - 35 * 500.0 * scale))) /
                                  windowMinutes;
            double rate = 0.0;
            ASSERT_TRUE(parseNumber(u.texts.at("C5_lbl").substr(OpticalPageFeed::rateCaption().size()), rate));
            EXPECT_NEAR(rate, change, 0.1 * std::abs(change));
        }
        // The dS/dt read-out is the signal's slope per deposition minute too.
        const std::string slope = rig.evaluations.back().texts.at("FFDeriv");
        const std::string sign = slope.substr(std::string("dS/dt = ").size(), 1);
        double shown = 0.0;
        ASSERT_TRUE(parseNumber(slope.substr(std::string("dS/dt = - ").size()), shown)) << slope;
        shown *= sign == "-" ? -1.0 : 1.0;
        const double at = std::numbers::pi * rig.state.Status.DepositTimer / 60000.0;
        const double perMinute = 20.0 * std::numbers::pi * std::sin(at);
        EXPECT_NEAR(shown, perMinute, 0.1 * std::abs(perMinute)) << slope;
    }
}

// The reference trace's marker sits at the share of the layer's crystal thickness deposited, so it
// follows a plant that runs faster or slower than the run sheet; without a share, at the sample's
// place in the trace. The layer's first sample, not the prediction, shows as its start signal.
TEST(OpticalPageFeed, TheMarkerFollowsTheDepositedThicknessAndTheFirstSampleIsTheStartSignal)
{
    LayerRunState layer;
    layer.Reference.signal.assign(241, 50.0);
    const OpticalFitState fit;
    const OpticalFitTick tick;
    struct Case
    {
        int sampleTick;
        double share;
        std::optional<int> marker;
    };
    const Case cases[] = {
        {100, 0.5, 120},  // twice the run sheet's rate: half the layer at the 100th sample
        {300, 1.0, 240},  // a slow plant: the trace's end only when the thickness is there
        {100, 1.4, 240},  // past the expected thickness: held at the end
        {100, 0.0, 0},    // nothing deposited yet
        {100, -1.0, 99},  // no share known: the sample's place
        {300, -1.0, std::nullopt},
    };
    layer.CurrentLayer = 3;
    for (const Case& c : cases) {
        OpticalPageFeed feed;
        EXPECT_EQ(feed.fitTick(tick, fit, layer, c.sampleTick, 40.0, c.share).referenceMarker,
                  c.marker)
            << c.sampleTick << " " << c.share;
        // The feed keeps where it placed the marker, for the layer and its trace of 241 points.
        const OpticalPageFeed::ReferenceMarker kept = feed.referenceMarker();
        EXPECT_EQ(kept.layer, c.marker ? 3 : 0) << c.sampleTick << " " << c.share;
        EXPECT_EQ(kept.at, c.marker.value_or(-1)) << c.sampleTick << " " << c.share;
        EXPECT_EQ(kept.tracePoints, c.marker ? 241 : 0) << c.sampleTick << " " << c.share;
    }
    OpticalPageFeed feed;
    EXPECT_EQ(feed.fitTick(tick, fit, layer, 1, 4.384, 0.0).texts.at("SignalS"), "4.38");
    EXPECT_EQ(feed.fitTick(tick, fit, layer, 2, 4.47, 0.0).texts.count("SignalS"), 0u);
}

// The signal axis keeps the signal half a twelfth of its span from either end; the time axis
// follows the layer's time, and an hour-long layer rescales what is drawn to hours.
TEST(OpticalPageFeed, AxesFollowTheSignalAndTheLayersTime)
{
    struct Case
    {
        double signal;
        std::optional<ChartAxis> axis;
    };
    const Case cases[] = {
        {50.0, std::nullopt},
        {97.0, ChartAxis{0.0, 97.0 + 100.0 / 24.0, (97.0 + 100.0 / 24.0) / 10.0}},
        {2.0, ChartAxis{2.0 - 100.0 / 24.0, 100.0, (100.0 - 2.0 + 100.0 / 24.0) / 10.0}},
    };
    LayerRunState layer;
    OpticalFitState fit;
    OpticalFitTick tick;
    for (const Case& c : cases) {
        OpticalPageFeed feed;
        const OpticalPageUpdate u = feed.fitTick(tick, fit, layer, 5, c.signal);
        ASSERT_EQ(u.signalAxis.has_value(), c.axis.has_value()) << c.signal;
        if (c.axis) {
            EXPECT_NEAR(u.signalAxis->minimum, c.axis->minimum, 1e-9);
            EXPECT_NEAR(u.signalAxis->maximum, c.axis->maximum, 1e-9);
            EXPECT_NEAR(u.signalAxis->increment, c.axis->increment, 1e-9);
            // The feed keeps the axis it set, until a layer without a trace puts it back.
            EXPECT_EQ(feed.signalAxis(), *u.signalAxis);
            feed.resetSignalAxis();
        }
        EXPECT_EQ(feed.signalAxis(), OpticalPageFeed::kPlainSignalAxis);
        EXPECT_FALSE(u.timeAxis) << "no time axis at 0 ms";
        EXPECT_FALSE(u.referenceMarker) << "no reference trace";
    }

    OpticalPageFeed feed;
    tick.whileFilling = true;
    tick.x = 3240001 / 60000.0;
    layer.OMChartTime = 135000;
    EXPECT_EQ(feed.fitTick(tick, fit, layer, 2, 50.0).timeAxis->maximum, 2.5);
    layer.OMChartTime = 135001;
    EXPECT_EQ(feed.fitTick(tick, fit, layer, 2, 50.0).timeAxis->maximum, 3.5);
    layer.OMChartTime = 3240001;
    const OpticalPageUpdate hours = feed.fitTick(tick, fit, layer, 2, 50.0);
    EXPECT_EQ(hours.timeAxis->title, "Time [hour]");
    EXPECT_DOUBLE_EQ(hours.rescaleTime, 1.0 / 60.0);
    EXPECT_NEAR(hours.samples.at(0).first, 3240001 / 3600000.0, 1e-12);
    TerminationTick evaluated;
    evaluated.evaluated = evaluated.signalPoint = true;
    evaluated.chartMinutes = 60.0;
    EXPECT_DOUBLE_EQ(feed.evaluationTick(evaluated, 40.0).signalLine.at(0).first, 1.0);

    // The next layer's window starts the chart in minutes again.
    tick.windowCreated = true;
    layer.OMChartTime = 0;
    const OpticalPageUpdate next = feed.fitTick(tick, fit, layer, 1, 50.0);
    ASSERT_TRUE(next.timeAxis);
    EXPECT_EQ(next.timeAxis->title, "Time [min]");
    EXPECT_EQ(next.signalAxis, (ChartAxis{0.0, 110.0, 11.0}));
    EXPECT_EQ(feed.minutesPerUnit(), 1.0);
}

// A plant far faster than the run sheet: the marker held at the trace's end while the Graph's title
// says how far beyond it the layer is; the time axis spans the layer's expected time, by the crystal
// once it has grown, else by the trace; a window too small for a sound fit and a start signal far
// from the trace's start are each flagged once in the layer; samples no fit follows are drawn.
TEST(OpticalPageFeed, AFastPlantIsShownAsItIs)
{
    LayerRunState layer;
    layer.CurrentLayer = 4;
    // The trace: 2 minutes of 241 samples from 4.35 % up to 30 %.
    for (int k = 0; k <= 240; ++k) {
        layer.Reference.timeMs.push_back(500.0 * k);
        layer.Reference.signal.push_back(4.35 + 25.65 * k / 240.0);
    }
    OpticalFitState fit;
    fit.PDPCount = 36;
    OpticalFitTick tick;

    struct MarkerCase
    {
        double share;
        std::optional<std::string> title;
    };
    const MarkerCase markers[] = {
        {0.5, std::nullopt},
        {1.0, std::nullopt},
        {1.7, "Thickness = 103.2 nm, 1.70 times the curve's 60.7 nm"},
    };
    for (const MarkerCase& c : markers) {
        OpticalPageFeed feed;
        const OpticalPageUpdate u = feed.fitTick(tick, fit, layer, 10, 20.0, c.share, 60.7);
        EXPECT_EQ(u.referenceMarker, std::lround(std::min(c.share, 1.0) * 240)) << c.share;
        EXPECT_EQ(u.referenceTitle, c.title) << c.share;
        EXPECT_EQ(feed.referenceMarker().beyond, c.share > 1.0) << c.share;
    }

    struct AxisCase
    {
        double elapsedMs, share, maximum;
    };
    const AxisCase axes[] = {
        {1500, -1.0, 2.5},   // no crystal yet: the trace's 2 minutes
        {1500, 0.25, 0.25},  // 20 times the run sheet's rate: a layer of 6 s
        {300, 0.06, 0.1},    // 5 s expected
        {1500, 0.02, 2.5},   // too little grown to tell
        {60000, 0.5, 2.5},   // the run sheet's rate
        {120000, 0.25, 10},  // a slow plant: 8 minutes
    };
    for (const AxisCase& c : axes) {
        OpticalPageFeed feed;
        layer.OMChartTime = c.elapsedMs;
        const OpticalPageUpdate u = feed.fitTick(tick, fit, layer, 4, 20.0, c.share, 60.7);
        ASSERT_TRUE(u.timeAxis) << c.elapsedMs << " " << c.share;
        EXPECT_DOUBLE_EQ(u.timeAxis->maximum, c.maximum) << c.elapsedMs << " " << c.share;
        EXPECT_EQ(u.timeAxis->title, "Time [min]");
    }
    // The axis keeps the longest time the layer was expected to take.
    {
        OpticalPageFeed feed;
        layer.OMChartTime = 3000;
        EXPECT_DOUBLE_EQ(feed.fitTick(tick, fit, layer, 4, 20.0, 0.15, 60.7).timeAxis->maximum, 0.5);
        layer.OMChartTime = 3500;
        EXPECT_DOUBLE_EQ(feed.fitTick(tick, fit, layer, 5, 20.0, 0.5, 60.7).timeAxis->maximum, 0.5);
    }

    // A window of two samples: flagged once, on the page and as a warning.
    {
        OpticalPageFeed feed;
        OpticalFitTick created;
        created.windowCreated = true;
        fit.PDPCount = 2;
        layer.OMChartTime = 0;
        const OpticalPageUpdate u = feed.fitTick(created, fit, layer, 1, 4.4, 0.0, 60.7);
        ASSERT_EQ(u.warnings.size(), 1u);
        EXPECT_NE(u.warnings[0].find("Layer 4: the fit window holds 2 samples, too few"), std::string::npos)
            << u.warnings[0];
        EXPECT_EQ(u.texts.at("OMWarning"), u.warnings[0]);
        OpticalFitTick resized;
        resized.windowResized = true;
        EXPECT_TRUE(feed.fitTick(resized, fit, layer, 2, 4.5, 0.1, 60.7).warnings.empty());
        // A window large enough, in the next layer: nothing, and the page's warning goes.
        fit.PDPCount = 12;
        const OpticalPageUpdate next = feed.fitTick(created, fit, layer, 1, 4.4, 0.0, 60.7);
        EXPECT_TRUE(next.warnings.empty());
        EXPECT_EQ(next.texts.at("OMWarning"), " ");
        fit.PDPCount = 36;
    }

    // The start signal against the trace's 4.35 %: a fifth of its 25.65 % swing is tolerated. A
    // first sample taken with the layer half grown (a link lost over its start) is judged against
    // the trace there, 17.18 %.
    struct StartCase
    {
        double signal;
        double share;
        bool flagged;
        double predicted;
    };
    const double halfWay = 4.35 + 25.65 * 120 / 240.0; // the trace's point 120 of 240
    const StartCase starts[] = {{4.35, 0.0, false, 4.35}, {9.4, 0.0, false, 4.35},      {9.5, 0.0, true, 4.35},
                                {17.63, 0.0, true, 4.35}, {0.0, 0.0, false, 4.35},      {17.0, 0.5, false, halfWay},
                                {4.35, 0.5, true, halfWay}};
    for (const StartCase& c : starts) {
        OpticalPageFeed feed;
        const OpticalPageUpdate u = feed.fitTick(tick, fit, layer, 1, c.signal, c.share, 60.7);
        EXPECT_EQ(u.warnings.size(), c.flagged ? 1u : 0u) << c.signal << " at " << c.share;
        if (c.flagged) {
            EXPECT_NE(u.warnings[0].find("Layer 4 starts at a signal of " + formatNumber(c.signal, "0.00") +
                                         " %, the run sheet predicts " + formatNumber(c.predicted, "0.00") +
                                         " %"),
                      std::string::npos)
                << u.warnings[0];
        }
        // Only the layer's first sample is judged.
        EXPECT_TRUE(feed.fitTick(tick, fit, layer, 2, c.signal, 0.0, 60.7).warnings.empty());
    }

    // A sample that no fit follows is drawn as sampled; a fitted one is drawn by the evaluation.
    OpticalPageFeed feed;
    tick.x = 0.5;
    tick.y = 12.0;
    EXPECT_EQ(feed.fitTick(tick, fit, layer, 50, 12.0, 0.5, 60.7).samples.size(), 1u);
    tick.fitted = true;
    EXPECT_TRUE(feed.fitTick(tick, fit, layer, 51, 12.0, 0.5, 60.7).samples.empty());
}
