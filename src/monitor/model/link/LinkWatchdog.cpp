#include "monitor/model/link/LinkWatchdog.h"

#include "link/ControllerItems.h"
#include "monitor/model/Clock.h"
#include "monitor/model/link/HostCheck.h"
#include "monitor/model/link/LinkDisplay.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorTimeText.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr int kEchoTries = 3;
constexpr auto kEchoTimeout = 50ms;
constexpr int kHeartbeatWindow = 8;
// The groups the configuration upload reads and writes, and the layer and process groups a run
// writes once the controller holds the configuration.
constexpr std::array kConfigGroups{1, 2};
constexpr std::array kProcessGroups{3, 4, 5, 6};

} // namespace

LinkWatchdog::LinkWatchdog(MonitorState& state, MonitorClients& clients, HostCheck& network,
                           const Clock& clock, LinkDisplay& display, std::string controllerAddress)
    : m_state(state), m_clients(clients), m_network(network), m_clock(clock), m_display(display),
      m_address(std::move(controllerAddress))
{
}

bool LinkWatchdog::pingController()
{
    for (int i = 0; i < kEchoTries; ++i)
        if (m_network.answers(m_address, kEchoTimeout))
            return true;
    return false;
}

void LinkWatchdog::reopenClient(bool reachable)
{
    OpcClient& client = m_clients.controller();
    if (!client.isActive()) {
        if (reachable && m_clock.now() >= m_retryAt) {
            client.connectWithoutGroups();
            m_reopening = true;
        }
        return;
    }
    if (m_reopening && client.isConnected()) {
        // Group 0 first; the group switching connects the others as the configuration says.
        m_reopening = false;
        if (!m_clients.isGroupConnected(0))
            m_clients.connectGroup(0);
    }
}

void LinkWatchdog::tick()
{
    MonitorState& s = m_state;
    if (s.SequencerBusy) {
        s.WatchdogTicks = 0;
        return;
    }
    const bool reachable = pingController();
    reopenClient(reachable);
    const bool groupConnected = m_clients.isGroupConnected(0);
    s.LinkUp = reachable && groupConnected ? s.SerialLinkUp : false;

    // The heartbeat window: the counter's sum over eight ticks, the first value counted twice.
    s.WatchdogTicks += 1;
    if (s.WatchdogTicks == 1)
        s.CommCounterSum = s.CommCounter;
    s.CommCounterSum += s.CommCounter;
    if (s.WatchdogTicks == kHeartbeatWindow) {
        s.WatchdogTicks = 0;
        const double mean = static_cast<double>(s.CommCounterSum - s.CommCounter) / kHeartbeatWindow;
        if (mean == static_cast<double>(s.CommCounter)) {
            m_frozen = true;
            m_frozenCounter = s.CommCounter;
        }
    }
    if (m_frozen && s.CommCounter != m_frozenCounter)
        m_frozen = false;
    if (m_frozen)
        s.LinkUp = false;

    if (!s.MonitorMachine.empty() && s.LinkUp && s.CtrlLastIOAssignment == s.FileLastIOAssignment &&
        s.CtrlLastSourceSensorConfig == s.FileLastSourceSensorConfig)
        m_display.showMachinePanelLinked();

    if (s.LinkUp) {
        linkUp();
        return;
    }
    Cause cause = Cause::None;
    if (!reachable)
        cause = Cause::NoEcho;
    else if (!groupConnected)
        cause = Cause::GroupNotConnected;
    else if (m_frozen)
        cause = Cause::HeartbeatFrozen;
    else if (!s.SerialLinkUp)
        cause = Cause::SerialLink;
    const std::size_t logLines = s.MsgLog.size();
    linkDown(cause);
    if (cause == Cause::SerialLink && !s.SerialLinkProblem.empty())
        reportSerialProblem(s.MsgLog.size() == logLines);
}

void LinkWatchdog::reportSerialProblem(bool logIt)
{
    // The controller answers, only the serial heartbeat port holds the link down: said once per
    // cause, in the connection log (unless the loss's own line was just written) and the status
    // bar, with what the operator can do about it.
    MonitorState& s = m_state;
    if (s.LinkFailure == s.SerialLinkProblem)
        return;
    s.LinkFailure = s.SerialLinkProblem;
    if (logIt)
        s.MsgLog.push_back("Disconnected - " + s.SerialLinkProblem + ": " + dateTimeText(m_clock.dateTime()));
    m_display.showLinkProblem("The link to the controller is down: " + s.SerialLinkProblem +
                              ". Check the cable and the port, or set \"Check line status\" to \"No\" "
                              "(Tools > VCX-20 Serial Port Configuration, Device Control) to connect "
                              "without it.");
}

