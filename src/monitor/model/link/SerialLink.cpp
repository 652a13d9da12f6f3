/*
 * Keeps the serial heartbeat to the controller going from one periodic job. Each tick looks at the
 * port first: open with signals it sends, open without signals it reports a fault and reopens,
 * closed it tries to open. The result goes into the shared state as link up or down with a reason,
 * and the fault flag carries over between ticks so that a lasting fault is not reported again.
 */
#include "monitor/model/link/SerialLink.h"

#include "link/HeartbeatFrame.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/SerialPort.h"
#include "monitor/model/TimerScheduler.h"

#include <chrono>
#include <utility>

SerialLink::SerialLink(MonitorState& state, TimerScheduler& scheduler, SerialPort& port,
                       SerialLinkDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_port(port), m_display(display)
{
    m_scheduler.addJob(
        kJob, std::chrono::milliseconds(kPeriodMs), [this] { RS232Timer(); }, true);
}

void SerialLink::showWithJobStopped(const char* text)
{
    // No second message can stack up while the box is open.
    m_scheduler.setEnabled(kJob, false);
    m_display.showSerialError(text);
    m_scheduler.setEnabled(kJob, true);
}

namespace {

std::string portText(const SerialSettings& settings)
{
    return "the serial port " + settings.portName;
}

} // namespace

bool SerialLink::linePresent()
{
    // Without the device check an open port counts as connected.
    return m_port.lineSignals() != 0 || (m_port.isOpen() && !m_port.settings().checkLineStatus);
}

void SerialLink::setUp()
{
    m_state.SerialLinkUp = true;
    m_state.SerialLinkProblem.clear();
}

void SerialLink::setDown(std::string problem)
{
    m_state.SerialLinkUp = false;
    m_state.SerialLinkProblem = std::move(problem);
}

std::string SerialLink::noSignalsProblem() const
{
    return portText(m_port.settings()) + " shows none of the modem line signals CTS, DSR, RING, RLSD";
}

void SerialLink::RS232Timer()
{
    if (m_port.isOpen()) {
        if (linePresent()) {
            m_fault = false;
            setUp();
            if (m_state.LinkUp) {
                // Frames still waiting carry older counters; dropping them lets only the newest
                // echo go out.
                m_port.purgeTransmit();
                m_port.write(heartbeatFrame(m_state.CommCounter));
            }
            return;
        }
        if (m_fault) {
            // Already reported: the link stays down, without another message, until the signals
            // return.
            setDown(noSignalsProblem());
            return;
        }
        m_scheduler.setEnabled(kJob, false);
        // Fault and down state are set before the box opens, because other jobs keep running
        // behind it and must already see the link as down. This job stays off until the port has
        // been reopened.
        m_fault = true;
        m_port.close();
        setDown(noSignalsProblem());
        m_display.showSerialError(kDisconnectedText);
        m_port.open();
        m_scheduler.setEnabled(kJob, true);
        return;
    }

    m_port.open();
    // A fault with a closed port arises, for example, when the reopening after the message failed.
    if (m_fault) {
        m_port.close();
        m_state.SerialLinkUp = false;
        m_port.open();
    }
    if (!m_port.isOpen()) {
        // Tried again every tick without a message box; the link needs the port only with the
        // device check on.
        if (!m_port.settings().checkLineStatus) {
            setUp();
        } else if (!m_state.SerialLinkUp) {
            const std::string error = m_port.openError();
            m_state.SerialLinkProblem = m_port.settings().portName.empty()
                                            ? std::string("no serial port is set")
                                            : portText(m_port.settings()) + " could not be opened" +
                                                  (error.empty() ? std::string() : " (" + error + ")");
        }
        return;
    }
    // Checked only on the tick that opened the port. The next tick that sees signals clears the
    // fault and brings the link up with these settings.
    if (!m_fault && linePresent() && !isAcceptedSerialSetting(m_port.settings())) {
        setDown(portText(m_port.settings()) + " is not set to 9600 baud, 8N1 with RTS/CTS");
        m_fault = true;
        showWithJobStopped(kSettingsText);
    }
}
