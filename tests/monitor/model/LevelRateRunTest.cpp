// Level layers of a small swing, ended by whole monitored runs on the deterministic harness with the
// plant depositing from half to twenty times the run sheet's rate (the rate it reports): a low-index layer on a new chip
// moves the signal by little more than one percent. Each layer is judged where the signal of the
// chip as deposited (the simulator's own chip optics) reaches the level its row names.
#include "support/DeterministicRun.h"
#include "support/ExactStop.h"
#include "support/MonitorRunSheets.h"
#include "support/SimulatorTrace.h"

#include "common/NumberFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

constexpr float kSheetRate = 4.0f;
constexpr double kLow = 1.46128;

// Each row a low-index layer on a new chip, short of its first turning point: the row's level.
constexpr int kLayers = 2;
constexpr double kQuarterWaves[kLayers] = {0.8, 0.75};
// The signal's step of one count of the monitor's 12-bit reading over its calibrated 0 to 100 %.
constexpr double kCountPercent = 100.0 / 4096.0;

struct Stack
{
    const char* name;
    const char* chip; // W1 reflection, W2 transmission
    double wavelengthNm;
};

struct LevelCase
{
    Stack stack;
    double ratio;
    double noiseCounts;
    double tooling;
    std::uint64_t seed;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.stack.name << " " << c.ratio << "x";
}

constexpr Stack kReflection{"Reflection", "W1", 600.0};
constexpr Stack kTransmission{"Transmission", "W2", 650.0};

std::vector<LevelCase> levelCases()
{
    std::vector<LevelCase> cases;
    std::uint64_t seed = 120;
    const auto add = [&](const Stack& stack, double ratio) {
        ++seed;
        const double noise = seed % 3 == 0 ? 2.0 : 1.5;
        const double tooling = seed % 4 == 0 ? 1.03 : seed % 4 == 2 ? 0.97 : 1.0;
        cases.push_back({stack, ratio, noise, tooling, seed});
    };
    // Ten seeds at each ratio, in reflection and transmission in turn.
    for (const double ratio : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0})
        for (int k = 0; k < 10; ++k)
            add(k % 2 == 0 ? kReflection : kTransmission, ratio);
    return cases;
}

std::string caseName(const testing::TestParamInfo<LevelCase>& info)
{
    std::string ratio = formatFixed(info.param.ratio, 1);
    for (char& c : ratio)
        if (c == '.' || c == ',')
            c = '_';
    return std::string(info.param.stack.name) + "_" + ratio + "x_" + std::to_string(info.param.seed);
}

class LevelRateRunTest : public MonitorRunSheets, public testing::WithParamInterface<LevelCase>
{
protected:
    void writeLayers(const Stack& stack)
    {
        writeConstantEntry(m_folders.MaterialFilesFolder, "LO", kLow, 0.0);
        std::vector<SourceSpec> sources = m_sources;
        sources.push_back({"Gun L", "LO", 0x00FF80, 1.0, 1.0});
        writeMachine("M1", "Yes", sources);
        writeMonitorMaterial("LO", {"", "", "", ""}, {0, 0, 0, 1}, 2, kSheetRate, 0.0f, 0.0f, 0.0f);
        // Design rows are listed from the incident medium: the last one lies on the substrate.
        std::vector<std::pair<std::string, double>> design;
        for (int k = kLayers; k >= 1; --k)
            design.emplace_back("LO", kQuarterWaves[k - 1] * stack.wavelengthNm / 4.0 / kLow);
        writeDesign("LV", design);
        std::vector<RunSheetLayer> rows;
        for (int r = 1; r <= kLayers; ++r) {
            RunSheetLayer l = layer("Auto");
            l.opticalChip = stack.chip;
            l.monitorWavelengthNm = stack.wavelengthNm;
            rows.push_back(l);
        }
        writeRunSheet("LV", "LV", rows);
    }

