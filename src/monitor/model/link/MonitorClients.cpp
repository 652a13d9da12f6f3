/*
 * Wires the item clients' events to the monitor's state and passes group calls on to the
 * controller client. setUp picks the data source by CommMode and hangs the handlers on it; from
 * then on its group 0 changes flow into the item cache, and its connects and disconnects reach the
 * log, the link label, the run phase or the scheduler, depending on the mode. The group functions
 * work on the controller client in either mode. Read answers go their own way, from a group's
 * onReadReply to the two registered handlers.
 */
#include "monitor/model/link/MonitorClients.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/TimerScheduler.h"

MonitorClients::MonitorClients(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                               OpcClient& controller, OpcClient& companion, OpcClient& remote)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_controller(controller),
      m_companion(companion), m_remote(remote)
{
}

void MonitorClients::setUp()
{
    const bool local = m_state.CommMode == 0;
    // Shared by both branches below, so the cache is filled the same way whichever client is the
    // data source. The handlers capture this object, which therefore has to outlive their use by
    // the clients.
    auto store = [this](int index, const std::string& value, ItemQuality quality,
                        ItemClock::time_point stamp) { ClientGroup0Job(index, value, quality, stamp); };
    m_companion.setServerName(kCompanionServerName);
    if (local) {
        m_controller.setServerName(kControllerServerName);
        m_controller.group(0).onDataChange = store;
        m_controller.onConnect = [this] { ClientConnect(); };
        m_controller.onDisconnect = [this] { ClientDisconnect(); };
        m_controller.onServerShutdown = [this](const std::string& reason) { ClientServerShutdown(reason); };
    } else {
        m_remote.setHost(m_state.RemoteHostName);
        m_remote.setServerName(kCompanionServerName);
        // The remote data source's group 0 is inactive in the catalogue; it feeds the cache here.
        m_remote.group(0).setActive(true);
        m_remote.group(0).onDataChange = store;
        m_remote.onConnect = [this] { ClientConnect(); };
        m_remote.onDisconnect = [this] { ClientDisconnect(); };
    }
    // The companion's events go to a log of their own. The link watchdog looks at how the last
    // line of MsgLog begins, and a companion's "Connected" there would pass for the controller's.
    auto companionLine = [this](const std::string& line) { m_state.CompanionMsgLog.push_back(line); };
    m_companion.onConnect = [this, companionLine] { companionLine(stamped("Connected: ")); };
    m_companion.onDisconnect = [this, companionLine] { companionLine(stamped("Disconnected: ")); };
    m_companion.onServerShutdown = [companionLine](const std::string& reason) {
        companionLine("Server shutdown required: " + reason);
    };
}

void MonitorClients::ClientGroup0Job(int index, const std::string& value, ItemQuality quality,
                                     ItemClock::time_point stamp)
{
    m_state.Items.store(index, value, qualityByte(quality), stamp);
}

void MonitorClients::WriteGroupItem(int group, int index, const std::string& text)
{
    // The caller learns nothing of a skipped write. Code that changes its own state along with the
    // write has to check the group first, as the watchdog's manual handshake does.
    if (!isGroupConnected(group))
        return;
    m_controller.group(group).writeItem(index, text);
}

bool MonitorClients::isGroupConnected(int group) const
{
    return m_controller.group(group).isConnected();
}

void MonitorClients::connectGroup(int group)
{
    m_controller.group(group).connectToServer();
}

void MonitorClients::disconnectGroup(int group)
{
    m_controller.group(group).disconnectFromServer();
}

bool MonitorClients::requestDeviceRead(int group, int index)
{
    return isGroupConnected(group) && m_controller.group(group).requestRead(index);
}

void MonitorClients::onDeviceRead(std::function<void(int group, int index, const ItemReading& reading)> handler)
{
    m_deviceRead = std::move(handler);
    dispatchReads();
}

void MonitorClients::onRunRead(std::function<void(int group, int index, const ItemReading& reading)> handler)
{
    m_runRead = std::move(handler);
    dispatchReads();
}

void MonitorClients::dispatchReads()
{
    // The group number is captured by value, since an answer brings only its item index. The
    // handlers are looked up when the answer arrives; with neither set, the groups' callbacks are
    // removed.
    for (int g = 0; g < m_controller.groupCount(); ++g) {
        if (m_deviceRead || m_runRead)
            m_controller.group(g).onReadReply = [this, g](int index, const ItemReading& reading) {
                if (m_deviceRead)
                    m_deviceRead(g, index, reading);
                if (m_runRead)
                    m_runRead(g, index, reading);
            };
        else
            m_controller.group(g).onReadReply = nullptr;
    }
}

std::string MonitorClients::stamped(const std::string& prefix) const
{
    return prefix + dateTimeText(m_clock.dateTime());
}

void MonitorClients::ClientConnect()
{
    // In local mode the link watchdog logs "Connected" once the link is up: a server that welcomes
    // the client and then fails never brought it up.
    if (m_state.MsgLog.empty() && m_state.CommMode != 0)
        m_state.MsgLog.push_back(stamped("Connected: "));
    // The companion is connected only once the controller's client is, and its mirror job starts
    // with it.
    if (m_state.CommMode == 0) {
        m_companion.connectToServer();
        m_scheduler.start(job::kCompanionMirror);
    } else {
        // The remote data source has no link watchdog: connected means up.
        m_state.LinkLabelOn = true;
        followRunPhase(m_state, "remote source connected");
        m_scheduler.start(job::kRemoteDataChart);
    }
}

void MonitorClients::ClientDisconnect()
{
    if (m_state.CommMode == 1) {
        // The remote data source has no link watchdog: the event itself is logged.
        m_state.MsgLog.push_back(stamped("Disconnected: "));
        m_state.LinkLabelOn = false;
        followRunPhase(m_state, "remote source disconnected");
        return;
    }
    // In local mode the link watchdog logs the loss; the companion server's window is told.
    OpcGroup& window = m_companion.group(2);
    // Written straight to the companion's group, because WriteGroupItem reaches the controller's
    // groups only.
    if (window.isConnected())
        window.writeItem(0, "2");
}

void MonitorClients::ClientServerShutdown(const std::string& reason)
{
    // This line does not start with "C", so a link loss that follows it gets no "Disconnected"
    // line from the watchdog, and the link's return is logged as "Connected" again.
    m_state.MsgLog.push_back("Server shutdown required: " + reason);
}
