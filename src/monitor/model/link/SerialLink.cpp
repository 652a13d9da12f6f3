#include "monitor/model/link/SerialLink.h"

#include "link/HeartbeatFrame.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/SerialPort.h"
#include "monitor/model/TimerScheduler.h"

#include <chrono>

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

void SerialLink::RS232Timer()
{
    if (m_port.isOpen()) {
        const bool signals = m_port.lineSignals() != 0;
        if (signals) {
            m_fault = false;
            m_state.SerialLinkUp = true;
            if (m_state.LinkUp) {
                m_port.purgeTransmit();
                m_port.write(heartbeatFrame(m_state.CommCounter));
            }
            return;
        }
        if (m_fault) {
            // Already reported: the link stays down, without another message, until the signals
            // return.
            m_state.SerialLinkUp = false;
            return;
        }
        m_scheduler.setEnabled(kJob, false);
        m_fault = true;
        m_port.close();
        m_state.SerialLinkUp = false;
        m_display.showSerialError(kDisconnectedText);
        m_port.open();
        m_scheduler.setEnabled(kJob, true);
        return;
    }

    m_port.open();
    if (m_fault) {
        m_port.close();
        m_state.SerialLinkUp = false;
        m_port.open();
    }
    if (m_port.isOpen() && !m_fault && m_port.lineSignals() != 0 &&
        !isAcceptedSerialSetting(m_port.settings())) {
        m_state.SerialLinkUp = false;
        m_fault = true;
        showWithJobStopped(kSettingsText);
    }
}
