/*
 * Works out which manual buttons and lamps the I/O assignment supports, and turns clicks into
 * controller flags or command blocks. Assigned texts are matched against fixed function lists to
 * build a ManualPanelMap, which click() consults before anything else. An accepted click then
 * starts a lock-out and hands its command to the sequencer. Two scheduler jobs serve as the
 * lock-outs, one for the panel and one for crystal 1, and their enabled state is the lock itself.
 * The tables are tied together by enumerator order, so a button or lamp can't be moved in one
 * place only.
 */
#include "monitor/model/manual/ManualHardwareControl.h"

#include "monitor/model/JobNames.h"
#include "link/OpcCatalogue.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr ManualButtonKind T = ManualButtonKind::Toggle;
constexpr ManualButtonKind P = ManualButtonKind::Push;

// Indexed by the ManualButton value, so the rows must keep the enum's order. The last text is
// filled only for the six high-voltage and gun buttons, and other code tests it to recognise them.
// The two paired sensor shutters have no flag, because click() starts a command block for them.
constexpr std::array<ManualButtonSpec, kManualButtonCount> kButtons = {{
    {"EG1PBtn", "Power", T, "E-Gun 1 Power Control", ""},
    {"EG1HVBtn", "High Voltage", P, "E-Gun 1 HV ON", "E-Gun 1 HV OFF Enable"},
    {"EG1GBtn", "Gun", P, "E-Gun 1 Gun ON", "E-Gun 1 Gun OFF Enable"},
    {"EG1SBtn", "Sweep", T, "E-Gun 1 Sweep Control", ""},
    {"EG2PBtn", "Power", T, "E-Gun 2 Power Control", ""},
    {"EG2HVBtn", "High Voltage", P, "E-Gun 2 HV ON", "E-Gun 2 HV OFF Enable"},
    {"EG2GBtn", "Gun", P, "E-Gun 2 Gun ON", "E-Gun 2 Gun OFF Enable"},
    {"EG2SBtn", "Sweep", T, "E-Gun 2 Sweep Control", ""},
    {"EG3PBtn", "Power", T, "E-Gun 3 Power Control", ""},
    {"EG3HVBtn", "High Voltage", P, "E-Gun 3 HV ON", "E-Gun 3 HV OFF Enable"},
    {"EG3GBtn", "Gun", P, "E-Gun 3 Gun ON", "E-Gun 3 Gun OFF Enable"},
    {"EG3SBtn", "Sweep", T, "E-Gun 3 Sweep Control", ""},
    {"User1Btn", "User 1", T, "User Output 1", ""},
    {"User2Btn", "User 2", T, "User Output 2", ""},
    {"User3Btn", "User 3", T, "User Output 3", ""},
    {"User4Btn", "User 4", T, "User Output 4", ""},
    {"User5Btn", "User 5", T, "User Output 5", ""},
    {"User6Btn", "User 6", T, "User Output 6", ""},
    {"PumpDBtn", "Pump Down", P, "Pump Down", ""},
    {"StandbyBtn", "Standby", P, "System Standby", ""},
    {"IonGBtn1", "Ion Gauge", P, "Ion Gauge On/Off", ""},
    {"IADPBtn1", "IAD Power", T, "IAD Power", ""},
    {"Src1SBtn", "Shutter", T, "Source 1 Shutter", ""},
    {"Src2SBtn", "Shutter", T, "Source 2 Shutter", ""},
    {"Src3SBtn", "Shutter", T, "Source 3 Shutter", ""},
    {"Src4SBtn", "Shutter", T, "Source 4 Shutter", ""},
    {"Src5SBtn", "Shutter", T, "Source 5 Shutter", ""},
    {"Src6SBtn", "Shutter", T, "Source 6 Shutter", ""},
    {"Xtal1SBtn", "Shutter", T, "Sensor 1 Shutter", ""},
    {"Xtal2SBtn", "Shutter", T, "Sensor 2 Shutter", ""},
    {"Xtal3SBtn", "Shutter", T, "Sensor 3 Shutter", ""},
    {"Xtal4SBtn", "Shutter", T, "Sensor 4 Shutter", ""},
    {"Xtal12SBtn", "Shutter", T, "", ""},
    {"Xtal34SBtn", "Shutter", T, "", ""},
    {"MFC1Btn", "On/Off", T, "Gas 1 On/Off", ""},
    {"MFC2Btn", "On/Off", T, "Gas 2 On/Off", ""},
    {"IonGBtn2", "Ion Gauge", P, "Ion Gauge On/Off", ""},
    {"IADPBtn2", "IAD Power", T, "IAD Power", ""},
    {"OMCCBtn", "Chip Change", P, "OM Chip Change", ""},
}};

