/*
 * Builds serial settings from a settings file on top of a caller's base, and separately tests
 * settings against the single accepted combination. Loading does not run that test, so a caller
 * that needs it calls isAcceptedSerialSetting on the result. Baud rate and choice fields keep the
 * base value when the file's number is unusable, while the port name and the closing flags are
 * overwritten whatever the file holds.
 */
#include "monitor/model/SerialPort.h"

#include "common/SettingsSlots.h"

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

template <typename Enum>
void setChoice(Enum& target, std::int32_t index, Enum last)
{
    // Index 0 up to and including last is taken; -1 or last + 1 leaves target as it was.
    if (index >= 0 && index <= static_cast<std::int32_t>(last))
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
    if (const int baud = serialBaudRate(file); baud > 0)
        s.baudRate = baud;
    setChoice(s.dataBits, file.integer(SettingsSlot::SerialDataBits), SerialDataBits::Eight);
    setChoice(s.parity, file.integer(SettingsSlot::SerialParity), SerialParity::Space);
    setChoice(s.stopBits, file.integer(SettingsSlot::SerialStopBits), SerialStopBits::Two);
    setChoice(s.hardwareFlow, file.integer(SettingsSlot::SerialHardwareFlow), SerialHardwareFlow::RtsCts);
    setChoice(s.softwareFlow, file.integer(SettingsSlot::SerialSoftwareFlow), SerialSoftwareFlow::XonXoff);
    // Stored zero turns this setting and checkLineStatus on; other numbers turn them off.
    s.dtrOnOpen = file.integer(SettingsSlot::SerialDtrControl) == 0;
    s.checkLineStatus = file.integer(SettingsSlot::SerialDeviceCheck) == 0;
    s.openCountsAsLineSignals = file.flag(SettingsSlot::SerialPtyLineSignals);
    return s;
}
