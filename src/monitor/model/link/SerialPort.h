#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class SettingsFile;

// The serial port's line settings. The enumerations are the choice indexes the settings file and
// the settings dialog use.
enum class SerialDataBits
{
    Five,
    Six,
    Seven,
    Eight
};
enum class SerialParity
{
    None,
    Odd,
    Even,
    Mark,
    Space
};
enum class SerialStopBits
{
    One,
    OneAndHalf,
    Two
};
enum class SerialHardwareFlow
{
    None,
    RtsOn,
    RtsCts
};
enum class SerialSoftwareFlow
{
    None,
    XonXoff
};

struct SerialSettings
{
    std::string portName = "/dev/ttyS1";
    int baudRate = 57600;
    SerialDataBits dataBits = SerialDataBits::Eight;
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialHardwareFlow hardwareFlow = SerialHardwareFlow::RtsCts;
    SerialSoftwareFlow softwareFlow = SerialSoftwareFlow::None;
    bool dtrOnOpen = true;
    // The device check: the link needs the port open with line signals, and sends stop as soon as
    // the port reports none. Off, the link does not depend on the port: frames go out while it is
    // open, whatever its line signals.
    bool checkLineStatus = true;
    // An open port counts as having line signals: a pseudo-terminal has no modem lines.
    bool openCountsAsLineSignals = false;

    bool operator==(const SerialSettings&) const = default;
};

// The only line settings the controller accepts: 9600 baud, 8N1, RTS/CTS, no XON/XOFF.
bool isAcceptedSerialSetting(const SerialSettings& settings);

// The modem signals a port reports.
namespace SerialLine {
inline constexpr unsigned Cts = 1, Dsr = 2, Ring = 4, Rlsd = 8;
}

// The serial port the monitor keeps to the controller. The runtime implements it over the
// platform's serial driver; tests use a fake.
class SerialPort
{
public:
    virtual ~SerialPort() = default;

    // Opens the port with settings(); false (and closed) when it cannot be opened or the settings
    // cannot be applied. Opening an open port changes nothing.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The modem signals present (SerialLine bits); 0 for a closed port.
    virtual unsigned lineSignals() = 0;
    // Drops bytes not yet sent.
    virtual void purgeTransmit() = 0;
    // Sends bytes; returns how many went out (fewer when the line check stops the send).
    virtual std::size_t write(std::string_view bytes) = 0;
    virtual bool writeByte(char byte) { return write(std::string_view(&byte, 1)) == 1; }

    // Why the last open failed, as the system says it ("" when unknown).
    virtual std::string openError() const { return {}; }

    virtual const SerialSettings& settings() const = 0;
    // Takes effect at once: an open port is reopened with them (closed when that fails).
    virtual void setSettings(const SerialSettings& settings) = 0;
};

// The port's settings as the settings file keeps them: the name (trimmed) and the baud rate text
// of slots 19 and 20 (-1 when the text is no number, so the port does not open), the choice
// indexes of slots 83 to 87 (their low byte; one out of range keeps the value of `base`), DTR
// raised on open and the line check when slots 88 and 89 hold 0, and the
// open-counts-as-line-signals flag.
SerialSettings serialSettingsFromFile(const SettingsFile& file, SerialSettings base = {});
// The monitor window's set-up of its port at creation: the settings file's values replace the
// port's defaults. The port is opened later, by the first tick of the serial job.
void configureSerialPort(SerialPort& port, const SettingsFile& file);

// A baud rate typed in the settings dialog: an integer from 110 to 921600, else empty.
std::optional<int> serialBaudFromText(std::string_view text);

// The test panels' texts: "9600,8,N,1" and "Hw:RTS/CTS - Sw:None".
std::string serialFrameText(const SerialSettings& settings);
std::string serialFlowText(const SerialSettings& settings);

// Stores the dialog's choices: the port and baud texts as typed in slots 19 and 20, the choice
// indexes of data bits, parity, stop bits, flows, DTR control (0 raised on open) and device check
// (0 on) in slots 83 to 89. Nothing else changes.
void storeSerialSettings(SettingsFile& file, const std::string& portText, const std::string& baudText,
                         const SerialSettings& settings);
