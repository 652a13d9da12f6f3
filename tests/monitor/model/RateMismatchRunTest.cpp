// Whole monitored runs whose plant deposits at another rate than the run sheet assumes: the optical
// layers must still end where their signal says, measured against the exact stop on the chip as
// the simulator deposited it (support/ExactStop.h), and a layer whose termination cannot fire is
// stopped by the crystal guard.
#include "support/DeterministicRun.h"
#include "support/ExactStop.h"
#include "support/SimulatorTrace.h"
#include "support/MonitorRunSheets.h"

#include "common/NumberFormat.h"
#include "monitor/model/run/CrystalOverrunGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The plant against the run sheet: its rate as a multiple of the run sheet's, the noise of its
// rate and of the optical readings, the chip's true tooling against the monitor's, the seed. The
// plant deposits near 12 A/s whatever the factor (the run sheet's rate is 12 A/s over the factor),
// so that each layer spans the same number of the monitor's samples and the runs stay short.
constexpr float kPlantRate = 12.0f;
float sheetRate(double factor)
{
    return static_cast<float>(kPlantRate / factor);
}
struct Plant
{
    double rateFactor = 1.0;
    double rateNoisePct = 0.0;
    double noiseCounts = 1.5;
    double tooling = 1.0;
    std::uint64_t seed = 11;
};

std::string describe(const Plant& p)
{
    return formatFixed(p.rateFactor, 1) + "x, rate noise " + formatFixed(p.rateNoisePct, 1) + " %, noise " +
           formatFixed(p.noiseCounts, 1) + " counts, tooling " + formatFixed(p.tooling, 2) + ", seed " +
           std::to_string(p.seed);
}

class RateMismatchRunTest : public MonitorRunSheets
{
protected:
    // Quarter waves L H L H at 520 nm in reflection on a new chip W1: B (n 1.5) and A (n 2.0),
    // layers 1 and 2 ended by the crystal, 3 and 4 by the optical monitor; the monitor materials at
    // `rate` A/s.
    void writeQuarterWaves(float rate)
    {
        writeFourQuarterWaves("QW4", {"Crystal", "Crystal", "Auto", "Auto"}, rate);
    }

    struct Outcome
    {
        bool ended = false;
        Trace trace;
        RunSheetModel sheet;
        OpticalScenario scenario;
        std::vector<std::string> notes; // the message log
        // Layer and crystal reading [kA] at each stop the monitor made of its own.
        std::vector<std::pair<int, double>> guardStops;
        int resumes = 0;
        // The Graph chart's marker as each layer last placed it.
        std::map<int, OpticalPageFeed::ReferenceMarker> markers;
    };

    // The run sheet `name` of `layers` layers on the plant, from Connect to "Process End"; `edit`
    // changes the loaded run sheet before START.
    Outcome run(const std::string& name, int layers, const Plant& plant,
                const std::function<void(RunSheetModel&)>& edit = {}, const WindowThreadLoad& load = {})
    {
        Outcome out;
        const fs::path folder = m_dir.path() / ("run-" + std::to_string(m_runs++));
        fs::create_directories(folder);
        for (const std::string& logs : {m_folders.LogDataFolder, m_folders.LogEventFolder})
            fs::remove_all(logs);
        DeterministicRun::Options options;
        options.seed = plant.seed;
        options.rateNoisePct = plant.rateNoisePct;
        options.plant = [&](DepositionProcess::Options& o) { o.rateFactor = plant.rateFactor; };
        DeterministicRun run(m_folders, folder, options);
        ScenarioTruth truth;
        truth.noiseCounts = plant.noiseCounts;
        truth.toolingFactor = plant.tooling;
        if (const std::string failed = prepareRun(run, name, layers, truth); !failed.empty()) {
            ADD_FAILURE() << failed;
            return out;
        }
        if (edit)
            edit(run.session.process().runSheet);
        run.windowThread = load;
        if (!run.start("R1").allowed) {
            ADD_FAILURE() << "START refused";
            return out;
        }
        std::size_t notesSeen = 0;
        const auto keepMarker = [&] {
            const OpticalPageFeed::ReferenceMarker& marker = run.session.opticalFeed().referenceMarker();
            if (marker.layer > 0)
                out.markers[marker.layer] = marker;
        };
        out.ended = run.runToProcessEnd(3h, [&] {
            keepMarker();
            const auto& log = run.state.Messages.lines();
            for (; notesSeen < log.size(); ++notesSeen)
                if (log[notesSeen].find("has passed the bound of") != std::string::npos)
                    out.guardStops.emplace_back(run.state.Layer.CurrentLayer, run.state.Status.ThicknessMeasured);
        });
        out.trace = readTrace(run.tracePath());
        out.sheet = run.session.process().runSheet;
        out.scenario = run.scenario;
        out.notes = run.state.Messages.lines();
        out.resumes = run.resumes;
        keepMarker();
        return out;
    }

