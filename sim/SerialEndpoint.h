#pragma once

#include "link/HeartbeatFrame.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

class QSerialPort;

// The controller's serial port: reads the monitor's heartbeat frames from a device (a real port
// or one end of a pseudo-terminal pair) and keeps the last counter echoed.
class SerialEndpoint : public QObject
{
    Q_OBJECT

public:
    explicit SerialEndpoint(QObject* parent = nullptr);
    // Opens the device; false with errorText() set when it cannot be opened.
    bool open(const std::string& devicePath);
    const std::string& errorText() const { return m_error; }
    std::string status() const;

private:
    void onReadyRead();

    QSerialPort* m_port = nullptr;
    HeartbeatFrameParser m_parser;
    std::optional<std::int64_t> m_lastCounter;
    std::string m_device;
    std::string m_error;
};
