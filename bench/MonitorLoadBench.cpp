// Loading a run sheet into the deposition monitor's process model: a generated optical run sheet
// of 200 layers (H and L alternating) on two chips, every layer monitored, read, checked and laid
// out as the monitor does, without the run-sheet test (the prediction):
//   Load:      the monitor's load, aimed at under 300 ms;
//   Yardstick: the run-sheet reader's open of the same file (read, check and rebuild), which the
//              monitor's load builds on.

#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/RunSheetFile.h"
#include "common/SourceSensorFile.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "plant/model/RunSheetReader.h"
#include "support/TempFolder.h"
#include "support/TestLibrary.h"
#include "YardstickRatioReporter.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Writes one set of material, machine, sensor, design and run-sheet files into a temporary folder,
// then times two ways of opening the run sheet from it. Both benchmarks get the files from
// benchData(), which builds them on its first call, ahead of the timed loop. Each pass makes its
// own FolderMaterials inside the timed loop, so that cost counts in both figures. A refused or
// incomplete load ends the benchmark with an error, so it can't pass for a fast one.
constexpr int kLayers = 200;

// Passes every run sheet: the load is measured without the prediction.
class PassingTest final : public RunSheetTestRunner
{
public:
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

// The constructor does all the writing. dir is declared first, so the temporary folder exists
// before the paths are derived from it and outlives the other members.
struct BenchData
{
    TempFolder dir{"monitorload"};
    DataFolders folders;
    std::filesystem::path runSheet;

    BenchData()
    {
        folders = deriveDataFolders(dir.path());
        // The writers below put their files into these folders, so the folders are created first.
        for (const std::string* f :
             {&folders.MaterialFilesFolder, &folders.SubstrateFilesFolder, &folders.MC_FilesFolder,
              &folders.DM_MaterialFilesFolder, &folders.DMMC_FilesFolder, &folders.AppFilesFolder})
            std::filesystem::create_directories(*f);
        writeConstantEntry(folders.MaterialFilesFolder, "H", 2.1, 0.0);
        writeConstantEntry(folders.MaterialFilesFolder, "L", 1.46, 0.0);
        writeConstantEntry(folders.SubstrateFilesFolder, "AIR", 1.0, 0.0);
        writeConstantEntry(folders.SubstrateFilesFolder, "GLASS", 1.52, 0.0, 350, 1100);

        MachineConfigData machine;
        // The order matters: "Gun H" is source 1 and "Gun L" source 2, the numbers the monitor
        // materials are given below.
        machine.sources = {{"Gun H", "H", 0x0000FF, 1.1, 0.9}, {"Gun L", "L", 0xFF0000, 1.0, 1.05}};
        machine.chips = {{"W1", "GLASS", "Polish/Ground", "Reflection"},
                         {"W2", "GLASS", "Polish/Polish", "Transmission"}};
        // "BENCH" is the link between the files: the run sheet further down names its machine and
        // design by it.
        writeMachineConfigRecords(folders.MC_FilesFolder + "BENCH", assembleMachineConfigRecords(machine));
        std::vector<TSourceSensorRecord> sensors(kSourceSensorRecordCount);
        sensors[0].OutputFunction = "SRC 1 Sweep#";
        writeSourceSensorFile(folders.DMMC_FilesFolder + "BENCH.ssf", sensors);
        // Only the first pair spells out its type; the second takes it from there.
        for (const auto& [material, source] : {std::pair<const char*, int>{"H", 1}, {"L", 2}}) {
            std::vector<TDMMaterialRecord> records = newMonitorMaterialRecords();
            // The constant counts records from 1 and the vector from 0, hence the - 1.
            records[kThicknessSensorRecord - 1].Value = 1.0f;
            records[2].Value = static_cast<float>(source);
            records[28].Value = 2.0f;
            writeMonitorMaterial(monitorMaterialPath(folders, material), records);
        }

        // Layers fill records 0 to 199; record 200 keeps its defaults. The layer count goes into
        // record 6, which also holds the seventh layer, and the loop leaves it intact because it
        // sets only layerFS fields.
        DesignRecords design(kLayers + 1);
        design[6].designInt = kLayers;
        for (int i = 0; i < kLayers; ++i) {
            design[static_cast<std::size_t>(i)].layerFS.material = i % 2 == 0 ? "H" : "L";
            // Thicknesses cycle from 60 to 66: i = 6 gives 66, i = 7 starts again at 60.
            design[static_cast<std::size_t>(i)].layerFS.physical = 60.0 + i % 7;
        }
        // Runs after the layers are filled and before the file is written, so the tallies reach
        // the file.
        setDesignRecordTallies(design);
        writeDesignFile(folders.AppFilesFolder + "BENCH.svu", design);

        RunSheetData data;
        data.designName = "BENCH";
        data.machineName = "BENCH";
        data.runSheetName = "BENCH";
        // Layers count from 1 here, so layer i belongs to design record i - 1.
        for (int i = 1; i <= kLayers; ++i) {
            RunSheetLayer layer;
            layer.cutoff = "Auto";
            layer.omGain = 1.0;
            layer.xtalChange = "No";
            layer.crucible = layer.sweep = layer.iadPower = 1;
            layer.monitorWavelengthNm = 550.0 + i % 50;
            // With 200 layers the second chip starts at layer 101, giving 100 layers to each; the
            // other layers leave the chip at its default.
            if (i == 1 || i == kLayers / 2 + 1)
                layer.opticalChip = i == 1 ? "W1" : "W2";
            data.layers.push_back(layer);
        }
        runSheet = folders.AppFilesFolder + "BENCH.rst";
        writeRunSheetFile(runSheet, data);
    }
};

// The static is built once and kept until the program ends, so both benchmarks open the same file.
BenchData& benchData()
{
    static BenchData data;
    return data;
}

void BM_Load(benchmark::State& state)
{
    BenchData& data = benchData();
    PassingTest test;
    for (auto _ : state) {
        FolderMaterials materials(data.folders);
        MonitorLoadResult result = loadRunSheetIntoMonitor(data.runSheet, data.folders, materials, &test);
        // The layer count is checked along with the outcome, so a load that reports success with
        // fewer layers is refused too. SkipWithError doesn't leave the loop by itself, hence the
        // return.
        if (result.outcome != MonitorLoadOutcome::Loaded || result.model.RunLayerCount != kLayers) {
            state.SkipWithError(("the load failed: " + result.message).c_str());
            return;
        }
        benchmark::DoNotOptimize(result.model.TotalScaledOMThickness);
    }
}

void BM_Yardstick(benchmark::State& state)
{
    BenchData& data = benchData();
    for (auto _ : state) {
        FolderMaterials materials(data.folders);
        StoredRunSheet stored;
        // Reading comes first because the check works on what it stored; a true result from either
        // means refusal, and a failed read skips the check.
        if (readStoredRunSheet(data.runSheet, stored) || checkRunSheetSources(stored, data.folders)) {
            state.SkipWithError("the run sheet was refused");
            return;
        }
        OpenedRunSheet opened = openStoredRunSheet(stored, stored.scalingFactors, data.folders, materials);
        benchmark::DoNotOptimize(opened.model.RunSheetTotalOMThickness);
    }
}

} // namespace

BENCHMARK(BM_Yardstick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv);
}
