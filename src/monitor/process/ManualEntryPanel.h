#pragma once

#include <QFrame>

#include <functional>
#include <string>

class ManualTargetEntry;
class QDoubleSpinBox;
class QPushButton;

// The process page's manual entries over the window's ManualTargetEntry: "Enable Manual Entry",
// the target box SetTT with Confirm, the crystal-change and chip-change toggles and Reset Alarm.
class ManualEntryPanel : public QFrame
{
public:
    ManualEntryPanel(ManualTargetEntry& entry, QWidget* parent);

    void Enable_MEClick();
    void SetTTChange(double valueKA);
    void ConfirmClick();
    void StartLayerChange();
    void PrS_CXtalClick();
    void PrS_COMCClick();
    void Res_AlarmClick();
    // The target set back to 0 (RESET, the controller's end of a layer).
    void clearTarget();
    // START and RESUME: a target typed but not confirmed is dropped.
    void startPressed();
    // Shows the entry's state in the controls.
    void refresh();

    // A caption as the buttons show it: each run of two or more blanks starts a new line.
    static QString shownOnLines(const std::string& caption);

    // Called after every change of the target caption (NewTT); may be empty.
    std::function<void()> onTargetChanged;
    // Whether the STOP button is enabled now.
    std::function<bool()> stopEnabled;
    // Whether the run's phase allows Confirm now (it shows the refusal when not); may be empty.
    std::function<bool()> confirmAllowed;

    QPushButton* Enable_ME = nullptr;
    QDoubleSpinBox* SetTT = nullptr;
    QPushButton* Confirm = nullptr;
    QPushButton* PrS_CXtal = nullptr;
    QPushButton* PrS_COMC = nullptr;
    QPushButton* Res_Alarm = nullptr;

private:
    void targetChanged();

    ManualTargetEntry& m_entry;
};