// Indexed by ManualLed. The first 22 places, up to IADPLed1, match the button table's first 22;
// click() and mapManualPanel count on this for the gun lamps.
constexpr std::array<const char*, kManualLedCount> kLedNames = {
    "EG1PLed",  "EG1HVLed", "EG1GLed",  "EG1SLed",    "EG2PLed",  "EG2HVLed", "EG2GLed",  "EG2SLed",
    "EG3PLed",  "EG3HVLed", "EG3GLed",  "EG3SLed",    "User1Led", "User2Led", "User3Led", "User4Led",
    "User5Led", "User6Led", "PumpDLed", "StandbyLed", "IonGLed1", "IADPLed1", "IonGLed2", "IADPLed2",
};

// An output function, its map entry and its button.
struct OutputFunction
{
    // Compared whole with a row's text, so a difference in case or spacing means no match.
    std::string text;
    // Index into ManualOutputMap: four for each gun, then the user outputs from 12 and the rest
    // from 18.
    int entry;
    ManualButton button;
};

// No range check: the caller must keep the offset within a run of consecutive enumerators.
ManualButton buttonAt(ManualButton first, int offset)
{
    return static_cast<ManualButton>(static_cast<int>(first) + offset);
}

ManualLed ledAt(ManualLed first, int offset)
{
    return static_cast<ManualLed>(static_cast<int>(first) + offset);
}

std::string gunText(int gun, const char* suffix)
{
    return "E-Gun " + std::to_string(gun) + " " + suffix;
}

// Built once at first use and constant afterwards. The order of the list doesn't matter, since
// each function carries its own map entry.
const std::vector<OutputFunction>& outputFunctions()
{
    static const std::vector<OutputFunction> functions = [] {
        std::vector<OutputFunction> f;
        // High voltage and gun are listed by their OFF-E outputs; mapManualPanel looks up the
        // matching ON outputs separately.
        const char* const suffixes[] = {"Power", "HV-OFF-E", "Gun-OFF-E", "Sweep"};
        for (int gun = 1; gun <= 3; ++gun)
            for (int k = 0; k < 4; ++k) {
                // Gun 2 with k = 1 gives entry 5, and five places after EG1PBtn is EG2HVBtn.
                const int entry = 4 * (gun - 1) + k;
                f.push_back({gunText(gun, suffixes[k]), entry, buttonAt(ManualButton::EG1PBtn, entry)});
            }
        for (int n = 0; n < 6; ++n)
            f.push_back(
                {"User Output " + std::to_string(n + 1), 12 + n, buttonAt(ManualButton::User1Btn, n)});
        f.push_back({"Pump Down", 18, ManualButton::PumpDBtn});
        f.push_back({"System Standby", 19, ManualButton::StandbyBtn});
        f.push_back({"Ion Gauge", 20, ManualButton::IonGBtn1});
        f.push_back({"IAD Power", 21, ManualButton::IADPBtn1});
        f.push_back({"Gas 1 On/Off", 22, ManualButton::MFC1Btn});
        f.push_back({"Gas 2 On/Off", 23, ManualButton::MFC2Btn});
        return f;
    }();
    return functions;
}

