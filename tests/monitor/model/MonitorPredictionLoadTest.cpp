#include "monitor/model/optical/MonitorPrediction.h"

#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "monitor/model/MonitorState.h"
#include "plant/model/MonitorSimulation.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

namespace {

class PassingTest final : public RunSheetTestRunner
{
public:
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.5}; }
};

RunSheetLayer watched(const std::string& chip, double nm, const std::string& cutoff = "Auto")
{
    RunSheetLayer l;
    l.cutoff = cutoff;
    l.omGain = 1.0;
    l.xtalChange = "No";
    l.crucible = l.sweep = l.iadPower = 1;
    l.opticalChip = chip;
    l.monitorWavelengthNm = nm;
    return l;
}

// A cell as the grid shows it: numbers to the column's decimals, texts as they are.
std::string shown(const GridSheet& sheet, int row, int col, const char* pattern)
{
    return sheet.isNumber(row, col) ? formatNumber(sheet.number(row, col), pattern) : sheet.text(row, col);
}

class MonitorPredictionLoadTest : public RunSheetFixture
{
protected:
    MonitorLoadResult load(const std::string& name, RunSheetTestRunner& runner)
    {
        return loadRunSheetIntoMonitor(rst(name), m_folders, m_materials, &runner);
    }
    MonitorLoadResult load(const std::string& name, RunSheetTestRunner* runner)
    {
        return loadRunSheetIntoMonitor(rst(name), m_folders, m_materials, runner);
    }

    FolderMaterials m_materials{m_folders};
};

} // namespace

// The fixture run sheet predicted in the monitor and in the run-sheet window gives the same cells
// for R and T chips, S, P and Ave, one and two faces. The run holds a 0.8 nm layer (start and end
// only in both windows), a layer without wavelength in the range and a chip whose layers change
// wavelength. The windows differ only where the cells do not show it: the run sheet's "Calculate"
// predicts every layer with two samples (the monitor runs curve-less only for a range without
// scaled thickness), and the run sheet's single-layer path follows its held wavelength steps.
TEST_F(MonitorPredictionLoadTest, AgreesWithTheRunSheetWindowCellForCell)
{
    // Rows 1 to 7 read C 85, A 120, B 150, A 95, C 0.8, B 130, A 110 (design order reversed).
    writeDesign("AG", {{"A", 110}, {"B", 130}, {"C", 0.8}, {"A", 95}, {"B", 150}, {"A", 120}, {"C", 85}});
    writeRunSheet("RS", "AG",
                  {watched("W1", 550.0), watched(" ", 550.0), watched(" ", 0.0, "Crystal"), watched("W2", 650.0),
                   watched(" ", 650.0, "Crystal"), watched(" ", 620.0, "Manual"), watched(" ", 650.0)});
    PassingTest pass;
    const MonitorLoadResult loaded = load("RS", &pass);
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    const int layers = loaded.model.RunLayerCount;
    ASSERT_EQ(layers, 7);

    for (const char* polarization : {"S", "P", "Ave"})
        for (const char* faces : {"1", "2"}) {
            SCOPED_TRACE(std::string(polarization) + " faces " + faces);
            MonitorProcessModel monitor = loaded.model;
            GridSheet& b = monitor.runSheet.F1Book1;
            b.setText(ParamRow::Polarization, BasicCol::ParameterValue, polarization);
            b.setNumber(ParamRow::Aoi, BasicCol::ParameterValue, 30.0);
            for (int row : {1, 4})
                monitor.runSheet.F1Book2.setText(row, ChipCol::Faces, faces);
            RunSheetModel sheet = monitor.runSheet;

            MonitorPrediction prediction(monitor, m_materials);
            ASSERT_EQ(prediction.predictRange(1, layers), MonitorPrediction::Outcome::Done);
            MonitorSimulation simulation(sheet, m_materials);
            sheet.rangeStart = 1;
            sheet.rangeEnd = layers;
            simulation.plot();

            const RunSheetModel& m = monitor.runSheet;
            EXPECT_EQ(m.F1Book1.text(1, BasicCol::SignalStart).substr(0, 2), "R=");
            EXPECT_EQ(m.F1Book1.text(4, BasicCol::SignalStart).substr(0, 2), "T=");
            EXPECT_TRUE(m.F1Book3.text(5, 3).empty()); // the thin layer: no summary
            EXPECT_FALSE(m.F1Book3.text(7, 3).empty());
            for (int row = 1; row <= layers; ++row) {
                SCOPED_TRACE(row);
                for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
                    EXPECT_EQ(m.F1Book1.text(row, col), sheet.F1Book1.text(row, col)) << col;
                for (int col = TermCol::FirstResult; col <= TermCol::LastResult; ++col) {
                    const char* pattern = col == TermCol::FirstResult ? "0" : "0.00";
                    EXPECT_EQ(shown(m.F1Book3, row, col, pattern), shown(sheet.F1Book3, row, col, pattern)) << col;
                    EXPECT_EQ(m.F1Book3.cellStyle(row, col), sheet.F1Book3.cellStyle(row, col)) << col;
                }
                for (int col = SignalCol::FirstResult; col <= SignalCol::LastResult; ++col)
                    EXPECT_EQ(shown(m.F1Book4, row, col, "0.00"), shown(sheet.F1Book4, row, col, "0.00")) << col;
            }
        }
}

