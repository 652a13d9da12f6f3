// The serial heartbeat over a pseudo-terminal pair to the simulator's serial endpoint, driven by
// the program's timer.
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/SerialLink.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/runtime/QtSerialPort.h"
#include "monitor/runtime/SchedulerTimer.h"

#include "support/PtyPair.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Keeps each reported text in order, so a test can tell no report, one report and repeated reports
// apart.
struct CountingSerialDisplay : SerialLinkDisplay
{
    std::vector<std::string> texts;
    void showSerialError(const std::string& text) override { texts.push_back(text); }
};

// Picks the number after "key=" out of the status text: "serial-counter=104" gives 104 for
// serial-counter. A missing key gives -1, which fails the lower bounds used below, so a wait
// simply goes on.
long long statusValue(const QString& status, const char* key)
{
    const auto match = QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(key)).match(status);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A pseudo-terminal has no line signals. With openCountsAsLineSignals set, an open port passes the
// line check anyway; without it the port opens but sends nothing.
SerialSettings ptySettings(const QString& device, bool openCountsAsLineSignals)
{
    SerialSettings s;
    s.portName = device.toStdString();
    s.baudRate = 9600;
    s.openCountsAsLineSignals = openCountsAsLineSignals;
    return s;
}

TEST(SerialLinkRun, TheSimulatorSeesTheEchoedCounterRiseWithTheHeartbeat)
{
    if (!hasSocat())
        GTEST_SKIP() << "socat is not installed (scripts/setup installs it); the test needs a pty pair";
    // Has to run before the simulator starts, which is given the name of one end; the port below
    // takes the other end.
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    const QString socket = uniqueSocketName("serlink");
    TempFolder stateFolder("serlink");
    SimulatorProcess sim({"--socket", socket, "--probe-port", "-1", "--serial", pty.first(), "--state-dir",
                          QString::fromStdString(stateFolder.path().string())});
    ASSERT_TRUE(sim.start());

    WallClock clock;
    TimerScheduler scheduler(clock);
    SchedulerTimer timer(scheduler, clock);
    MonitorState state;
    // No OPC client runs in this test, so the link flag and the counter are set by hand. Starting
    // at 100 sets a real echo apart from the -1 of a missing key.
    state.LinkUp = true;
    state.CommCounter = 100;
    QtSerialPort port;
    port.setSettings(ptySettings(pty.second(), true));
    CountingSerialDisplay display;
    // The test makes no call on the link itself: its heartbeat comes from the scheduler, driven by
    // the timer above.
    SerialLink link(state, scheduler, port, display);
    // Stands in for the item cache: the controller's counter moves on between heartbeats.
    scheduler.addJob(
        "Counter", std::chrono::milliseconds(300), [&] { ++state.CommCounter; }, true);

    QString status;
    long long first = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            status = sim.control({"status"}, socket);
            first = statusValue(status, "serial-counter");
            return first >= 100;
        },
        8000))
        << status.toStdString();
    EXPECT_TRUE(state.SerialLinkUp);
    EXPECT_TRUE(waitUntil(
        [&] {
            // A single frame is not enough: with a first value of 101 the simulator must get to
            // 104, and as the counter gains 1 per 300 ms, that takes later heartbeats carrying
            // newer values.
            status = sim.control({"status"}, socket);
            return statusValue(status, "serial-counter") >= first + 3;
        },
        8000))
        << status.toStdString();
    // The simulator's value is an echo of this counter, so it may lag behind but not run ahead.
    EXPECT_LE(statusValue(status, "serial-counter"), state.CommCounter);
    EXPECT_GE(statusValue(status, "serial-frames"), 4);
    EXPECT_TRUE(display.texts.empty());
}

TEST(SerialLinkRun, APtyWithoutTheFlagHasNoLineSignalsAndIsReportedDisconnected)
{
    if (!hasSocat())
        GTEST_SKIP() << "socat is not installed (scripts/setup installs it); the test needs a pty pair";
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    QtSerialPort port;
    port.setSettings(ptySettings(pty.second(), false));
    ASSERT_TRUE(port.open());
    EXPECT_EQ(port.lineSignals(), 0u);
    EXPECT_EQ(port.write("x"), 0u) << "the line check stops the send";
    // Closed again so that SerialLink begins with a closed port; its first timer call opens it, as
    // the isOpen check shows.
    port.close();

    // This clock is not advanced, so the heartbeat runs just at the three direct calls below.
    VirtualClock clock;
    TimerScheduler scheduler(clock);
    MonitorState state;
    CountingSerialDisplay display;
    SerialLink link(state, scheduler, port, display);
    link.RS232Timer();
    EXPECT_TRUE(port.isOpen());
    link.RS232Timer();
    link.RS232Timer();
    // Three calls with the line down leave one text: the disconnection is reported once, not at
    // each heartbeat.
    EXPECT_EQ(display.texts, std::vector<std::string>{SerialLink::kDisconnectedText});
    EXPECT_FALSE(state.SerialLinkUp);

    // The flag is set here, yet it does not stand in for a device that does not exist: open fails
    // and the port stays closed.
    QtSerialPort missing;
    missing.setSettings(ptySettings("/dev/stratavue-no-such-port", true));
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.isOpen());
}

} // namespace
