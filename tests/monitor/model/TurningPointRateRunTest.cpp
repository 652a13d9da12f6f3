// Quarter-wave stacks ended on their turning points by whole monitored runs on the deterministic
// harness, the controller depositing from half to twenty times the run sheet's rate (the rate it
// reports, not a faster clock). Each layer is judged against the extremum of its signal on the chip
// as it was deposited (the layers below at their true thicknesses, through the simulator's own chip
// optics), not against its design: a turning point compensates the errors below it, so only that
// comparison shows the termination's own error. A chip that takes no coating in one layer stops the
// run there with a note, the layer not ended.
#include "support/DeterministicRun.h"
#include "support/ExactStop.h"
#include "support/MonitorRunSheets.h"
#include "support/SimulatorTrace.h"

#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The monitor materials' rate; the plant deposits `ratio` times faster.
constexpr float kSheetRate = 4.0f;
constexpr int kLayers = 8;
// The stack's first layer ended by its signal (those before end by the crystal).
constexpr int kFirstOptical = 3;
// The limit of a layer's end from its extremum with the window's thread busy [%].
constexpr double kLoadedLimitPct = 2.5;

struct Stack
{
    const char* name;
    bool highFirst;
    const char* chip; // W1 reflection at 520 nm, W2 transmission at 650 nm
    double wavelengthNm;
};

struct RateCase
{
    Stack stack;
    double ratio;
    double noiseCounts;
    double tooling; // the chip's true thickness per crystal thickness against the monitor's
    double rateNoisePct;
    std::uint64_t seed;
    // The reading's calibration against the chip's true signal: gain and offset [%].
    double readingGain = 1.0, readingOffset = 0.0;
    // The monitor materials' rate, which the run sheet takes [A/s], and the limit of a layer's end
    // from its extremum where it is not the ratio's [%].
    float sheetRate = kSheetRate;
    double limitPct = 0.0;
    // The controller takes no "Crystal" hand-over of a layer's end.
    bool handOverIgnored = false;
    // The load on the monitor's window thread from START on.
    WindowThreadLoad load{};
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.stack.name << " " << c.ratio << "x seed " << c.seed;
}

constexpr Stack kLowFirst{"LowFirst", false, "W1", 520.0};
constexpr Stack kHighFirst{"HighFirst", true, "W1", 520.0};
constexpr Stack kTransmission{"Transmission", false, "W2", 650.0};

// The reading's noise and calibration, the chip's tooling and the rate's noise vary with the seed.
RateCase seededCase(const Stack& stack, double ratio, std::uint64_t seed)
{
    const double noise = seed % 3 == 0 ? 2.0 : 1.5;
    const double tooling = seed % 4 == 0 ? 1.03 : seed % 4 == 2 ? 0.97 : 1.0;
    const double rateNoise = seed % 5 == 0 ? 1.0 : 0.0;
    const double gain = seed % 7 == 0 ? 1.03 : seed % 7 == 4 ? 0.97 : 1.0;
    const double offset = seed % 7 == 4 ? 1.0 : 0.0;
    return {stack, ratio, noise, tooling, rateNoise, seed, gain, offset};
}

// Ten seeds at each ratio, taken in turn by the L-first and H-first stacks in reflection and the
// stack in transmission. Besides them, a seed whose last layer, with seven readings to its quarter
// wave, once found a pole of its signal that no L layer can give and ended 15 % early; and seeds
// whose broad minimum of the top L layer, eleven fresh readings to its quarter wave stopping short
// of it, the signal model placed 2-3 % off (the crystal at the taught period ends it).
std::vector<RateCase> rateCases()
{
    std::vector<RateCase> cases;
    const Stack stacks[] = {kLowFirst, kHighFirst, kTransmission};
    std::uint64_t seed = 70;
    for (const double ratio : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0})
        for (int k = 0; k < 10; ++k)
            cases.push_back(seededCase(stacks[k % 3], ratio, ++seed));
    for (const std::uint64_t seed : {355, 201, 207, 219})
        cases.push_back(seededCase(kHighFirst, 20.0, seed));
    return cases;
}

