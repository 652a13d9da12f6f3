#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CommandSequencer;
class IoAssignmentTables;
class TimerScheduler;
struct MonitorState;

// The buttons of the Hardware Control panel, in the panel's order.
enum class ManualButton
{
    EG1PBtn,
    EG1HVBtn,
    EG1GBtn,
    EG1SBtn,
    EG2PBtn,
    EG2HVBtn,
    EG2GBtn,
    EG2SBtn,
    EG3PBtn,
    EG3HVBtn,
    EG3GBtn,
    EG3SBtn,
    User1Btn,
    User2Btn,
    User3Btn,
    User4Btn,
    User5Btn,
    User6Btn,
    PumpDBtn,
    StandbyBtn,
    IonGBtn1,
    IADPBtn1,
    Src1SBtn,
    Src2SBtn,
    Src3SBtn,
    Src4SBtn,
    Src5SBtn,
    Src6SBtn,
    Xtal1SBtn,
    Xtal2SBtn,
    Xtal3SBtn,
    Xtal4SBtn,
    Xtal12SBtn,
    Xtal34SBtn,
    MFC1Btn,
    MFC2Btn,
    IonGBtn2,
    IADPBtn2,
    OMCCBtn,
};
inline constexpr int kManualButtonCount = static_cast<int>(ManualButton::OMCCBtn) + 1;

// The panel's indicator lamps.
enum class ManualLed
{
    EG1PLed,
    EG1HVLed,
    EG1GLed,
    EG1SLed,
    EG2PLed,
    EG2HVLed,
    EG2GLed,
    EG2SLed,
    EG3PLed,
    EG3HVLed,
    EG3GLed,
    EG3SLed,
    User1Led,
    User2Led,
    User3Led,
    User4Led,
    User5Led,
    User6Led,
    PumpDLed,
    StandbyLed,
    IonGLed1,
    IADPLed1,
    IonGLed2,
    IADPLed2,
};
inline constexpr int kManualLedCount = static_cast<int>(ManualLed::IADPLed2) + 1;
// The input functions that mark lamps: one per lamp, the second ion-gauge and IAD lamps sharing
// the first ones' entries.
inline constexpr int kManualInputCount = 22;

// A toggle button shows its hardware's state; a push button sends a request each time.
enum class ManualButtonKind
{
    Toggle,
    Push,
};

// The state colour of a toggle button: unusable, usable and off, on.
enum class ManualButtonColor
{
    Silver,
    Red,
    Green,
};

// What the panel's table says of a button.
struct ManualButtonSpec
{
    const char* name;    // the control's name
    const char* caption; // its text
    ManualButtonKind kind;
    // The flag it sends ("VCX-20.Flag." + flag); the high-voltage and gun buttons send their
    // "ON" flag, or flagWhileOn while their lamp is on; empty for the two dual-head shutters,
    // which run crystal switches instead.
    const char* flag;
    const char* flagWhileOn;
};

const ManualButtonSpec& manualButtonSpec(ManualButton button);
const char* manualLedName(ManualLed led);

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kManualSilver = 0xC0C0C0;
inline constexpr std::uint32_t kManualRed = 0xFF0000;
inline constexpr std::uint32_t kManualGreen = 0x00FF00;
inline constexpr std::uint32_t kManualGrey = 0x808080;

// What the I/O assignment makes of the panel: which output or relay row carries each button's
// function (0: none), which buttons can be used, the lamps' off colours and the input feeding
// each lamp.
struct ManualPanelMap
{
    // Entries 0..23 by output function, entries 0..16 by relay function; rows are 1-based.
    std::array<int, 32> ManualOutputMap{};
    std::array<int, 32> ManualRelayMap{};
    std::array<bool, kManualButtonCount> usable{};
    std::array<std::uint32_t, kManualLedCount> ledOffColor{};
    // The input row assigned to each lamp of the input list (0: none), in the list's order.
    std::array<int, kManualInputCount> inputOfLed{};

    bool isUsable(ManualButton b) const { return usable[static_cast<std::size_t>(b)]; }
    std::uint32_t offColor(ManualLed led) const { return ledOffColor[static_cast<std::size_t>(led)]; }
};

// Builds the map from the output, input and relay tables. A button is usable when its function
// stands on an output or a relay; the high-voltage and gun buttons need their OFF-E output, their
// ON output and their feedback input all assigned. A function in several rows keeps the last row.
ManualPanelMap mapManualPanel(const IoAssignmentTables& io);

// The Hardware Control panel as its logic's owner redraws it: after the map was rebuilt at a
// connection and after the plant-function jobs coloured its buttons.
class ManualHardwareDisplay
{
public:
    virtual ~ManualHardwareDisplay() = default;
    virtual void refreshHardwarePanel() = 0;
};

// The Hardware Control panel's logic: the map of the last connection, the toggle buttons'
// colours, the lamps' states, and the clicks, which send their flag through the command sequencer's
// manual flag block. After each request every button ignores clicks for one second ("ManualLockout").
class ManualHardwareControl
{
public:
    // The crystal 1 switch's own lock-out.
    static constexpr const char* kCrystal1LockoutJob = "Crystal1Lockout";
    static constexpr const char* kFlagPrefix = "VCX-20.Flag.";

    ManualHardwareControl(MonitorState& state, TimerScheduler& scheduler, CommandSequencer& sequencer);

    // Run at each connection: rebuilds the map, every toggle button silver or, when usable, red.
    void MapManualPanelInputs(const IoAssignmentTables& io);
    const ManualPanelMap& map() const { return m_map; }

    // Toggle buttons' colours; the live status views set them from the controller's outputs.
    ManualButtonColor color(ManualButton b) const { return m_colors[static_cast<std::size_t>(b)]; }
    void setColor(ManualButton b, ManualButtonColor c) { m_colors[static_cast<std::size_t>(b)] = c; }
    bool ledOn(ManualLed led) const { return m_ledOn[static_cast<std::size_t>(led)]; }
    void setLedOn(ManualLed led, bool on) { m_ledOn[static_cast<std::size_t>(led)] = on; }

    // A click: ignored (false) while the lock-out runs or the button is not usable; otherwise
    // starts the lock-out and sends the button's flag (or crystal switch). True when a request
    // was made.
    bool click(ManualButton b);
    // Asks the sequencer to set "VCX-20.Flag." + name of group 6 to `value`; false, and nothing is
    // sent, when group 6 has no such item.
    bool SendManualFlag(const std::string& name, int value);
    // The crystal page's switch commands for crystal 1 (own 5 s lock-out) and crystal 3 (the
    // panel's lock-out); false when locked out.
    bool crystalSwitch1();
    bool crystalSwitch3();
    // The switch of crystal 1 to 4: crystal 1 under its own lock-out, the others under the panel's.
    // False, and nothing is sent, when locked out or for another number.
    bool crystalSwitch(int crystal);
    bool crystal1LockedOut() const;
    // Called when crystal 1's lock-out ends; may be empty.
    std::function<void()> onCrystal1Released;

    bool lockedOut() const;
    void endLockout();
    void endCrystal1Lockout();

private:
    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    CommandSequencer& m_sequencer;
    ManualPanelMap m_map;
    std::array<ManualButtonColor, kManualButtonCount> m_colors{};
    std::array<bool, kManualLedCount> m_ledOn{};
};
