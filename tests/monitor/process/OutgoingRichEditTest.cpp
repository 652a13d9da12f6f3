/*
 * Types keys into an edit and checks which bytes reach the serial port, first on a fake port that
 * records its writes and then on a real port over a pseudo-terminal pair. The edit gets the port
 * and a callback, which a key runs when the port is closed. If the port is open after the
 * callback, that same key is sent; otherwise it is dropped from both the port and the text.
 */
#include "monitor/process/OutgoingRichEdit.h"

#include "monitor/runtime/QtSerialPort.h"

#include "support/FakeSerialPort.h"
#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(OutgoingRichEdit, EachTypedCharacterGoesOutAsOneByte)
{
    FakeSerialPort port;
    port.open();
    int connects = 0;
    OutgoingRichEdit edit(port, [&] { ++connects; });
    edit.show();
    QTest::keyClicks(&edit, "ab");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Left); // no character
    // Each key is a separate write, and Return goes out as a carriage return, not a line feed.
    EXPECT_EQ(port.writes, (std::vector<std::string>{"a", "b", "\r"}));
    EXPECT_EQ(connects, 0);
    EXPECT_TRUE(edit.toPlainText().startsWith("ab"));
}

TEST(OutgoingRichEdit, AKeyWhileThePortIsClosedRunsConnectOnce)
{
    FakeSerialPort port;
    port.missing = true;
    int connects = 0;
    OutgoingRichEdit edit(port, [&] {
        ++connects;
        port.open();
    });
    edit.show();
    QTest::keyClick(&edit, 'x');
    // The port is still closed after the callback, so the key must not be retried or kept for
    // later.
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_TRUE(edit.toPlainText().isEmpty()) << "the key is discarded";

    // Connect opens the port: the same key goes out.
    port.missing = false;
    QTest::keyClick(&edit, 'y');
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(port.sent, "y");
    QTest::keyClick(&edit, 'z');
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(port.sent, "yz");
}

TEST(OutgoingRichEdit, AKeyReachesThePseudoTerminalAsOneByte)
{
    if (!hasSocat())
        GTEST_SKIP() << "socat is not installed (scripts/setup installs it); the test needs a pty pair";
    PtyPair pty;
    ASSERT_TRUE(pty.start());
    QSerialPort far(pty.first());
    ASSERT_TRUE(far.open(QIODevice::ReadOnly));

    QtSerialPort port;
    SerialSettings s;
    s.portName = pty.second().toStdString();
    s.baudRate = 9600;
    s.openCountsAsLineSignals = true;
    port.setSettings(s);
    OutgoingRichEdit edit(port, [&] { port.open(); });
    edit.show();
    QTest::keyClick(&edit, 'k');
    ASSERT_TRUE(port.isOpen());
    port.waitForBytesWritten(2000);

    QByteArray received;
    const QDeadlineTimer deadline(3000);
    // The byte may take several polls to cross the pair. Each waits at most 50 ms, and the
    // deadline ends the loop after 3 s if nothing comes.
    while (received.isEmpty() && !deadline.hasExpired()) {
        far.waitForReadyRead(50);
        received += far.readAll();
    }
    // Anything more would have arrived with it.
    far.waitForReadyRead(200);
    received += far.readAll();
    EXPECT_EQ(received, QByteArray("k"));
}

} // namespace
