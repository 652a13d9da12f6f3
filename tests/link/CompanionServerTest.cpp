// The companion server: a text store shared by its clients, open to writes over TCP only with the
// shared key, listening on loopback unless told otherwise.
#include "support/SimulatorProcess.h"

#include "common/SettingsSlots.h"
#include "link/LinkSettings.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "support/TempFolder.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Has to differ from the shipped key, which opens no writes over TCP.
const char* const kKey = "test-key-51c2";

// Gives each test a companion server in a process of its own, with a settings copy in a temporary
// folder that the test may change. A changed file or other arguments take effect through
// restart(), which also replaces m_socket and m_port, so clients have to be made after it.
class CompanionServer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shipped settings file with a key of the test's own.
        const auto shipped = std::filesystem::path(SV_PROGRAM_DIR) / "zavi" / "Stvuinf" / "Stvuinf.svx";
        m_settings = m_folder / "Stvuinf.svx";
        std::filesystem::copy_file(shipped, m_settings);
        // The copy can take over a read-only mode from the shipped file, so the owner's write
        // permission is set before the key is changed.
        std::filesystem::permissions(m_settings, std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);
        changeSettingsFile(m_settings,
                           [](SettingsFile& s) { s.setText(SettingsSlot::CompanionAccessKey, kKey); });
        // ASSERT in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(restart({}));
    }
    // (Re)starts the server on a new socket name with the settings file and extra arguments.
    bool restart(const QStringList& extra)
    {
        // There is no earlier server on the call from SetUp; on later calls the old one is stopped
        // before its successor starts.
        if (m_sim)
            m_sim->stop();
        m_socket = uniqueSocketName("comp");
        // Port 0 lets the system choose a free port, which the server reports as tcp-port. The
        // frame timeout of 400 ms lets a half-sent frame fail well within the 5 s that the test of
        // bad frames waits.
        m_sim = std::make_unique<SimulatorProcess>(
            QStringList{"--companion", "--socket", m_socket, "--settings", QString::fromStdString(m_settings.string()),
                        "--port", "0", "--frame-timeout-ms", "400"} +
            extra);
        if (!m_sim->start())
            return false;
        m_port = static_cast<std::uint16_t>(m_sim->reported("tcp-port"));
        // A port of 0 means that no usable one was reported, and the start counts as failed.
        return m_port > 0;
    }
    // A remote client (over TCP) to this computer's companion server.
    std::unique_ptr<SocketOpcClient> remoteClient(const std::string& key)
    {
        auto client = std::make_unique<SocketOpcClient>(OpcClientKind::Remote);
        client->setHost("127.0.0.1"); // an address: reached over TCP
        client->setTcpPort(m_port);
        client->setAccessKey(key);
        for (int g = 0; g < client->groupCount(); ++g)
            client->group(g).setActive(true);
        bool connected = false;
        client->onConnect = [&connected] { connected = true; };
        client->connectToServer();
        // EXPECT, since ASSERT can't be used in a function that returns a value: a failed
        // connection is recorded and the caller still gets a client object.
        EXPECT_TRUE(waitUntil([&] { return connected; })) << client->lastError();
        // The callback holds a reference to the local variable above, so it has to go before the
        // function returns; a later reconnect would otherwise write to a variable that no longer
        // exists.
        client->onConnect = nullptr;
        return client;
    }
    static std::string read(OpcGroup& g, int index)
    {
        // A missing answer becomes a text that no test writes, so a comparison fails with a
        // readable message instead of using an empty result.
        const auto r = g.readItem(index);
        return r ? r->value : std::string("<no answer>");
    }

    // Members are destroyed in reverse order, so the server object goes before the folder holding
    // its settings file. Keep the folder first and m_sim last.
    TempFolder m_folder{"companion"};
    std::filesystem::path m_settings;
    QString m_socket;
    std::uint16_t m_port = 0;
    std::unique_ptr<SimulatorProcess> m_sim;
};

// A write by either keyed client must reach the other, once seen by reading the item and once
// through the data change callback. The waits are needed because each value travels through the
// server's process.
TEST_F(CompanionServer, ClientsWithTheKeyShareTheCommandFlags)
{
    auto first = remoteClient(kKey);
    auto second = remoteClient(kKey);
    EXPECT_TRUE(first->writesAllowed());
    std::vector<std::string> firstSees;
    first->group(1).onDataChange = [&](int index, const std::string& value, ItemQuality,
                                       ItemClock::time_point) {
        if (index == 2)
            firstSees.push_back(value);
    };

    first->group(1).writeItem(2, "1"); // "Flag.REM-CL-STOP"
    EXPECT_TRUE(waitUntil([&] { return read(second->group(1), 2) == "1"; }));
    EXPECT_EQ(read(second->group(1), 0), ""); // START and RESET untouched
    second->group(1).writeItem(2, "0");
    // Only the last value counts, since the first client may also be told of its own "1" before
    // the "0" arrives.
    EXPECT_TRUE(waitUntil([&] { return !firstSees.empty() && firstSees.back() == "0"; }));
    EXPECT_EQ(read(first->group(1), 2), "0");
}

