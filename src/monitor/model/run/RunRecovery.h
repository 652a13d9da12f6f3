#pragma once

#include "monitor/model/run/ReconnectCheck.h"

#include <functional>
#include <string>
#include <vector>

class CommandSequencer;
class MonitorClients;
class TimerScheduler;
struct MonitorState;

// The monitor window's side of a reconnection that found the run's layer gone: the question with
// one button per way on, and its removal once a way was taken.
class RunRecoveryDisplay
{
public:
    virtual ~RunRecoveryDisplay() = default;
    virtual void offerWaysOn(const std::string& finding, const std::vector<WayOn>& ways,
                             const std::vector<std::string>& captions) = 0;
    virtual void withdrawWaysOn() = 0;
};

// A run through a lost controller link. At the loss (the controller's client closed, or the
// watchdog took the link down) it notes the layer, the thickness reached, the controller's state
// and its last ended layer, and holds the status decoding's run changes (a process flag, a layer
// end, a controller stop) from the controller until the link is back. Then it compares what the
// controller reports with what it noted: a controller that kept the layer goes on as before; one
// that lost it (a restart from an older state) gets the operator's choice of the sound ways on,
// and the run stays in progress with its logs until one is taken.
class RunRecovery
{
public:
    static constexpr const char* kJob = "RunRecovery";

    RunRecovery(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                CommandSequencer& sequencer, RunRecoveryDisplay& display, std::function<int()> lastLayer);

    // One tick of the job (100 ms, always on).
    void tick();
    // The operator's choice; ignored unless the way is one of those offered.
    bool choose(WayOn way);

    bool offered() const { return !m_ways.empty(); }
    const std::vector<WayOn>& ways() const { return m_ways; }
    const LinkLossRecord& known() const { return m_known; }
    const std::string& finding() const { return m_finding; }

private:
    bool linked();
    void noteLoss();
    ControllerReport report() const;
    void startControllerIfIdle();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    MonitorClients& m_clients;
    CommandSequencer& m_sequencer;
    RunRecoveryDisplay& m_display;
    std::function<int()> m_lastLayer;
    bool m_wasLinked = false;
    int m_upTicks = 0;
    LinkLossRecord m_known;
    std::vector<WayOn> m_ways;
    std::string m_finding;
};
