#pragma once

#include <string>

struct MonitorState;
class SerialPort;
class TimerScheduler;

// The window's side of the serial link: the modal error box ("Stratavue", error icon). The
// scheduler's jobs other than the serial job keep running while it is open.
class SerialLinkDisplay
{
public:
    virtual ~SerialLinkDisplay() = default;
    virtual void showSerialError(const std::string& text) = 0;
};

// The serial cable to the controller: every 300 ms the job "RS232" sends the heartbeat frame that
// echoes the controller's counter while the link is up, watches the port's line signals and sets
// SerialLinkUp, which the link watchdog combines into LinkUp.
//
// A port that loses its line signals is reported once, closed and opened again; it then counts as
// down (SerialLinkUp false, no frames) until line signals are seen again. A port opened with other
// settings than the accepted ones is reported once and then used as it is. While the port counts as
// down, SerialLinkProblem says why, naming the port, for the link watchdog to report.
//
// With the port's device check off the link does not depend on the port: SerialLinkUp holds, the
// port is opened when it can be and frames go out while it is open, with or without line signals.
class SerialLink
{
public:
    static constexpr const char* kJob = "RS232";
    static constexpr int kPeriodMs = 300;
    static constexpr const char* kDisconnectedText =
        "The VCX-20 serial port has been disconnected.\r\n"
        "Please check the cable between the VCX-31 port and the computer.";
    static constexpr const char* kSettingsText =
        "Could not connect to VCX-20 serial port.\r\nPlease check the port settings and try again.";

    // Adds the job, enabled.
    SerialLink(MonitorState& state, TimerScheduler& scheduler, SerialPort& port, SerialLinkDisplay& display);

    // One tick of the job.
    void RS232Timer();

    // A fault message was shown and no line signals have been seen since.
    bool SerialPortFault() const { return m_fault; }

private:
    void showWithJobStopped(const char* text);
    bool linePresent();
    std::string noSignalsProblem() const;
    void setDown(std::string problem);
    void setUp();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    SerialPort& m_port;
    SerialLinkDisplay& m_display;
    bool m_fault = false;
};
