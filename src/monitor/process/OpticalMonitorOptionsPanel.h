#pragma once

#include <QFrame>

#include <array>
#include <functional>

class OpticalMonitorCalibration;
class OpticalMonitorOptions;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

// The optical-monitor page's switches (Terminate, Cycles, Auto) as a row, and its "Options" and
// "Calibrate" tabs added to the page's tab control, over the window's OpticalMonitorOptions and
// OpticalMonitorCalibration.
class OpticalMonitorOptionsPanel : public QFrame
{
public:
    // `extrapolation` is the page's factor edit (SpinE2); `tabs` gets the two tabs.
    OpticalMonitorOptionsPanel(OpticalMonitorOptions& options, OpticalMonitorCalibration& calibration,
                               QSpinBox* extrapolation, QTabWidget* tabs, QWidget* parent);

    void OM_StopClick();
    void Skip_CyclesClick();
    void Auto_TermClick();
    void SpinE2Change();
    void RadioGClick();
    // The noise item chosen elsewhere, shown without running this list's own rule.
    void showNoiseChoice(int item);
    void RateDisturbClick();
    // The controller's mode changes: no signal noise and no rate disturbance, each through its
    // control's own rule.
    void resetSimulationOptions();
    // The layer preparation's check state of the two boxes; clearing "Auto" this way asks nothing.
    void showTerminationBoxes(bool autoTermination, bool cycles);
    void OM_MaxSChange();
    void OM_MinSChange();
    void OM_SetSChange();
    void OM_CalibClick();
    // The calibration's values and displays in the edits.
    void refreshCalibration();
    // The raw reading and the signal as the status decoding writes them.
    void showOmReference(const QString& text);
    void showOmSignal(const QString& text);

    // Whether the controller's simulation indicator is shown.
    std::function<bool()> simulationShown;
    // The noise item chosen here, for the error analysis page's own choice; may be empty.
    std::function<void(int item)> onNoiseChoice;
    // Where the switches put the focus afterwards (the last-turning-point display); may be null.
    QWidget* focusAfterSwitch = nullptr;

    QPushButton* OM_Stop = nullptr;
    QCheckBox* Skip_Cycles = nullptr;
    QCheckBox* Auto_Term = nullptr;
    QWidget* OptionsTab = nullptr;
    QLabel* PolyET = nullptr;
    QButtonGroup* RadioG = nullptr;
    QCheckBox* RateDisturb = nullptr;
    QWidget* CalibrateTab = nullptr;
    QLabel* OM_RefS = nullptr;
    QDoubleSpinBox* OM_SetS = nullptr;
    QDoubleSpinBox* OM_MaxS = nullptr;
    QDoubleSpinBox* OM_MinS = nullptr;
    QLabel* OM_SRes = nullptr;
    QPushButton* OM_Calib = nullptr;
    QLabel* OM_SignalP = nullptr;

private:
    void buildOptionsTab(QTabWidget* tabs);
    void buildCalibrateTab(QTabWidget* tabs);
    bool ask(const char* text);
    void setBox(QCheckBox* box, bool checked);
    void afterSwitch();

    OpticalMonitorOptions& m_options;
    OpticalMonitorCalibration& m_calibration;
    QSpinBox* m_extrapolation;
};
