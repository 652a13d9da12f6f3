/*
 * Checks how a later start of the program reaches the instance that is already running, and what
 * that instance accepts. Most cases take a fresh instance name, call IsFirstInstance once and keep
 * the returned server alive, then make a later start on a second thread while the test thread runs
 * the Qt event loop. The server gets its receivers separately through setReceivers, so cases can
 * also show it before it answers. Raw sockets and the frame reader cover oversized and unfinished
 * frames; the remaining cases cover the lock, argument paths and the socket's folder.
 */
#include "app/UStartup.h"

#include "common/HandOverFrame.h"

#include "support/ProgramFolderCopy.h"

#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>
#include <unistd.h>

namespace {

// Runs a later start's blocking calls on a thread while this thread serves the running instance.
template <class F> auto runLaterStart(F f)
{
    // The explicit async policy matters: a deferred task would never report ready, and the loop
    // below would not end.
    auto result = std::async(std::launch::async, f);
    // A zero wait merely polls. qWait runs the event loop in between, which the server needs to
    // read and answer; calling get() straight away would block that thread.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

struct Received
{
    std::vector<std::pair<quint32, QByteArray>> commandLines;
    int restores = 0;
};

// Installs callbacks that refer to received, so it must exist whenever the event loop may run
// them. An answer of 1 accepts the command line; 0 refuses it, and the later start then runs as a
// program itself.
void receiveInto(InstanceServer& server, Received& received, int answer = 1)
{
    server.setReceivers(
        [&received, answer](quint32 tag, const QByteArray& block) {
            // Recorded before the answer is given, so refused blocks are counted too.
            received.commandLines.emplace_back(tag, block);
            return answer;
        },
        [&received] { ++received.restores; });
}

} // namespace

TEST(HandOverBlock, ArgumentsAreNulTerminatedWithAFinalNul)
{
    // Five characters, their NUL and the final NUL make 7 bytes. The length is passed explicitly
    // because QByteArray would otherwise stop at the first NUL.
    EXPECT_EQ(buildHandOverBlock({"a.svu"}), QByteArray("a.svu\0\0", 7));
    EXPECT_EQ(buildHandOverBlock({}), QByteArray("\0", 1));
    // Any path survives, also characters outside the Western code page.
    const QString path = QString::fromUtf8("/d/Schicht\u00e9 \u03a9.svu");
    const QByteArray block = buildHandOverBlock({path, "b.rst"});
    // The leading NUL ends the path; b.rst, its own NUL and the final one bring the literal to 8
    // bytes.
    EXPECT_EQ(block, path.toUtf8() + QByteArray("\0b.rst\0\0", 8));
    EXPECT_EQ(firstHandOverString(block), path);
}

TEST(SingleInstance, SecondStartWithTwoFilesHandsOverTheBlockAndRestores)
{
    const QString name = ProgramFolderCopy::uniqueInstanceName();
    InstanceDecision first = IsFirstInstance({}, name, 500);
    ASSERT_TRUE(first.runAsProgram);
    ASSERT_TRUE(first.server);
    Received received;
    receiveInto(*first.server, received);

    const bool runs = runLaterStart([&] {
        return IsFirstInstance({"one.svu", "two.svu"}, name, 3000).runAsProgram;
    });
    EXPECT_FALSE(runs);
    // Lets this thread handle what may still be queued after the later start has returned.
    QTest::qWait(20);
    ASSERT_EQ(received.commandLines.size(), 1u);
    EXPECT_EQ(received.commandLines[0].first, CopyDataTag);
    EXPECT_EQ(firstHandOverString(received.commandLines[0].second), "one.svu");
    EXPECT_EQ(received.restores, 1);

    const bool runsWithoutFiles = runLaterStart([&] { return IsFirstInstance({}, name, 3000).runAsProgram; });
    EXPECT_FALSE(runsWithoutFiles);
    QTest::qWait(20);
    // Without files there is no block to hand over, so this count stays at 1 while the restores
    // rise to 2.
    EXPECT_EQ(received.commandLines.size(), 1u);
    EXPECT_EQ(received.restores, 2);
}

TEST(SingleInstance, RefusedOrUnansweredHandOverStartsAFurtherInstance)
{
    const QString name = ProgramFolderCopy::uniqueInstanceName();
    InstanceDecision first = IsFirstInstance({}, name, 500);
    ASSERT_TRUE(first.server);

    // No receiver yet: the running instance does not answer (as a hung one would).
    const auto hung = runLaterStart([&] { return IsFirstInstance({"x.svu"}, name, 300); });
    EXPECT_TRUE(hung.runAsProgram);
    // The further instance gets no server, as the first one still holds the name.
    EXPECT_FALSE(hung.server);

    Received received;
    receiveInto(*first.server, received, 0);
    const auto refused = runLaterStart([&] { return IsFirstInstance({"y.svu"}, name, 3000); });
    EXPECT_TRUE(refused.runAsProgram);
    EXPECT_FALSE(refused.server);
    EXPECT_EQ(received.restores, 0);
    // The request of the start that gave up waiting is not carried out late.
    ASSERT_EQ(received.commandLines.size(), 1u);
    // A late x.svu would have made a second entry. The one entry is y.svu, recorded although it
    // was answered with 0.
    EXPECT_EQ(firstHandOverString(received.commandLines[0].second), "y.svu");
}

TEST(SingleInstance, APeerAnnouncingAnOversizedFrameIsDroppedBeforeItIsBuffered)
{
    const QString name = ProgramFolderCopy::uniqueInstanceName();
    InstanceDecision first = IsFirstInstance({}, name, 500);
    ASSERT_TRUE(first.server);
    Received received;
    // Before and after the main window takes frames: both times the peer goes at once.
    for (const bool receiving : {false, true}) {
        if (receiving)
            receiveInto(*first.server, received);
        QLocalSocket peer;
        peer.connectToServer(name);
        ASSERT_TRUE(peer.waitForConnected(3000));
        // A header announcing 4 GB of paths, then data that would fill it.
        QByteArray header;
        QDataStream stream(&header, QIODevice::WriteOnly);
        // The casts fix the width of each field in the stream. The deadline lies a minute ahead,
        // so the length is the sole reason to drop the peer.
        stream << CopyDataMessage << CopyDataTag << qint64(QDateTime::currentMSecsSinceEpoch() + 60000)
               << quint32(0xffffffffu);
        peer.write(header);
        const QByteArray chunk(64 * 1024, 'a');
        // Sends at most 64 chunks of 64 KiB, 4 MiB in all, and stops once the peer sees the
        // disconnect. The short wait lets both ends work.
        for (int i = 0; i < 64 && peer.state() == QLocalSocket::ConnectedState; ++i) {
            peer.write(chunk);
            QTest::qWait(1);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 10000))
            << (receiving ? "receiving" : "before the receivers");
    }
    EXPECT_TRUE(received.commandLines.empty());

