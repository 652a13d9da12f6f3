/*
 * Drives the serial link tick by tick against a fake port and a virtual clock, so no device is
 * needed and no real time passes. The link tests build a Link, set flags on the port or the state,
 * advance the clock and read back what the link did. The normal path opens the port on one tick,
 * counts the link as up on a later one and writes one frame per tick while LinkUp is set. A lost
 * cable or unaccepted settings show one message with the job switched off meanwhile. The last
 * tests check how settings are judged and read from the settings file.
 */
#include "monitor/model/link/SerialLink.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/FakeSerialPort.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Records the messages and what the link looked like while each was open.
struct RecordingSerialDisplay : SerialLinkDisplay
{
    struct Shown
    {
        std::string text;
        bool jobEnabled, linkUp, portOpen;
    };
    std::vector<Shown> shown;
    // Must be set before the first message: calling an empty std::function throws
    // std::bad_function_call. It runs inside showSerialError, so it captures the state during the
    // message and not after the link has recovered.
    std::function<Shown(const std::string&)> snapshot;
    void showSerialError(const std::string& text) override { shown.push_back(snapshot(text)); }
};

// The members are wired by reference, so their order matters: the clock comes before the
// scheduler, and the link comes last so that all it refers to is built before it and destroyed
// after it.
struct Link
{
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    MonitorState state;
    FakeSerialPort port;
    RecordingSerialDisplay display;
    SerialLink link{state, scheduler, port, display};

    Link()
    {
        // Only the baud rate is set; the defaults of the other fields already pass
        // isAcceptedSerialSetting. A test that wants a settings message changes one field before
        // its first tick, because that is when the port is opened.
        SerialSettings accepted;
        accepted.baudRate = 9600;
        port.current = accepted;
        // Captures this, so a Link must stay where it was built; a copy would go on reporting the
        // first object's scheduler, state and port.
        display.snapshot = [this](const std::string& text) {
            return RecordingSerialDisplay::Shown{text, scheduler.isEnabled(SerialLink::kJob),
                                                 state.SerialLinkUp, port.isOpen()};
        };
    }
    // One tick is 300 ms of virtual time and gives one run of the link's job: five ticks on a
    // missing device lead to exactly five open attempts.
    void ticks(int n) { clock.advance(scheduler, n * 300ms); }
};

TEST(SerialLink, FirstTickOpensThePortAndHeartbeatsEchoTheCounterOnlyWhileTheLinkIsUp)
{
    Link l;
    EXPECT_TRUE(l.scheduler.isEnabled(SerialLink::kJob));
    // The first tick only opens the port. The link is not yet up after it, so a test needs at
    // least two ticks before it can expect SerialLinkUp.
    l.ticks(1);
    EXPECT_TRUE(l.port.isOpen());
    EXPECT_FALSE(l.state.SerialLinkUp);

    l.ticks(3);
    EXPECT_TRUE(l.state.SerialLinkUp);
    EXPECT_TRUE(l.port.sent.empty()) << "no frame while LinkUp is false";

    l.state.LinkUp = true;
    l.ticks(1);
    ASSERT_EQ(l.port.writes.size(), 1u);
    EXPECT_EQ(l.port.writes[0], std::string("$001&0$\r\n"));
    // Nine bytes: "$001&0$" is seven, and the carriage return and line feed are two more.
    EXPECT_EQ(l.port.writes[0].size(), 9u);
    l.state.CommCounter = 1234;
    // The counter is read anew for each frame, so both of these ticks send 1234; with the earlier
    // frame that makes three writes, the last at index 2.
    l.ticks(2);
    ASSERT_EQ(l.port.writes.size(), 3u);
    EXPECT_EQ(l.port.writes[2], "$001&1234$\r\n");
    // One purge for each of the three frames; the earlier ticks that sent nothing did not purge
    // either.
    EXPECT_EQ(l.port.purges, 3);
    EXPECT_TRUE(l.display.shown.empty());
}

