#pragma once

#include "common/DataFolders.h"
#include "common/MonitorMaterialFile.h"

#include <functional>
#include <string>
#include <vector>

struct MonitorProcessModel;
struct MonitorState;

// What the layer preparation takes from the rest of the run; the session sets it from its own
// parts.
struct LayerPreparationInputs
{
    // The machine's material list; a material's number is its 1-based position.
    std::function<std::vector<std::string>()> materialList;
    // The operator has armed a chip change or a crystal change for the next layer; the re-arm calls
    // put the buttons back to their change caption once the layer has taken them.
    std::function<bool()> chipChangeArmed;
    std::function<void()> rearmChipChange;
    std::function<bool()> crystalChangeArmed;
    std::function<void()> rearmCrystalChange;
    // The sweep pattern the manual panel last sent for a source.
    std::function<std::string(int source)> sweepPattern;
};

// The monitor window's displays the layer preparation fills. The window implements it; tests
// record.
class LayerPreparationPanel
{
public:
    virtual ~LayerPreparationPanel() = default;

    // The layer's changes were taken: the change buttons show their change caption again.
    virtual void showChangesRearmed() = 0;
    // The prepared items rows first..last of a group's item list (group 3 to 6) show the layer set's
    // texts; clearItems empties those rows.
    virtual void showItems(int group, int first, int last) = 0;
    virtual void clearItems(int group, int first, int last) = 0;
    // The layer number panel (not shown for a manual layer: empty) and the source panel.
    virtual void showLayerPanels(const std::string& layer, const std::string& source) = 0;
    // The measured-thickness read-out is reset.
    virtual void showMeasuredThickness(const std::string& text) = 0;
    // The termination check boxes: Auto and Cycles.
    virtual void showTerminationBoxes(bool autoTermination, bool cycles) = 0;
};

// How a preparation ended: prepared, or refused with the message to show; a refused layer must not
// be uploaded.
struct LayerPreparationResult
{
    bool prepared = false;
    std::string message;
};

// Builds the layer parameter set of one layer: every text of the controller's layer group 3, of the
// co-deposited materials' groups 4 and 5 and of the crystal roles (group 6, items 62 to 65), from
// the layer's monitor material file, the run's grids and the window's controls, plus the layer's
// timings, crystal target and rate set point for the monitoring loop.
//
// A material the machine's list does not hold, a monitor material file that cannot be read or fails
// its tally check, and a co-deposition whose roles name no thickness sensor or no sensor of the
// material itself are refused: the set keeps what it had before and DMFileBusy is clear afterwards
// on every path.
class LayerPreparation
{
public:
    LayerPreparation(MonitorState& state, const MonitorProcessModel& process, const DataFolders& folders,
                     LayerPreparationPanel& panel);

    // `runMode` is "Auto" (row CurrentLayer of the process table) or "Manual" (the material of the
    // materials page, started from the manual panel).
    LayerPreparationResult PrepareNextLayer(const std::string& material, const std::string& runMode);

    static std::string incompatibleMaterialMessage(const std::string& material);

    LayerPreparationInputs inputs;
    static std::string unknownMaterialMessage(const std::string& material);

private:
    struct Refused
    {
        std::string message;
    };

    void prepare(const std::string& material, bool manual);
    std::string sweepPattern(int source) const;
    std::vector<TDMMaterialRecord> readMaterial(const std::string& material);
    void fillCoDepositionRoles(const std::vector<TDMMaterialRecord>& records, const std::string& material,
                               bool manual);
    void fillLayerItems(const std::vector<TDMMaterialRecord>& records, bool manual);
    void fillMachineTimes();
    void fillSecondMaterial(int group, const std::string& material, bool manual);

    MonitorState& m_state;
    const MonitorProcessModel& m_process;
    const DataFolders& m_folders;
    LayerPreparationPanel& m_panel;
    // Sensors of a co-deposition: thickness, first, second and third material (0 when none).
    int m_thickSensor = 0, m_firstSensor = 0, m_secondSensor = 0, m_thirdSensor = 0;
    bool m_coDeposition = false;
};
