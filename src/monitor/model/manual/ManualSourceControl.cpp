/*
 * Turns the manual source panel's clicks and up-down moves into item writes to the controller, and
 * keeps the panel's texts, colours and locks in step. Power, gas, shutter, zero and position
 * handlers write nothing themselves: they record a command or a step and start a 25 ms job, which
 * writes on a later tick and marks the sequencer busy until it is done. Leaving manual mode is a
 * job of its own that switches power, gas and power request off one tick at a time. Positions,
 * texts and enabled states live in the shared MonitorState, so the jobs read back what the
 * handlers stored there. A slower job watches the crucible feedback while manual mode is on.
 */
#include "monitor/model/manual/ManualSourceControl.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/NextLayerArming.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/SourceSensorFile.h"
#include "link/ControllerItems.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <system_error>

using namespace std::chrono_literals;

namespace {

// The controller's group the panel writes.
constexpr int kManualGroup = ControllerGroup::kManual;

// Positions count tenths of a percent, so the usable range is 0 to 1000. The limits lie one step
// outside it, and UD3Click recognises that overshoot and pulls it back.
constexpr int kPowerMinimum = -1;
constexpr int kPowerMaximum = 1001;
// Number of UD3 steps after which UD3Changing raises the increment from 1 to 10.
constexpr int kAcceleratedSteps = 50;

// One position sequence of the position job: the up-downs it locks, each with its display, the item the
// position goes to, the crucible's "Manual" flag and the step the sequence ends at.
struct PositionSequenceSpec
{
    // Base that ManualPosStep counts up from; the job works with the difference, so step 1 is
    // start + 1. It has to equal the sequence value of the matching UpDownSpec rows, or a release
    // finds no sequence.
    int start;
    std::vector<std::pair<const char*, const char*>> upDowns; // up-down, display
    const char* valueFrom;                                    // the up-down whose position is sent
    int group, item;
    int flagItem;      // group 6; 0: none
    int sweepMaterial; // 1..3: the material whose source's sweep selection is kept; 0: none
    int lastStep;
};

// Reading the first row: UD1 and SX_Cruc are locked together, UD1's position goes to group 6 item
// 7, flag item 67 follows, and the sequence ends at step 6. The table is a function-local static,
// so the pointers sequenceAt hands out stay valid.
const std::vector<PositionSequenceSpec>& positionSequences()
{
    static const std::vector<PositionSequenceSpec> table = {
        {ManualSourceControl::CrucibleX, {{"UD1", "Crucible"}, {"SX_Cruc", "Cruc_X"}}, "UD1", 6, 7, 67, 0, 6},
        {ManualSourceControl::CrucibleY, {{"SY_Cruc", "Cruc_Y"}}, "SY_Cruc", 4, 1, 68, 0, 6},
        {ManualSourceControl::CrucibleZ, {{"SZ_Cruc", "Cruc_Z"}}, "SZ_Cruc", 5, 1, 69, 0, 6},
        {ManualSourceControl::SweepX, {{"UD2", "Sweep"}, {"SX_Sweep", "Sweep_X"}}, "SX_Sweep", 6, 8, 0, 1, 4},
        {ManualSourceControl::SweepY, {{"SY_Sweep", "Sweep_Y"}}, "SY_Sweep", 4, 2, 0, 2, 4},
        {ManualSourceControl::SweepZ, {{"SZ_Sweep", "Sweep_Z"}}, "SZ_Sweep", 5, 2, 0, 3, 4},
        {ManualSourceControl::IadPattern, {{"IAD_Ptn", "IADptn"}}, "IAD_Ptn", 3, 15, 0, 0, 4},
    };
    return table;
}

// Returns null for a start that heads no sequence; stepPositionSequence then just stops its job.
const PositionSequenceSpec* sequenceAt(int start)
{
    for (const PositionSequenceSpec& spec : positionSequences())
        if (spec.start == start)
            return &spec;
    return nullptr;
}

// Each up-down: its display and, for the pairs of the manual and the run panel, its partner with
// the partner's display; the sequence its release starts.
struct UpDownSpec
{
    const char* name;
    const char* display;
    // Null for an up-down that stands on one panel only; positionMouseUp then skips the mirroring,
    // and partnerDisplay is not used.
    const char* partner;
    const char* partnerDisplay;
    int sequence;
};

// Returns null for a name outside the table. UD3 is left out on purpose of its own handlers: it
// sets power, not a position, so the position handlers ignore it.
const UpDownSpec* upDownSpec(const std::string& name)
{
    static const UpDownSpec table[] = {
        {"UD1", "Crucible", "SX_Cruc", "Cruc_X", ManualSourceControl::CrucibleX},
        {"SX_Cruc", "Cruc_X", "UD1", "Crucible", ManualSourceControl::CrucibleX},
        {"SY_Cruc", "Cruc_Y", nullptr, nullptr, ManualSourceControl::CrucibleY},
        {"SZ_Cruc", "Cruc_Z", nullptr, nullptr, ManualSourceControl::CrucibleZ},
        {"UD2", "Sweep", "SX_Sweep", "Sweep_X", ManualSourceControl::SweepX},
        {"SX_Sweep", "Sweep_X", "UD2", "Sweep", ManualSourceControl::SweepX},
        {"SY_Sweep", "Sweep_Y", nullptr, nullptr, ManualSourceControl::SweepY},
        {"SZ_Sweep", "Sweep_Z", nullptr, nullptr, ManualSourceControl::SweepZ},
        {"IAD_Ptn", "IADptn", nullptr, nullptr, ManualSourceControl::IadPattern},
    };
    for (const UpDownSpec& spec : table)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

const char* const kAllUpDowns[] = {"UD1",     "UD2",      "UD3",      "SX_Cruc",  "SY_Cruc",
                                   "SZ_Cruc", "SX_Sweep", "SY_Sweep", "SZ_Sweep", "IAD_Ptn"};
const char* const kButtons[] = {"XPB11", "XPB12", "XPB13", "XPB14", "XPB15"};
const char* const kDisplays[] = {"MaterialN", "Crucible", "Sweep",   "GasFlow", "SrcPower", "Cruc_X",
                                 "Cruc_Y",    "Cruc_Z",   "Sweep_X", "Sweep_Y", "Sweep_Z",  "IADptn"};

std::string positionText(int position)
{
    return std::to_string(position);
}

} // namespace

// Each job captures this object's address, so the object must stay in place for as long as the
// scheduler can run them. The state, clients, tables and display are held by reference and must
// outlive it too.
ManualSourceControl::ManualSourceControl(MonitorState& state, TimerScheduler& scheduler,
                                         MonitorClients& clients, const IoAssignmentTables& io,
                                         ManualPanelDisplay& display, ManualSourceInputs inputs)
    : m_state(state), m_scheduler(scheduler), m_clients(clients), m_io(io), m_display(display),
      m_inputs(std::move(inputs))
{
    m_scheduler.addJob(kCommandJob, 25ms, [this] { runPanelCommand(); });
    m_scheduler.addJob(kPositionJob, 25ms, [this] { stepPositionSequence(); });
    m_scheduler.addJob(kLeaveManualJob, 25ms, [this] { stepLeaveManual(); });
    m_scheduler.addJob(kManualModeJob, 100ms, [this] { watchManualMode(); });
}

bool ManualSourceControl::linkGreen() const
{
    return m_state.LinkLabelOn;
}

// Two conditions: the link as a whole has to be up, and the target group has to be connected on
// it.
bool ManualSourceControl::canWrite(int group) const
{
    return linkGreen() && m_clients.isGroupConnected(group);
}

// The one way out to the controller here. A write that cannot go out is dropped and reported as
// false, not queued; a step that must not be lost has to test canWrite first, as stepLeaveManual
// does.
bool ManualSourceControl::write(int group, int item, const std::string& text)
{
    if (!canWrite(group))
        return false;
    m_clients.WriteGroupItem(group, item, text);
    return true;
}

// Stores the position and moves the control together. The jobs read the stored value, so changing
// only the display would send an old position. The three setters below pair state and display in
// the same way.
void ManualSourceControl::setPosition(const std::string& upDown, int position)
{
    m_state.Panels.setPosition(upDown, position);
    m_display.setPosition(upDown, position);
}

void ManualSourceControl::setMaximum(const std::string& upDown, int maximum)
{
    m_state.Panels.setMaximum(upDown, maximum);
    m_display.setMaximum(upDown, maximum);
}

// The stored state matters beyond the display: watchManualMode compares the crucible position only
// while UD1 is stored as enabled.
void ManualSourceControl::setEnabled(const std::string& control, bool enabled)
{
    m_state.Panels.enabled[control] = enabled;
    m_display.setEnabled(control, enabled);
}

void ManualSourceControl::showText(const std::string& control, const std::string& text)
{
    m_state.Panels.texts[control] = text;
    m_display.showText(control, text);
}

// --- idle state -------------------------------------------------------------------------------------

void ManualSourceControl::LeaveManualMode()
{
    // Puts the panel and its flags into the idle state without telling the controller anything.
    // The matching off writes come from the leave job, which startLeaveManual starts.
    for (const char* button : kButtons)
        setEnabled(button, false);
    m_display.setColor("XPB11", ManualPanelColor::Grey);
    m_display.setColor("XPB15", ManualPanelColor::Grey);
    for (const char* upDown : kAllUpDowns) {
        setEnabled(upDown, false);
        // UD3 idles at 0, no power, while the position up-downs idle at 1. The std::string makes
        // this a comparison of the text rather than of two pointers.
        setPosition(upDown, upDown == std::string("UD3") ? 0 : 1);
    }
    for (const char* display : kDisplays)
        showText(display, " ");
    m_display.setColor("GasFlow", ManualPanelColor::InactiveCaption);
    ManualPowerOn = false;
    ManualGasOn = false;
    m_display.setColor("AVLL1", ManualPanelColor::Red);
    m_display.setColor("Panel34", ManualPanelColor::ButtonFace);
    m_powerIncrement = 1;
    m_powerSteps = 0;
}

void ManualSourceControl::ResetManualPanel()
{
    LeaveManualMode();
    showText("Crucible", " ");
    m_display.setColor("CrucFB", ManualPanelColor::Green);
    m_display.setColor("Mat_Manual", ManualPanelColor::Grey);
    // The ManualM control stays visible while the leave job is still running, so callers that want
    // it shown have to start that job before the reset.
    m_display.setVisible("ManualM", m_scheduler.isEnabled(kLeaveManualJob));
    // Keeps followConfiguration from resetting the panel again on each call; the flag falls once
    // manual mode is followed on a configured controller.
    m_state.ManualPanelIsReset = true;
}

// --- buttons -----------------------------------------------------------------------------------------

void ManualSourceControl::startCommand(int command)
{
    // Busy is raised here and lowered by runPanelCommand, so the two belong together.
    // ManualCommand holds a single command: starting another before the tick replaces the waiting
    // one.
    setSequencerBusy(m_state, true);
    ManualCommand = command;
    m_scheduler.start(kCommandJob, 25ms);
}

void ManualSourceControl::XPB11Click()
{
    // The lock-out job is registered elsewhere; where it does not exist, the click goes through
    // without a lock-out. It starts before the feedback test below, so a click refused for the
    // crucible position also uses up the lock-out.
    if (m_scheduler.hasJob(job::kManualLockout)) {
        if (m_scheduler.isEnabled(job::kManualLockout))
            return;
        m_scheduler.start(job::kManualLockout);
    }
    // With position feedback the power waits until the crucible is where it was asked to be.
    if (m_state.Panels.text("Crucible") == m_state.Panels.text("CrucFB") || !CruciblePosFeedback)
        startCommand(PowerOnOff);
}

void ManualSourceControl::XPB15Click()
{
    if (m_scheduler.hasJob(job::kManualLockout)) {
        if (m_scheduler.isEnabled(job::kManualLockout))
            return;
        m_scheduler.start(job::kManualLockout);
    }
    startCommand(Shutter);
}

void ManualSourceControl::XPB13Click()
{
    // The display is zeroed at once; the controller gets its two zero writes on two successive
    // ticks of the command job.
    showText("Panel36", "0.000");
    startCommand(ZeroInitial);
}

void ManualSourceControl::XPB14Click()
{
    startCommand(Gas);
}

// Moves by the current increment, with the direction taken from the sign alone, and returns the
// position kept. The clamp also cuts fast steps: from 998 a step of 10 ends at 1001, not 1008.
int ManualSourceControl::UD3Changing(int direction)
{
    const int position = std::clamp(m_state.Panels.position("UD3") + (direction < 0 ? -1 : 1) * m_powerIncrement,
                                    kPowerMinimum, kPowerMaximum);
    setPosition("UD3", position);
    // A held button speeds up after 50 steps.
    if (++m_powerSteps >= kAcceleratedSteps) {
        m_powerIncrement = 10;
        m_powerSteps = 0;
    }
    return position;
}

// Sends a request only for 0 to 1000. A position of -1 becomes 0 and 1001 becomes 1000, and in
// both cases the handler returns without starting a command.
void ManualSourceControl::UD3Click()
{
    const int position = m_state.Panels.position("UD3");
    if (position < 0) {
        setPosition("UD3", 0);
        return;
    }
    if (position > 1000) {
        setPosition("UD3", 1000);
        return;
    }
    startCommand(PowerRequest);
}

void ManualSourceControl::UD3MouseUp()
{
    const int position = m_state.Panels.position("UD3");
    if (position == kPowerMinimum || position == kPowerMaximum)
        return;
    // The next press starts slowly again, with single steps.
    m_powerSteps = 0;
    m_powerIncrement = 1;
}

void ManualSourceControl::positionChanging(const std::string& upDown, int position)
{
    const UpDownSpec* spec = upDownSpec(upDown);
    if (spec == nullptr)
        return;
    // The operator moved it: the run sends this position.
    m_state.Panels.setPosition(upDown, position);
    if (m_scheduler.isEnabled(kPositionJob))
        return;
    showText(spec->display, positionText(position));
}

void ManualSourceControl::positionMouseUp(const std::string& upDown)
{
    const UpDownSpec* spec = upDownSpec(upDown);
    if (spec == nullptr)
        return;
    // Both panels' up-downs for the same axis must agree before the job runs, because the sequence
    // sends the position of one fixed member of the pair. Releasing SX_Cruc at 4 sets UD1 to 4,
    // and UD1's 4 is what is sent.
    if (spec->partner != nullptr) {
        setPosition(spec->partner, m_state.Panels.position(spec->name));
        showText(spec->partnerDisplay, m_state.Panels.text(spec->display));
    }
    // The job increments before it looks, so storing the base makes its first tick step 1.
    ManualPosStep = spec->sequence;
    m_sequenceStart = spec->sequence;
    m_scheduler.start(kPositionJob, 25ms);
}

// --- Refresh, mode changes ---------------------------------------------------------------------------

void ManualSourceControl::startLeaveManual()
{
    // Always begins at step 1, even when a leave sequence is under way. The 25 ms has to be given
    // again because the last step of an earlier run left the period at 500 ms.
    setSequencerBusy(m_state, true);
    LeaveManualStep = 1;
    m_scheduler.start(kLeaveManualJob, 25ms);
}

// Choosing another material ends the manual layer of the previous one, so power and gas are
// switched off as on leaving manual mode.
void ManualSourceControl::JvEdit25ValueChanged(const std::string& material)
{
    m_state.MonitorMaterial = material;
    leaveManualWhileOpen();
}

void ManualSourceControl::materialsPageMachineChosen(const std::string& machine)
{
    m_state.MaterialsPageMachine = machine;
}

void ManualSourceControl::monitorMaterialSourceChanged(int source)
{
    m_state.MonitorMaterialSource = source;
}

// Does nothing without a configured controller or outside manual mode, which lets callers use it
// without testing first.
void ManualSourceControl::leaveManualWhileOpen()
{
    if (m_state.ControllerConfigured && m_state.CrystalManualMode)
        startLeaveManual();
}

void ManualSourceControl::manualModeChanged(bool manual)
{
    m_state.CrystalManualMode = manual;
    m_scheduler.setEnabled(kManualModeJob, manual);
    // The panel shows power and gas off once MANUAL ends: the controller is told so.
    if (!manual && m_state.ControllerConfigured)
        startLeaveManual();
}

namespace {

// In MANUAL mode the panel's controls wait for a manual layer of the chosen material: it needs the
// material selected in the Materials & Files list (which enables Delete, and with it Refresh) and
// then Refresh.
std::string manualPanelHint(const ManualPanelReadings& r, bool refreshEnabled)
{
    if (r.manualLayerReady)
        return {};
    if (r.material.empty() || !r.materialDeletable)
        return "Manual mode: select the material in the Materials & Files list, then press Refresh.";
    // The caller's refreshEnabled also depends on the material, but those cases have returned
    // above, so false can only mean a running step here.
    if (!refreshEnabled)
        return "Manual mode: Refresh is available once the current step has ended.";
    return "Manual mode: press Refresh to prepare a manual layer of " + r.material + ".";
}

} // namespace

// Three situations are told apart: configured and manual shows the controls, configured without
// manual resets the panel once, and a lost configuration ends manual mode.
ManualPanelShown ManualSourceControl::followConfiguration(const ManualPanelReadings& r)
{
    ManualPanelShown shown;
    const bool configured = m_state.ControllerConfigured;
    if (configured && m_state.CrystalManualMode) {
        shown.controlsVisible = true;
        shown.refreshEnabled = !r.material.empty() && r.materialDeletable && !r.stepRunning;
        shown.powerEnabled = ManualPowerOn;
        // Arms the single reset for the next time manual mode ends.
        m_state.ManualPanelIsReset = false;
        shown.hint = manualPanelHint(r, *shown.refreshEnabled);
        return shown;
    }
    if (configured) {
        shown.hint = std::string();
        if (!m_state.ManualPanelIsReset)
            ResetManualPanel();
        return shown;
    }
    // Runs once per loss of configuration, since manualModeChanged(false) clears the mode tested
    // here. With no configured controller that call starts no leave sequence.
    if (m_state.CrystalManualMode) {
        shown.hint = std::string();
        shown.manualLeft = true;
        manualModeChanged(false);
        ResetManualPanel();
    }
    return shown;
}

void ManualSourceControl::readSourceSensorFile()
{
    // The machine the materials page shows, else the monitor's.
    const std::string& machine =
        m_state.MaterialsPageMachine.empty() ? m_state.MonitorMachine : m_state.MaterialsPageMachine;
    const std::filesystem::path path = m_inputs.machineFolder / (machine + ".ssf");
    // With the error code a failing file system query does not throw; it counts as a missing file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        for (const char* upDown : {"UD2", "SX_Sweep"})
            setMaximum(upDown, 1);
        IADPatternCount = 1;
        setMaximum("IAD_Ptn", 1);
        return;
    }
    std::vector<TSourceSensorRecord> records;
    try {
        // The leading :: selects the free function; without it the name would resolve to this
        // method.
        records = ::readSourceSensorFile(path);
    } catch (const StratavueError&) {
        // A file that fails its check gives every source and the IAD a single pattern.
        SweepPatternCount.fill(1);
        IADPatternCount = 1;
        setMaximum("IAD_Ptn", 1);
        return;
    }
    std::array<int, 6> sweepOutputs{};
    int iadOutputs = 0;
    for (const TSourceSensorRecord& record : records) {
        // Each matching row is one output line of that source's sweep selection, and n lines can
        // select 2 to the power n patterns.
        for (int s = 1; s <= 6; ++s)
            if (record.OutputFunction == "SRC " + std::to_string(s) + " Sweep#")
                ++sweepOutputs[std::size_t(s - 1)];
        if (record.OutputFunction == "IAD Power#")
            ++iadOutputs;
    }
    // Three sweep rows for a source give 1 << 3 = 8 patterns; a source without rows gets 1 << 0 =
    // 1, so a count is at least 1.
    for (std::size_t s = 0; s < 6; ++s)
        SweepPatternCount[s] = 1 << sweepOutputs[s];
    IADPatternCount = 1 << iadOutputs;
    setMaximum("IAD_Ptn", IADPatternCount);
}

