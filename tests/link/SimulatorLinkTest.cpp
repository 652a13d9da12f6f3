// The controller simulator program driven through the socket client, as the monitor drives it.
#include "support/SimulatorProcess.h"

#include "monitor/runtime/SocketOpcClient.h"
#include "support/TempFolder.h"

#include <QLocalSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <signal.h>

namespace {

// Gives each test a simulator process of its own, on a fresh socket name and an empty state
// folder. Tests reach it in two ways: as a client over the socket, or by control commands such as
// "set", "status" and "quit". The folder and socket name belong to the fixture and not to the
// process, so a test can stop the program and start another that finds the same state.
class SimulatorLink : public testing::Test
{
protected:
    void SetUp() override
    {
        // The name must be set before arguments() is called, because that reads m_socket.
        m_socket = uniqueSocketName("ctl");
        m_sim = std::make_unique<SimulatorProcess>(arguments());
        ASSERT_TRUE(m_sim->start());
    }
    QStringList arguments() const
    {
        // The short frame timeout lets the test of unfinished frames end quickly: the simulator
        // gives up on a partial frame after 400 ms.
        return {
            "--socket",     m_socket, "--state-dir",        QString::fromStdString(m_state.path().string()),
            "--probe-port", "0",      "--frame-timeout-ms", "400"};
    }
    // Waits until the client has connected. A timeout is recorded as a failure but the client is
    // still returned, so callers never get null. With withGroups false every group stays off the
    // server until its own connectToServer() is called.
    std::unique_ptr<SocketOpcClient> connectedClient(bool withGroups = true)
    {
        auto client = std::make_unique<SocketOpcClient>(OpcClientKind::Controller);
        client->setLocalSocketName(m_socket.toStdString());
        bool connected = false;
        client->onConnect = [&connected] { connected = true; };
        if (withGroups)
            client->connectToServer();
        else
            client->connectWithoutGroups();
        EXPECT_TRUE(waitUntil([&] { return connected; }));
        // The handler holds a reference to the local variable above, which ends on return; left in
        // place, a later connect would write to a dead variable.
        client->onConnect = nullptr;
        return client;
    }
    static std::string read(OpcGroup& group, int index)
    {
        const auto r = group.readItem(index);
        // An absent answer becomes a text that no test expects, so the comparison fails with a
        // readable message and no empty optional is dereferenced.
        return r ? r->value : std::string("<no answer>");
    }

    TempFolder m_state{"simstate"};
    QString m_socket;
    // Declared last and so destroyed first: the process object goes before the state folder it was
    // given.
    std::unique_ptr<SimulatorProcess> m_sim;
};

TEST_F(SimulatorLink, GroupZeroRefreshesAndTheHeartbeatRises)
{
    SocketOpcClient client(OpcClientKind::Controller);
    client.setLocalSocketName(m_socket.toStdString());
    std::map<int, std::string> seen;
    int itemsDelivered = 0;
    std::vector<long long> heartbeats;
    // Set before connecting, so the first full refresh cannot slip past.
    client.group(0).onDataChange = [&](int index, const std::string& value, ItemQuality quality,
                                       ItemClock::time_point) {
        EXPECT_EQ(quality, ItemQuality::Good);
        seen[index] = value;
        ++itemsDelivered;
        if (index == 5)
            heartbeats.push_back(std::stoll(value));
    };
    bool connected = false;
    client.onConnect = [&] { connected = true; };
    client.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return connected; }));
    // The map counts distinct items and itemsDelivered counts deliveries, so this wait ends only
    // when each of the 117 items has arrived at least once, however often the heartbeat repeats.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 117u; }));
    EXPECT_GE(itemsDelivered, 117);
    EXPECT_EQ(seen[41], "False");
    ASSERT_TRUE(waitUntil([&] { return heartbeats.size() >= 3; }, 5000));
    EXPECT_LT(heartbeats.front(), heartbeats.back());

    // Re-activation brings the whole group again.
    client.group(0).setActive(false);
    // A plain pause: changes already on their way arrive now, before the counter is cleared, and
    // cannot be mistaken for the refresh.
    waitUntil([] { return false; }, 400);
    itemsDelivered = 0;
    client.group(0).setActive(true);
    EXPECT_TRUE(waitUntil([&] { return itemsDelivered >= 117; }));
}

