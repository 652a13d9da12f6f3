#pragma once

#include <string>

// Whether the controller holds the machine's configuration, list by list: with the link up, a list
// is held when the controller's stamp of it equals the stamp in the machine's source/sensor file.
// The run may use the process groups only when both are. The monitor's session keeps its
// ControllerConfigured flag by this rule and the monitor's configuration page lights its two
// indicators by it; it lives here, below the window folders, so that both read the same rule.
struct ConfigurationHeld
{
    bool ioAssignment = false;
    bool sourceSensorConfig = false;
    bool both() const { return ioAssignment && sourceSensorConfig; }
};

inline ConfigurationHeld configurationHeld(bool linkUp, const std::string& controllerIoStamp,
                                           const std::string& fileIoStamp,
                                           const std::string& controllerConfigStamp,
                                           const std::string& fileConfigStamp)
{
    ConfigurationHeld held;
    held.ioAssignment = linkUp && controllerIoStamp == fileIoStamp;
    held.sourceSensorConfig = linkUp && controllerConfigStamp == fileConfigStamp;
    return held;
}