    // Each optically ended layer against its exact stop: what ends outside its limit.
    static std::vector<std::string> misses(const Outcome& o, int layers)
    {
        std::vector<std::string> found;
        for (int r = 1; r <= layers; ++r) {
            const std::string cutoff = o.sheet.F1Book3.text(r, TermCol::Cutoff);
            if (cutoff == "Crystal" || cutoff == "T&P")
                continue;
            const std::optional<OpticalLayerStop> stop = opticalLayerStop(o.scenario, o.sheet, o.trace, r);
            if (!stop || !stop->exactNm) {
                found.push_back("layer " + std::to_string(r) + ": no end or no exact stop");
                continue;
            }
            const double error = stop->endNm - *stop->exactNm;
            if (std::abs(error) > stop->limitNm)
                found.push_back("layer " + std::to_string(r) + " ended at " + formatFixed(stop->endNm, 2) +
                                " nm, exact " + formatFixed(*stop->exactNm, 2) + " nm, limit " +
                                formatFixed(stop->limitNm, 2) + " nm");
        }
        return found;
    }

    // Each optically ended layer of the quarter waves against its turning point on the chip as
    // deposited (the first extremum past a third of the layer): their rows end them a fraction of a
    // per cent past it, a level that lies within the readings' noise of the extremum, so the turning
    // point's limit holds.
    static std::vector<std::string> turningPointMisses(const Outcome& o, int first, int last)
    {
        std::vector<std::string> found;
        for (int r = first; r <= last; ++r) {
            const ScenarioLayer* scene = o.scenario.layer(r);
            if (scene == nullptr || !o.trace.layers.contains(r)) {
                found.push_back("layer " + std::to_string(r) + ": no end");
                continue;
            }
            const auto deposited = [&](int k) {
                const Trace::Layer& l = o.trace.layers.at(k);
                return ChipOptics::Deposited{l.material, l.chipNm};
            };
            const double designNm = o.sheet.F1Book1.number(r, BasicCol::ScaledOMThickness);
            const double endNm = o.trace.layers.at(r).chipNm;
            LayerCurve curve(*scene, chipLayersBelow(o.scenario, r, deposited), o.trace.layers.at(r).material,
                             std::max(1.5 * designNm, endNm) + 30.0);
            const auto turning = std::find_if(curve.extrema().begin(), curve.extrema().end(),
                                              [&](const LayerCurve::Extremum& e) { return e.nm > designNm / 3.0; });
            const double limitNm = 0.025 * designNm + 1.0;
            if (turning == curve.extrema().end() || std::abs(endNm - turning->nm) > limitNm)
                found.push_back("layer " + std::to_string(r) + " ended at " + formatFixed(endNm, 2) +
                                " nm, turning point " +
                                (turning == curve.extrema().end() ? std::string("none") : formatFixed(turning->nm, 2)) +
                                " nm, limit " + formatFixed(limitNm, 2) + " nm");
        }
        return found;
    }

    int m_runs = 0;
};

} // namespace

// Levels and turning points, in reflection (W1) and transmission (W2), at a half to twenty times
// the run sheet's rate; the noise and the chip's calibration vary with the rate.
TEST_F(RateMismatchRunTest, OpticalLayersEndAtTheirStopWhateverThePlantsRate)
{
    const Plant plants[] = {
        {0.5, 3.0, 2.0, 1.03, 21}, {1.0, 0.0, 1.5, 0.97, 22}, {3.0, 3.0, 2.0, 1.0, 23},
        {5.0, 1.0, 1.5, 1.05, 24}, {20.0, 3.0, 1.0, 0.98, 25},
    };
    for (const Plant& plant : plants) {
        writeSixLayers(sheetRate(plant.rateFactor));
        const Outcome o = run("E2E", 6, plant);
        ASSERT_TRUE(o.ended) << describe(plant);
        EXPECT_EQ(misses(o, 6), std::vector<std::string>{}) << describe(plant);
        EXPECT_TRUE(o.guardStops.empty()) << describe(plant);
    }
}