void ManualSourceControl::XPB12Click()
{
    if (m_state.RunStateText == "Time Out")
        return;
    // The leave job has to be started before ResetManualPanel, which shows ManualM according to
    // whether that job is running.
    leaveManualWhileOpen();
    readSourceSensorFile();
    ResetManualPanel();
    // The next-layer job prepares and uploads the manual layer; the layer-panel refresh after the
    // upload makes the panel usable.
    armNextLayer(m_state, m_scheduler, NextLayerMode::Manual);
    const int source = m_state.MonitorMaterialSource;
    bool feedback = false;
    // Sources 1 to 6 have their feedback flag in configuration items 6 to 11. For another source
    // the feedback stays false, and power is then not held back by the crucible position.
    if (source >= 1 && source <= 6)
        readFlagText(m_state.MachineConfigItems[std::size_t(5 + source)], feedback);
    CruciblePosFeedback = feedback;
}

// --- jobs --------------------------------------------------------------------------------------------

void ManualSourceControl::showPowerOff()
{
    m_display.setColor("AVLL1", ManualPanelColor::Red);
    m_display.setColor("Panel34", ManualPanelColor::ButtonFace);
    setPosition("UD3", 0);
    setEnabled("UD3", false);
    showText("SrcPower", "0.0");
}

// Reads the source number from the layer parameters of material 1, 2 or, for other values, 3. Text
// that is no number gives 0 and fractions are cut off, so callers must check for 1 to 6 before
// indexing.
int ManualSourceControl::layerSource(int material) const
{
    const LayerParameters& set = m_state.LayerParameterSet;
    const std::string& text = material == 1 ? set.Group3[19] : material == 2 ? set.Group4[6] : set.Group5[6];
    double value = 0;
    if (!parseNumber(text, value))
        return 0;
    return static_cast<int>(value);
}

