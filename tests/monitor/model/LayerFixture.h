#pragma once

#include "common/DataFolders.h"
#include "common/MonitorMaterialFile.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the rest of the run gives a layer's preparation, as a test sets it; records what the
// preparation shows.
struct RecordingPreparationPanel : LayerPreparationPanel
{
    // These names match the seven material files that LayerFixture writes; a material added to one
    // belongs in the other too if the preparation is to find it in both.
    std::vector<std::string> materials{"TiO2", "SiO2", "CD2", "CD3", "CD4", "B2", "C3"};
    bool chipArmed = true, crystalArmed = true;
    // The counters record the requests alone: a re-arm does not set chipArmed or crystalArmed, so
    // a test that clears a flag sees it stay cleared.
    int chipRearms = 0, crystalRearms = 0;
    std::map<int, std::string> sweeps{{2, "4"}, {6, "2"}};
    // Three states can be told apart: a missing key was never touched, true was last shown and
    // false was last cleared.
    std::map<std::pair<int, int>, bool> shownItems; // (group, item) -> shown (false: cleared)
    // The "-" marks a panel that was never written, which an empty or blank text could not do.
    std::string layerPanel = "-", sourcePanel = "-", thicknessPanel;
    bool autoBox = false, cyclesBox = false;

    // The callbacks capture this and read the fields when they are called. A test can therefore
    // change a field after the fixture is built, but the panel must outlive the inputs and must
    // not be moved or copied with them in use.
    LayerPreparationInputs inputs()
    {
        LayerPreparationInputs in;
        in.materialList = [this] { return materials; };
        in.chipChangeArmed = [this] { return chipArmed; };
        in.rearmChipChange = [this] { ++chipRearms; };
        in.crystalChangeArmed = [this] { return crystalArmed; };
        in.rearmCrystalChange = [this] { ++crystalRearms; };
        // A source without an entry answers pattern "1": source 2 gives "4", source 6 gives "2"
        // and source 3 gives "1".
        in.sweepPattern = [this](int source) {
            const auto it = sweeps.find(source);
            return it == sweeps.end() ? std::string("1") : it->second;
        };
        return in;
    }
    void showChangesRearmed() override {}
    void showItems(int group, int first, int last) override
    {
        // Both ends of the range count, so first 3 and last 5 mark three items.
        for (int i = first; i <= last; ++i)
            shownItems[{group, i}] = true;
    }
    void clearItems(int group, int first, int last) override
    {
        for (int i = first; i <= last; ++i)
            shownItems[{group, i}] = false;
    }
    void showLayerPanels(const std::string& layer, const std::string& source) override
    {
        layerPanel = layer;
        sourcePanel = source;
    }
    void showMeasuredThickness(const std::string& text) override { thicknessPanel = text; }
    void showTerminationBoxes(bool autoTermination, bool cycles) override
    {
        autoBox = autoTermination;
        cyclesBox = cycles;
    }
};

// The window's side of the next-layer sequence as a test sets and records it.
struct RecordingNextLayerDisplay : NextLayerDisplay
{
    // As in the panel above, "-" and the -1 of the numbers below mean never shown; refused starts
    // empty, so a text in it means that a layer was turned down.
    std::string startSignal = "-", layerMaterial = "-", title = "-", endTitle = "-", refused;
    bool endOnOptical = false;
    int trendClears = 0, runEnded = 0, omTestEnded = 0;
    double rate = -1, thicknessTarget = -1, powerTop = -1;

    void clearCrystalTrend() override { ++trendClears; }
    void showStartSignal(const std::string& caption) override { startSignal = caption; }
    void showLayerMaterial(const std::string& m) override { layerMaterial = m; }
    void showLayerTitle(const std::string& t) override { title = t; }
    void scaleCrystalTrend(double r, double t) override
    {
        rate = r;
        thicknessTarget = t;
    }
    void scalePowerAxis(double top) override { powerTop = top; }
    void showProcessEndTitle(const std::string& t, bool onOptical) override
    {
        endTitle = t;
        endOnOptical = onOptical;
    }
    void showRunEnded() override { ++runEnded; }
    void showOMTestEnded() override { ++omTestEnded; }
    void showLayerRefused(const std::string& message) override { refused = message; }
};

// The optical-monitor page as a test records it.
struct RecordingSetupDisplay : OpticalSetupDisplay
{
    std::map<std::string, std::string> panels;
    // Stays empty until a reference chart is shown. A later switch to plain charts raises
    // plainCharts but leaves the last chart here.
    std::optional<ReferenceChart> chart;
    int clears = 0, barResets = 0, plainCharts = 0, curveFitResets = 0;
    std::string runState;