// Relay functions by map entry.
const std::vector<std::pair<std::string, ManualButton>>& relayFunctions()
{
    // The position in this list is the index into ManualRelayMap: sources 0 to 5, single sensors 6
    // to 9, sensor pairs 10 and 11, then the rest up to 16. Inserting a function in the middle
    // shifts the entries after it.
    static const std::vector<std::pair<std::string, ManualButton>> functions = [] {
        std::vector<std::pair<std::string, ManualButton>> f;
        for (int n = 0; n < 6; ++n)
            f.emplace_back("SRC " + std::to_string(n + 1) + " Shutter", buttonAt(ManualButton::Src1SBtn, n));
        for (int n = 0; n < 4; ++n)
            f.emplace_back("Xtal " + std::to_string(n + 1) + " Shutter",
                           buttonAt(ManualButton::Xtal1SBtn, n));
        f.emplace_back("Xtal 1&2 Shutter", ManualButton::Xtal12SBtn);
        f.emplace_back("Xtal 3&4 Shutter", ManualButton::Xtal34SBtn);
        f.emplace_back("Gas 1 On/Off", ManualButton::MFC1Btn);
        f.emplace_back("Gas 2 On/Off", ManualButton::MFC2Btn);
        // Ion gauge and IAD power have a second button for the relay, whereas the gas buttons are
        // shared with the output functions and become usable through either table.
        f.emplace_back("Ion Gauge", ManualButton::IonGBtn2);
        f.emplace_back("IAD Power", ManualButton::IADPBtn2);
        f.emplace_back("OM Actuator", ManualButton::OMCCBtn);
        return f;
    }();
    return functions;
}

// The input functions that mark lamps, in the list's order, each with its lamps.
struct InputFunction
{
    std::string text;
    ManualLed led;
    // An int rather than a ManualLed, so that -1 can stand for no lamp.
    int secondLed; // the other lamp of the ion gauge and IAD power, else -1
};

const std::vector<InputFunction>& inputFunctions()
{
    // A function's position here equals the number of its first lamp, 0 to 21, and mapManualPanel
    // uses that position as the index into inputOfLed.
    static const std::vector<InputFunction> functions = [] {
        std::vector<InputFunction> f;
        const char* const suffixes[] = {"Power", "HV", "Gun", "Sweep"};
        for (int gun = 1; gun <= 3; ++gun)
            for (int k = 0; k < 4; ++k)
                f.push_back({gunText(gun, suffixes[k]), ledAt(ManualLed::EG1PLed, 4 * (gun - 1) + k), -1});
        for (int n = 0; n < 6; ++n)
            f.push_back({"User Input " + std::to_string(n + 1), ledAt(ManualLed::User1Led, n), -1});
        f.push_back({"Pump Down", ManualLed::PumpDLed, -1});
        f.push_back({"System Standby", ManualLed::StandbyLed, -1});
        f.push_back({"Ion Gauge", ManualLed::IonGLed1, static_cast<int>(ManualLed::IonGLed2)});
        f.push_back({"IAD Power", ManualLed::IADPLed1, static_cast<int>(ManualLed::IADPLed2)});
        return f;
    }();
    return functions;
}

std::size_t at(ManualButton b)
{
    return static_cast<std::size_t>(b);
}

// The first output row holding the text, or 0.
int firstOutputRow(const IoAssignmentTables& io, const std::string& text)
{
    // Rows count from 1, which leaves 0 free to mean "not found".
    for (int row = 1; row <= IoAssignmentTables::rowCount(IoTable::Outputs); ++row)
        if (io.text(IoTable::Outputs, row) == text)
            return row;
    return 0;
}

} // namespace

const ManualButtonSpec& manualButtonSpec(ManualButton button)
{
    return kButtons[at(button)];
}

const char* manualLedName(ManualLed led)
{
    return kLedNames[static_cast<std::size_t>(led)];
}

