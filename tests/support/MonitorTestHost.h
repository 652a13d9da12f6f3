#pragma once

// The host of a monitor window in the window tests: the main window's state and menus, the test's
// clock and a serial cable that is plugged in (a fake port); the controller's and companion's
// socket names and the network-check port when a test gives them, so that tests side by side share
// no server.
#include "app/TMainForm.h"
#include "monitor/process/MonitorWindowHost.h"
#include "monitor/runtime/MonitorRuntime.h"
#include "support/FakeSerialPort.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

inline MonitorWindowHost monitorTestHost(TMainForm& form, const Clock& clock, const QString& controllerSocket = {},
                                         const QString& companionSocket = {},
                                         std::optional<std::uint16_t> probePort = std::nullopt)
{
    MonitorWindowHost host;
    host.state = &form.monitorState();
    host.clock = &clock;
    host.menus = &form;
    if (!controllerSocket.isEmpty())
        host.controllerSocketName = controllerSocket.toStdString();
    if (!companionSocket.isEmpty())
        host.companionSocketName = companionSocket.toStdString();
    if (probePort)
        host.controllerProbePort = *probePort;
    host.makeSerialPort = [] { return std::make_unique<FakeSerialPort>(); };
    host.openRuntime = [&form](const Clock& c, const MonitorLinkSetup& link) -> MonitorRuntime& {
        return form.openMonitorRuntime(c, link);
    };
    return host;
}
