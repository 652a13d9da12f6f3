#pragma once

#include <functional>
#include <string>

struct MonitorState;

// The process page's manual entries: the manual thickness target of the current layer (the box
// SetTT and its caption NewTT, the override the run reads), Confirm, the two toggles that let the
// next layer keep its crystal or its monitor chip, and Reset Alarm.
//
// The override is the caption, kept in the monitor state where the run reads it: " " means no
// manual target. It stays until the value becomes 0
// again (typed, a change of the start layer, RESET, or the controller's end of a layer).
class ManualTargetEntry
{
public:
    static constexpr double kMaximumKA = 1000.0;
    static constexpr const char* kNoTarget = " ";
    static constexpr const char* kChangeXtal = "Change Xtal";
    static constexpr const char* kKeepXtal = "  Do Not Change              Xtal";
    static constexpr const char* kChangeChip = "        Change           Optical Monitor             Chip";
    static constexpr const char* kKeepChip = "  Do Not Change     Optical Monitor             Chip";

    // `stop` runs the STOP handler (Reset Alarm goes through the stop block).
    ManualTargetEntry(MonitorState& state, std::function<void()> stop);

    // "Enable Manual Entry": the box can be typed in.
    void Enable_MEClick();
    // Every change of the box, in kA: kept within 0 to 1000 with three decimals; the caption
    // becomes the value as "0.000", or " " for 0.
    void SetTTChange(double valueKA);
    // Confirm: the box and Confirm are disabled; the typed target stays.
    void ConfirmClick();
    // A change of the start layer (or of the optical-monitor test's start layer) discards a typed
    // target and disables the box.
    void StartLayerChange();
    // The target set back to 0 (RESET, the controller's end of a layer).
    void clearTarget();
    // START and RESUME: a target typed but not confirmed is dropped before the run reads it.
    void startPressed();

    // The toggles; a second press restores the first caption.
    void PrS_CXtalClick();
    void PrS_COMCClick();
    const std::string& crystalCaption() const { return m_crystalCaption; }
    const std::string& chipCaption() const { return m_chipCaption; }
    // The next layer's planned change goes ahead; the re-arm puts the caption back once a layer has
    // taken the choice, so that "do not change" applies to one layer.
    bool crystalChangeArmed() const { return m_crystalCaption == kChangeXtal; }
    bool chipChangeArmed() const { return m_chipCaption == kChangeChip; }
    void rearmCrystalChange() { m_crystalCaption = kChangeXtal; }
    void rearmChipChange() { m_chipCaption = kChangeChip; }

    // Reset Alarm: only while STOP is disabled, asks the stop block to reset the controller's alarm
    // and runs STOP. False, and nothing happens, while STOP is enabled.
    bool Res_AlarmClick(bool stopEnabled);

    double SetTT() const { return m_value; }
    const std::string& NewTT() const;
    bool SetTTEnabled() const { return m_boxEnabled; }
    // Confirm is offered while the box is open and holds a target (the menu timer's rule); the
    // window sets what the timer decided.
    bool ConfirmEnabled() const { return m_confirmEnabled; }
    void setConfirmEnabled(bool enabled) { m_confirmEnabled = enabled; }
    bool confirmAvailable() const { return m_boxEnabled && NewTT() != kNoTarget; }

private:
    MonitorState& m_state;
    std::function<void()> m_stop;
    double m_value = 0.0;
    bool m_boxEnabled = false;
    bool m_confirmEnabled = false;
    std::string m_crystalCaption = kChangeXtal;
    std::string m_chipCaption = kChangeChip;
};
