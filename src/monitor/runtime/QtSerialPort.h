#pragma once

#include "monitor/model/link/SerialPort.h"

#include <QSerialPort>

// The monitor's serial port over QSerialPort. Bytes received are read and dropped. Sends go out
// at once (flushed without waiting); with the line check on, nothing is sent while the port
// reports no line signals.
class QtSerialPort : public SerialPort
{
public:
    QtSerialPort();

    bool open() override;
    void close() override;
    bool isOpen() const override;
    unsigned lineSignals() override;
    void purgeTransmit() override;
    std::size_t write(std::string_view bytes) override;
    std::string openError() const override { return m_openError; }

    const SerialSettings& settings() const override { return m_settings; }
    // An open port is reopened with the new settings at once.
    void setSettings(const SerialSettings& settings) override;

    // Waits up to `msecs` until what was sent has left the port (for callers without an event loop).
    bool waitForBytesWritten(int msecs);

private:
    QSerialPort m_port;
    SerialSettings m_settings;
    std::string m_openError;
};