// Inputs are read before outputs, because the check of the high-voltage and gun outputs depends on
// the lamp colours set by the first pass. Texts that match no function are passed over.
ManualPanelMap mapManualPanel(const IoAssignmentTables& io)
{
    ManualPanelMap map;
    // Grey marks a lamp without an assigned input; red, set below, is the off colour of one that
    // has an input.
    map.ledOffColor.fill(kManualGrey);
    const auto& inputs = inputFunctions();
    for (int row = 1; row <= IoAssignmentTables::rowCount(IoTable::Inputs); ++row) {
        const std::string text = io.text(IoTable::Inputs, row);
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            if (inputs[k].text != text)
                continue;
            map.ledOffColor[static_cast<std::size_t>(inputs[k].led)] = kManualRed;
            if (inputs[k].secondLed >= 0)
                map.ledOffColor[static_cast<std::size_t>(inputs[k].secondLed)] = kManualRed;
            // The search doesn't stop at a match, so when a text is assigned to several rows the
            // last row is kept. The output and relay passes behave the same way.
            map.inputOfLed[k] = row;
        }
    }

    for (int row = 1; row <= IoAssignmentTables::rowCount(IoTable::Outputs); ++row) {
        const std::string text = io.text(IoTable::Outputs, row);
        for (const OutputFunction& f : outputFunctions()) {
            if (f.text != text)
                continue;
            if (manualButtonSpec(f.button).flagWhileOn[0] != '\0') {
                // High voltage and gun: the OFF-E output needs its ON output and its feedback.
                const int gun = f.entry / 4 + 1;
                // Entry 5 is gun 5 / 4 + 1 = 2 with remainder 1, high voltage; entry 6 is the same
                // gun with remainder 2, the gun switch.
                const bool hv = f.entry % 4 == 1;
                // The gun lamps are numbered like the gun entries, so the entry is also the lamp's
                // offset.
                const ManualLed feedback = ledAt(ManualLed::EG1PLed, f.entry);
                if (map.offColor(feedback) != kManualRed ||
                    firstOutputRow(io, gunText(gun, hv ? "HV-ON" : "Gun-ON")) == 0)
                    continue;
            }
            // Reached for a high-voltage or gun button only when both its feedback input and its
            // ON output are assigned; otherwise this row leaves the button as it was.
            map.usable[at(f.button)] = true;
            map.ManualOutputMap[static_cast<std::size_t>(f.entry)] = row;
        }
    }

    const auto& relays = relayFunctions();
    for (int row = 1; row <= IoAssignmentTables::rowCount(IoTable::Relays); ++row) {
        const std::string text = io.text(IoTable::Relays, row);
        for (std::size_t k = 0; k < relays.size(); ++k) {
            if (relays[k].first != text)
                continue;
            map.usable[at(relays[k].second)] = true;
            map.ManualRelayMap[k] = row;
        }
    }
    return map;
}

ManualHardwareControl::ManualHardwareControl(MonitorState& state, TimerScheduler& scheduler,
                                             CommandSequencer& sequencer)
    : m_state(state), m_scheduler(scheduler), m_sequencer(sequencer)
{
    // Until MapManualPanelInputs is called, buttons show as silver and lamps have the grey off
    // colour.
    m_colors.fill(ManualButtonColor::Silver);
    m_map.ledOffColor.fill(kManualGrey);
    // Both jobs call back into this object, so it must stay alive as long as the scheduler can run
    // them.
    m_scheduler.addJob(job::kManualLockout, 1000ms, [this] { endLockout(); });
    m_scheduler.addJob(kCrystal1LockoutJob, 5000ms, [this] { endCrystal1Lockout(); });
}

void ManualHardwareControl::MapManualPanelInputs(const IoAssignmentTables& io)
{
    // The old map is replaced whole, so assignments that are gone don't linger.
    m_map = mapManualPanel(io);
    for (int b = 0; b < kManualButtonCount; ++b) {
        const auto button = static_cast<ManualButton>(b);
        // Red stands for a usable toggle that is off, silver for one without an assignment.
        // Remapping thus puts usable toggles back to red whatever they showed before; push buttons
        // keep their colour.
        if (manualButtonSpec(button).kind == ManualButtonKind::Toggle)
            setColor(button, m_map.isUsable(button) ? ManualButtonColor::Red : ManualButtonColor::Silver);
    }
}

bool ManualHardwareControl::lockedOut() const
{
    return m_scheduler.isEnabled(job::kManualLockout);
}

