#pragma once

#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/HostCheck.h"
#include "monitor/model/link/LinkDisplay.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/SequencerDisplay.h"
#include "monitor/model/link/StatusDisplay.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <map>
#include <string>
#include <vector>

// A network check whose answer the test sets; counts the echoes asked for.
struct FakeHostCheck : HostCheck
{
    bool answer = true;
    int echoes = 0;
    bool answers(const std::string&, std::chrono::milliseconds) override
    {
        ++echoes;
        return answer;
    }
};

// The status displays as the window would show them.
struct RecordingStatusDisplay : StatusDisplay
{
    std::string pressure, omReference, omSignal;
    std::map<int, std::string> controlVoltage;
    std::map<int, std::string> sensorText;
    std::map<int, bool> sensorEnabled, crystalSwitch;
    int manualBlanked = 0, controllerStops = 0, manualTargetCleared = 0;
    int simulationShown = -1;

    void blankManualDisplays() override { ++manualBlanked; }
    void showPressure(const std::string& text) override { pressure = text; }
    void showOmReference(const std::string& text) override { omReference = text; }
    void showOmSignal(const std::string& text) override { omSignal = text; }
    void showControlVoltage(int gas, const std::string& text) override { controlVoltage[gas] = text; }
    void showControllerSimulation(bool simulation) override { simulationShown = simulation ? 1 : 0; }
    void showControllerStop() override { ++controllerStops; }
    void clearManualTarget() override { ++manualTargetCleared; }
    void showSensorPosition(int sensor, const std::string& text, bool enabled) override
    {
        sensorText[sensor] = text;
        sensorEnabled[sensor] = enabled;
    }
    void enableCrystalSwitch(int sensor, bool enabled) override { crystalSwitch[sensor] = enabled; }
    void showControllerNote(const std::string& line) override { notes.push_back(line); }
    std::vector<std::string> notes;
};

// The link indicators as the window would show them.
struct RecordingLinkDisplay : LinkDisplay
{
    bool linkShownUp = false, timeOut = false, machineLinked = false;
    std::vector<std::string> problems;
    // The controller's states shown as the link came back.
    std::vector<std::string> stateBack;
    bool remoteLinkShown = false;

    void showLinkUp() override { linkShownUp = true; }
    void showLinkDown() override { linkShownUp = false; }
    void showTimeOut() override { timeOut = true; }
    void showStateBack(const std::string& text) override
    {
        timeOut = false;
        stateBack.push_back(text);
    }
    void showLinkProblem(const std::string& text) override { problems.push_back(text); }
    void showRemoteLink(bool up) override { remoteLinkShown = up; }
    void showMachinePanelLinked() override { machineLinked = true; }
};

// What the command sequencer shows.
struct RecordingSequencerDisplay : SequencerDisplay
{
    std::string runState;
    std::vector<std::string> failures;

    void showRunState(const std::string& text) override { runState = text; }
    void showCommandFailure(const std::string& message) override { failures.push_back(message); }
};

// The monitor's state and its three clients over recording fakes, in virtual time.
struct ClientsRig
{
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients{state, scheduler, clock, controller, companion, remote};
};

// The clients with the command sequencer: the ground the loop, layer and optical-monitor rigs
// stand on.
struct SequencerRig : ClientsRig
{
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer seq{state, scheduler, clients, seqDisplay};
};

// The monitor's link jobs over three recording clients and the fakes above, driven in virtual time.
struct MonitorRig
{
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    FakeHostCheck network;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    MonitorJobs jobs{state,  scheduler, clock,         controller,  companion,
                     remote, network,   statusDisplay, linkDisplay, "10.0.0.5"};
};