    void clearOpticalSeries() override { ++clears; }
    void showPanels(const std::map<std::string, std::string>& texts) override
    {
        // Texts are merged by name: a panel missing from this call keeps what an earlier call gave
        // it.
        for (const auto& [name, text] : texts)
            panels[name] = text;
    }
    void resetTurningPointBar() override { ++barResets; }
    void showReferenceChart(const ReferenceChart& c) override { chart = c; }
    void showPlainCharts() override { ++plainCharts; }
    void resetCurveFitAxes() override { ++curveFitResets; }
    void showRunState(const std::string& text) override { runState = text; }
};

// A run of five layers over monitor materials written by the test:
//   row 1 SiO2, chip W1, "Auto", 123.4 nm crystal, gain 1.25, crystal change "Yes", reflection
//   row 2 SiO2, same chip, "Crystal"
//   row 3 CD2 (co-deposition with B2), "Manual"
//   row 4 CD3 (co-deposition with B2 and C3), "Auto"
//   row 5 CD4 (thickness, own and C3 sensors, sensor 3 unused), "Auto"
// SiO2: source 2, rate 5, gas 1 50 sccm, gas 2 25 sccm, ramp 1 "  02:30", sensors 1 and 3.
class LayerFixture
{
public:
    // The layer's state is the fixture's own, or the given one (a rig's).
    explicit LayerFixture(MonitorState* external = nullptr) : state(external ? *external : ownState)
    {
        // From here on the body writes through state, so a rig's state passed in is changed as
        // well: its panel positions, calibration, configuration items and current layer. That
        // state must outlive the fixture.
        folders = deriveDataFolders(dir.path());
        preparation.inputs = panel.inputs();
        state.Panels.positions["IAD_Ptn"] = 3; // the manual panel's IAD pattern
        // The folder has to exist before the first material file is written into it.
        std::filesystem::create_directories(folders.DM_MaterialFilesFolder);
        writeMaterial("SiO2", {"", "", "", ""}, 2);
        writeMaterial("TiO2", {"", "", "", ""}, 1);
        writeMaterial("CD2", {"Th Xtal", "CD2", "B2", ""}, 4);
        writeMaterial("CD3", {"Th Xtal", "CD3", "B2", "C3"}, 5);
        writeMaterial("CD4", {"Th Xtal", "CD4", "", "C3"}, 5);
        writeMaterial("B2", {"", "", "", ""}, 3, 1.4f);
        writeMaterial("C3", {"", "", "", ""}, 6, 0.7f);

        process = newMonitorProcessModel();
        process.RunLayerCount = 5;
        RunSheetModel& m = process.runSheet;
        m.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, "Yes");
        const char* materialsByRow[] = {"SiO2", "SiO2", "CD2", "CD3", "CD4"};
        const char* cutoffs[] = {"Auto", "Crystal", "Manual", "Auto", "Auto"};
        // Book rows count from 1 and the arrays from 0, hence r - 1. The material goes into both
        // F1Book1 and F1Book6, and the two must agree.
        for (int r = 1; r <= 5; ++r) {
            m.F1Book1.setText(r, BasicCol::Material, materialsByRow[r - 1]);
            m.F1Book6.setText(r, BasicCol::Material, materialsByRow[r - 1]);
            m.F1Book1.setNumber(r, BasicCol::CrystalThickness, 100.0 + r);
            // Rows 2 to 5 hold a single space, not an empty text, and so name no new chip.
            m.F1Book1.setText(r, BasicCol::MonitorChip, r == 1 ? "W1" : " ");
            m.F1Book1.setNumber(r, BasicCol::MonitorWavelength, 550.0);
            m.F1Book3.setText(r, TermCol::Cutoff, cutoffs[r - 1]);
            m.F1Book3.setText(r, 4, "R=35.125");
            m.F1Book4.setNumber(r, SignalCol::Rate, 5.0);
            m.F1Book4.setNumber(r, SignalCol::Gain, 1.25);
            m.F1Book4.setNumber(r, SignalCol::FirstResult, 12.0);
            m.F1Book5.setText(r, CrystalCol::XtalChange, r == 1 ? "Yes" : "No");
            // Row 1 has 123.4 here but 101 in F1Book1, so a result shows which book its thickness
            // came from.
            m.F1Book6.setNumber(r, SourceCol::CrystalThickness, r == 1 ? 123.4 : 100.0);
            m.F1Book6.setNumber(r, SourceCol::Pocket, 3);
            m.F1Book6.setNumber(r, SourceCol::Sweep, 2);
            m.F1Book6.setNumber(r, SourceCol::IADPower, 1);
            // Pockets 3, 5, 7 and sweeps 2, 6, 8 differ between the three source books, so a value
            // taken from the wrong one is noticed.
            m.F1Book7.setNumber(r, CoDepCol::Pocket, 5);
            m.F1Book7.setNumber(r, CoDepCol::Sweep, 6);
            m.F1Book8.setNumber(r, CoDepCol::Pocket, 7);
            m.F1Book8.setNumber(r, CoDepCol::Sweep, 8);
            m.F1Book2.setText(r, ChipCol::ReflOrTrans, "R");
        }
        state.MonitorCalibration.MFC1Size = 100.0;
        state.MonitorCalibration.MFC2Size = 200.0;
        // The time-outs of the sources lie in a row from 18, indexed by source number less one, so
        // source 2 is at 19. The sensor entries count the same way: sensor 3 is at 28 + 2 = 30 for
        // its time-out and at 32 + 2 = 34 for its settling.
        state.MachineConfigItems[18 + 1] = "12.5"; // source 2 time-out
        state.MachineConfigItems[28] = "4";        // sensor 1 time-out
        state.MachineConfigItems[30] = "7";        // sensor 3 time-out
        state.MachineConfigItems[32] = "2";        // sensor 1 settling
        state.MachineConfigItems[34] = "1.5";      // sensor 3 settling
        state.MachineConfigItems[46] = "9";        // reflection chip settling
        state.Layer.CurrentLayer = 1;
    }

    // A material of the SiO2 kind with the given sensor roles, source and rate.
    void writeMaterial(const std::string& name, const std::array<std::string, 4>& roles, int source,
                       float rate = 5.0f)
    {
        // One record carries a number, a long text and a short text that have nothing to do with
        // each other; the first seven records use all three. Indexes up to 35 are written without
        // a bounds check, so the new list must hold at least 36 records.
        std::vector<TDMMaterialRecord> r = newMonitorMaterialRecords();
        // The third entry is the source, so r[2] tells the materials apart; the other numbers are
        // the same for each.
        const float values[] = {2.2f, 1.0f, float(source), 1.0f,  1.5f,  0.25f, 3.0f, 105.5f,
                                3.0f, 4.0f, 45.5f,         10.0f, 20.0f, 30.0f, 5.0f, 2.0f};
        for (int k = 0; k < 16; ++k)
            r[std::size_t(k)].Value = values[k];
        // Sensors 1 and 3 are switched on; weights and tooling differ per sensor, so a mix-up
        // changes the result.
        const float thick[] = {1, 0, 1, 0}, weight[] = {100, 90, 80, 70}, tooling[] = {95, 96, 97, 98};
        for (int k = 0; k < 4; ++k) {
            r[std::size_t(16 + k)].Value = thick[k];
            r[std::size_t(20 + k)].Value = weight[k];
            r[std::size_t(24 + k)].Value = tooling[k];
            r[std::size_t(29 + k)].Value = k == 0 ? 1.0f : 0.0f;
            r[std::size_t(k)].LongText = roles[std::size_t(k)];
            // A material without roles gets "100.0" four times; one with roles gets 101.5, 102.5,
            // 103.5 and 104.5, so each role has its own value.
            r[std::size_t(4 + k)].LongText = roles[0].empty() ? "100.0" : std::to_string(101 + k) + ".5";
        }
        r[28].Value = rate;
        r[33].Value = 0.0f;
        r[34].Value = 50.0f;
        r[35].Value = 25.0f;
        const char* times[] = {"  02:30", "  00:05", "  01:00", "  00:10", "  00:00", "  00:00", "  10:01"};
        for (int k = 0; k < 7; ++k)
            r[std::size_t(k)].ShortText = times[k];
        writeMonitorMaterial(monitorMaterialPath(folders, name), r);
    }

    // The material comes from the caller and is not looked up in the run sheet. The fixture starts
    // with CurrentLayer at 1, so a test of another row has to set that row and pass its material.
    LayerPreparationResult prepare(const std::string& material, const std::string& mode = "Auto")
    {
        return preparation.PrepareNextLayer(material, mode);
    }

    TempFolder dir{"layer"};
    DataFolders folders;
    MonitorProcessModel process;
    MonitorState ownState;
    // Bound in the initialiser list, after ownState above it exists; the order of the two must
    // stay.
    MonitorState& state;
    RecordingPreparationPanel panel;
    // Must stay the last member, since it is built from those above. At that moment folders,
    // process and state are not yet filled; the constructor body does that afterwards.
    LayerPreparation preparation{state, process, folders, panel};
};