// Over TCP an empty, wrong or lengthened key leaves a client reading only, while a client on the
// local socket may write without any key.
TEST_F(CompanionServer, WithoutTheKeyTcpClientsOnlyRead)
{
    auto owner = remoteClient(kKey);
    // A known value is stored first, so that a refused "1" can be told from an item nobody has
    // written.
    owner->group(1).writeItem(0, "0");
    ASSERT_TRUE(waitUntil([&] { return read(owner->group(1), 0) == "0"; }));

    // The third key begins with the whole right key, so a comparison that looked only at the
    // beginning would let it in.
    for (const std::string& key : {std::string(), std::string("wrong-key"), std::string(kKey) + "x"}) {
        auto stranger = remoteClient(key);
        EXPECT_FALSE(stranger->writesAllowed());
        // The refusal names the item it was for.
        std::vector<std::pair<int, int>> refused;
        stranger->onWriteRefused = [&](int group, int index) { refused.emplace_back(group, index); };
        stranger->group(1).writeItem(0, "1"); // remote START
        // Waiting for the refusal makes sure the server has dealt with the write before the value
        // is read back; read earlier, an unchanged "0" would prove nothing.
        EXPECT_TRUE(waitUntil([&] { return stranger->refusedWrites() == 1; }));
        EXPECT_EQ(refused, (std::vector<std::pair<int, int>>{{1, 0}}));
        EXPECT_EQ(read(stranger->group(1), 0), "0") << key;
    }
    EXPECT_EQ(read(owner->group(1), 0), "0");

    // Clients on this computer come through the local socket, which only this user can open.
    SocketOpcClient local(OpcClientKind::Companion);
    local.setLocalSocketName(m_socket.toStdString());
    bool connected = false;
    local.onConnect = [&] { connected = true; };
    local.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return connected; }));
    // No key was set on this client: coming through the local socket is enough.
    EXPECT_TRUE(local.writesAllowed());
    local.group(2).writeItem(0, "1");
    EXPECT_EQ(read(local.group(2), 0), "1");
}

// Tries the same port on an outside address and on loopback. Without the second try, a server that
// wasn't listening at all would pass.
TEST_F(CompanionServer, ListensOnLoopbackOnly)
{
    QHostAddress outside;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            outside = a;
            break;
        }
    // Still null if the loop found no IPv4 address besides loopback; the test is then skipped, as
    // it could show nothing.
    if (outside.isNull())
        GTEST_SKIP() << "this computer has no address besides loopback";
    QTcpSocket probe;
    probe.connectToHost(outside, m_port);
    // An attempt that is refused and one that gets no answer within 2 s both count as not
    // reachable.
    EXPECT_FALSE(probe.waitForConnected(2000)) << outside.toString().toStdString();
    QTcpSocket loopback;
    loopback.connectToHost(QHostAddress::LocalHost, m_port);
    EXPECT_TRUE(loopback.waitForConnected(2000));
}

// Each connection sends bytes the server has to reject. Each must be closed, while the keyed
// client keeps working and the server's process keeps running.
TEST_F(CompanionServer, BadFramesOverTcpCloseOnlyTheirConnection)
{
    auto client = remoteClient(kKey);
    // Builds the length in front of a frame, four bytes with the highest first: prefix(1000) gives
    // 00 00 03 e8.
    auto prefix = [](std::uint32_t n) {
        char b[4];
        qToBigEndian(n, b);
        return QByteArray(b, 4);
    };
    const QByteArray hello = QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("raw", "")));
    // Where a greeting comes first, the server has to accept it and then reject what follows. The
    // run of 0x7f bytes reads as a length of 0x7f7f7f7f, over two billion. The frame announced
    // with 1000 bytes never gets its payload, so that connection ends by the frame timeout.
    const QByteArray attacks[] = {
        prefix(0xffffffffu),                                         // oversized
        hello + prefix(2) + QByteArray("\x06\x00", 2),               // a read cut short
        QByteArray(300, '\x7f'),                                     // garbage
        hello + prefix(1000),                                        // truncated
        hello + QByteArray::fromStdString(svlink::encodeFrame(svlink::controlMessage("quit"))), // control commands are local only
    };
    // The test keeps its sockets open, so a disconnection seen below comes from the server.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const auto& bytes : attacks) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(s->waitForConnected(3000));
        s->write(bytes);
        s->flush();
        sockets.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < sockets.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return sockets[i]->state() == QAbstractSocket::UnconnectedState; }, 5000))
            << "attack " << i;

    client->group(1).writeItem(1, "1");
    EXPECT_TRUE(waitUntil([&] { return read(client->group(1), 1) == "1"; }));
    EXPECT_EQ(m_sim->process().state(), QProcess::Running);
    // One drop for each of the five entries; a sixth would mean that some other connection was
    // closed as well.
    EXPECT_TRUE(m_sim->control({"status"}, m_socket).contains("dropped-connections=5"));
}

