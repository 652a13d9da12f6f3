#pragma once

#include "link/OpcClient.h"

#include <functional>
#include <optional>
#include <string>

class Clock;
class TimerScheduler;
struct MonitorState;

// The monitor's three item clients: the controller ("Client"), the companion server on this
// computer ("Client2") and the companion server on the remote host ("Client3"). Sets up their
// servers and event handlers by the communication mode, stores the data source's group 0 changes
// in the item cache, logs the connection events and offers the single-item write every command
// goes through.
class MonitorClients
{
public:
    MonitorClients(MonitorState& state, TimerScheduler& scheduler, const Clock& clock, OpcClient& controller,
                   OpcClient& companion, OpcClient& remote);

    // At window creation: servers, hosts and handlers by the communication mode; the data
    // source's group 0 (the controller's in local mode, the remote companion's groups 0 and 1 in
    // remote mode) is the one connected with its client.
    void setUp();

    OpcClient& controller() { return m_controller; }
    OpcClient& companion() { return m_companion; }
    OpcClient& remote() { return m_remote; }

    // Stores one data change of the data source's group 0 in the item cache.
    void ClientGroup0Job(int index, const std::string& value, ItemQuality quality,
                         ItemClock::time_point stamp);

    // Writes one item of a controller group as text; skipped silently while the group is not
    // connected.
    void WriteGroupItem(int group, int index, const std::string& text);
    bool isGroupConnected(int group) const;
    void connectGroup(int group);
    void disconnectGroup(int group);
    // Asks the device for one item of a controller group without waiting; false while the group
    // is not connected. The answer comes to the handler set with onDeviceRead (none from a server
    // that does not answer).
    bool requestDeviceRead(int group, int index);
    void onDeviceRead(std::function<void(int group, int index, const ItemReading& reading)> handler);
    // A second handler for the answers, for the run's own reads (the controller's layer after a
    // reconnection); both handlers see every answer.
    void onRunRead(std::function<void(int group, int index, const ItemReading& reading)> handler);

    // Connection events of the controller client (and of the remote one in remote mode).
    void ClientConnect();
    void ClientDisconnect();
    void ClientServerShutdown(const std::string& reason);

    // Scheduler jobs the connection events start when they are set up.

private:
    std::string stamped(const std::string& prefix) const;
    void dispatchReads();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    OpcClient& m_controller;
    OpcClient& m_companion;
    OpcClient& m_remote;
    std::function<void(int group, int index, const ItemReading& reading)> m_deviceRead;
    std::function<void(int group, int index, const ItemReading& reading)> m_runRead;
};
