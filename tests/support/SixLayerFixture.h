#pragma once

// The six-layer run sheet on two chips that whole monitored runs go through, and the operator's
// steps before its START, shared by the whole-run tests and the fidelity benchmark.
#include "support/DeterministicRun.h"
#include "support/RunSheetFixture.h"

#include <array>
#include <string>
#include <tuple>
#include <vector>

class SixLayerFixture : public RunSheetFixture
{
protected:
    // The data folders in memory where the machine has it: a whole run's logs and saves leave the
    // disk alone.
    SixLayerFixture() : RunSheetFixture(memoryTempBase()) {}

    // Six layers on two chips (rows from the substrate): on W1 (BK7, reflection, 550 nm) A past one
    // quarter wave and B of two quarter waves, then C by the crystal; on W2 (transmission, 650 nm) A
    // past one quarter wave and B of 0.6 quarter wave, ended on its level before its first turning
    // point (at 0.83 on that A), then C by time and power. The monitor materials deposit at 12 A/s
    // (or `rate`) so that the run takes a few minutes of simulated time.
    void writeSixLayers(float rate = 12.0f)
    {
        for (const auto& [material, source, sensors] : {std::tuple{"A", 1, std::array{1, 0, 0, 0}},
                                                        {"B", 2, std::array{0, 0, 0, 1}},
                                                        {"C", 3, std::array{0, 0, 0, 1}}})
            writeMonitorMaterial(material, {"", "", "", ""}, sensors, source, rate, 0.0f, 0.0f, 0.0f);
        // Design rows are listed from the incident medium: the last one lies on the substrate.
        writeDesign("E2E", {{"C", 30}, {"B", 65}, {"A", 110}, {"C", 40}, {"B", 183.33}, {"A", 100}});
        std::vector<RunSheetLayer> rows;
        const struct
        {
            const char* cutoff;
            const char* chip;
            double nm;
        } spec[] = {{"Auto", "W1", 550}, {"Auto", " ", 550}, {"Crystal", " ", 0},
                    {"Auto", "W2", 650}, {"Auto", " ", 650}, {"T&P", " ", 0}};
        for (const auto& s : spec) {
            RunSheetLayer l = layer(s.cutoff);
            l.opticalChip = s.chip;
            l.monitorWavelengthNm = s.nm;
            rows.push_back(l);
        }
        writeRunSheet("E2E", "E2E", rows);
    }

    // Four layers A B A B on W1 at 520 nm with the six-layer monitor materials at `rate`: on the chip
    // (optical tooling 0.9 for A, 1.1 for B) a little over a quarter wave each, so that every layer
    // starts just past a turning point. The design is "QW4"; the run sheet `sheet`, its layers ended
    // as `cutoffs` say.
    void writeFourQuarterWaves(const std::string& sheet, const std::array<const char*, 4>& cutoffs,
                               float rate = 12.0f)
    {
        writeSixLayers(rate);
        writeDesign("QW4", {{"A", 65.3 / 0.9}, {"B", 87.0 / 1.1}, {"A", 65.3 / 0.9}, {"B", 87.0 / 1.1}});
        std::vector<RunSheetLayer> rows;
        for (const char* cutoff : cutoffs) {
            RunSheetLayer l = layer(cutoff);
            l.opticalChip = rows.empty() ? "W1" : " ";
            l.monitorWavelengthNm = 520.0;
            rows.push_back(l);
        }
        writeRunSheet(sheet, "QW4", rows);
    }

    // The operator's steps up to START: the optical monitor calibrated to the full signal range,
    // the six-layer run sheet opened (the simulator's truth is `truth` against what the monitor
    // assumes), Connect and the upload of both configuration lists. Empty when all went through,
    // else what did not.
    std::string prepareSixLayers(DeterministicRun& run, const ScenarioTruth& truth = {})
    {
        return prepareRun(run, "E2E", 6, truth);
    }

    // The same steps for the run sheet `name` of `layers` layers.
    std::string prepareRun(DeterministicRun& run, const std::string& name, int layers, const ScenarioTruth& truth)
    {
        MonitorState& state = run.state;
        state.OMCalibMin = 0.0;
        state.OMCalibMax = 100.0;
        const MonitorLoadResult loaded = run.loadRunSheet(rst(name), truth);
        if (loaded.outcome != MonitorLoadOutcome::Loaded)
            return "not loaded: " + loaded.message;
        if (run.session.process().RunLayerCount != layers)
            return "loaded " + std::to_string(run.session.process().RunLayerCount) + " layers";
        if (!run.connect())
            return "no link: " + run.state.LinkFailure;
        if (!run.uploadConfiguration())
            return "no upload: configured " + std::to_string(state.ControllerConfigured) + " group 3 " +
                   std::to_string(run.controllerClient.group(3).isConnected()) + " busy " +
                   std::to_string(state.SequencerBusy) + " step " + std::to_string(run.transfer.UploadConfigStep()) +
                   " " + state.CtrlLastIOAssignment + "/" + state.FileLastIOAssignment + " " +
                   state.CtrlLastSourceSensorConfig + "/" + state.FileLastSourceSensorConfig;
        return {};
    }
};
