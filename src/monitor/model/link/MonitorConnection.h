#pragma once

#include "monitor/model/link/ServerLaunchOutcome.h"

#include <chrono>
#include <functional>
#include <string>

class Clock;
class HostCheck;
class MonitorClients;
class ProcessCheck;
class TimerScheduler;
struct MonitorState;

// The monitor window's side of Connect and Disconnect: what the command reads and shows. The
// window implements it; tests record the calls.
class ConnectionHost
{
public:
    virtual ~ConnectionHost() = default;
    virtual void showWarning(const std::string& text) = 0;
    virtual void showError(const std::string& text) = 0;
    // Shows the password dialog with the two lines; true when it granted user access.
    virtual bool askUserAccess(const std::string& line1, const std::string& line2) = 0;
    // Selects and loads the default machine and opens its first ticked material.
    virtual void loadDefaultMachine() = 0;
    // Maps the Hardware Control panel onto the I/O assignment of the loaded machine.
    virtual void MapManualPanelInputs() = 0;
    // The status bar's text while the server program starts ("" clears it).
    virtual void showStatusText(const std::string& text) = 0;
    // The link shown down by a disconnect: the item list's selection cleared, the machine panel
    // and the link indicator red with "OFF", the state panel "Time Out".
    virtual void showDisconnected() = 0;
    // A line was added to the connection log by the countdown.
    virtual void connectionLogChanged() = 0;
};

// The server program of the controller: whether it is installed, its start, and the process
// priority the Setup chose.
struct ControllerServer
{
    // The program's name for the process check.
    std::string programName;
    std::function<bool()> installed;
    // Starts the program; empty on success, else what went wrong.
    std::function<std::string()> launch;
    // What became of the last start; none: a start without a problem runs.
    std::function<ServerLaunchOutcome()> launchOutcome;
    // Raises the process priority; false when the system refused.
    std::function<bool()> raisePriority;
};

// Connect to Server / Disconnect from Server and the delayed first connect after the server
// program was started (the countdown of eight 500 ms ticks; a start seen to fail ends it at once).
class MonitorConnection
{
public:
    static constexpr const char* kCountdownJob = "ConnectCountdown";
    static constexpr const char* kConnectLockJob = "ConnectLock";
    static constexpr std::chrono::milliseconds kCountdownPeriod{500};
    static constexpr std::chrono::milliseconds kConnectLockPeriod{5000};
    static constexpr int kNetworkTries = 3;

    MonitorConnection(MonitorState& state, MonitorClients& clients, TimerScheduler& scheduler,
                      const Clock& clock, HostCheck& network, ProcessCheck& processes,
                      ControllerServer server, ConnectionHost& host, std::string controllerAddress);

    // The command (also run by the window's Connect and Disconnect buttons and the countdown).
    void ConnectionClick();
    // One tick of the countdown.
    void Timer5Timer();

    int OpcStartWaitTicks = 0;
    bool OpcServerLaunched = false;
    // The machine configuration folder: without any machine in it, Connect names what to make first.
    std::string machineFolder;

    static const char* const kNoDefaultMachineText;
    static const char* const kNoMachineYetText;
    static const char* const kNoNetworkText;
    static const char* const kNotInstalledText;
    static constexpr const char* kStartingText = "Initializing VCX-20 Server - Please wait ...";

private:
    bool controllerAnswers();
    bool machineConfigurationMade() const;
    void connectLocal();
    void disconnectLocal();
    // The countdown's start of the server program, and the look at its outcome on later ticks.
    void launchServer();
    void watchLaunch();
    void serverStartFailed(const std::string& reason);
    void endCountdown();

    MonitorState& m_state;
    MonitorClients& m_clients;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    HostCheck& m_network;
    ProcessCheck& m_processes;
    ControllerServer m_server;
    ConnectionHost& m_host;
    std::string m_address;
    bool m_priorityRefusalLogged = false;
    bool m_launchWatched = false;
    // "Server start failed: " and the reason, shown in the status bar until the next countdown.
    std::string m_startFailure;
};