    struct LayerEnd
    {
        int layer = 0;
        std::string level;
        double endNm = 0.0, limitNm = 0.0;
        std::optional<double> exactNm;
        // The thickness over which the signal as deposited moves by two counts of the reading.
        double countsNm = 0.0;
    };

    std::vector<LayerEnd> runLayers(const LevelCase& c)
    {
        writeLayers(c.stack);
        const fs::path folder = m_dir.path() / "run";
        fs::create_directories(folder);
        DeterministicRun run(m_folders, folder, plantAtRate(c.ratio, c.seed));
        ScenarioTruth truth;
        truth.noiseCounts = c.noiseCounts;
        truth.toolingFactor = c.tooling;
        if (const std::string failed = prepareRun(run, "LV", kLayers, truth); !failed.empty()) {
            ADD_FAILURE() << failed;
            return {};
        }
        if (!run.start("R1").allowed) {
            ADD_FAILURE() << "START refused";
            return {};
        }
        if (!run.runToProcessEnd(3h)) {
            ADD_FAILURE() << "no Process End; layer " << run.state.Layer.CurrentLayer;
            return {};
        }
        const Trace trace = readTrace(run.tracePath());
        const RunSheetModel& sheet = run.session.process().runSheet;
        std::vector<LayerEnd> ends;
        for (int r = 1; r <= kLayers; ++r) {
            LayerEnd end;
            end.layer = r;
            const TerminationRow row = TerminationRow::fromGrid(sheet.F1Book3, r);
            end.level = row.endSignal;
            const std::optional<OpticalLayerStop> stop = opticalLayerStop(run.scenario, sheet, trace, r);
            double level = 0.0;
            if (stop && row.cycles == 0.0 && parseNumber(row.endSignal.substr(2), level)) {
                end.endNm = stop->endNm;
                end.limitNm = stop->limitNm;
                end.exactNm = stop->exactNm;
                LayerCurve curve(*run.scenario.layer(r), {}, trace.layers.at(r).material, 1.5 * stop->designNm);
                const bool rising = level >= curve.start();
                const double counts = 2.0 * kCountPercent;
                const auto before = curve.reaches(rising ? level - counts : level + counts, rising, 0.0);
                const auto after = curve.reaches(rising ? level + counts : level - counts, rising, 0.0);
                if (before && after)
                    end.countsNm = (*after - *before) / 2.0;
            }
            ends.push_back(end);
        }
        return ends;
    }
};

// A level is reached within the layer's tolerance, or where the signal moves by less than two
// counts of the reading over it (a noise of up to two counts a reading), within those counts: the
// reading's noise must not end the layer at a turning point its signal never had.
TEST_P(LevelRateRunTest, ALevelOfASmallSwingEndsTheLayerThere)
{
    const LevelCase& c = GetParam();
    const std::vector<LayerEnd> ends = runLayers(c);
    ASSERT_EQ(ends.size(), static_cast<std::size_t>(kLayers));
    for (const LayerEnd& e : ends) {
        ASSERT_TRUE(e.exactNm) << "layer " << e.layer << " " << e.level;
        const double error = e.endNm - *e.exactNm;
        // Above five times the run sheet's rate a few layers of ten seeds end up to 0.8 nm past
        // that: the level's crossing is found from fewer readings.
        const double bound = std::max(e.limitNm, e.countsNm) + (c.ratio > 5.0 ? 1.0 : 0.0);
        std::printf("%s %.1fx layer %d %s end %.2f nm level as deposited %.2f nm error %+.2f nm bound %.2f nm\n",
                    c.stack.name, c.ratio, e.layer, e.level.c_str(), e.endNm, *e.exactNm, error, bound);
        EXPECT_LE(std::abs(error), bound) << "layer " << e.layer << " " << e.level << " ended at " << e.endNm
                                          << " nm, its level as deposited is at " << *e.exactNm << " nm";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, LevelRateRunTest, testing::ValuesIn(levelCases()), caseName);

} // namespace