TEST(SerialLink, EachCableLossIsReportedOnceAndTheLinkStaysDownUntilSignalsReturn)
{
    Link l;
    l.state.LinkUp = true;
    l.ticks(2);
    ASSERT_TRUE(l.state.SerialLinkUp);

    // The second round shows that the report is armed again once the signals have returned, and
    // not given just once in the life of the link.
    for (int loss = 1; loss <= 2; ++loss) {
        l.port.cable = false;
        l.ticks(1);
        ASSERT_EQ(l.display.shown.size(), static_cast<std::size_t>(loss));
        const auto& shown = l.display.shown.back();
        EXPECT_EQ(shown.text, SerialLink::kDisconnectedText);
        // The three flags were captured while the message was open: the job is off, so no tick can
        // run the link again behind the message, and the port is already closed.
        EXPECT_FALSE(shown.jobEnabled);
        EXPECT_FALSE(shown.linkUp);
        EXPECT_FALSE(shown.portOpen);
        EXPECT_TRUE(l.port.isOpen()) << "reopened after the message";
        EXPECT_TRUE(l.scheduler.isEnabled(SerialLink::kJob));
        EXPECT_TRUE(l.link.SerialPortFault());

        // The open port without signals does not count as up and sends nothing.
        const std::size_t sentBefore = l.port.sent.size();
        l.ticks(5);
        EXPECT_FALSE(l.state.SerialLinkUp);
        EXPECT_EQ(l.port.sent.size(), sentBefore);
        EXPECT_EQ(l.display.shown.size(), static_cast<std::size_t>(loss)) << "one message per loss";

        l.port.cable = true;
        l.ticks(1);
        EXPECT_TRUE(l.state.SerialLinkUp);
        EXPECT_FALSE(l.link.SerialPortFault());
        // The tick that sees the signals again also sends a frame, so recovery costs no extra
        // tick.
        EXPECT_GT(l.port.sent.size(), sentBefore);
    }
}

TEST(SerialLink, WrongSettingsGiveOneMessageThenFramesWithThoseSettings)
{
    Link l;
    l.port.current.baudRate = 19200;
    l.state.LinkUp = true;
    // Opening with 19200 baud is what triggers the message. It does not close the port, and the
    // link is not yet up on this tick.
    l.ticks(1);
    ASSERT_EQ(l.display.shown.size(), 1u);
    EXPECT_EQ(l.display.shown[0].text, SerialLink::kSettingsText);
    EXPECT_FALSE(l.display.shown[0].jobEnabled);
    EXPECT_TRUE(l.port.isOpen()) << "the port stays open";
    EXPECT_FALSE(l.state.SerialLinkUp);

    l.ticks(10);
    EXPECT_EQ(l.display.shown.size(), 1u);
    EXPECT_TRUE(l.state.SerialLinkUp);
    // Ten ticks give ten frames: the link is up from the first tick after the message, and the
    // opening tick itself sent nothing.
    EXPECT_EQ(l.port.writes.size(), 10u);
    EXPECT_EQ(l.port.settings().baudRate, 19200);
}

TEST(SerialLink, AMissingDeviceIsRetriedSilently)
{
    Link l;
    l.port.missing = true;
    l.ticks(5);
    EXPECT_EQ(l.port.opens, 5);
    EXPECT_FALSE(l.state.SerialLinkUp);
    EXPECT_TRUE(l.display.shown.empty());

    // A device that appears is opened and counts as up from the next tick.
    l.port.missing = false;
    l.ticks(2);
    EXPECT_TRUE(l.state.SerialLinkUp);
    EXPECT_TRUE(l.display.shown.empty());
}

