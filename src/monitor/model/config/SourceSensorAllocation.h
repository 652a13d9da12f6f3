#pragma once

#include "monitor/model/config/IoAssignmentTables.h"

#include <array>
#include <functional>
#include <span>
#include <string>

// The controls of the "Sources" and "Sensors && Timers" pages that claim controller channels, and
// their click handlers. Every option writes its function text into free rows of the output, input
// or relay table, shows the claimed row numbers in its channel labels and gives the rows back when
// it is cleared. When too few rows are free it warns and puts the control back.
//
// As on the pages, setting a control by program runs its handler when the state changes, and the
// handlers rely on that chain (a head type clears the shutter box, whose handler frees its relay).
// The set* functions are what a click or a loader does; the *Clicked functions run a handler on
// the current state, for loaders that wrote the tables first.
//
//   SourceSensorAllocation allocation(tables);
//   allocation.onWarning = [](const std::string& text) { showWarning(text); };
//   allocation.setPositions(0, 3);   // source 1 at "16" positions: four "SRC 1 SET Pos" outputs
//   allocation.setFeedback(0, true); // one "SRC 1 READ Pos" input
//   allocation.setSingle(0, false);  // four bit-coded inputs
class SourceSensorAllocation
{
public:
    static constexpr int kSources = 6;
    static constexpr int kSensors = 4;
    static constexpr double kDefaultRelayTime = 1.0;

    // A channel-number label: the claimed row, or "X" when nothing is claimed.
    struct Label
    {
        std::string text = "X";
        bool enabled = false;
    };
    struct Check
    {
        bool checked = false;
        bool enabled = true;
    };

    struct Source
    {
        int positions = 0;      // "Crucible Positions": 0..5 for "1", "4", "8", "16", "32", "64"
        int controlVoltage = 0; // "Control Voltage [V]": 0..2 for "10", "5", "2.5"; claims nothing
        Check feedback{false, false};
        Check single{false, false};
        Check shutter;
        // Captions "Position Outputs", "Position Feedback", "Single", "Position Inputs".
        bool outputsCaption = false;
        bool feedbackCaption = false;
        bool singleCaption = false;
        bool inputsCaption = false;
        std::array<Label, 6> outputs;
        std::array<Label, 6> inputs;
        Label shutterLabel;
    };

    struct Sensor
    {
        int head = 0; // 0 "Single Head", 1 "Dual Head", 2 "Multi-Crystal Head"
        Check positionOutputs{false, false};
        Check feedback{false, false};
        Check shutter;
        Check actuatorTime{false, false};
        double relayTime = kDefaultRelayTime;
        bool relayTimeEnabled = false;
        // Captions "Position Outputs", "Position Feedback", "Position Inputs", "DH Shutter" with its
        // "Relay", "Shutter" with its "Relay", and "Relay" with "[sec]" of the actuator.
        bool outputsCaption = false;
        bool feedbackCaption = false;
        bool inputsCaption = false;
        bool dualShutterCaption = false;
        bool shutterCaption = true;
        bool actuatorCaption = false;
        std::array<Label, 3> outputs;
        std::array<Label, 3> inputs;
        Label dualShutterLabel;
        Label shutterLabel;
        Label actuatorLabel;
    };

    struct OpticalMonitor
    {
        Check actuator;
        bool captions = false; // "Relay" and "[sec]"
        Label label;
        Check actuatorTime{false, false};
        double relayTime = kDefaultRelayTime;
        bool relayTimeEnabled = false;
    };

    explicit SourceSensorAllocation(IoAssignmentTables& tables);

    // Receives each refusal's warning text when it happens; unset, warnings are dropped.
    std::function<void(const std::string&)> onWarning;

    const Source& source(int n) const { return m_sources.at(std::size_t(n)); }
    const Sensor& sensor(int m) const { return m_sensors.at(std::size_t(m)); }
    const OpticalMonitor& opticalMonitor() const { return m_om; }
    IoAssignmentTables& tables() { return m_io; }

    // Sources, n = 0..5. Each runs its handler when the state changes.
    void setPositions(int n, int item);
    void setFeedback(int n, bool checked);
    void setSingle(int n, bool checked);
    void setShutter(int n, bool checked);
    void setControlVoltage(int n, int item);
    void positionsClicked(int n);
    void feedbackClicked(int n);
    void singleClicked(int n);
    void shutterClicked(int n);

    // Crystal sensors, m = 0..3; sensors 1 and 2, and 3 and 4, share a dual head.
    void setHead(int m, int item);
    void setSensorPositionOutputs(int m, bool checked);
    void setSensorFeedback(int m, bool checked);
    void setSensorShutter(int m, bool checked);
    void setSensorActuatorTime(int m, bool checked);
    // The timed relay's seconds as the spin edit holds them (no handler of its own here).
    void setSensorRelayTime(int m, double seconds);
    void headClicked(int m);
    void sensorPositionOutputsClicked(int m);
    void sensorFeedbackClicked(int m);
    void sensorShutterClicked(int m);
    void sensorActuatorTimeClicked(int m);

    // The optical-monitor actuator relay and its timed relay.
    void setOmActuator(bool checked);
    void setOmActuatorTime(bool checked);
    void setOmRelayTime(double seconds);
    void omActuatorClicked();
    void omActuatorTimeClicked();

    // Puts the row numbers of the functions the tables hold into the channel labels: the k-th row
    // (top down) holding an option's function into its k-th label. Labels beyond the rows found
    // keep their text. For a loader that wrote the tables itself.
    void showRowNumbers();

    // Texts the handlers write, by source or sensor number 1..6 / 1..4.
    static std::string sourceText(int number, const char* what); // "SRC 3 Shutter"
    static std::string sensorText(int number, const char* what); // "Xtal 2 READ Pos"
    static std::string pairShutterText(int m);                    // "Xtal 1&2 Shutter" for m = 0, 1
    static constexpr const char* kOmActuatorText = "OM Actuator";

private:
    void warn(IoTable table, const std::string& owner);
    std::vector<int> rewrite(IoTable table, const std::string& text, int count);
    // Writes `text` into `count` rows of `table` (rows it held are given back first) and shows the
    // rows in `labels`, the rest cleared; when too few rows are free it warns for `owner` and
    // changes nothing.
    bool claim(IoTable table, const std::string& text, int count, const std::string& owner,
               std::span<Label> labels);
    // Gives back the rows of `table` holding `text` and clears `labels`.
    void release(IoTable table, const std::string& text, std::span<Label> labels);
    void claimSensorActuator(int m);
    // One relay for a checked box, given back for a cleared one; false when refused.
    bool holdRelay(bool checked, const std::string& text, const std::string& owner, Label& label);
    void releaseSensorActuator(int m);

    IoAssignmentTables& m_io;
    std::array<Source, kSources> m_sources;
    std::array<Sensor, kSensors> m_sensors;
    OpticalMonitor m_om;
};