// Quarter waves that start at a turning point and end at the next, as the plant run found them
// running away at four times the run sheet's rate and more.
TEST_F(RateMismatchRunTest, QuarterWavesEndAtTheirTurningPointWhateverThePlantsRate)
{
    const Plant plants[] = {
        {0.5, 0.0, 1.5, 1.0, 31}, {1.0, 3.0, 1.5, 1.02, 32}, {3.0, 0.0, 2.0, 0.97, 33},
        {5.0, 3.0, 1.5, 1.0, 34}, {20.0, 0.0, 1.5, 1.03, 35},
    };
    for (const Plant& plant : plants) {
        writeQuarterWaves(sheetRate(plant.rateFactor));
        const Outcome o = run("QW4", 4, plant);
        ASSERT_TRUE(o.ended) << describe(plant);
        EXPECT_EQ(turningPointMisses(o, 3, 4), std::vector<std::string>{}) << describe(plant);
        EXPECT_TRUE(o.guardStops.empty()) << describe(plant);
    }
}

// The Graph chart's marker follows the plant, not the run sheet's clock: at three times the run
// sheet's rate each optically ended quarter wave leaves it at the end of its reference trace (by
// the count of samples it would sit at a third of it).
TEST_F(RateMismatchRunTest, TheGraphMarkerEndsEachOpticalLayerAtTheEndOfItsTrace)
{
    const Plant plant{3.0, 0.0, 1.5, 1.02, 36};
    writeQuarterWaves(sheetRate(plant.rateFactor));
    const Outcome o = run("QW4", 4, plant);
    ASSERT_TRUE(o.ended) << describe(plant);
    for (const int layer : {3, 4}) {
        ASSERT_EQ(o.markers.count(layer), 1u) << layer;
        const OpticalPageFeed::ReferenceMarker& shown = o.markers.at(layer);
        ASSERT_GT(shown.tracePoints, 10) << layer;
        EXPECT_NEAR(shown.at, shown.tracePoints - 1, 0.1 * shown.tracePoints) << "layer " << layer;
    }
}

// A layer whose termination cannot fire in time (four turning points asked of one quarter wave) is
// stopped once its crystal passes 1.5 times its thickness, with a note naming the layer, both
// thicknesses, the likely cause and the bound RESUME continues it under; each RESUME goes on under
// that bound and is stopped there again, until the layer ends at its own fourth turning point.
TEST_F(RateMismatchRunTest, TheCrystalGuardStopsALayerItsTerminationCannotEndAtEachBound)
{
    const Plant plant{3.0, 0.0, 1.5, 1.0, 41};
    writeQuarterWaves(sheetRate(plant.rateFactor));
    const Outcome o = run("QW4", 4, plant, [](RunSheetModel& sheet) {
        sheet.F1Book3.setNumber(4, 3, 4.0);
        sheet.F1Book3.setText(4, 8, "0.00");
    });
    ASSERT_TRUE(o.ended);
    const double expectedKA = o.sheet.F1Book1.number(4, BasicCol::CrystalThickness) / 100.0;
    ASSERT_GE(o.guardStops.size(), 3u);
    std::vector<std::string> stopNotes;
    std::copy_if(o.notes.begin(), o.notes.end(), std::back_inserter(stopNotes),
                 [](const std::string& n) { return n.starts_with("Layer 4 stopped: "); });
    ASSERT_EQ(stopNotes.size(), o.guardStops.size());
    // Each stop is decided on a reading short of its bound, so that the controller, a stop block
    // and up to one evaluation later, stops at the bound rather than past it; the next bound lies
    // half the expected thickness beyond there.
    double boundKA = 1.5 * expectedKA;
    for (std::size_t i = 0; i < o.guardStops.size(); ++i) {
        const auto& [layer, readKA] = o.guardStops[i];
        EXPECT_EQ(layer, 4);
        EXPECT_LE(readKA, boundKA + 1e-9) << i;
        EXPECT_GT(readKA, boundKA - 0.1 * expectedKA) << i;
        const std::size_t at = stopNotes[i].find("up to ");
        ASSERT_NE(at, std::string::npos) << stopNotes[i];
        double nextKA = 0.0;
        ASSERT_TRUE(parseNumber(stopNotes[i].substr(at + 6, stopNotes[i].find(' ', at + 6) - at - 6), nextKA));
        EXPECT_GE(nextKA, readKA + 0.5 * expectedKA - 1e-3) << stopNotes[i];
        EXPECT_LE(nextKA, boundKA + 0.5 * expectedKA + 0.05 * expectedKA) << stopNotes[i];
        boundKA = nextKA;
    }
    const std::string& first = stopNotes.front();
    EXPECT_NE(first.find(formatFixed(expectedKA, 3) + " kA"), std::string::npos) << first;
    EXPECT_NE(first.find("rate"), std::string::npos);
    EXPECT_NE(first.find("calibration"), std::string::npos);
    // Each note names the bound the next stop came at.
    for (std::size_t i = 0; i + 1 < stopNotes.size(); ++i) {
        const std::size_t at = stopNotes[i].find("up to ");
        const std::string named = stopNotes[i].substr(at + 6, stopNotes[i].find(' ', at + 6) - at - 6);
        EXPECT_NE(stopNotes[i + 1].find("the bound of " + named + " kA"), std::string::npos) << stopNotes[i + 1];
    }
    EXPECT_GE(o.resumes, int(o.guardStops.size()));
    // Resumed each time, the layer went on to its fourth turning point.
    EXPECT_GT(o.trace.layers.at(4).crystalKA, 3.0 * expectedKA);
    // The other optical layer never met the guard.
    EXPECT_EQ(turningPointMisses(o, 3, 3), std::vector<std::string>{});
}