TEST(SerialLink, WithTheDeviceCheckTheProblemNamesThePortWithoutItTheLinkDoesNotWaitForIt)
{
    struct Case
    {
        const char* name;
        bool deviceCheck, missing, cable;
        bool up, framesSent;
        std::string problem;
    };
    // With the check on, a fault keeps the link down and leaves a text in SerialLinkProblem. With
    // it off the link counts as up even without a device, but then nothing reaches the port, so up
    // and framesSent differ in that row.
    const Case cases[] = {
        {"no modem lines", true, false, false, false, false,
         "the serial port /dev/ttyS0 shows none of the modem line signals CTS, DSR, RING, RLSD"},
        {"no device", true, true, false, false, false,
         "the serial port /dev/ttyS0 could not be opened (No such file or directory)"},
        {"no modem lines, check off", false, false, false, true, true, ""},
        {"no device, check off", false, true, false, true, false, ""},
        {"cable in", true, false, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link l;
        l.port.current.portName = "/dev/ttyS0";
        l.port.current.checkLineStatus = c.deviceCheck;
        l.port.missing = c.missing;
        l.port.cable = c.cable;
        l.state.LinkUp = true;
        l.ticks(6);
        EXPECT_EQ(l.state.SerialLinkUp, c.up);
        EXPECT_EQ(l.state.SerialLinkProblem, c.problem);
        EXPECT_EQ(!l.port.writes.empty(), c.framesSent);
    }
}

TEST(SerialLink, TheShippedSettingsLetTheLinkUpOnAPortWithoutModemLines)
{
    const SettingsFile shipped =
        readCheckedSettingsFile(deriveDataFolders(SV_PROGRAM_DIR).SettingsFolder + "Stvuinf.svx");
    Link l;
    // Takes the port's settings from the real file, so a change to the shipped device check that
    // keeps the link down on such a port fails here.
    configureSerialPort(l.port, shipped);
    l.port.cable = false;
    l.state.LinkUp = true;
    l.ticks(6);
    EXPECT_TRUE(l.state.SerialLinkUp);
    EXPECT_TRUE(l.display.shown.empty());
    EXPECT_FALSE(l.port.writes.empty());
}

TEST(SerialLink, AcceptedSettingsAreOnly9600With8N1AndRtsCts)
{
    SerialSettings s;
    s.baudRate = 9600;
    EXPECT_TRUE(isAcceptedSerialSetting(s));
    // Each entry changes one field of an accepted setting, so a comparison that forgets a field
    // fails at that entry's index.
    const std::vector<std::function<void(SerialSettings&)>> changes = {
        [](SerialSettings& x) { x.baudRate = 19200; },
        [](SerialSettings& x) { x.dataBits = SerialDataBits::Seven; },
        [](SerialSettings& x) { x.parity = SerialParity::Even; },
        [](SerialSettings& x) { x.stopBits = SerialStopBits::Two; },
        [](SerialSettings& x) { x.hardwareFlow = SerialHardwareFlow::RtsOn; },
        [](SerialSettings& x) { x.softwareFlow = SerialSoftwareFlow::XonXoff; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SerialSettings changed = s;
        changes[i](changed);
        EXPECT_FALSE(isAcceptedSerialSetting(changed)) << "change " << i;
    }
    // DTR and the line status check are not part of the comparison, so switching both off must not
    // bring up the settings message.
    SerialSettings other = s;
    other.dtrOnOpen = false;
    other.checkLineStatus = false;
    EXPECT_TRUE(isAcceptedSerialSetting(other));
}

TEST(SerialLink, PortSettingsAreReadFromTheSettingsFile)
{
    // An all-zero file of the smallest allowed size; the slots not set below read as zero.
    SettingsFile file(std::vector<std::uint8_t>(SettingsFile::kMinRecords * SettingsFile::kRecordSize));
    file.setText(SettingsSlot::SerialPortName, "  /dev/ttyUSB0 ");
    file.setText(SettingsSlot::SerialBaudRate, "19200");
    // The enumerated settings are stored as list positions, not as values: 2 stands for seven data
    // bits and 1 for one and a half stop bits. For DTR control and the device check, 1 means off.
    file.setInteger(SettingsSlot::SerialDataBits, 2);
    file.setInteger(SettingsSlot::SerialParity, 4);
    file.setInteger(SettingsSlot::SerialStopBits, 1);
    file.setInteger(SettingsSlot::SerialHardwareFlow, 1);
    file.setInteger(SettingsSlot::SerialSoftwareFlow, 1);
    file.setInteger(SettingsSlot::SerialDtrControl, 1);
    file.setInteger(SettingsSlot::SerialDeviceCheck, 1);
    file.setFlag(SettingsSlot::SerialPtyLineSignals, true);
    SerialSettings s = serialSettingsFromFile(file);
    EXPECT_EQ(s.portName, "/dev/ttyUSB0");
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.dataBits, SerialDataBits::Seven);
    EXPECT_EQ(s.parity, SerialParity::Space);
    EXPECT_EQ(s.stopBits, SerialStopBits::OneAndHalf);
    EXPECT_EQ(s.hardwareFlow, SerialHardwareFlow::RtsOn);
    EXPECT_EQ(s.softwareFlow, SerialSoftwareFlow::XonXoff);
    EXPECT_FALSE(s.dtrOnOpen);
    EXPECT_FALSE(s.checkLineStatus);
    EXPECT_TRUE(s.openCountsAsLineSignals);

    // A baud text that is no number gives -1, which no port opens with; only an index's low byte
    // counts, and one out of range keeps the port's value.
    file.setText(SettingsSlot::SerialBaudRate, "fast");
    file.setInteger(SettingsSlot::SerialParity, 9);
    // The low byte of 0x102 is 2, which selects two stop bits.
    file.setInteger(SettingsSlot::SerialStopBits, 0x102);
    file.setInteger(SettingsSlot::SerialDtrControl, 0);
    FakeSerialPort port;
    // Odd differs from the Space parity stored earlier, so finding it afterwards proves that
    // position 9 left the port's own value alone.
    port.current.parity = SerialParity::Odd;
    configureSerialPort(port, file);
    EXPECT_EQ(port.current.baudRate, -1);
    EXPECT_EQ(port.current.parity, SerialParity::Odd);
    EXPECT_EQ(port.current.stopBits, SerialStopBits::Two);
    EXPECT_TRUE(port.current.dtrOnOpen);
    EXPECT_EQ(port.current.portName, "/dev/ttyUSB0");
    EXPECT_FALSE(port.isOpen());
}

} // namespace