TEST_F(SimulatorLink, WritesReachTheSharedTagsAndOnlyThroughConnectedGroups)
{
    auto client = connectedClient();
    OpcGroup& g0 = client->group(0);
    OpcGroup& g1 = client->group(1);
    OpcGroup& g6 = client->group(6);

    // Item 64 of group 1 and item 3 of group 0 stand for the same tag, so a write through one
    // group must show in the other.
    g1.writeItem(64, "12.12.2026 17:30:00");
    EXPECT_EQ(read(g0, 3), "12.12.2026 17:30:00");
    const auto reading = g0.readItem(3);
    ASSERT_TRUE(reading);
    // The absolute difference also accepts a stamp slightly ahead of the local clock.
    EXPECT_LE(std::chrono::abs(ItemClock::now() - reading->readTime), std::chrono::seconds(5));

    g6.writeItem(59, "1");
    // A flag written as "1" reads back as "True"; tests that compare flags must expect the stored
    // form.
    EXPECT_EQ(read(g6, 59), "True");

    // A group taken off the server skips writes and reads; the tag keeps its value.
    g1.disconnectFromServer();
    EXPECT_FALSE(g1.isConnected());
    g1.writeItem(64, "never");
    EXPECT_FALSE(g1.readItem(64).has_value());
    EXPECT_EQ(read(g0, 3), "12.12.2026 17:30:00");

    // A client connected without groups writes nothing until a group is connected.
    auto bare = connectedClient(false);
    EXPECT_FALSE(bare->group(6).isConnected());
    // Must be dropped: had it gone through, the read after connecting the group would give
    // "False".
    bare->group(6).writeItem(59, "0");
    bare->group(6).connectToServer();
    EXPECT_EQ(read(bare->group(6), 59), "True"); // read on the same connection, after the skipped write
    bare->group(6).writeItem(59, "0");
    EXPECT_EQ(read(bare->group(6), 59), "False");
    // This read travels over the first client's connection, which has no fixed order with the
    // second one's write, so it is polled.
    EXPECT_TRUE(waitUntil([&] { return read(g6, 59) == "False"; }));
}

TEST_F(SimulatorLink, AnUploadedRelayFunctionFollowsItsManualFlag)
{
    auto client = connectedClient();
    std::vector<std::string> relay3;
    client->group(0).onDataChange = [&](int index, const std::string& value, ItemQuality,
                                        ItemClock::time_point) {
        if (index == 104)
            relay3.push_back(value);
    };
    // The first write gives the relay a function by name and the second raises that function's
    // manual flag; item 104 then has to follow.
    client->group(1).writeItem(50, "SRC 2 Shutter");
    client->group(6).writeItem(45, "1"); // "VCX-20.Flag.Source 2 Shutter"
    // The first refresh may bring the relay's old state, so only the latest value counts.
    EXPECT_TRUE(waitUntil([&] { return !relay3.empty() && relay3.back() == "True"; }));
    EXPECT_EQ(read(client->group(0), 104), "True");
}

TEST_F(SimulatorLink, ShutdownRequestReachesTheClientWithItsReason)
{
    auto client = connectedClient();
    std::string reason;
    client->onServerShutdown = [&](const std::string& r) { reason = r; };
    EXPECT_EQ(m_sim->control({"shutdown", "Controller maintenance"}, m_socket).trimmed(), "ok");
    EXPECT_TRUE(waitUntil([&] { return !reason.empty(); }));
    EXPECT_EQ(reason, "Controller maintenance");
    EXPECT_TRUE(client->isConnected()); // only logged by the monitor; the server stays

    bool disconnected = false;
    client->onDisconnect = [&] { disconnected = true; };
    EXPECT_EQ(m_sim->control({"quit"}, m_socket).trimmed(), "ok");
    EXPECT_TRUE(m_sim->waitForExit());
    // The process ending and the client noticing are separate events; the client learns of the
    // closed socket only while events are being processed, hence another wait.
    EXPECT_TRUE(waitUntil([&] { return disconnected; }));
}