void LinkWatchdog::linkUp()
{
    MonitorState& s = m_state;
    const bool cameBack = !s.LinkLabelOn;
    m_display.showLinkUp();
    // "Connected" only once the link is up (the first line too, not at the client's connection).
    // While it is up the log's last line says so: after a failed server start, or the client
    // dropped by RESET while the watchdog stood still, the link's return is logged too.
    if (s.MsgLog.empty() || !s.MsgLog.back().starts_with("Connected"))
        s.MsgLog.push_back("Connected: " + dateTimeText(m_clock.dateTime()));
    // "Time Out" goes with the link's loss: the state panel shows the controller's state again in
    // this step, not a loop tick later.
    if (cameBack && s.RunStateText == "Time Out" && !s.OMTestMode) {
        s.RunStateText = s.Status.DMStateText.empty() ? std::string(" ") : s.Status.DMStateText;
        m_display.showStateBack(s.RunStateText);
    }
    s.LinkFailure.clear();
    s.ServerStartFailure.clear();
    s.LinkLabelOn = true;
    followRunPhase(s, "link up");
    m_retryPause = std::chrono::milliseconds(0);
    selectManualHandshake();
}

void LinkWatchdog::selectManualHandshake()
{
    MonitorState& s = m_state;
    s.SelectManualTick += 1;
    if (s.SelectManualTick < 2)
        return;
    // After a write the counter stays where it is, so the next look comes a tick later; with
    // nothing to write it starts over and looks again two ticks later.
    const bool groupConnected = m_clients.isGroupConnected(ControllerGroup::kManual);
    const bool panelEnabled = s.CrystalManualMode;
    if (s.SelectManualState && panelEnabled && groupConnected) {
        m_clients.WriteGroupItem(ControllerGroup::kManual, ManualItem::kSelectManual, "1");
        s.SelectManualState = false;
        return;
    }
    if (!s.SelectManualState && !panelEnabled && groupConnected) {
        m_clients.WriteGroupItem(ControllerGroup::kManual, ManualItem::kSelectManual, "0");
        s.SelectManualState = true;
        return;
    }
    s.SelectManualTick = 0;
}

void LinkWatchdog::linkDown(Cause cause)
{
    MonitorState& s = m_state;
    m_display.showLinkDown();
    if (s.LinkLabelOn && !s.MsgLog.empty() && s.MsgLog.back().starts_with('C')) {
        const std::string now = dateTimeText(m_clock.dateTime());
        switch (cause) {
        case Cause::NoEcho:
            s.MsgLog.push_back("Disconnected Network Cable: " + now);
            break;
        case Cause::GroupNotConnected:
            s.MsgLog.push_back("Disconnected: " + now);
            break;
        case Cause::HeartbeatFrozen:
            s.MsgLog.push_back("Disconnected - VCX-20 NOT Responding: " + std::to_string(s.CommCounter) +
                               "  " + std::to_string(s.CommCounterSum) + "  " + now);
            break;
        case Cause::SerialLink:
            s.MsgLog.push_back("Disconnected RS232 Cable (VCX-31 port): " + now);
            break;
        case Cause::None:
            break;
        }
    }
    s.LinkLabelOn = false;
    followRunPhase(s, "link down");
    s.RunStateText = "Time Out";
    // The run goes on through a lost link: its flags stay and supervision resumes when the link
    // returns.
    m_display.showTimeOut();
    s.WatchdogTicks = 0;
}

bool LinkWatchdog::processGroupsConnected() const
{
    return std::ranges::all_of(kProcessGroups, [this](int g) { return m_clients.isGroupConnected(g); });
}

void LinkWatchdog::switchGroups()
{
    MonitorState& s = m_state;
    if (s.ControllerConfigured) {
        if (!s.ProcessGroupsLatch) {
            for (int g : kConfigGroups)
                if (m_clients.isGroupConnected(g))
                    m_clients.disconnectGroup(g);
            for (int g : kProcessGroups)
                if (!m_clients.isGroupConnected(g))
                    m_clients.connectGroup(g);
            // A client whose link is still coming back (after a RESET) takes no group yet: the
            // switch is made again on the next tick, or START would wait for the groups for good.
            s.ProcessGroupsLatch = processGroupsConnected();
        }
        // After a RESET, START and RESUME wait until the groups they write are connected again.
        if (s.ProcessGroupsPending && processGroupsConnected())
            s.ProcessGroupsPending = false;
        return;
    }
    s.ProcessGroupsLatch = false;
    if (!m_clients.isGroupConnected(0)) {
        s.ConfigGroupsLatch = false;
        return;
    }
    if (s.ConfigGroupsLatch)
        return;
    for (int g : kProcessGroups)
        if (m_clients.isGroupConnected(g))
            m_clients.disconnectGroup(g);
    if (s.LinkUp) {
        s.ConfigGroupsLatch = true;
        for (int g : kConfigGroups)
            if (!m_clients.isGroupConnected(g))
                m_clients.connectGroup(g);
    }
}

void LinkWatchdog::clientFailed(const std::string& cause)
{
    MonitorState& s = m_state;
    if (linkfailure::isFaultyServer(cause)) {
        m_retryPause = m_retryPause.count() == 0 ? kFirstRetryPause : std::min(2 * m_retryPause, kLongestRetryPause);
        m_retryAt = m_clock.now() + m_retryPause;
    }
    if (cause.empty() || s.LinkFailure == cause)
        return;
    s.LinkFailure = cause;
    s.MsgLog.push_back("Disconnected - " + cause + ": " + dateTimeText(m_clock.dateTime()));
    if (s.ServerStartFailure.empty())
        m_display.showLinkProblem("The link to the controller failed: " + cause + ".");
}