void ManualSourceControl::shutterCommand()
{
    const int source = layerSource(1);
    const std::string function = "SRC " + std::to_string(source) + " Shutter";
    int relay = 0;
    // The relay == 0 test ends the search at the first matching row; rows count from 1, which
    // leaves 0 free for "not found".
    for (int row = 1; row <= IoAssignmentTables::rowCount(IoTable::Relays) && relay == 0; ++row)
        if (m_io.text(IoTable::Relays, row) == function)
            relay = row;
    if (relay == 0) {
        // Nothing would tell the controller which shutter to move.
        m_display.showWarning("No shutter relay is assigned to source " + std::to_string(source) +
                              ": the shutter command was not sent.");
        return;
    }
    // The toggle follows the relay's reported state rather than a remembered one, so it stays
    // right when something else moved the shutter. For source 2 on relay row 5 it reads
    // kFirstRelay + 4 and writes kFirstSourceShutter + 1.
    bool open = false;
    readFlagText(m_state.Items.text(StatusItem::kFirstRelay + relay - 1), open);
    write(kManualGroup, ManualItem::kFirstSourceShutter + source - 1, open ? "0" : "1");
}

void ManualSourceControl::runPanelCommand()
{
    // The zero command's first write keeps the timer for its second one.
    if (ManualCommand == ZeroInitial) {
        // On the first tick the initial thickness is written and the job left running, so ZeroFlag
        // is handled on the next tick. When the group cannot be written, the command becomes 0 and
        // falls through to the default case, which still releases the busy state.
        if (canWrite(kManualGroup)) {
            write(kManualGroup, ManualItem::kInitialThickness, "0");
            ManualCommand = ZeroFlag;
            return;
        }
        ManualCommand = 0;
    }
    // Makes the job run once per command; without this it would tick on with nothing to do.
    m_scheduler.setEnabled(kCommandJob, false);
    switch (ManualCommand) {
    case PowerRequest: {
        // A position of 455 becomes 45.5 percent, shown with one decimal and sent in general
        // format.
        const double percent = m_state.Panels.position("UD3") / 10.0;
        showText("SrcPower", formatNumber(percent, "0.0"));
        ManualPowerRequest = percent;
        write(kManualGroup, ManualItem::kPowerRequest, formatNumber(percent, "General"));
        break;
    }
    case PowerOnOff:
        if (ManualPowerOn) {
            ManualPowerOn = false;
            write(kManualGroup, ManualItem::kPowerOnOff, "0");
            showPowerOff();
        } else {
            ManualPowerOn = true;
            write(kManualGroup, ManualItem::kPowerOnOff, "1");
            m_display.setColor("AVLL1", ManualPanelColor::Green);
            m_display.setColor("Panel34", ManualPanelColor::Black);
        }
        break;
    case Shutter:
        shutterCommand();
        break;
    case ZeroFlag:
        write(kManualGroup, ManualItem::kZeroThickness, "1");
        break;
    case Gas:
        if (ManualGasOn) {
            ManualGasOn = false;
            write(kManualGroup, ManualItem::kEnableGas, "0");
            showText("GasFlow", "OFF");
            m_display.setColor("GasFlow", ManualPanelColor::Red);
        } else {
            ManualGasOn = true;
            write(kManualGroup, ManualItem::kEnableGas, "1");
            showText("GasFlow", "ON");
            m_display.setColor("GasFlow", ManualPanelColor::Green);
        }
        break;
    default:
        break;
    }
    ManualCommand = 0;
    setSequencerBusy(m_state, false);
}