// Opens 200 silent connections against an idle limit of 1.5 s. A control command, a keyed client
// and a keyless client that keeps its connection alive must get through all the same, and the two
// clients must outlast the silent ones.
TEST_F(CompanionServer, IdleClientsWithoutTheKeyStarveNobodyAndAreDropped)
{
    ASSERT_TRUE(restart({"--idle-timeout-ms", "1500"}));
    // Clients that greet without a key and then say nothing.
    const QByteArray hello = QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("idle", "")));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(s->waitForConnected(3000)) << i;
        s->write(hello);
        s->flush();
        idle.push_back(std::move(s));
    }

    // Asked right after the last greeting, before the wait for the silent clients to be closed.
    const auto status = SimulatorProcess::controlRun({"status"}, m_socket);
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.output.contains("mode=companion")) << status.output.toStdString();

    auto keyed = remoteClient(kKey);
    EXPECT_TRUE(keyed->writesAllowed());
    keyed->group(1).writeItem(1, "1");
    EXPECT_TRUE(waitUntil([&] { return read(keyed->group(1), 1) == "1"; }));
    // A client without the key that only listens stays, as it keeps its connection alive.
    SocketOpcClient reader(OpcClientKind::Remote);
    reader.setHost("127.0.0.1");
    reader.setTcpPort(m_port);
    // One sign of life every 300 ms leaves room for several within the idle limit of 1500 ms, so a
    // single late one doesn't cost the connection.
    reader.setKeepAliveMs(300);
    bool readerUp = false;
    reader.onConnect = [&] { readerUp = true; };
    reader.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return readerUp; }));
    EXPECT_FALSE(reader.writesAllowed());
    bool readerLost = false;
    reader.onDisconnect = [&] { readerLost = true; };

    for (std::size_t i = 0; i < idle.size(); ++i)
        ASSERT_TRUE(waitUntil([&] { return idle[i]->state() == QAbstractSocket::UnconnectedState; }, 8000))
            << "idle client " << i;
    // A condition that never holds turns waitUntil into a pause, here 500 ms in which a wrongly
    // closed connection would show.
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(keyed->isConnected());
    EXPECT_FALSE(readerLost);
    EXPECT_EQ(read(reader.group(1), 1), "1");
    const QString after = m_sim->control({"status"}, m_socket);
    // The two left are the keyed client and the reader. The line break belongs to the searched
    // text, as "tcp-connections=2" alone would also match 20 or 200.
    EXPECT_TRUE(after.contains("tcp-connections=2\n")) << after.toStdString();
    // Only zero is ruled out, since silent clients may also have been closed to make room, which
    // is counted separately.
    EXPECT_FALSE(after.contains("idle-dropped=0\n")) << after.toStdString();
}

// Holding a group decides who gives way: the silent clients without one are evicted, those with
// one stay, and control commands get through before and after.
TEST_F(CompanionServer, IdleLocalClientsNeverLockOutTheControlConnection)
{
    // 64 local clients that greet and then say nothing fill the local socket's places; then 64 that
    // each hold a group, which a monitor's client would be.
    const auto greet = [](QLocalSocket& s, bool withGroup) {
        // Greeting and group go out in one write, so the request for the group follows the
        // greeting directly.
        std::string bytes = svlink::encodeFrame(svlink::helloMessage("idle", ""));
        if (withGroup) {
            svlink::Message add;
            add.type = svlink::MessageType::AddGroup;
            add.group = 0;
            add.number = 1000;
            add.itemIds = {"Flag.Local"};
            bytes += svlink::encodeFrame(add);
        }
        s.write(QByteArray::fromStdString(bytes));
        s.flush();
    };
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 64; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(m_socket);
        ASSERT_TRUE(s->waitForConnected(3000)) << i;
        greet(*s, false);
        idle.push_back(std::move(s));
    }
    // Gives the server time to take in the last greetings before the control command has to find a
    // place.
    waitUntil([] { return false; }, 200);
    const auto status = SimulatorProcess::controlRun({"status"}, m_socket);
    EXPECT_EQ(status.exitCode, 0) << status.output.toStdString();
    EXPECT_TRUE(status.output.contains("mode=companion")) << status.output.toStdString();

    std::vector<std::unique_ptr<QLocalSocket>> holding;
    for (int i = 0; i < 64; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(m_socket);
        ASSERT_TRUE(s->waitForConnected(3000)) << i;
        greet(*s, true);
        holding.push_back(std::move(s));
        // Lets the server register this client's group before the next one connects; until then
        // the client looks like one without a group and could be evicted itself.
        waitUntil([] { return false; }, 5);
    }
    waitUntil([] { return false; }, 200);
    // The clients without a group made room for those with one; the control command still gets
    // through, and the clients with groups stay.
    for (int i = 0; i < 3; ++i) {
        // Asked more than once because each command needs a place of its own: the count staying at
        // 64 shows that these connections push out nobody else.
        const auto again = SimulatorProcess::controlRun({"status"}, m_socket);
        EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
        EXPECT_TRUE(again.output.contains("evicted-connections=64\n")) << again.output.toStdString();
    }
    // The server has already counted the evictions, but the closing may reach the test's sockets
    // later, so it is waited for.
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(idle.begin(), idle.end(),
                           [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
    }));
    for (const auto& s : holding)
        EXPECT_EQ(s->state(), QLocalSocket::ConnectedState);
}

