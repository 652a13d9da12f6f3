#pragma once

// The monitor's link to a controller simulator on a local socket, in real time as in the program:
// the scheduler driven by its timer, the three clients (no companion server answers), the network
// check on the simulator's probe port and the link jobs; the serial link counts as up.
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "support/SimulatorProcess.h"

#include <cstdint>

struct SimulatorLink
{
    SimulatorLink(const QString& socket, int probePort) : network(static_cast<std::uint16_t>(probePort))
    {
        controller.setLocalSocketName(socket.toStdString());
        companion.setLocalSocketName(uniqueSocketName("nocompanion").toStdString());
        state.SerialLinkUp = true;
    }

    WallClock clock;
    TimerScheduler scheduler{clock};
    SchedulerTimer timer{scheduler, clock};
    SocketOpcClient controller{OpcClientKind::Controller};
    SocketOpcClient companion{OpcClientKind::Companion};
    SocketOpcClient remote{OpcClientKind::Remote};
    TcpProbeCheck network;
    MonitorState state;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    MonitorJobs jobs{state,  scheduler, clock,         controller,  companion,
                     remote, network,   statusDisplay, linkDisplay, "127.0.0.1"};
};
