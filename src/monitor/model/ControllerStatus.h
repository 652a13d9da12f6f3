#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// What the status decoding makes of the controller's main group: plant values in their units and
// the controller's state. Times are the monitor clock's milliseconds.
struct ControllerStatus
{
    std::array<std::string, 4> XtalRawFreqText{};
    double RateMeasured = 0.0;      // A/s
    double ThicknessMeasured = 0.0; // kA
    // The controller reports a thickness the run does not take (yet): its return is being checked,
    // or it still reports the older state it came back with. Cleared by the first decoding of the
    // controller's thickness after that, which may come after the check's end.
    bool ThicknessWithheld = false;
    bool ManualSelected = false;
    double ChamberPressure = 0.0;               // Torr
    std::array<double, 2> GasFlowMeasured{};    // sccm, gas 1 and 2
    std::array<double, 3> SourceRateMeasured{}; // A/s, sources X, Y, Z
    std::array<double, 3> SourcePower{};        // %, sources X, Y, Z
    double OMRawSignal = 0.0;                   // volts, 0 to 10
    double OMSignal = 0.0;                      // %
    std::string DMStateText;
    std::chrono::milliseconds DMStateStartTime{0};
    std::int64_t DepositTimer = 0;
    std::chrono::milliseconds ProgramStopTime{0};
    std::chrono::milliseconds ControllerStopTime{0};
    int ProcessStopStep = 0;
    double LayerXtalTarget = 0.0;
    std::array<std::string, 3> SourceActPos{};
    // The controller runs in simulation mode (its indicator is shown).
    bool SimulationMode = false;
    // The crystal sensors' position labels as last shown.
    std::array<std::string, 4> SensorPositionText{"0-0", "0-0", "0-0", "0-0"};
};