// Returns whether the click was taken, not whether a flag went out: an unknown controller item
// still gives true. The order of the checks matters, since the crystal 1 switch must be reached
// before the panel's lock-out is tested.
bool ManualHardwareControl::click(ManualButton b)
{
    if (!m_map.isUsable(b))
        return false;
    // The sensor 1&2 shutter is crystal 1's switch, with that switch's own lock-out.
    if (b == ManualButton::Xtal12SBtn)
        return crystalSwitch1();
    if (lockedOut())
        return false;
    // Must come before the lock-out is started below: crystalSwitch starts it itself and would
    // refuse if it were already running.
    if (b == ManualButton::Xtal34SBtn)
        return crystalSwitch3();
    m_scheduler.start(job::kManualLockout);
    const ManualButtonSpec& spec = manualButtonSpec(b);
    // A push button sends 1 each time; what varies for high voltage and gun is the flag. With its
    // lamp lit, EG1HVBtn sends "E-Gun 1 HV OFF Enable", otherwise "E-Gun 1 HV ON".
    int value = 1;
    std::string flag = spec.flag;
    if (spec.kind == ManualButtonKind::Toggle) {
        // A red toggle is off, so the click asks for 1; any other colour asks for 0. The colour
        // isn't changed here.
        value = color(b) == ManualButtonColor::Red ? 1 : 0;
    } else if (spec.flagWhileOn[0] != '\0') {
        // The high-voltage and gun lamps sit at the buttons' places in the lamp list.
        if (ledOn(static_cast<ManualLed>(static_cast<int>(b))))
            flag = spec.flagWhileOn;
    }
    SendManualFlag(flag, value);
    return true;
}

bool ManualHardwareControl::SendManualFlag(const std::string& name, int value)
{
    const int item = opcItemIndex(OpcClientKind::Controller, 6, kFlagPrefix + name);
    // A negative index means the catalogue has no such item. The user gets a message, and the
    // state keeps the last flag that had one.
    if (item < 0) {
        m_state.Messages.note("Manual flag not sent: the controller has no item " +
                                     std::string(kFlagPrefix) + name);
        return false;
    }
    // Value and item are recorded as a pair before the sequencer gets them.
    m_state.ManualFlagValue = value;
    m_state.ManualFlagItem = item;
    m_sequencer.sendManualFlag(item, value);
    return true;
}

// Neither tests nor starts the panel's lock-out: crystal 1 can be switched while the other buttons
// are locked, and they stay free during its own longer lock.
bool ManualHardwareControl::crystalSwitch1()
{
    if (m_scheduler.isEnabled(kCrystal1LockoutJob))
        return false;
    m_scheduler.start(kCrystal1LockoutJob);
    m_sequencer.startBlock(CommandBlock::CrystalSwitch1);
    return true;
}

bool ManualHardwareControl::crystalSwitch3()
{
    return crystalSwitch(3);
}

// Takes crystals 1 to 4; another number returns false and starts nothing. Crystals 2 to 4 share
// the panel's lock-out with the ordinary buttons.
bool ManualHardwareControl::crystalSwitch(int crystal)
{
    if (crystal == 1)
        return crystalSwitch1();
    // Starts at crystal 2, so crystal 3 uses index 1. The range test below must stay ahead of the
    // lookup.
    static constexpr CommandBlock kBlocks[] = {CommandBlock::CrystalSwitch2, CommandBlock::CrystalSwitch3,
                                               CommandBlock::CrystalSwitch4};
    if (crystal < 2 || crystal > 4 || lockedOut())
        return false;
    m_scheduler.start(job::kManualLockout);
    m_sequencer.startBlock(kBlocks[crystal - 2]);
    return true;
}

bool ManualHardwareControl::crystal1LockedOut() const
{
    return m_scheduler.isEnabled(kCrystal1LockoutJob);
}

void ManualHardwareControl::endLockout()
{
    // Disabling the job is what releases the panel, as lockedOut() reads nothing else.
    m_scheduler.setEnabled(job::kManualLockout, false);
}

void ManualHardwareControl::endCrystal1Lockout()
{
    // Released before the callback runs, so a handler that checks crystal1LockedOut() or switches
    // again finds the lock open.
    m_scheduler.setEnabled(kCrystal1LockoutJob, false);
    if (onCrystal1Released)
        onCrystal1Released();
}