    // The largest hand-over still gets through, and so does the next start.
    const QString longPath = "/" + QString(int(kMaxHandOverBytes) - 2 * 1024, QChar('p'));
    // The path has kMaxHandOverBytes - 2047 characters; two NULs bring the block to 2045 bytes
    // below the limit.
    const bool runs = runLaterStart([&] { return IsFirstInstance({longPath}, name, 3000).runAsProgram; });
    EXPECT_FALSE(runs);
    QTest::qWait(20);
    ASSERT_EQ(received.commandLines.size(), 1u);
    EXPECT_EQ(firstHandOverString(received.commandLines[0].second), longPath);
}

TEST(SingleInstance, PeersAreBoundedAndOneThatDoesNotFinishItsFrameInTimeIsDropped)
{
    const QString name = ProgramFolderCopy::uniqueInstanceName();
    InstanceDecision first = IsFirstInstance({}, name, 500);
    ASSERT_TRUE(first.server);
    InstanceServer& server = *first.server;
    qint64 nowMs = 1'000'000;
    // Set before any peer connects, so that peer ages follow nowMs and the timeout can be tested
    // without real waiting.
    server.setClock([&nowMs] { return nowMs; });
    Received received;
    receiveInto(server, received);

    // More peers than the bound, each holding an unfinished frame: the oldest make room.
    const int opened = MaxInstancePeers + 8;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    QByteArray unfinished;
    QDataStream stream(&unfinished, QIODevice::WriteOnly);
    stream << CopyDataMessage << CopyDataTag << qint64(QDateTime::currentMSecsSinceEpoch() + 60000)
           << quint32(64 * 1024);
    // 1000 of the announced 65536 bytes keep the frame incomplete.
    unfinished.append(QByteArray(1000, 'p'));
    for (int i = 0; i < opened; ++i) {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(name);
        ASSERT_TRUE(peer->waitForConnected(3000));
        peer->write(unfinished);
        peer->flush();
        // One millisecond per peer gives the peers an order of age.
        ++nowMs;
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.peerCount() == std::min(i + 1, MaxInstancePeers); }, 5000))
            << i;
        peers.push_back(std::move(peer));
    }
    EXPECT_EQ(server.peerCount(), MaxInstancePeers);
    for (int i = 0; i < opened; ++i) {
        QLocalSocket& peer = *peers[std::size_t(i)];
        // With 8 peers over the bound, indexes 0 to 7 must be gone and the rest still connected.
        if (i < opened - MaxInstancePeers)
            EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000)) << i;
        else
            EXPECT_EQ(peer.state(), QLocalSocket::ConnectedState) << i;
    }

    // Within its time a peer stays; past it, one that has not finished its frame goes.
    nowMs += InstancePeerTimeoutMs - MaxInstancePeers - 1;
    // The remaining peers were opened within MaxInstancePeers - 1 ms of each other, so after this
    // advance even the oldest is at most InstancePeerTimeoutMs - 2 old.
    server.dropOverduePeers();
    EXPECT_GT(server.peerCount(), 0);
    // Both advances add up to InstancePeerTimeoutMs, so the youngest peer reaches the limit as
    // well.
    nowMs += MaxInstancePeers + 1;
    server.dropOverduePeers();
    EXPECT_EQ(server.peerCount(), 0);
    for (const auto& peer : peers)
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer->state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(received.commandLines.empty());

    // A later start still hands over.
    const bool runs = runLaterStart([&] { return IsFirstInstance({"z.svu"}, name, 3000).runAsProgram; });
    EXPECT_FALSE(runs);
    ASSERT_EQ(received.commandLines.size(), 1u);
    EXPECT_EQ(firstHandOverString(received.commandLines[0].second), "z.svu");
}

