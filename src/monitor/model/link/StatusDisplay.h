#pragma once

#include <string>

// The monitor window's side of the status decoding: the displays it writes. The window implements
// it; tests record the calls.
class StatusDisplay
{
public:
    virtual ~StatusDisplay() = default;

    // The manual panel's read-outs are blanked (the controller is not in manual mode).
    virtual void blankManualDisplays() = 0;
    // The pressure read-out.
    virtual void showPressure(const std::string& text) = 0;
    // The optical monitor's raw reading and its signal in percent (" " when not calibrated).
    virtual void showOmReference(const std::string& text) = 0;
    virtual void showOmSignal(const std::string& text) = 0;
    // The gas flow controllers' control voltages, gas 1 or 2.
    virtual void showControlVoltage(int gas, const std::string& text) = 0;
    // The controller's simulation indicator and the run-mode menu caption.
    virtual void showControllerSimulation(bool simulation) = 0;
    // The controller stopped the run by itself: START offers "RESUME", RESET enabled, STOP not.
    virtual void showControllerStop() = 0;
    // The manual target of the layer is set back to 0.
    virtual void clearManualTarget() = 0;
    // A crystal sensor's position label (sensor 1 to 4).
    virtual void showSensorPosition(int sensor, const std::string& text, bool enabled) = 0;
    // A crystal switch button (sensor 1 to 4).
    virtual void enableCrystalSwitch(int sensor, bool enabled) = 0;
    // A note for the operator about the controller, shown where the window shows its notes.
    virtual void showControllerNote(const std::string&) {}
};
