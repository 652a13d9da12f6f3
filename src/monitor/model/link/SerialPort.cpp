/*
 * Converts serial port settings between the settings file, the typed dialog texts and the display
 * texts. Reading starts from a base set and replaces what the file holds validly, and storing
 * writes the same slots back. The enumerations double as file indexes and as positions in the text
 * tables, so their order must not change.
 */
#include "monitor/model/link/SerialPort.h"

#include "common/SettingsSlots.h"

#include <charconv>

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks only ends here; substr with npos as its start would throw.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

template <typename Enum> void setChoice(Enum& target, std::int32_t index, Enum last)
{
    // Only the low byte counts: 258 becomes 2, and -1 becomes 255, which is past the last choice
    // and leaves the target as it was.
    index &= 0xFF;
    if (index <= static_cast<std::int32_t>(last))
        target = static_cast<Enum>(index);
}

} // namespace

bool isAcceptedSerialSetting(const SerialSettings& s)
{
    return s.baudRate == 9600 && s.dataBits == SerialDataBits::Eight && s.parity == SerialParity::None &&
           s.stopBits == SerialStopBits::One && s.hardwareFlow == SerialHardwareFlow::RtsCts &&
           s.softwareFlow == SerialSoftwareFlow::None;
}

SerialSettings serialSettingsFromFile(const SettingsFile& file, SerialSettings base)
{
    SerialSettings s = std::move(base);
    s.portName = trimmed(file.text(SettingsSlot::SerialPortName));
    s.baudRate = serialBaudRate(file);
    setChoice(s.dataBits, file.integer(SettingsSlot::SerialDataBits), SerialDataBits::Eight);
    setChoice(s.parity, file.integer(SettingsSlot::SerialParity), SerialParity::Space);
    setChoice(s.stopBits, file.integer(SettingsSlot::SerialStopBits), SerialStopBits::Two);
    setChoice(s.hardwareFlow, file.integer(SettingsSlot::SerialHardwareFlow), SerialHardwareFlow::RtsCts);
    setChoice(s.softwareFlow, file.integer(SettingsSlot::SerialSoftwareFlow), SerialSoftwareFlow::XonXoff);
    // The slot is inverted: 0 means on, and any other number means off. Storing writes 0 or 1 to
    // match.
    s.dtrOnOpen = file.integer(SettingsSlot::SerialDtrControl) == 0;
    s.checkLineStatus = file.integer(SettingsSlot::SerialDeviceCheck) == 0;
    s.openCountsAsLineSignals = file.flag(SettingsSlot::SerialPtyLineSignals);
    return s;
}

void configureSerialPort(SerialPort& port, const SettingsFile& file)
{
    // The port's current settings are the base, so a choice out of range in the file keeps what
    // the port already has.
    port.setSettings(serialSettingsFromFile(file, port.settings()));
}

std::optional<int> serialBaudFromText(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "9600 " stops at the blank and is refused, as is " 9600",
    // since from_chars skips no leading blanks. A number too large for int comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < 110 || value > 921600)
        return std::nullopt;
    return value;
}

std::string serialFrameText(const SerialSettings& s)
{
    static const char* const parities[] = {"N", "O", "E", "M", "S"};
    static const char* const stops[] = {"1", "1.5", "2"};
    // Data bits are stored as an index from five upwards, so Eight, index 3, prints as 8.
    return std::to_string(s.baudRate) + "," + std::to_string(5 + static_cast<int>(s.dataBits)) + "," +
           parities[static_cast<int>(s.parity)] + "," + stops[static_cast<int>(s.stopBits)];
}

std::string serialFlowText(const SerialSettings& s)
{
    static const char* const hardware[] = {"None", "RTS on", "RTS/CTS"};
    return std::string("Hw:") + hardware[static_cast<int>(s.hardwareFlow)] +
           " - Sw:" + (s.softwareFlow == SerialSoftwareFlow::XonXoff ? "XON/XOFF" : "None");
}

void storeSerialSettings(SettingsFile& file, const std::string& portText, const std::string& baudText,
                         const SerialSettings& s)
{
    // Both texts are stored untouched, even an unusable baud rate; trimming and number conversion
    // happen when the file is read.
    file.setText(SettingsSlot::SerialPortName, portText);
    file.setText(SettingsSlot::SerialBaudRate, baudText);
    file.setInteger(SettingsSlot::SerialDataBits, static_cast<std::int32_t>(s.dataBits));
    file.setInteger(SettingsSlot::SerialParity, static_cast<std::int32_t>(s.parity));
    file.setInteger(SettingsSlot::SerialStopBits, static_cast<std::int32_t>(s.stopBits));
    file.setInteger(SettingsSlot::SerialHardwareFlow, static_cast<std::int32_t>(s.hardwareFlow));
    file.setInteger(SettingsSlot::SerialSoftwareFlow, static_cast<std::int32_t>(s.softwareFlow));
    file.setInteger(SettingsSlot::SerialDtrControl, s.dtrOnOpen ? 0 : 1);
    file.setInteger(SettingsSlot::SerialDeviceCheck, s.checkLineStatus ? 0 : 1);
}