TEST(HandOverFrame, TheReaderYieldsWholeFramesAndFailsOnAnOversizedOne)
{
    const std::string one = encodeHandOverFrame({74, CopyDataTag, 1234567890123, std::string("a.svu\0\0", 7)});
    const std::string two = encodeHandOverFrame({1025, 0, -1, {}});
    HandOverFrameReader reader;
    const std::string both = one + two;
    // Splits every field and the boundary between the frames; both frames are complete before the
    // first is taken out.
    for (char c : both) // byte by byte
        reader.append(std::string_view(&c, 1));
    const auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, 74u);
    EXPECT_EQ(first->tag, CopyDataTag);
    EXPECT_EQ(first->deadlineMs, 1234567890123);
    EXPECT_EQ(first->bytes, std::string("a.svu\0\0", 7));
    const auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, 1025u);
    EXPECT_EQ(second->deadlineMs, -1);
    EXPECT_FALSE(reader.next());
    // An empty next() can mean that more bytes are needed; failed() tells that apart from a
    // refused frame.
    EXPECT_FALSE(reader.failed());

    std::string over = encodeHandOverFrame({74, CopyDataTag, 0, std::string(kMaxHandOverBytes + 1, 'x')});
    HandOverFrameReader refusing;
    // These 20 bytes are enough to fail: the announced length is judged without waiting for the
    // whole payload.
    refusing.append(std::string_view(over).substr(0, 20));
    EXPECT_TRUE(refusing.failed());
    refusing.append(over);
    // Failure is final, and later bytes are discarded instead of piling up.
    EXPECT_EQ(refusing.pendingBytes(), 0u);
    EXPECT_FALSE(refusing.next());
}

TEST(SingleInstance, StaleSocketIsReplacedAndTheLockAdmitsOneInstance)
{
    const QString name = ProgramFolderCopy::uniqueInstanceName();
    {
        // A socket file left behind by a crashed run.
        QLocalServer crashed;
        crashed.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(crashed.listen(name));
        // Read before close(), which clears the server name.
        const QString socketPath = crashed.fullServerName();
        crashed.close();
        // close() removes the socket file, so a plain file is put at its path to stand for the
        // leftover.
        QFile(socketPath).open(QIODevice::WriteOnly);
    }
    std::unique_ptr<InstanceServer> server = InstanceServer::tryListen(name);
    ASSERT_TRUE(server);
    EXPECT_FALSE(InstanceServer::tryListen(name));
    // Destroying the server frees the name, so the next tryListen succeeds.
    server.reset();
    EXPECT_TRUE(InstanceServer::tryListen(name));
}

TEST(SingleInstance, StartWithoutFilesAgainstAFrozenInstanceRunsOnItsOwn)
{
    const QString name = ProgramFolderCopy::uniqueInstanceName();
    InstanceDecision first = IsFirstInstance({}, name, 500);
    ASSERT_TRUE(first.server);
    // No receiver: the running instance answers nothing, as a frozen one would.
    const auto later = runLaterStart([&] { return IsFirstInstance({}, name, 300); });
    // Even with no files to pass on, an unanswered start must not end silently.
    EXPECT_TRUE(later.runAsProgram);
    EXPECT_FALSE(later.server);
}

TEST(SingleInstance, ArgumentsAreMadeAbsoluteAgainstTheStartFolder)
{
    const QStringList absolute =
        absoluteArguments({"d100.svu", "/data/x.svu", "../other/b.rst", "./sub/c.msd"}, QDir("/work/files"));
    // Dot segments are resolved too: ../other/b.rst from /work/files becomes /work/other/b.rst. An
    // already absolute path stays as it is.
    EXPECT_EQ(absolute, QStringList({"/work/files/d100.svu", "/data/x.svu", "/work/other/b.rst",
                                     "/work/files/sub/c.msd"}));
}

TEST(SingleInstance, SocketLiesInThePrivateFolderOfTheUser)
{
    const QFileInfo socket(instanceServerName());
    const QFileInfo folder(socket.absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    // Masks out the owner's bits: mode 0700 leaves nothing and passes, while 0750 would leave
    // group read and execute.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(socket.fileName(), QString::fromLatin1(MainWindowClassName));
}
