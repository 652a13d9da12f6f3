/*
 * Feeds the bytes of a serial port into a heartbeat parser as they arrive and reports the outcome
 * as key=value lines. It needs a running Qt event loop, which delivers readyRead.
 */
#include "SerialEndpoint.h"

#include <QSerialPort>

SerialEndpoint::SerialEndpoint(QObject* parent) : QObject(parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &SerialEndpoint::onReadyRead);
}

bool SerialEndpoint::open(const std::string& devicePath)
{
    // Kept before the attempt, so status() names the device even when opening fails.
    m_device = devicePath;
    m_port->setPortName(QString::fromStdString(devicePath));
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_error = "cannot open " + devicePath + ": " + m_port->errorString().toStdString();
        return false;
    }
    return true;
}

void SerialEndpoint::onReadyRead()
{
    const QByteArray bytes = m_port->readAll();
    // A read may end in the middle of a frame; the last counter stays as it is when feed() returns
    // none.
    if (const auto counter =
            m_parser.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        m_lastCounter = counter;
}

std::string SerialEndpoint::status() const
{
    std::string s = "serial-device=" + m_device + "\nserial-open=" + (m_port->isOpen() ? "1" : "0") +
                    "\nserial-frames=" + std::to_string(m_parser.framesParsed()) +
                    "\nserial-skipped-bytes=" + std::to_string(m_parser.bytesSkipped()) + "\n";
    // The line is left out until a counter has arrived.
    if (m_lastCounter)
        s += "serial-counter=" + std::to_string(*m_lastCounter) + "\n";
    return s;
}