std::string caseName(const testing::TestParamInfo<RateCase>& info)
{
    std::string ratio = formatFixed(info.param.ratio, 1);
    for (char& c : ratio)
        if (c == '.' || c == ',')
            c = '_';
    const std::string sheet =
        info.param.sheetRate == kSheetRate ? "" : "_sheet" + std::to_string(static_cast<int>(info.param.sheetRate));
    return std::string(info.param.stack.name) + sheet + "_" + ratio + "x_" + std::to_string(info.param.seed);
}

DeterministicRun::Options plantOptions(const RateCase& c)
{
    DeterministicRun::Options options = plantAtRate(c.ratio, c.seed, c.rateNoisePct);
    // A faster run sheet's plant steps as finely for its rate (a crystal end lands up to a step's
    // growth past its target).
    options.stepMs = std::min(options.stepMs, options.stepMs * kSheetRate / c.sheetRate);
    if (c.handOverIgnored)
        options.plant = [atRate = options.plant](DepositionProcess::Options& o) {
            atRate(o);
            o.ignoreCrystalHandOver = true;
        };
    return options;
}

// A run of the stack: each optical layer's end against its extremum as deposited (the first past a
// third of the layer's design), the message log, the simulator's trace, and the crystal target each
// layer's end was last handed to the controller at, by the monitor's writes [kA].
struct StackRun
{
    std::vector<ExtremumEnd> ends;
    std::vector<std::string> notes;
    Trace trace;
    std::map<int, double> handedKA;
};

class TurningPointRateRunTest : public MonitorRunSheets, public testing::WithParamInterface<RateCase>
{
protected:
    // The run from Connect to "Process End".
    StackRun runStack(const RateCase& c)
    {
        StackRun result;
        writeQuarterWaveStack(c.stack.highFirst, c.stack.chip, c.stack.wavelengthNm, c.sheetRate, kLayers);
        const fs::path folder = m_dir.path() / "run";
        fs::create_directories(folder);
        DeterministicRun run(m_folders, folder, plantOptions(c));
        ScenarioTruth truth;
        truth.noiseCounts = c.noiseCounts;
        truth.toolingFactor = c.tooling;
        truth.readingGain = c.readingGain;
        truth.readingOffset = c.readingOffset;
        if (const std::string failed = prepareRun(run, "QWS", kLayers, truth); !failed.empty()) {
            ADD_FAILURE() << failed;
            return {};
        }
        if (!run.start("R1").allowed) {
            ADD_FAILURE() << "START refused";
            return {};
        }
        run.windowThread = c.load;
        std::size_t seen = 0;
        std::string target;
        const auto noteHandOvers = [&] {
            for (; seen < run.writes.size(); ++seen) {
                const DeterministicRun::Write& w = run.writes[seen];
                double ka = 0.0;
                if (w.group != ControllerGroup::kLayer)
                    continue;
                if (w.index == LayerItem::kThicknessTarget)
                    target = w.value;
                else if (w.index == LayerItem::kTermination && w.value == "Crystal" && parseNumber(target, ka) &&
                         run.state.Layer.CurrentLayer >= kFirstOptical)
                    result.handedKA[run.state.Layer.CurrentLayer] = ka;
            }
        };
        if (!run.runToProcessEnd(6h, noteHandOvers)) {
            ADD_FAILURE() << "no Process End; layer " << run.state.Layer.CurrentLayer;
            return {};
        }
        result.notes = run.state.Messages.lines();
        result.trace = readTrace(run.tracePath());
        const RunSheetModel& sheet = run.session.process().runSheet;
        for (int r = kFirstOptical; r <= kLayers; ++r)
            result.ends.push_back(endAgainstExtremumAsDeposited(run.scenario, result.trace, r,
                                                                sheet.F1Book1.number(r, BasicCol::ScaledOMThickness)));
        return result;
    }
};

