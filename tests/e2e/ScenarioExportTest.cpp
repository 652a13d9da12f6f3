// The test support's scenario exporter: what it writes is a scenario the simulator reads, with the
// chip, media and n,k the monitor predicts from, and the truth's tooling and n,k offsets.
#include "monitor/model/run/MonitorRunSheetLoader.h"

#include "OpticalScenario.h"
#include "support/RunSheetFixture.h"
#include "support/ScenarioExport.h"

#include <gtest/gtest.h>

namespace {

struct PassingTest final : RunSheetTestRunner
{
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

class ScenarioExportTest : public RunSheetFixture
{
};

} // namespace

TEST_F(ScenarioExportTest, ChipsMediaToolingAndTrueNkOfEveryMonitoredLayer)
{
    // Rows from the substrate: C and B on chip W1 at 550 nm, A by the crystal, B on W2 at 650 nm.
    writeDesign("D", {{"B", 100}, {"A", 50}, {"B", 120}, {"C", 80}});
    std::vector<RunSheetLayer> rows;
    for (const auto& [chip, nm, cutoff] : {std::tuple{"W1", 550.0, "Auto"},
                                           {" ", 550.0, "Auto"},
                                           {" ", 0.0, "Crystal"},
                                           {"W2", 650.0, "Auto"}}) {
        RunSheetLayer l = layer(cutoff);
        l.opticalChip = chip;
        l.monitorWavelengthNm = nm;
        rows.push_back(l);
    }
    writeRunSheet("RS", "D", rows);
    FolderMaterials materials(m_folders);
    PassingTest runSheetTest;
    MonitorLoadResult loaded = loadRunSheetIntoMonitor(rst("RS"), m_folders, materials, &runSheetTest);
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    const MonitorProcessModel& model = loaded.model;
    MonitorState monitor;
    monitor.OMCalibMin = 10.0;
    monitor.OMCalibMax = 90.0;
    monitor.MonitorCalibration.OMOffset = 0.5;

    ScenarioTruth truth;
    truth.toolingFactor = 1.02;
    truth.nkOffset["B"] = {0.01, 0.001};
    const OpticalScenario scenario =
        parseOpticalScenario(opticalScenarioText(model, materials, monitor, truth));
    EXPECT_EQ(scenario.seed, truth.seed);
    ASSERT_EQ(scenario.layers.size(), 3u); // the crystal layer has no wavelength

    const ScenarioLayer* first = scenario.layer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->newChip);
    EXPECT_DOUBLE_EQ(first->wavelengthNm, 550.0);
    EXPECT_NEAR(first->substrateN, 1.52, 1e-9); // BK7
    EXPECT_NEAR(first->incidentN, 1.0, 1e-9);   // the machine's medium AIR
    EXPECT_NEAR(first->exitN, 1.0, 1e-9);
    EXPECT_EQ(first->sides, 1); // "Polish/Ground"
    EXPECT_TRUE(first->reflection);
    EXPECT_EQ(first->polarization, "Ave");
    EXPECT_DOUBLE_EQ(first->calibMin, 10.0);
    EXPECT_DOUBLE_EQ(first->calibMax, 90.0);
    EXPECT_DOUBLE_EQ(first->calibOffset, 0.5);
    // Chip thickness per crystal thickness as the monitor scales it, times the truth's factor.
    const GridSheet& basic = model.runSheet.F1Book1;
    const double scaled = basic.number(1, BasicCol::ScaledOMThickness);
    const double crystal = basic.number(1, BasicCol::CrystalThickness);
    ASSERT_GT(crystal, 0.0);
    EXPECT_NEAR(first->toolingPct, 100.0 * scaled / crystal * 1.02, 1e-6);
    EXPECT_NEAR(first->nk.at("C").first, 1.8, 1e-9);

    const ScenarioLayer* second = scenario.layer(2);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->newChip);
    EXPECT_NEAR(second->nk.at("B").first, 1.51, 1e-9);
    EXPECT_NEAR(second->nk.at("B").second, 0.001, 1e-9);
    EXPECT_TRUE(second->nk.contains("C")); // the chip's earlier layer

    const ScenarioLayer* fourth = scenario.layer(4);
    ASSERT_NE(fourth, nullptr);
    EXPECT_TRUE(fourth->newChip);
    EXPECT_EQ(fourth->sides, 2); // "Polish/Polish"
    EXPECT_FALSE(fourth->reflection);
    EXPECT_NEAR(fourth->nk.at("B").first, 1.51, 1e-9);
    EXPECT_EQ(scenario.layer(3), nullptr);
}
