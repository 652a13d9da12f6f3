#pragma once

#include "monitor/model/MonitorProcessModel.h"
#include "plant/model/RunSheetBuilder.h"

#include <filesystem>
#include <string>
#include <vector>

struct DataFolders;
class MaterialLookup;

// Loading a run sheet into the deposition monitor, without the window: the run-sheet file is read
// once through the run-sheet reader (tallies, design, machine configuration, layer materials), the
// run sheet's model is rebuilt from the current files with the stored choices over it, and the
// monitor's checks run on it: a monitor material file for every layer material and every
// co-deposited material, the monitor chips and wavelengths, optical cut-offs the monitor can
// watch, then the run-sheet test. Files are only read; no permission changes. No Qt: the window
// shows the message and takes the model.

// What the run-sheet test of an optical run sheet reports (the prediction of every layer against
// the minimum quarter-wave thickness).
struct RunSheetTestOutcome
{
    bool passed = false;
    bool cancelled = false;
    double minLayerQuarterWaves = 0.0; // the limit, for the failure text
    bool reported = false;             // the test has shown its failure itself
};

// The run-sheet test: predicts every layer of the loaded model. Until the prediction exists the
// loader runs without one and refuses an optical run sheet after its checks.
class RunSheetTestRunner
{
public:
    virtual ~RunSheetTestRunner() = default;
    virtual RunSheetTestOutcome runRunSheetTest(MonitorProcessModel& model) = 0;
};

enum class MonitorLoadOutcome
{
    Loaded,  // the model is complete
    Refused, // a file is missing, damaged or does not fit: the monitor stays as it was
    Closed,  // a load check or the run-sheet test failed: the monitor closes the run sheet
};

struct MonitorLoadResult
{
    MonitorLoadOutcome outcome = MonitorLoadOutcome::Refused;
    RunSheetMessageKind kind = RunSheetMessageKind::Information;
    std::string message; // empty when loaded, and after a cancelled test
    MonitorProcessModel model;
};

// The run-sheet name of a path: its file name without the last four characters (".rst").
std::string runSheetNameOf(const std::filesystem::path& path);

// The monitor's list of monitor material files: the file names in the monitor materials folder.
std::vector<std::string> monitorMaterialNames(const DataFolders& folders);

// The messages of the load.
std::string monitorMaterialMissingMessage(const std::string& material, const std::string& machine);
std::string runSheetTestUnavailableMessage();

// Loads the run sheet at `path`. `test` runs the run-sheet test of an optical run sheet; without
// one such a run sheet ends after its checks with runSheetTestUnavailableMessage(). A failed test
// ends it with the pre-save test's refusal text (none when the test has shown it), a cancelled
// one without a message.
MonitorLoadResult loadRunSheetIntoMonitor(const std::filesystem::path& path, const DataFolders& folders,
                                          MaterialLookup& materials, RunSheetTestRunner* test);