// Every turning-point layer within 1 % of its extremum as deposited up to five times the run
// sheet's rate, 1.5 % at ten and 2 % at twenty times; L first and H first in reflection, and in
// transmission. (At twenty times a quarter wave of H spans about fifteen readings, of which the
// controller refreshes about eight.)
TEST_P(TurningPointRateRunTest, EndsOnTheExtremumAsDeposited)
{
    const RateCase& c = GetParam();
    const StackRun stackRun = runStack(c);
    const std::vector<ExtremumEnd>& ends = stackRun.ends;
    ASSERT_EQ(ends.size(), static_cast<std::size_t>(kLayers - kFirstOptical + 1));
    const double limitPct = c.ratio <= 5.0 ? 1.0 : c.ratio <= 10.0 ? 1.5 : 2.0;
    const double limit = c.limitPct > 0.0 ? c.limitPct : limitPct;
    for (const ExtremumEnd& e : ends) {
        ASSERT_TRUE(e.found) << "layer " << e.layer;
        std::printf("%s %.1fx layer %d %s end %.2f nm extremum %.2f nm error %+.2f %%\n", c.stack.name, c.ratio,
                    e.layer, e.material.c_str(), e.endNm, e.extremumNm, e.errorPct);
        EXPECT_LE(std::abs(e.errorPct), limit)
            << "layer " << e.layer << " ended at " << e.endNm << " nm, extremum " << e.extremumNm << " nm";
    }
    // No layer on the 4 A/s run sheet is too short for its sampling, nor did the crystal guard stop one.
    for (const std::string& note : stackRun.notes) {
        if (c.sheetRate == kSheetRate) {
            EXPECT_EQ(note.find("too few to resolve"), std::string::npos) << note;
        }
        EXPECT_EQ(note.find("times its expected"), std::string::npos) << note;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TurningPointRateRunTest, testing::ValuesIn(rateCases()), caseName);

// A plant whose run sheet is itself fast: the monitor materials at 200 A/s (twenty times a 10 A/s
// sheet), the plant depositing and reporting that rate, its chip as the monitor assumes. A quarter
// wave spans six (H) to nine (L) samples: too few for a sound model, so the layers end by the
// crystal at the run sheet's thickness, within 2 % of their extremum, and a marginal model's period
// must not move that thickness for the material's later layers. At 120 to 160 A/s a quarter wave
// spans about nine to thirteen samples, of which the controller refreshes about half: a layer whose
// turning point its fresh readings cannot yet tell from their noise near its end ends by the crystal,
// and so does one whose model, too sparse to fix its period, puts its end over 2 % from the run
// sheet's thickness (at 120 A/s in transmission layer 8's model once took a period 3.7 % short).
std::vector<RateCase> fastSheetCases()
{
    std::vector<RateCase> cases;
    const Stack stacks[] = {kLowFirst, kHighFirst, kTransmission};
    for (int k = 0; k < 6; ++k) {
        const std::uint64_t seed = 71 + static_cast<std::uint64_t>(k);
        const double noise = seed % 3 == 0 ? 2.0 : 1.5;
        cases.push_back({stacks[k % 3], 1.0, noise, 1.0, 0.0, seed, 1.0, 0.0, 200.0f, 2.0});
    }
    for (const float rate : {120.0f, 140.0f, 160.0f})
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t seed = 81 + static_cast<std::uint64_t>(k);
            cases.push_back({stacks[k % 3], 1.0, 1.5, 1.0, 0.0, seed, 1.0, 0.0, rate, 2.0});
        }
    return cases;
}