TEST_F(SimulatorLink, QuitAndRelaunchKeepTheStamps)
{
    {
        auto client = connectedClient();
        client->group(1).writeItem(64, "12.12.2026 17:40:00");
        client->group(2).writeItem(49, "12.12.2026 17:41:00");
        // Writes return no result, so reading the stamp back proves that it reached the controller
        // before the program is told to quit.
        ASSERT_EQ(read(client->group(0), 4), "12.12.2026 17:41:00");
    }
    EXPECT_EQ(m_sim->control({"set", "VCX-20.Flag.Process IS Running", "1"}, m_socket).trimmed(), "ok");
    EXPECT_EQ(m_sim->control({"quit"}, m_socket).trimmed(), "ok");
    ASSERT_TRUE(m_sim->waitForExit());

    // The arguments name the same socket and state folder, so the new process takes over where the
    // old one stopped.
    m_sim = std::make_unique<SimulatorProcess>(arguments());
    ASSERT_TRUE(m_sim->start());
    auto client = connectedClient();
    EXPECT_EQ(read(client->group(0), 3), "12.12.2026 17:40:00");
    EXPECT_EQ(read(client->group(0), 4), "12.12.2026 17:41:00");
    EXPECT_EQ(read(client->group(0), 41), "True");

    // SIGTERM stops it as well, keeping what was written.
    EXPECT_EQ(m_sim->control({"set", "VCX-20.Flag.VCX-20 Process Stopped", "True"}, m_socket).trimmed(),
              "ok");
    ::kill(static_cast<pid_t>(m_sim->pid()), SIGTERM);
    ASSERT_TRUE(m_sim->waitForExit());
    // A process that does not handle SIGTERM is killed by it, which QProcess reports as CrashExit;
    // NormalExit shows that the program caught the signal and ended by itself.
    EXPECT_EQ(m_sim->process().exitStatus(), QProcess::NormalExit);
    m_sim = std::make_unique<SimulatorProcess>(arguments());
    ASSERT_TRUE(m_sim->start());
    EXPECT_EQ(m_sim->control({"get", "VCX-20.Flag.VCX-20 Process Stopped"}, m_socket).trimmed(), "True");
}

TEST_F(SimulatorLink, ControlCommandsExitNonZeroWhenTheyFail)
{
    struct Case
    {
        QStringList words;
        int exitCode;
        const char* printed; // on standard output when it succeeded, on standard error otherwise
    };
    // The cases share one simulator and run in order: the second reads the flag that the first one
    // set.
    const Case cases[] = {
        {{"set", "VCX-20.Flag.Process Start", "1"}, 0, "ok"},
        {{"get", "VCX-20.Flag.Process Start"}, 0, "True"},
        {{"get", "bogus"}, 1, "unknown item bogus"},
        {{"set", "VCX-20.Flag.Process Start", "abc"}, 1, "refused"},
        {{"set", "bogus", "1"}, 1, "refused"},
        {{"frobnicate"}, 1, "unknown command frobnicate"},
    };
    for (const Case& c : cases) {
        const auto run = SimulatorProcess::controlRun(c.words, m_socket);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.words.join(' ').toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? run.output : run.errors).contains(c.printed))
            << c.words.join(' ').toStdString() << ": " << run.output.toStdString() << run.errors.toStdString();
    }
    EXPECT_EQ(SimulatorProcess::controlRun({"get", "VCX-20.Flag.Process Start"}, m_socket).output.trimmed(),
              "True"); // the refused value changed nothing
    // Nobody listens on this fresh name, so a command that cannot reach a simulator fails with 1
    // as well.
    EXPECT_EQ(SimulatorProcess::controlRun({"status"}, uniqueSocketName("nobody")).exitCode, 1);
}

