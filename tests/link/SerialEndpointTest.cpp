// Heartbeat frames written through a serial port reach the simulator's serial endpoint.
#include "support/SimulatorProcess.h"

#include "link/HeartbeatFrame.h"
#include "support/PtyPair.h"
#include "support/TempFolder.h"

#include <QSerialPort>

#include <gtest/gtest.h>

namespace {

// Bytes written to one end of a pty pair are read by the simulator at the other end, and the
// result is read back through its status command on the local socket.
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
    // Checking the open port first separates a port that failed to open from frames that failed to
    // parse.
    const QString before = sim.control({"status"}, socket);
    EXPECT_TRUE(before.contains("serial-open=1")) << before.toStdString();

    QSerialPort port(pty.second());
    port.setBaudRate(QSerialPort::Baud9600);
    ASSERT_TRUE(port.open(QIODevice::WriteOnly)) << port.errorString().toStdString();
    const std::string zero = heartbeatFrame(0);
    ASSERT_EQ(zero.size(), 9u);
    EXPECT_EQ(port.write(zero.data(), static_cast<qint64>(zero.size())), 9);
    // The wait can return false when the bytes have already gone out, so an empty write buffer is
    // accepted too.
    ASSERT_TRUE(port.waitForBytesWritten(2000) || port.bytesToWrite() == 0);
    QString status;
    EXPECT_TRUE(waitUntil(
        [&] {
            status = sim.control({"status"}, socket);
            // The newline closes the number: without it, a search for counter 4 would also match
            // 42.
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
    // The three frames are 0, 41 and 42; the "xx" and the line break between frames are not
    // counted.
    EXPECT_TRUE(status.contains("serial-frames=3")) << status.toStdString();
}

} // namespace