// A busy machine's window thread (support/DeterministicRun.h): busy 900 of every 1000 ms, 1900 of
// every 2000 ms, 480 of 500 ms with bursts of 2500 ms every 7 s, or 250 of 300 ms with bursts of
// 1500 ms; the run sheet at 50 A/s (about 24 samples to a quarter wave of H) or the plant at ten times
// a 4 A/s sheet, three seeds each (the reading's noise, the chip's tooling and calibration, the rate's
// noise vary with them). The evaluations then come up to two seconds late, so a layer's end is handed
// to the controller's crystal seconds ahead, on a model of little more than half the quarter wave;
// the models refitted on the samples that come after it move the handed end to the turn.
std::vector<RateCase> loadedCases()
{
    std::vector<RateCase> cases;
    const Stack stacks[] = {kLowFirst, kHighFirst, kTransmission};
    const WindowThreadLoad loads[] = {{0, 1000, 900}, {0, 2000, 1900}, {0, 500, 480, 7000, 2500, 2500},
                                      {0, 300, 250, 5000, 3000, 1500}};
    std::uint64_t seed = 300;
    for (const WindowThreadLoad& load : loads)
        for (int k = 0; k < 3; ++k) {
            const bool fastSheet = (seed + static_cast<std::uint64_t>(k)) % 2 == 0;
            RateCase c = seededCase(stacks[k % 3], fastSheet ? 1.0 : 10.0, ++seed);
            c.sheetRate = fastSheet ? 50.0f : kSheetRate;
            c.limitPct = kLoadedLimitPct;
            c.load = load;
            c.load.seed = seed;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BusyWindow, TurningPointRateRunTest, testing::ValuesIn(loadedCases()), caseName);

INSTANTIATE_TEST_SUITE_P(FastSheets, TurningPointRateRunTest, testing::ValuesIn(fastSheetCases()), caseName);

// A controller that takes no "Crystal" hand-over of an optical layer's end: each layer handed to it
// is ended by the monitor at most the margin past the target it handed (3 % and half a second's
// growth, with an evaluation, the end's delay and a plant step), with a note naming the layer, never
// by the crystal guard: an end timed by the signal model (five times a 4 A/s run sheet), layers too
// fast for their sampling (200 A/s), and twenty times a 10 A/s run sheet, where an end handed while
// the layer's sampling was too sparse is later judged by a signal model that has become sound.
class IgnoredHandOverRunTest : public TurningPointRateRunTest
{
};

TEST_P(IgnoredHandOverRunTest, ALayerTheControllerDoesNotEndAtItsCrystalTargetIsEndedByTheMonitor)
{
    const RateCase& c = GetParam();
    const StackRun stackRun = runStack(c);
    ASSERT_FALSE(stackRun.handedKA.empty()) << "no layer's end was handed to the crystal";
    const double rateKAPerS = c.sheetRate * c.ratio / 1000.0;
    const DeterministicRun::Options plant = plantOptions(c);
    const double overS =
        0.5 + (LayerTermination::kEndDelayMs + LayerTermination::kEvaluationMs + plant.stepMs * plant.timeScale) / 1000.0;
    for (const auto& [layer, targetKA] : stackRun.handedKA) {
        ASSERT_TRUE(stackRun.trace.layers.contains(layer)) << "layer " << layer << " has no end";
        const double endKA = stackRun.trace.layers.at(layer).crystalKA;
        std::printf("%s %.1fx layer %d handed %.4f kA ended %.4f kA\n", c.stack.name, c.ratio, layer, targetKA, endKA);
        EXPECT_GE(endKA, targetKA - 1e-9) << "layer " << layer;
        EXPECT_LE(endKA, targetKA * (1.0 + OpticalMonitorJobs::kHandedEndMargin) + rateKAPerS * overS)
            << "layer " << layer << " handed at " << targetKA << " kA";
        const std::string named = "Layer " + std::to_string(layer) + ": the controller did not end it at its crystal target";
        EXPECT_TRUE(std::any_of(stackRun.notes.begin(), stackRun.notes.end(),
                                [&](const std::string& l) { return l.starts_with(named); }))
            << "layer " << layer;
    }
    for (const std::string& note : stackRun.notes)
        EXPECT_EQ(note.find("times its expected"), std::string::npos) << note;
}

INSTANTIATE_TEST_SUITE_P(Rates, IgnoredHandOverRunTest,
                         testing::Values(RateCase{kHighFirst, 5.0, 1.5, 1.0, 0.0, 92, 1.0, 0.0, kSheetRate, 0.0, true},
                                         RateCase{kLowFirst, 1.0, 1.5, 1.0, 0.0, 94, 1.0, 0.0, 200.0f, 0.0, true},
                                         RateCase{kHighFirst, 20.0, 1.5, 1.0, 0.0, 96, 1.0, 0.0, 10.0f, 0.0, true},
                                         RateCase{kTransmission, 20.0, 2.0, 1.0, 0.0, 97, 1.0, 0.0, 10.0f, 0.0, true}),
                         caseName);

// The monitor chip takes 5 % of the coating in layer 6 (a chip shutter nearly closed, the chip out of
// the beam) or none (a stuck reading): its signal stays where it was. The layer is stopped, as the
// operator's STOP, with a note naming the layer and the likely cause, and never ended by the
// reading's noise; at five times the run sheet's rate, in reflection and in transmission.
class FlatSignalRunTest : public MonitorRunSheets, public testing::WithParamInterface<RateCase>
{
};

TEST_P(FlatSignalRunTest, ALayerWhoseSignalStaysIsStoppedWithANote)
{
    constexpr int kFlat = 6;
    const RateCase& c = GetParam();
    writeQuarterWaveStack(c.stack.highFirst, c.stack.chip, c.stack.wavelengthNm, kSheetRate, kLayers);
    const fs::path folder = m_dir.path() / "run";
    fs::create_directories(folder);
    DeterministicRun run(m_folders, folder, plantOptions(c));
    ScenarioTruth truth;
    truth.noiseCounts = c.noiseCounts;
    truth.toolingFactor = c.tooling;
    truth.layerTooling[kFlat] = c.seed % 2 == 0 ? 0.05 : 0.0;
    ASSERT_EQ(prepareRun(run, "QWS", kLayers, truth), "");
    ASSERT_TRUE(run.start("R1").allowed);
    const double expectedKA = run.session.process().runSheet.F1Book1.number(kFlat, BasicCol::CrystalThickness) / 100.0;
    const auto noted = [&] {
        return std::any_of(run.state.Messages.lines().begin(), run.state.Messages.lines().end(),
                           [](const std::string& l) { return l.starts_with("Layer 6 stopped: its optical signal"); });
    };
    // The operator at hand until the layer starts (a chip change waits for STOP and RESUME), then
    // not: the run holds where the monitor stopped it.
    run.runUntil([&] { return run.state.Layer.CurrentLayer > kFlat || run.state.Layer.ProcessEnded || noted(); }, 2h,
                 [&] {
                     if (run.state.Layer.CurrentLayer < kFlat)
                         run.operate();
                 });
    ASSERT_TRUE(noted()) << "layer " << run.state.Layer.CurrentLayer;
    run.runFor(30s);
    EXPECT_EQ(run.state.Layer.CurrentLayer, kFlat);
    EXPECT_TRUE(run.state.ProcessStopped);
    EXPECT_EQ(run.state.Status.DMStateText, "Process Stopped");
    EXPECT_FALSE(readTrace(run.tracePath()).layers.contains(kFlat)) << "the layer was ended";
    // Stopped early in the layer, long before its crystal guard.
    EXPECT_LT(run.state.Status.ThicknessMeasured, 0.6 * expectedKA);
    const std::string note = *std::find_if(run.state.Messages.lines().begin(), run.state.Messages.lines().end(), [](const std::string& l) {
        return l.starts_with("Layer 6 stopped: its optical signal");
    });
    EXPECT_NE(note.find("taking no coating"), std::string::npos) << note;
    EXPECT_NE(note.find("stuck"), std::string::npos) << note;
}

INSTANTIATE_TEST_SUITE_P(Rates, FlatSignalRunTest,
                         testing::Values(RateCase{kLowFirst, 5.0, 1.5, 1.0, 0.0, 90},
                                         RateCase{kTransmission, 5.0, 1.5, 1.0, 0.0, 91}),
                         caseName);

} // namespace