TEST_F(SimulatorLink, EveryStartTracesTheStateTheControllerStartsIn)
{
    // The fixture's simulator has to go first, because the ones started below use its socket name.
    EXPECT_EQ(m_sim->control({"quit"}, m_socket).trimmed(), "ok");
    ASSERT_TRUE(m_sim->waitForExit());
    // The first start in a new state folder, then one from the state file it left.
    TempFolder fresh{"simfresh"};
    // A new folder must start from zeros, so the whole text is fixed. After a restart the numbers
    // may differ, so only the first word is, and the check at the end of the loop still asks for
    // Standby.
    for (const char* expected : {"state 0 0 Standby", "state "}) {
        SCOPED_TRACE(expected);
        const QString trace = QString::fromStdString((fresh / "run.trace").string());
        m_sim = std::make_unique<SimulatorProcess>(QStringList{
            "--socket", m_socket, "--state-dir", QString::fromStdString(fresh.path().string()), "--probe-port",
            "-1", "--tick-ms", "20", "--trace", trace});
        ASSERT_TRUE(m_sim->start());
        // Waits for a second line because getline also returns an unfinished last line; once
        // another follows, the first is known to be complete.
        ASSERT_TRUE(waitUntil([&] {
            std::ifstream in(fresh / "run.trace");
            std::string first, second;
            return std::getline(in, first) && std::getline(in, second);
        }));
        EXPECT_EQ(m_sim->control({"quit"}, m_socket).trimmed(), "ok");
        ASSERT_TRUE(m_sim->waitForExit());
        std::ifstream in(fresh / "run.trace");
        std::string first;
        std::getline(in, first);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means "begins with".
        EXPECT_EQ(first.rfind(expected, 0), 0u) << first;
        EXPECT_NE(first.find(" Standby"), std::string::npos) << first;
    }
    m_sim = std::make_unique<SimulatorProcess>(arguments());
    ASSERT_TRUE(m_sim->start());
}

TEST(SimulatorProgram, HelpListsTheOptionsAndHowTheScenarioMeetsTheCalibration)
{
    // One object serves both runs, which works because the first run has finished before the
    // second is started.
    QProcess sim;
    sim.start(SV_SIMULATOR, {"--help"});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0);
    const QString usage = QString::fromUtf8(sim.readAllStandardOutput());
    for (const char* option : {"--scenario", "--trace", "--time-scale", "--fault", "--companion", "--ctl",
                               "--state-dir", "--crystal-start-hz", "min=", "max=", "Calibrate"})
        EXPECT_TRUE(usage.contains(option)) << option;

    // A wrong argument says where the options are listed.
    sim.start(SV_SIMULATOR, {"--bogus"});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(sim.readAllStandardError()).contains("--help"));
}

