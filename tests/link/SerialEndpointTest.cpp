// Heartbeat frames written through a serial port reach the simulator's serial endpoint.
#include "support/SimulatorProcess.h"

#include "link/HeartbeatFrame.h"
#include "support/TempFolder.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A socat pseudo-terminal pair; the two device paths once socat has made them.
class PtyPair
{
public:
    bool start()
    {
        const QString socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty())
            return false;
        m_socat.setProgram(socat);
        m_socat.setArguments({"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
        m_socat.start();
        if (!m_socat.waitForStarted(5000))
            return false;
        QByteArray log;
        const QRegularExpression device("PTY is (\\S+)");
        waitUntil(
            [&] {
                log += m_socat.readAllStandardError();
                m_devices.clear();
                auto it = device.globalMatch(QString::fromUtf8(log));
                while (it.hasNext())
                    m_devices << it.next().captured(1);
                return m_devices.size() >= 2;
            },
            5000);
        return m_devices.size() >= 2;
    }
    ~PtyPair()
    {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000))
            m_socat.kill();
        m_socat.waitForFinished(1000);
    }
    QString first() const { return m_devices.value(0); }
    QString second() const { return m_devices.value(1); }

private:
    QProcess m_socat;
    QStringList m_devices;
};

TEST(SerialEndpoint, SimulatorParsesFramesWrittenByTheSerialPort)
{
    if (QStandardPaths::findExecutable("socat").isEmpty())
        GTEST_SKIP()
            << "socat is not installed (scripts/setup installs it); the serial test needs a pty pair";
    PtyPair pty;
    ASSERT_TRUE(pty.start());

    const QString socket = uniqueSocketName("serial");
    TempFolder state("serial");
    SimulatorProcess sim({"--socket", socket, "--probe-port", "-1", "--serial", pty.first(), "--state-dir",
                          QString::fromStdString(state.path().string())});
    ASSERT_TRUE(sim.start());
    const QString before = sim.control({"status"}, socket);
    EXPECT_TRUE(before.contains("serial-open=1")) << before.toStdString();

    QSerialPort port(pty.second());
    port.setBaudRate(QSerialPort::Baud9600);
    ASSERT_TRUE(port.open(QIODevice::WriteOnly)) << port.errorString().toStdString();
    const std::string zero = heartbeatFrame(0);
    ASSERT_EQ(zero.size(), 9u);
    EXPECT_EQ(port.write(zero.data(), static_cast<qint64>(zero.size())), 9);
    ASSERT_TRUE(port.waitForBytesWritten(2000) || port.bytesToWrite() == 0);
    QString status;
    EXPECT_TRUE(waitUntil(
        [&] {
            status = sim.control({"status"}, socket);
            return status.contains("serial-counter=0\n");
        },
        8000))
        << status.toStdString();

    // Noise between frames is skipped; the last frame's counter counts.
    const std::string more = "xx" + heartbeatFrame(41) + "\r\n" + heartbeatFrame(42);
    port.write(more.data(), static_cast<qint64>(more.size()));
    port.waitForBytesWritten(2000);
    EXPECT_TRUE(waitUntil(
        [&] {
            status = sim.control({"status"}, socket);
            return status.contains("serial-counter=42\n");
        },
        8000))
        << status.toStdString();
    EXPECT_TRUE(status.contains("serial-frames=3")) << status.toStdString();
}

} // namespace
