/*
 * Carries the monitor's serial settings over to a QSerialPort and sends bytes through it. Settings
 * are stored first and take effect in open, which setSettings calls again when the port is already
 * up. Writing goes through the line signal check if the settings ask for it, and what the device
 * does not take at once stays in Qt's buffer.
 */
#include "monitor/runtime/QtSerialPort.h"

#include <QString>

namespace {

// Eight shares the return at the end with any value outside the enumeration; parity and stop bits
// below fall back to none and one in the same way.
QSerialPort::DataBits dataBits(SerialDataBits bits)
{
    switch (bits) {
    case SerialDataBits::Five:
        return QSerialPort::Data5;
    case SerialDataBits::Six:
        return QSerialPort::Data6;
    case SerialDataBits::Seven:
        return QSerialPort::Data7;
    case SerialDataBits::Eight:
        break;
    }
    return QSerialPort::Data8;
}

QSerialPort::Parity parity(SerialParity parity)
{
    switch (parity) {
    case SerialParity::Odd:
        return QSerialPort::OddParity;
    case SerialParity::Even:
        return QSerialPort::EvenParity;
    case SerialParity::Mark:
        return QSerialPort::MarkParity;
    case SerialParity::Space:
        return QSerialPort::SpaceParity;
    case SerialParity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits stopBits(SerialStopBits bits)
{
    switch (bits) {
    case SerialStopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case SerialStopBits::Two:
        return QSerialPort::TwoStop;
    case SerialStopBits::One:
        break;
    }
    return QSerialPort::OneStop;
}

} // namespace

QtSerialPort::QtSerialPort()
{
    // Nothing is read from the controller: received bytes are dropped.
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] { m_port.readAll(); });
}

bool QtSerialPort::open()
{
    if (m_port.isOpen())
        return true;
    m_port.setPortName(QString::fromStdString(m_settings.portName));
    // The chain stops at the first setting that is refused, so the port is not opened with only
    // part of them. RTS/CTS wins over XON/XOFF when both are set, as Qt takes a single flow
    // control.
    const bool applied =
        m_settings.baudRate > 0 && m_port.setBaudRate(m_settings.baudRate) &&
        m_port.setDataBits(dataBits(m_settings.dataBits)) && m_port.setParity(parity(m_settings.parity)) &&
        m_port.setStopBits(stopBits(m_settings.stopBits)) &&
        m_port.setFlowControl(
            m_settings.hardwareFlow == SerialHardwareFlow::RtsCts    ? QSerialPort::HardwareControl
            : m_settings.softwareFlow == SerialSoftwareFlow::XonXoff ? QSerialPort::SoftwareControl
                                                                     : QSerialPort::NoFlowControl);
    if (!applied || !m_port.open(QIODevice::ReadWrite)) {
        m_openError = m_port.errorString().toStdString();
        m_port.close();
        return false;
    }
    m_openError.clear();
    // Modem control lines a pseudo-terminal lacks: failures to set them are not failures to open.
    m_port.setDataTerminalReady(m_settings.dtrOnOpen);
    // RTS is raised by hand only in this mode; with RTS/CTS the flow control drives the line
    // itself.
    if (m_settings.hardwareFlow == SerialHardwareFlow::RtsOn)
        m_port.setRequestToSend(true);
    // Drops an error left by the control lines, so that it does not stand as the state of a port
    // that did open.
    m_port.clearError();
    return true;
}

// If reopening fails, the port stays closed and the reason is found in openError.
void QtSerialPort::setSettings(const SerialSettings& settings)
{
    m_settings = settings;
    if (m_port.isOpen()) {
        m_port.close();
        open();
    }
}

void QtSerialPort::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool QtSerialPort::isOpen() const
{
    return m_port.isOpen();
}

// A closed port reports no lines. With openCountsAsLineSignals an open port reports CTS and DSR
// without asking the device, so the check in write passes on ports that have no such lines.
unsigned QtSerialPort::lineSignals()
{
    if (!m_port.isOpen())
        return 0;
    if (m_settings.openCountsAsLineSignals)
        return SerialLine::Cts | SerialLine::Dsr;
    const QSerialPort::PinoutSignals pins = m_port.pinoutSignals();
    m_port.clearError();
    unsigned lines = 0;
    if (pins & QSerialPort::ClearToSendSignal)
        lines |= SerialLine::Cts;
    if (pins & QSerialPort::DataSetReadySignal)
        lines |= SerialLine::Dsr;
    if (pins & QSerialPort::RingIndicatorSignal)
        lines |= SerialLine::Ring;
    if (pins & QSerialPort::DataCarrierDetectSignal)
        lines |= SerialLine::Rlsd;
    return lines;
}

void QtSerialPort::purgeTransmit()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

// Returns how many bytes were accepted, which is not yet proof that they have left the port. The
// result is 0 for a closed port, empty input, a failed write, or when the line check is on and no
// signal is present.
std::size_t QtSerialPort::write(std::string_view bytes)
{
    if (!m_port.isOpen() || bytes.empty())
        return 0;
    if (m_settings.checkLineStatus && lineSignals() == 0)
        return 0;
    const qint64 written = m_port.write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_port.flush();
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

// With nothing pending it returns true at once; otherwise it blocks the calling thread.
bool QtSerialPort::waitForBytesWritten(int msecs)
{
    return m_port.bytesToWrite() == 0 || m_port.waitForBytesWritten(msecs);
}