TEST_F(SimulatorLink, ADamagedStateFileIsKeptAsideAndReported)
{
    // Stopped before the file is touched, so the running program cannot save its own state over
    // the damaged text.
    EXPECT_EQ(m_sim->control({"quit"}, m_socket).trimmed(), "ok");
    ASSERT_TRUE(m_sim->waitForExit());
    const auto stateFile = m_state / "controller-state.json";
    // The JSON breaks off inside a value, as after an interrupted write. The "Tr" must not be
    // taken for "True": the last check expects "False".
    const std::string damaged = "{\"items\": {\"VCX-20.Flag.Process Start\": \"Tr";
    {
        std::ofstream out(stateFile, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    m_sim = std::make_unique<SimulatorProcess>(arguments());
    ASSERT_TRUE(m_sim->start());
    EXPECT_TRUE(waitUntil([&] { return m_sim->errors().contains("kept as"); })) << m_sim->errors().toStdString();
    EXPECT_TRUE(m_sim->control({"status"}, m_socket).contains("state-file-damaged="));
    std::ifstream kept(m_state / "controller-state.json.damaged", std::ios::binary);
    // The copy must hold the same bytes as the broken file, which is why both streams are opened
    // in binary mode.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
    EXPECT_EQ(m_sim->control({"get", "VCX-20.Flag.Process Start"}, m_socket).trimmed(), "False");
}

TEST_F(SimulatorLink, UnknownItemsHaveBadQuality)
{
    // A client whose group 0 lists an ID the controller does not have (wrong case).
    QLocalSocket raw;
    // A bare socket lets the test choose the item IDs itself and send the frames by hand.
    raw.connectToServer(m_socket);
    ASSERT_TRUE(raw.waitForConnected(3000));
    svlink::Message add;
    add.type = svlink::MessageType::AddGroup;
    add.number = 100;
    add.flag = true;
    add.itemIds = {"VCX-20.Flag.Process IS Running", "vcx-20.flag.process is running"};
    // The greeting has to come first, since a connection that sends anything else before it is
    // closed. Both frames may travel in one write because each carries its own length.
    raw.write(QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("raw", "")) + svlink::encodeFrame(add)));
    svlink::FrameReader reader;
    std::optional<svlink::Message> change;
    ASSERT_TRUE(waitUntil([&] {
        // The reader keeps partial input between polls, so a frame that arrives in pieces is
        // completed on a later pass; the inner loop then takes out every finished frame.
        reader.append(raw.readAll().toStdString());
        while (auto p = reader.next())
            if (auto m = svlink::decodePayload(*p); m && m->type == svlink::MessageType::DataChange)
                change = m;
        return change.has_value();
    }));
    ASSERT_EQ(change->items.size(), 2u);
    EXPECT_EQ(change->items[0].quality, svlink::Quality::Good);
    // Items come back in the order asked. IDs are case-sensitive, and an unknown one costs only
    // its own quality, not the group or the connection.
    EXPECT_EQ(change->items[1].quality, svlink::Quality::Bad);
    EXPECT_EQ(raw.state(), QLocalSocket::ConnectedState);
}

TEST_F(SimulatorLink, BadFramesCloseOnlyTheirConnection)
{
    auto client = connectedClient();
    int changes = 0;
    client->group(0).onDataChange = [&](int, const std::string&, ItemQuality, ItemClock::time_point) {
        ++changes;
    };

    // Builds the length that precedes a payload, four bytes with the highest first: 3 becomes 00
    // 00 00 03.
    auto prefix = [](std::uint32_t n) {
        char b[4];
        qToBigEndian(n, b);
        return QByteArray(b, 4);
    };
    const QByteArray hello = QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("raw", "")));
    // Each entry is everything one connection sends. The text request has no length of its own, so
    // its first four bytes "GET " are read as one, 1195725856. The fourth entry promises 40 bytes
    // and sends 10, so only the frame timeout can end it.
    const QByteArray attacks[] = {
        prefix(svlink::kMaxFrameBytes + 1) + QByteArray(64, 'x'), // oversized
        hello + prefix(3) + QByteArray("\x05\x00\x00", 3),        // a write cut short
        QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n"),          // garbage
        hello + prefix(40) + QByteArray(10, 'x'),                 // truncated, never finished
        QByteArray::fromStdString(svlink::encodeFrame(svlink::controlMessage("quit"))), // speaking before the greeting
    };
    // The sockets are kept to the end of the test; destroying one would close it from this side
    // and hide whether the simulator did.
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (const auto& bytes : attacks) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(m_socket);
        ASSERT_TRUE(s->waitForConnected(3000));
        s->write(bytes);
        s->flush();
        sockets.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < sockets.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return sockets[i]->state() == QLocalSocket::UnconnectedState; }, 5000))
            << "attack " << i;

    EXPECT_TRUE(client->isConnected());
    // Cleared after the bad connections have closed, so only changes sent since then count.
    changes = 0;
    EXPECT_TRUE(waitUntil([&] { return changes > 0; })); // the heartbeat still arrives
    // Also shows that the "quit" sent without a greeting was not obeyed.
    EXPECT_EQ(m_sim->process().state(), QProcess::Running);
    // One for each entry above; neither the healthy client nor the connections of the control
    // commands are counted.
    EXPECT_TRUE(m_sim->control({"status"}, m_socket).contains("dropped-connections=5"));
}

} // namespace
