#pragma once

#include "link/LinkEndpoint.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Clock;
struct MainMenuItems;
struct MonitorState;
class SerialPort;
class LayerInformationWindow;
class MonitorWindowLinks;
struct MonitorLinkSetup;

// What the app hands a new monitor window: the monitor's state and clock it owns, the main
// window's menus the monitor switches, the window size of the settings, and the link set-up: the
// socket names of the controller simulator and the companion server (the shipped names unless a
// test names others), the port on which the simulator answers the network check and the remote
// companion server's port.
struct MonitorWindowHost
{
    MonitorState* state = nullptr;
    const Clock* clock = nullptr;
    MainMenuItems* menus = nullptr;
    QSize windowSize;
    // The main window's pending child caption: the notes editor's default file name.
    QString notesFileName;
    std::string controllerSocketName = svlink::kControllerSocketName;
    std::string companionSocketName = svlink::kCompanionSocketName;
    std::uint16_t controllerProbePort = svlink::kControllerProbePort;
    // The TCP port of the companion server on a remote host (remote mode).
    std::uint16_t companionTcpPort = svlink::kCompanionTcpPort;
    // The serial port to the controller; empty: the system's serial port named in the settings.
    std::function<std::unique_ptr<SerialPort>()> makeSerialPort;
    // The program's Layer Information window; without it a label click shows nothing.
    std::function<LayerInformationWindow*()> layerInformation;
    // The monitor session and its links for the set-up given, made afresh for each new window and
    // kept by their owner (the app's runtime) after the window has gone.
    std::function<MonitorWindowLinks&(const Clock&, const MonitorLinkSetup&)> openRuntime;
};
