#pragma once

#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"

#include <array>
#include <functional>
#include <string>

struct DataFolders;
class QWidget;

// The monitor's run-sheet test during a load: the prediction of every layer runs while the test
// dialog shows its progress under "Test the Run Sheet Before Opening the File" and takes its
// Cancel; a failed quarter-wave test shows the warning in the dialog, modally. A material the
// material model refuses shows its message and counts as a cancelled test.
class MonitorRunSheetTest : public RunSheetTestRunner
{
public:
    MonitorRunSheetTest(const DataFolders& folders, std::function<double()> minQuarterWaves,
                        MonitorState* monitor = nullptr, QWidget* parent = nullptr);

    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel& model) override;

    // The prediction chart (the Plot page), may be null.
    MonitorPredictionSink* chart = nullptr;

private:
    const DataFolders& m_folders;
    std::function<double()> m_minQuarterWaves;
    MonitorState* m_monitor;
    QWidget* m_parent;
};

// A click on the heading of an OM Signal Analysis result column (6 TSV, 7 to 9 the TSC windows):
// when the column holds a value in a layer row, its extremes are shown in the termination signal
// analysis window, modally and centred. windowTexts are the TSC window lengths as shown. Returns
// whether the window was shown.
bool showTerminationAnalysis(const MonitorProcessModel& model, int column,
                             const std::array<std::string, 3>& windowTexts);