// Runs one step per tick: step 1 locks and shows, step 2 sends the position, step 4 sets the
// "Manual" flag if there is one, and the last step unlocks. The other ticks are pauses, so the
// flag goes out two ticks after its value.
void ManualSourceControl::stepPositionSequence()
{
    ++ManualPosStep;
    // Looked up by the stored start, not by ManualPosStep, which has already moved on from it.
    const PositionSequenceSpec* spec = sequenceAt(m_sequenceStart);
    if (spec == nullptr) {
        m_scheduler.setEnabled(kPositionJob, false);
        return;
    }
    const int step = ManualPosStep - spec->start;
    if (step == 1) {
        for (const auto& [upDown, display] : spec->upDowns) {
            setEnabled(upDown, false);
            showText(display, positionText(m_state.Panels.position(upDown)));
        }
        setSequencerBusy(m_state, true);
    } else if (step == 2) {
        const int position = m_state.Panels.position(spec->valueFrom);
        write(spec->group, spec->item, positionText(position));
        if (spec->sweepMaterial != 0) {
            // The selection is remembered per source, not per material, so the layer's source for
            // this material is needed; 0 or an unknown source is not recorded.
            const int source = layerSource(spec->sweepMaterial);
            if (source >= 1 && source <= 6)
                SourceSweepSel[std::size_t(source - 1)] = position;
        }
    } else if (step == 4 && spec->flagItem != 0) {
        write(kManualGroup, spec->flagItem, "1");
    }
    // Sweep and IAD sequences have no flag and end at step 4; crucible sequences run to 6, two
    // ticks past their flag.
    if (step >= spec->lastStep) {
        m_scheduler.setEnabled(kPositionJob, false);
        setSequencerBusy(m_state, false);
        for (const auto& upDown : spec->upDowns)
            setEnabled(upDown.first, true);
    }
}