// The shipped key opens no writes, so its clients count as clients without a key: silent ones are
// closed, and they make room for newcomers at the address's and the server's limits.
TEST_F(CompanionServer, ClientsOnTheShippedKeyAreDroppedWhenSilentAndMakeRoom)
{
    const auto shipped = std::filesystem::path(SV_PROGRAM_DIR) / "zavi" / "Stvuinf" / "Stvuinf.svx";
    // Replaces the copy in which SetUp stored the test's own key, and the restart below makes the
    // server read the shipped one.
    std::filesystem::copy_file(shipped, m_settings, std::filesystem::copy_options::overwrite_existing);
    const std::string shippedKey = companionAccessKey(readSettingsFile(shipped));
    ASSERT_TRUE(restart({"--idle-timeout-ms", "1500"}));
    const QByteArray hello =
        QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("silent", shippedKey)));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    // 70 connections from one address go far beyond its eight places, so newcomers depend on older
    // silent clients giving way.
    for (int i = 0; i < 70; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, m_port);
        ASSERT_TRUE(s->waitForConnected(3000)) << i;
        s->write(hello);
        s->flush();
        silent.push_back(std::move(s));
    }
    // A remote monitor on the same key, after the address's eight places are taken, still gets in.
    auto viewer = remoteClient(shippedKey);
    EXPECT_TRUE(viewer->isConnected());
    for (std::size_t i = 0; i < silent.size(); ++i)
        ASSERT_TRUE(waitUntil([&] { return silent[i]->state() == QAbstractSocket::UnconnectedState; }, 8000))
            << "silent client " << i;
    const QString after = m_sim->control({"status"}, m_socket);
    // Both ways of losing a silent client must have occurred, the idle limit and making room, and
    // no newcomer may have been turned away.
    EXPECT_FALSE(after.contains("idle-dropped=0\n")) << after.toStdString();
    EXPECT_FALSE(after.contains("evicted-connections=0\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("refused-connections=0\n")) << after.toStdString();
}

// A key that matches the server's own still opens no writes if it is the shipped one, and the
// server gives the reason in its status and in its error output.
TEST_F(CompanionServer, TheShippedKeyOpensNoTcpWrites)
{
    const auto shipped = std::filesystem::path(SV_PROGRAM_DIR) / "zavi" / "Stvuinf" / "Stvuinf.svx";
    std::filesystem::copy_file(shipped, m_settings, std::filesystem::copy_options::overwrite_existing);
    const std::string shippedKey = companionAccessKey(readSettingsFile(shipped));
    // With an empty key the test would only repeat the case of a client without a key.
    ASSERT_FALSE(shippedKey.empty());
    ASSERT_TRUE(restart({}));

    auto client = remoteClient(shippedKey);
    EXPECT_FALSE(client->writesAllowed());
    client->group(1).writeItem(0, "1");
    EXPECT_TRUE(waitUntil([&] { return client->refusedWrites() == 1; }));
    // Nobody has written the item since the restart, so it must still read as empty after the
    // refusal.
    EXPECT_EQ(read(client->group(1), 0), "");
    const char* reason = "the access key in settings slot 42 is still the shipped one";
    EXPECT_TRUE(m_sim->control({"status"}, m_socket).contains(QString("tcp-writes=refused: ") + reason));
    // The error output comes from another process and may arrive later than the status answer,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return m_sim->errors().contains(reason); }));
}

} // namespace
