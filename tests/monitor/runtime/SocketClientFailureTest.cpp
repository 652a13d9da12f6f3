// The socket client against small servers of the test that misbehave: each failure of the link is
// reported once with its cause, and the client is free to connect again.
#include "monitor/runtime/SocketOpcClient.h"

#include "link/LinkProtocol.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A local server that answers each connection as the test says.
struct TestServer
{
    explicit TestServer(std::function<void(QLocalSocket*)> onConnection) : name(uniqueSocketName("badserver"))
    {
        QLocalServer::removeServer(name);
        EXPECT_TRUE(server.listen(name));
        QObject::connect(&server, &QLocalServer::newConnection, [this, onConnection] {
            while (QLocalSocket* socket = server.nextPendingConnection())
                onConnection(socket);
        });
    }
    QString name;
    QLocalServer server;
};

std::string welcomeFrame()
{
    svlink::Message m;
    m.type = svlink::MessageType::Welcome;
    m.text = "VCX-20";
    m.flag = true;
    return svlink::encodeFrame(m);
}

// The client's failures and connections on one attempt.
struct Attempt
{
    explicit Attempt(const QString& socketName) : client(OpcClientKind::Controller)
    {
        client.setLocalSocketName(socketName.toStdString());
        client.setAnswerTimeoutMs(60000);
        client.onFailure = [this](const std::string& cause) { causes.push_back(cause); };
        client.onConnect = [this] { ++connects; };
        client.onDisconnect = [this] { ++disconnects; };
    }
    // Connects and waits until the attempt ends with a failure.
    void run()
    {
        client.connectToServer();
        EXPECT_TRUE(waitUntil([this] { return !causes.empty(); }, 60000)); // a busy machine is slow to pass 100 MB
        QCoreApplication::processEvents(); // nothing more is reported
    }
    SocketOpcClient client;
    std::vector<std::string> causes;
    int connects = 0, disconnects = 0;
};

TEST(SocketClientFailure, EachBadServerGivesItsCause)
{
    struct Case
    {
        const char* name;
        std::function<void(QLocalSocket*)> answer;
        std::string cause;
        int connects;
    };
    const std::vector<Case> cases = {
        {"accepts and closes", [](QLocalSocket* s) { s->close(); }, SocketOpcClient::kClosed, 0},
        {"sends garbage",
         [](QLocalSocket* s) { s->write("\x00\x00\x00\x05garbage and more garbage", 29); },
         SocketOpcClient::kGarbled, 0},
        {"sends a 100 MB line", [](QLocalSocket* s) { s->write(QByteArray(100 << 20, 'A') + '\n'); },
         SocketOpcClient::kGarbled, 0},
        {"accepts and never answers", [](QLocalSocket*) {}, "the server did not answer within 0.3 s", 0},
        {"welcomes, then never answers",
         [](QLocalSocket* s) { s->write(QByteArray::fromStdString(welcomeFrame())); },
         "the server did not answer within 0.3 s", 1},
        {"welcomes, then closes when the client sets up its groups",
         [](QLocalSocket* s) {
             s->write(QByteArray::fromStdString(welcomeFrame()));
             auto reader = std::make_shared<svlink::FrameReader>();
             QObject::connect(s, &QLocalSocket::readyRead, s, [s, reader] {
                 reader->append(s->readAll().toStdString());
                 while (auto payload = reader->next()) {
                     const auto m = svlink::decodePayload(*payload);
                     if (m && m->type == svlink::MessageType::AddGroup) {
                         s->disconnectFromServer();
                         return;
                     }
                 }
             });
         },
         SocketOpcClient::kClosed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.answer);
        Attempt a(server.name);
        // Only a silent server lets the time-out pass; the others fail at once, however slowly.
        if (c.cause.starts_with("the server did not answer"))
            a.client.setAnswerTimeoutMs(300);
        a.run();
        EXPECT_EQ(a.causes, std::vector<std::string>{c.cause});
        EXPECT_EQ(a.connects, c.connects);
        EXPECT_EQ(a.disconnects, c.connects); // a welcomed connection is also reported lost
        EXPECT_FALSE(a.client.isActive());
        EXPECT_EQ(a.client.lastError(), c.cause);
    }
}

