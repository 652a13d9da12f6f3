#pragma once

#include "link/ControllerItems.h"

#include <array>
#include <functional>
#include <string>

class Clock;
class StatusDisplay;
class TimerScheduler;
struct MonitorState;

// The controller status decoding: every 200 ms it turns the changed items of the controller's
// main group into plant values, run flags and displays, and refreshes the crystal sensors'
// position labels and switch buttons.
//
// A text that is not a number where one is expected, or a counter or timer outside the item's
// type, leaves that item's old value in place and is noted once in the message log; the rest of
// the tick is decoded. A layer end reported while a run is in progress requests next-layer
// sequencing once; the same report delivered again (as a group refresh after a reconnect does) is
// not acted on until the controller has cleared it.
//
// While a lost link's reconnection is being checked (MonitorState::ReconnectCheckPending), the
// controller's run flags below keep their changes untaken: what a controller reports after coming
// back is acted on only once it is known to hold the run's layer.
inline constexpr std::array<int, 3> kRunItemsHeldAtReconnection = {
    StatusItem::kControllerProcessStopped, StatusItem::kProcessRunning, StatusItem::kLayerEnd};

class StatusDecoder
{
public:
    StatusDecoder(MonitorState& state, TimerScheduler& scheduler, const Clock& clock, StatusDisplay& display);

    // One tick of the decoding job.
    void tick();

    // Whether the operator's START (or RESUME) is offered now; the crystal switches are locked
    // while a loaded run sheet's run offers neither. None: START is taken as offered.
    std::function<bool()> startOffered;
    // Called at the end of a tick that took a new controller state, with the run's flags as the
    // tick left them.
    std::function<void()> controllerStateTaken;

    // Whether crystal sensor `sensor`'s (1 to 4) switch button is offered: its head has positions
    // to switch between, the controller holds the machine's source/sensor configuration and START
    // (or RESUME) is offered while a run sheet is loaded. The decoding enables the buttons so.
    bool crystalSwitchOffered(int sensor) const;

    // Scheduler jobs the decoding starts.
    static constexpr const char* kWatchdogJob = "LinkWatchdog";

private:
    // How a crystal sensor holds its crystals (the machine's sensor type item).
    enum class SensorType
    {
        Single,       // "0": one crystal
        TwoPositions, // "1"
        SixPositions, // "2": a carousel
        Unknown,
    };

    bool changed(int item);
    // The flag item reads "True" / "False" (a flag may read neither).
    // The controller's thickness reading is not the run's layer's now.
    bool staleThickness() const;
    bool isTrue(int item) const;
    bool isFalse(int item) const;
    SensorType sensorType(int sensor) const;
    // The item's text as a number; false, with a note the first time, when it is not one. A
    // whole number must also lie within the controller's counter and timer type (unsigned 32-bit).
    bool number(int item, double& value);
    bool wholeNumber(int item, long long& value);
    void noteUnreadable(int item, const char* what = "not a number");
    // The controller reports a configuration stamp other than the file's after it held the file's.
    void noteConfigurationLost(const std::string& what);
    void decodeLayerEnd();
    void showSensorPositions();
    void enableCrystalSwitches();
    // The source/sensor stamp indicator is lit: the link is up and the controller holds the
    // machine file's source/sensor configuration.
    bool sourceSensorStampLit() const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    StatusDisplay& m_display;
    std::array<bool, 150> m_noted{};
    bool m_layerEndHandled = false;
};
