// The controller configuration page's read-back against a controller that greets and then never
// answers a read: the window keeps serving its events while the read-back waits, shows its
// progress, ends at its time-out and can be cancelled.
#include "monitor/config/ControllerConfigPage.h"

#include "link/LinkProtocol.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/Clock.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "monitor/model/MonitorFakes.h"
#include "ui/TFrmDMpswd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Welcomes every client and then reads what it sends without ever answering.
class SilentController : public QObject
{
public:
    explicit SilentController(const QString& name)
    {
        QLocalServer::removeServer(name);
        EXPECT_TRUE(m_server.listen(name));
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                auto reader = std::make_shared<svlink::FrameReader>();
                connect(socket, &QLocalSocket::readyRead, socket, [this, socket, reader] {
                    reader->append(socket->readAll().toStdString());
                    while (const auto payload = reader->next()) {
                        const auto m = svlink::decodePayload(*payload);
                        if (m && m->type == svlink::MessageType::Hello) {
                            svlink::Message welcome;
                            welcome.type = svlink::MessageType::Welcome;
                            welcome.text = "silent";
                            welcome.flag = true;
                            socket->write(QByteArray::fromStdString(svlink::encodeFrame(welcome)));
                        } else if (m && m->type == svlink::MessageType::Read) {
                            ++reads;
                        }
                    }
                });
            }
        });
    }
    int reads = 0;

private:
    QLocalServer m_server;
};

// How long this thread's event loop was held up at most while it ran: the time between two turns
// of a timer that asks for one every 5 ms, less the time the thread was ready to run but waited
// for a processor (the kernel's run-queue wait), so that a busy machine does not count as a
// blocked window while waiting inside a call does.
class LoopGaps
{
public:
    LoopGaps()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 gapNs = m_sinceLast.nsecsElapsed();
            m_sinceLast.restart();
            const std::int64_t waited = runQueueWaitNs();
            const qint64 heldMs = (gapNs - (waited - m_waitedBefore)) / 1000000;
            m_waitedBefore = waited;
            m_longest = std::max(m_longest, heldMs);
        });
        m_waitedBefore = runQueueWaitNs();
        m_sinceLast.start();
        m_ticker.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    // Nanoseconds this thread has spent runnable but not running; 0 where the kernel does not say.
    static std::int64_t runQueueWaitNs()
    {
        std::ifstream in("/proc/thread-self/schedstat");
        std::int64_t running = 0, waiting = 0;
        return in >> running >> waiting ? waiting : 0;
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceLast;
    std::int64_t m_waitedBefore = 0;
    qint64 m_longest = 0;
};

void clickAtCentre(QWidget* widget)
{
    ASSERT_TRUE(widget->isVisible());
    ASSERT_TRUE(widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A read that waited for its answer would hold the loop for the client's whole read time-out
// (2 s); half of that leaves room for a busy machine's page faults and late wake-ups.
constexpr qint64 kHeldUpMs = 1000;

} // namespace

TEST(ControllerConfigPage, ReadBackAgainstASilentControllerNeverBlocksTheWindow)
{
    const QString name = QStringLiteral("svsilent_%1_%2").arg(::getpid()).arg(std::rand());
    SilentController server(name);

    WallClock clock;
    TimerScheduler scheduler(clock);
    SchedulerTimer timer(scheduler, clock);
    MonitorState state;
    SocketOpcClient controller(OpcClientKind::Controller);
    controller.setLocalSocketName(name.toStdString());
    RecordingOpcClient companion(OpcClientKind::Companion);
    RecordingOpcClient remote(OpcClientKind::Remote);
    MonitorClients clients(state, scheduler, clock, controller, companion, remote);
    IoAssignmentTables io;
    SourceSensorAllocation allocation(io);
    SourceSensorConfiguration config(state, allocation, clock);
    config.reset();
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer sequencer(state, scheduler, clients, seqDisplay);
    ControllerConfigTransfer transfer(state, scheduler, clock, clients, config, sequencer);
    transfer.setReadBackTimeout(2500ms); // past the 65 rows asked at 25 ms

    controller.connectToServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isConnected(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.isGroupConnected(1); }, 5000));

    ControllerConfigPage page;
    page.attach(config, transfer);
    page.resize(1100, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The service log-in, then a click on the list's header shows the Read buttons.
    hardwareAccess().DMServiceAccess = true;
    clickAtCentre(page.JvGradientHeaderPanel14);
    ASSERT_TRUE(page.Read_IO->isVisible());
    // Both list pages drawn once, so that what is measured is the read-back, not a first paint.
    page.PageControl8->setCurrentIndex(1);
    QTest::qWait(50);
    page.PageControl8->setCurrentIndex(0);
    QTest::qWait(50);

    LoopGaps gaps;
    clickAtCentre(page.Read_IO);
    EXPECT_TRUE(transfer.readBackProgress().running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.ReadProgress_IO->text().isEmpty(); }, 5000));
    EXPECT_TRUE(page.CancelRead_IO->isVisible());
    EXPECT_FALSE(page.Read_IO->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transfer.readBackProgress().running(); }, 30000));
    EXPECT_LT(gaps.longestMs(), kHeldUpMs) << "the window's event loop was held up";
    EXPECT_EQ(transfer.readBackProgress().end, ControllerConfigTransfer::ReadBackEnd::TimedOut);
    // Rows are asked one a tick and none is waited for; how many were asked before the time-out
    // depends on how promptly the ticks came.
    EXPECT_GT(server.reads, 0);
    EXPECT_LE(server.reads, 65);
    EXPECT_EQ(page.ReadProgress_IO->text(), "No answer in time: 0 of 65 items read");
    EXPECT_FALSE(page.CancelRead_IO->isVisible());
    EXPECT_TRUE(page.Read_IO->isEnabled());

    // Cancel, on the other list's page.
    page.PageControl8->setCurrentIndex(1);
    ASSERT_TRUE(page.Read_SS->isVisible());
    transfer.setReadBackTimeout(ControllerConfigTransfer::kReadBackTimeout);
    clickAtCentre(page.Read_SS);
    QTest::qWait(100);
    clickAtCentre(page.CancelRead_SS);
    EXPECT_EQ(transfer.readBackProgress().end, ControllerConfigTransfer::ReadBackEnd::Cancelled);
    EXPECT_EQ(page.ReadProgress_SS->text(), "Cancelled: 0 of 50 items read");
    EXPECT_FALSE(page.CancelRead_SS->isVisible());
    EXPECT_EQ(page.ReadProgress_IO->text(), "");
    EXPECT_LT(gaps.longestMs(), kHeldUpMs);
    controller.disconnectFromServer();
}
