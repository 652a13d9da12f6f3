#pragma once

#include "link/LinkEndpoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class SerialPort;

// Where the monitor's links go: the socket names of the controller simulator and the companion
// server (the shipped names unless a test names others), the port on which the simulator answers
// the network check and the remote companion server's port, and the serial port to the controller
// (empty: the system's port, which the window sets up from the settings).
struct MonitorLinkSetup
{
    std::string controllerSocketName = svlink::kControllerSocketName;
    std::string companionSocketName = svlink::kCompanionSocketName;
    std::uint16_t controllerProbePort = svlink::kControllerProbePort;
    std::uint16_t companionTcpPort = svlink::kCompanionTcpPort;
    std::function<std::unique_ptr<SerialPort>()> makeSerialPort;
};
