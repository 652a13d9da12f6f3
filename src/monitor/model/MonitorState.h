#pragma once

#include <array>
#include <string>

// The deposition monitor's program-wide state: its run flags, the link's state and the monitor
// values start-up reads from the settings file. The app owns the one instance and hands it by
// reference to whoever reads or sets it (the menu timer, Setup, the monitor window).
struct MonitorState
{
    struct Calibration
    {
        double MFC1Size = 0, MFC2Size = 0, MFC1Adj = 0, MFC2Adj = 0, PressureAdj = 0, OMGain = 0,
               OMOffset = 0;
    };

    // Run flags.
    bool ProcessRunning = false;
    bool PredictionRunning = false;
    // The controller link is up (false until the link exists); Setup locks the priority meanwhile.
    bool LinkUp = false;
    // The controller holds the machine's I/O assignment and source/sensor configuration.
    bool ControllerConfigured = false;
    bool WaitingForOpcServer = false;
    bool ManualPanelIsReset = false;
    int SimulationResetTicks = 0;

    // From the settings file.
    int CommMode = 0; // 0 local link, otherwise remote
    std::string RemoteHostName;
    double OMStabilityFactor = 0.0;
    Calibration MonitorCalibration;
    int DataLogMode = 0;
    int MonitorProcessPriority = 0;
    std::array<std::string, 6> UserIONames;
};
