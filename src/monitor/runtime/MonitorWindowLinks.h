#pragma once

class HostCheck;
class MonitorSession;
class OpcClient;
class ProcessCheck;
class SerialPort;

// What the monitor window uses of whoever owns its session and links: the session it shows, the
// controller's client (the Connections page's switches), the check whether the server program runs,
// the serial port to the controller, the watchdog's network check, and the close. The program's
// runtime owns the real ones; a test may own its own.
class MonitorWindowLinks
{
public:
    virtual ~MonitorWindowLinks() = default;

    virtual MonitorSession& session() = 0;
    virtual OpcClient& controller() = 0;
    virtual ProcessCheck& processes() = 0;
    virtual SerialPort& serialPort() = 0;
    virtual HostCheck& watchdogCheck() = 0;
    // The monitor's close: the session is no longer driven and the links' events no longer reach it.
    virtual void stop() = 0;
};