// Twelve quarter waves on two chips, the high-index layers ending on maxima that grow with each
// pair on the chip, at the run sheet's rate and twice it.
TEST_F(RateMismatchRunTest, TwelveQuarterWavesOnTwoChipsEndAtTheirTurningPoints)
{
    const Plant plants[] = {{1.0, 0.0, 1.5, 1.0, 51}, {2.0, 0.0, 1.5, 1.0, 52}};
    for (const Plant& plant : plants) {
        writeTwelveQuarterWaves(sheetRate(plant.rateFactor));
        const Outcome o = run("HL6", 12, plant);
        ASSERT_TRUE(o.ended) << describe(plant);
        std::vector<std::string> found;
        for (int r : {3, 4, 5, 6, 8, 9, 10, 11, 12})
            for (const std::string& m : turningPointMisses(o, r, r))
                found.push_back(m);
        EXPECT_EQ(found, std::vector<std::string>{}) << describe(plant);
        EXPECT_TRUE(o.guardStops.empty()) << describe(plant);
    }
}

// A busy machine: the window thread is busy a quarter of the time (up to 200 ms at once), for
// stretches of seconds up to 450 ms at once, and now and then held for a second, so the optical
// samples come late, bunched and with gaps. The twelve quarter waves still end at their turning
// points as deposited, at the run sheet's rate and at two and five times it, with the plant's
// rate noise, the readings' noise and the chip's calibration varied.
TEST_F(RateMismatchRunTest, TurningPointsHoldWhileTheWindowThreadRunsLate)
{
    struct Case
    {
        Plant plant;
        WindowThreadLoad load;
    };
    const Case cases[] = {
        {{1.0, 0.0, 1.5, 1.0, 61}, {61, 370, 200, 7000, 2500, 450, 23000, 1000}},
        {{2.0, 2.0, 1.5, 1.0, 62}, {62, 370, 200, 7000, 2500, 450, 23000, 1000}},
        {{2.0, 0.0, 3.0, 1.02, 63}, {63, 290, 150, 5000, 2000, 400, 0, 0}},
        {{5.0, 1.0, 1.0, 0.98, 64}, {64, 370, 200, 7000, 2500, 450, 23000, 1000}},
    };
    for (const Case& c : cases) {
        writeTwelveQuarterWaves(sheetRate(c.plant.rateFactor));
        const Outcome o = run("HL6", 12, c.plant, {}, c.load);
        ASSERT_TRUE(o.ended) << describe(c.plant);
        std::vector<std::string> found;
        for (int r : {3, 4, 5, 6, 8, 9, 10, 11, 12})
            for (const std::string& m : turningPointMisses(o, r, r))
                found.push_back(m);
        EXPECT_EQ(found, std::vector<std::string>{}) << describe(c.plant);
        EXPECT_TRUE(o.guardStops.empty()) << describe(c.plant);
    }
}
