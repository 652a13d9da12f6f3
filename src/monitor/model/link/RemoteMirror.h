#pragma once

#include "common/RunPhase.h"
#include "link/OpcClient.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/link/RemoteCommands.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

class Clock;
class TimerScheduler;
struct MonitorState;

// What the driving monitor publishes of its run besides the controller's items: the layer, the
// optical-monitor signal last plotted, the run panels' captions and its run buttons.
struct RunMirrorInputs
{
    int currentLayer = 0;
    double omSignalPlotted = 0.0;
    // Process time, layer number, source, layer material, state, state time, layer time.
    std::string processTime, layerNumber, source, material, state, stateTime, layerTime;
    std::string startCaption = "START";
    std::string pressure, gas1, gas2;
    bool startEnabled = false, resetEnabled = false, stopEnabled = false;
};

// What the mirror publishes: the run's layer and optical signal, its state text and the run panels'
// read-outs from the monitor state, and the buttons. Before a layer's preparation has shown them,
// the layer number and source mirror the layer of an automatic run and the layer's source while a
// run is in progress, blank otherwise; other read-outs not shown yet read blank.
RunMirrorInputs collectRunMirrorInputs(const MonitorState& state, const RunButtons& buttons);

// The driving monitor's START, RESET and STOP, and whether the run's verdict allows each now.
struct RunControlCommands
{
    std::function<bool()> startAllowed, resetAllowed, stopAllowed;
    std::function<void()> start, reset, stop;
};

// The driving monitor's window as the remote commands show on it: a command the session ran, and
// the remote-command list's changed rows.
class RunMirrorWindow
{
public:
    virtual ~RunMirrorWindow() = default;
    // The session ran a remote command; `failure` is the error it ended with, or empty.
    virtual void showRemoteCommandRun(RemoteCommand command, const std::string& failure) = 0;
    virtual void showFlagRow(int row) = 0;
};

// The remote-server mirror and the remote commands. Every 800 ms while the companion client's
// group 0 is connected the mirror writes the run state to it for remote monitors to read. Remote
// clients set the companion's command flags to "1"; their data changes land in three rows, and
// every 300 ms the command job takes a row reading "1": it writes "0" back and runs the command,
// but only while the run's verdict allows it (which the local button shows).
class RemoteMirror
{
public:
    static constexpr const char* kCommandJob = "RemoteCommands";
    static constexpr int kMirrorItems = 128;

    // Adds the mirror job (off until the companion connects) and the command job (on), and takes
    // the companion's flag group data changes.
    RemoteMirror(MonitorState& state, TimerScheduler& scheduler, const Clock& clock, OpcClient& companion,
                 std::function<RunMirrorInputs()> inputs, RunControlCommands commands);

    void mirrorTick();
    void flagChanged(int index, const std::string& value, ItemQuality quality, ItemClock::time_point stamp);
    void commandTick();

    // The flag rows of the remote-command list: START, RESET, STOP.
    const ItemListRow& flagRow(int index) const { return m_flags[std::size_t(index)]; }
    // Called after a flag row changed.
    std::function<void(int row)> onFlagRowChanged;

private:
    void log(const std::string& line);

    MonitorState& m_state;
    const Clock& m_clock;
    OpcClient& m_companion;
    std::function<RunMirrorInputs()> m_inputs;
    RunControlCommands m_commands;
    std::array<ItemListRow, 3> m_flags;
    // A row whose acknowledgement waits for the flag group was logged once.
    std::array<bool, 3> m_waitLogged{};
};