// A frame whose bytes stop coming fails with its cause once the answer time has passed since its
// first bytes, also when a trickle of bytes keeps coming: neither leaves the link hanging.
TEST(SocketClientFailure, AFrameThatStopsHalfWayFailsWithinTheAnswerTime)
{
    const auto header = [](std::uint32_t length) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((length >> (8 * (3 - i))) & 0xff);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::function<void(QLocalSocket*)> answer;
        std::string announced;
    };
    const std::vector<Case> cases = {
        {"welcomes, then half of a 1 MB frame and silence",
         [&](QLocalSocket* s) {
             s->write(QByteArray::fromStdString(welcomeFrame()) + header(1 << 20) + QByteArray(512 * 1024, 'x'));
         },
         " of its 1048580 bytes came within 0.3 s"},
        {"welcomes, then a 64-byte frame a byte every 50 ms",
         [&](QLocalSocket* s) {
             s->write(QByteArray::fromStdString(welcomeFrame()) + header(64));
             auto* drip = new QTimer(s);
             QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("x", 1); });
             drip->start(50);
         },
         " of its 68 bytes came within 0.3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(c.answer);
        Attempt a(server.name);
        a.client.setAnswerTimeoutMs(300);
        a.run();
        ASSERT_EQ(a.causes.size(), 1u);
        EXPECT_TRUE(a.causes[0].starts_with(std::string(linkfailure::kStalledFrame) + ": only ")) << a.causes[0];
        EXPECT_TRUE(a.causes[0].ends_with(c.announced)) << a.causes[0];
        EXPECT_EQ(a.connects, 1);
        EXPECT_FALSE(a.client.isActive());
    }
}

TEST(SocketClientFailure, NoServerRefusesAndTheClientTriesAgain)
{
    const QString name = uniqueSocketName("noserver");
    Attempt a(name);
    a.run();
    EXPECT_EQ(a.causes, std::vector<std::string>{SocketOpcClient::kRefused});
    a.run();
    EXPECT_EQ(a.causes, (std::vector<std::string>{SocketOpcClient::kRefused, SocketOpcClient::kRefused}));
    // A server that welcomes and answers the groups' set-up keeps the connection.
    TestServer server([](QLocalSocket* s) {
        QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
            s->readAll();
            svlink::Message change;
            change.type = svlink::MessageType::DataChange;
            s->write(QByteArray::fromStdString(welcomeFrame() + svlink::encodeFrame(change)));
        });
    });
    Attempt good(server.name);
    good.client.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return good.client.isConnected(); }));
    EXPECT_FALSE(waitUntil([&] { return !good.causes.empty(); }, 1000));
    EXPECT_TRUE(good.client.isConnected());
}

// The simulator's network probe port taken by another program: it exits with a message instead of
// running without the probe.
TEST(SocketClientFailure, TheSimulatorExitsWhenItsProbePortIsTaken)
{
    TempFolder stateFolder("probetaken");
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress("127.0.0.1"), 0));
    const QString port = QString::number(holder.serverPort());
    QProcess sim;
    sim.setProgram(SV_SIMULATOR);
    sim.setArguments({"--socket", uniqueSocketName("probetaken"), "--probe-port", port, "--state-dir",
                      QString::fromStdString(stateFolder.path().string())});
    sim.start();
    ASSERT_TRUE(sim.waitForFinished(20000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 3);
    const QString out = QString::fromUtf8(sim.readAllStandardOutput());
    const QString err = QString::fromUtf8(sim.readAllStandardError());
    EXPECT_FALSE(out.contains("ready")) << out.toStdString();
    EXPECT_TRUE(err.contains("stratavue-sim: the network probe port " + port + " cannot be used: "))
        << err.toStdString();
}

} // namespace
