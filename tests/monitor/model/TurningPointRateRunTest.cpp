// Quarter-wave stacks ended on their turning points by whole monitored runs on the deterministic
// harness, with the plant depositing from half to twenty times the run sheet's rate. Each layer is
// judged against the extremum of its signal on the chip as it was deposited (the layers below at
// their true thicknesses, through the simulator's own chip optics), not against its design: a
// turning point compensates the errors below it, so only that comparison shows the termination's
// own error.
#include "support/DeterministicRun.h"
#include "support/ExactStop.h"
#include "support/MonitorRunSheets.h"
#include "support/SimulatorTrace.h"

#include "common/NumberFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// The monitor materials' rate; the plant deposits `ratio` times faster.
constexpr float kSheetRate = 4.0f;
constexpr int kLayers = 8;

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
    std::uint64_t seed;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.stack.name << " " << c.ratio << "x";
}

constexpr Stack kLowFirst{"LowFirst", false, "W1", 520.0};
constexpr Stack kHighFirst{"HighFirst", true, "W1", 520.0};
constexpr Stack kTransmission{"Transmission", false, "W2", 650.0};

std::vector<RateCase> rateCases()
{
    std::vector<RateCase> cases;
    const double ratios[] = {0.5, 1.0, 2.0, 5.0, 10.0, 20.0};
    std::uint64_t seed = 70;
    for (const Stack& stack : {kLowFirst, kHighFirst, kTransmission})
        for (const double ratio : ratios) {
            ++seed;
            // The noise and the chip's calibration vary with the case.
            const double noise = seed % 3 == 0 ? 2.0 : 1.5;
            const double tooling = seed % 4 == 0 ? 1.03 : seed % 4 == 2 ? 0.97 : 1.0;
            cases.push_back({stack, ratio, noise, tooling, seed});
        }
    return cases;
}

std::string caseName(const testing::TestParamInfo<RateCase>& info)
{
    std::string ratio = formatFixed(info.param.ratio, 1);
    for (char& c : ratio)
        if (c == '.' || c == ',')
            c = '_';
    return std::string(info.param.stack.name) + "_" + ratio + "x";
}

class TurningPointRateRunTest : public MonitorRunSheets, public testing::WithParamInterface<RateCase>
{
protected:
    // The run from Connect to "Process End" and each optical layer's end against its extremum as
    // deposited (the first past a third of the layer's design).
    std::vector<ExtremumEnd> runStack(const RateCase& c, std::vector<std::string>& notes)
    {
        writeQuarterWaveStack(c.stack.highFirst, c.stack.chip, c.stack.wavelengthNm, kSheetRate, kLayers);
        const fs::path folder = m_dir.path() / "run";
        fs::create_directories(folder);
        DeterministicRun::Options options;
        options.seed = c.seed;
        options.plant = [&](DepositionProcess::Options& o) { o.rateFactor = c.ratio; };
        DeterministicRun run(m_folders, folder, options);
        ScenarioTruth truth;
        truth.noiseCounts = c.noiseCounts;
        truth.toolingFactor = c.tooling;
        if (const std::string failed = prepareRun(run, "QWS", kLayers, truth); !failed.empty()) {
            ADD_FAILURE() << failed;
            return {};
        }
        if (!run.start("R1").allowed) {
            ADD_FAILURE() << "START refused";
            return {};
        }
        if (!run.runToProcessEnd(6h)) {
            ADD_FAILURE() << "no Process End; layer " << run.state.Layer.CurrentLayer;
            return {};
        }
        notes = run.state.MessageLog;
        const Trace trace = readTrace(run.tracePath());
        const RunSheetModel& sheet = run.session.process().runSheet;
        std::vector<ExtremumEnd> ends;
        for (int r = 3; r <= kLayers; ++r)
            ends.push_back(endAgainstExtremumAsDeposited(run.scenario, trace, r,
                                                         sheet.F1Book1.number(r, BasicCol::ScaledOMThickness)));
        return ends;
    }
};

// Every turning-point layer within 1.5 % of its extremum as deposited up to five times the run
// sheet's rate, within 3 % up to twenty times; L first and H first in reflection, and in
// transmission.
TEST_P(TurningPointRateRunTest, EndsOnTheExtremumAsDeposited)
{
    const RateCase& c = GetParam();
    std::vector<std::string> notes;
    const std::vector<ExtremumEnd> ends = runStack(c, notes);
    ASSERT_EQ(ends.size(), static_cast<std::size_t>(kLayers - 2));
    const double limitPct = c.ratio <= 5.0 ? 1.5 : 3.0;
    for (const ExtremumEnd& e : ends) {
        ASSERT_TRUE(e.found) << "layer " << e.layer;
        std::printf("%s %.1fx layer %d %s end %.2f nm extremum %.2f nm error %+.2f %%\n", c.stack.name, c.ratio,
                    e.layer, e.material.c_str(), e.endNm, e.extremumNm, e.errorPct);
        EXPECT_LE(std::abs(e.errorPct), limitPct)
            << "layer " << e.layer << " ended at " << e.endNm << " nm, extremum " << e.extremumNm << " nm";
    }
    // No layer here is too short for its sampling, nor did the crystal guard stop one.
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("too few to resolve"), std::string::npos) << note;
        EXPECT_EQ(note.find("times its expected"), std::string::npos) << note;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TurningPointRateRunTest, testing::ValuesIn(rateCases()), caseName);

} // namespace