void ManualSourceControl::stepLeaveManual()
{
    // The sequence waits for the link and the manual group; meanwhile it does not hold the link
    // watchdog, which has to bring the link back.
    if (!canWrite(kManualGroup)) {
        setSequencerBusy(m_state, false);
        return;
    }
    // Raised again on each tick because the waiting branch above may have lowered it.
    // LeaveManualStep is untouched while waiting, so the sequence resumes at the step it had
    // reached.
    setSequencerBusy(m_state, true);
    switch (LeaveManualStep) {
    // One controller write per step, in the order power, gas, power request, with the panel's
    // matching controls locked in the same step.
    case 1:
        showText("MaterialN", " ");
        setEnabled("XPB11", false);
        m_display.setColor("XPB11", ManualPanelColor::Grey);
        ManualPowerOn = false;
        write(kManualGroup, ManualItem::kPowerOnOff, "0");
        m_display.setColor("AVLL1", ManualPanelColor::Red);
        m_display.setColor("Panel34", ManualPanelColor::ButtonFace);
        for (const char* button : {"XPB12", "XPB13", "XPB14"})
            setEnabled(button, false);
        setEnabled("XPB15", false);
        m_display.setColor("XPB15", ManualPanelColor::Grey);
        LeaveManualStep = 2;
        break;
    case 2:
        ManualGasOn = false;
        write(kManualGroup, ManualItem::kEnableGas, "0");
        showText("GasFlow", " ");
        m_display.setColor("GasFlow", ManualPanelColor::InactiveCaption);
        for (const char* upDown : {"UD1", "SX_Cruc", "SY_Cruc", "SZ_Cruc", "UD2", "UD3"})
            setEnabled(upDown, false);
        setPosition("UD3", 0);
        LeaveManualStep = 3;
        break;
    // Handles step 3 and any other value, so an unexpected step still ends the sequence and
    // releases the busy state.
    default:
        ManualPowerRequest = 0.0;
        write(kManualGroup, ManualItem::kPowerRequest, "0");
        showText("SrcPower", "0.0");
        m_scheduler.setPeriod(kLeaveManualJob, 500ms);
        m_scheduler.setEnabled(kLeaveManualJob, false);
        LeaveManualStep = 0;
        setSequencerBusy(m_state, false);
        break;
    }
}

void ManualSourceControl::watchManualMode()
{
    m_display.setColor("Mat_Manual", ManualPanelColor::Green);
    if (m_state.LinkUp)
        showText("JvgLabel189", "Material");
    // While the crucible up-down is locked, before the panel is usable or during a position
    // sequence, the comparison is skipped and CrucFB keeps its colour.
    if (!m_state.Panels.isEnabled("UD1"))
        return;
    if (m_state.Panels.text("Crucible") != m_state.Panels.text("CrucFB") && CruciblePosFeedback) {
        // Flips on each run of this 100 ms job, which makes CrucFB blink red and black until the
        // texts agree.
        m_crucibleBlinkRed = !m_crucibleBlinkRed;
        m_display.setColor("CrucFB", m_crucibleBlinkRed ? ManualPanelColor::Red : ManualPanelColor::Black);
        // The source is not powered while its crucible is not where it was asked to be.
        if (ManualPowerOn) {
            // Clearing the flag first means the write and the panel change happen once per
            // mismatch, not on each later run.
            ManualPowerOn = false;
            write(kManualGroup, ManualItem::kPowerRequest, "0");
            showPowerOff();
        }
    } else {
        m_display.setColor("CrucFB", ManualPanelColor::Green);
    }
}