// The run-sheet test of the load: a thin optically cut-off layer refuses the run sheet with the
// warning and leaves no run sheet; the same layer cut off by the crystal or by time and power
// loads with its prediction in the grids. Cancel closes the run sheet without a message.
TEST_F(MonitorPredictionLoadTest, RunSheetTestOfTheLoad)
{
    // Row 1: B 10 nm x 1.1 against a quarter wave of 550 / (4 x 1.5) = 91.7 nm; row 2: A 90 nm.
    writeDesign("T", {{"A", 100}, {"B", 10}});
    const std::string warning =
        "The total layer optical thickness, or the layer optical thickness before the first turning point, "
        "cannot be smaller than 0.5 quarter waves in order for the optical monitoring algorithm to be applied. "
        "Operation Canceled.";
    struct Case
    {
        const char* cutoff;
        MonitorLoadOutcome outcome;
    };
    for (const Case& c : {Case{"Auto", MonitorLoadOutcome::Closed}, Case{"Crystal", MonitorLoadOutcome::Loaded},
                          Case{"T&P", MonitorLoadOutcome::Loaded}}) {
        SCOPED_TRACE(c.cutoff);
        writeRunSheet("RS", "T", {watched("W1", 550.0, c.cutoff), watched(" ", 550.0)});
        MonitorState monitor;
        PredictionTestRunner runner(m_materials, 0.5, &monitor);
        const MonitorLoadResult result = load("RS", runner);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(monitor.PredictionRunning);
        if (c.outcome == MonitorLoadOutcome::Closed) {
            EXPECT_EQ(result.message, warning);
            EXPECT_EQ(runner.failedLayer, 1);
            EXPECT_FALSE(result.model.loaded);
            EXPECT_EQ(result.model.RunLayerCount, 0);
        } else {
            EXPECT_TRUE(result.model.loaded);
            EXPECT_TRUE(result.model.RunSheetUsesOM);
            EXPECT_EQ(runner.failedLayer, 0);
            EXPECT_FALSE(result.model.runSheet.F1Book4.text(2, SignalCol::FirstResult).empty());
            EXPECT_EQ(result.model.runSheet.F1Book1.text(2, BasicCol::SignalEnd).substr(0, 2), "R=");
        }
    }

    writeRunSheet("RS", "T", {watched("W1", 550.0, "Crystal"), watched(" ", 550.0)});
    Progress progress([&progress](const Progress::Value&) { progress.requestCancel(); });
    MonitorState monitor;
    PredictionTestRunner runner(m_materials, 0.5, &monitor);
    runner.run = &progress;
    const MonitorLoadResult result = load("RS", runner);
    EXPECT_EQ(result.outcome, MonitorLoadOutcome::Closed);
    EXPECT_TRUE(result.message.empty());
    EXPECT_FALSE(result.model.loaded);
    EXPECT_FALSE(monitor.PredictionRunning);
}
