// Process detection, the network checks and the recording client.
#include "support/FreeTcpPort.h"
#include "support/SimulatorProcess.h"

#include "link/LinkEndpoint.h"
#include "link/RecordingOpcClient.h"
#include "monitor/runtime/LinkControl.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/ProcessList.h"
#include "support/TempFolder.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Builds one entry as Linux's /proc has it: a directory named by the pid, holding a comm file with
// the name and a trailing newline. The exact match on "sv-companion" in the test below holds only
// if the reader drops that newline.
void fakeProcess(const TempFolder& proc, const std::string& pid, const std::string& comm)
{
    std::filesystem::create_directories(proc / pid);
    std::ofstream(proc / pid / "comm") << comm << "\n";
}

TEST(ProcessList, MatchesNamesAsTheChecksAsk)
{
    TempFolder proc("proc");
    fakeProcess(proc, "17", "sv-companion");
    fakeProcess(proc, "230", "stratavue-sim");
    fakeProcess(proc, "self", "ignored");
    std::filesystem::create_directories(proc / "99"); // ended while listed: no comm

    const auto list = runningProcesses(proc.path());
    // Four entries go in and two come out: "self" is not a number and 99 has no comm file, which
    // leaves 17 and 230.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(isProcessRunning("STRATAVUE-SIM", proc.path())); // contained, any case
    EXPECT_TRUE(isProcessRunning("vue-s", proc.path()));
    EXPECT_FALSE(isProcessRunning("ignored", proc.path()));
    EXPECT_TRUE(isProcessNamed("sv-companion", proc.path())); // exact
    EXPECT_FALSE(isProcessNamed("sv-compan", proc.path()));
    EXPECT_FALSE(isProcessNamed("SV-COMPANION", proc.path()));
    // A process folder that does not exist counts as nothing running, not as an error.
    EXPECT_FALSE(isProcessRunning("x", proc / "missing"));
}

TEST(ProcessList, TellsTheSimulatorFromTheCompanion)
{
    const QString socket = uniqueSocketName("names");
    TempFolder state("names");
    SimulatorProcess companion(
        {"--companion", "--socket", socket, "--port", "0", "--settings", "/nonexistent"});
    ASSERT_TRUE(companion.start());
    // Without a folder argument the real process list is read, so a companion from elsewhere on
    // the machine would satisfy this wait too. The loop below therefore picks the entry by the pid
    // of the process started here.
    EXPECT_TRUE(waitUntil([] { return isProcessNamed(svlink::kCompanionProcessName); }));
    bool found = false;
    for (const auto& p : runningProcesses())
        if (p.pid == companion.pid()) {
            found = true;
            // The companion is the simulator's own executable running under another process name,
            // so the two fields must differ; the executable alone could not tell them apart.
            EXPECT_EQ(p.name, svlink::kCompanionProcessName);
            EXPECT_EQ(p.executable, svlink::kSimulatorProgramName);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(simulatorProgramPath().filename(), svlink::kSimulatorProgramName);
}

TEST(NetworkCheck, TcpProbeAnswersWhileTheSimulatorRuns)
{
    const QString socket = uniqueSocketName("probe");
    TempFolder state("probe");
    // Port 0 leaves the choice of a free port to the simulator, and the test then asks which one
    // it reported. A fixed number could collide with another run.
    SimulatorProcess sim({"--socket", socket, "--probe-port", "0", "--state-dir",
                          QString::fromStdString(state.path().string())});
    ASSERT_TRUE(sim.start());
    const int port = sim.reported("probe-port");
    ASSERT_GT(port, 0);
    TcpProbeCheck probe(static_cast<std::uint16_t>(port));
    EXPECT_TRUE(probe.answers("127.0.0.1", std::chrono::milliseconds(2000)));
    sim.stop();
    // The same port is asked again with no simulator behind it, so only the missing listener can
    // change the answer.
    EXPECT_FALSE(probe.answers("127.0.0.1", std::chrono::milliseconds(500)));
    // The .invalid domain is reserved and never resolves, so this covers a failed name lookup, not
    // a refused connection.
    EXPECT_FALSE(probe.answers("no-such-host.invalid", std::chrono::milliseconds(500)));
}

TEST(NetworkCheck, IcmpEchoReachesLoopback)
{
    IcmpEchoCheck check;
    // The first echo is sent before socketAvailable() is asked, and its answer is judged only if a
    // socket could be opened. Many systems deny both kinds to ordinary users, which says nothing
    // about the check itself.
    const bool answered = check.answers("127.0.0.1", std::chrono::milliseconds(1000));
    if (!check.socketAvailable())
        GTEST_SKIP() << "neither a ping socket nor a raw socket may be opened here";
    EXPECT_TRUE(answered);
    EXPECT_TRUE(check.answers("127.0.0.1", std::chrono::milliseconds(1000))); // next sequence number
    EXPECT_FALSE(check.answers("no-such-host.invalid", std::chrono::milliseconds(200)));
}

TEST(RecordingOpcClient, RecordsWritesOfConnectedGroupsAndDeliversChanges)
{
    RecordingOpcClient client(OpcClientKind::Controller);
    int connects = 0;
    std::string shutdownReason;
    client.onConnect = [&] { ++connects; };
    client.onServerShutdown = [&](const std::string& r) { shutdownReason = r; };

    client.group(6).writeItem(59, "1"); // not connected: skipped
    // This connects the client but none of its groups; each group must then join the server by
    // itself before its writes count.
    client.connectWithoutGroups();
    client.group(6).writeItem(59, "1"); // group not on the server: skipped
    client.group(6).connectToServer();
    client.group(6).writeItem(59, "1");
    client.group(6).writeItem(70, "1"); // outside the group: skipped
    client.group(0).connectToServer();
    client.group(0).writeItem(41, "1");
    // Groups 6 and 0 joined after the client had connected, and neither raised onConnect again.
    EXPECT_EQ(connects, 1);
    // Of the five writes above, two meet both conditions, a connected group and an item that
    // belongs to it.
    ASSERT_EQ(client.writes().size(), 2u);
    EXPECT_EQ(client.writes()[0], (RecordingOpcClient::Write{6, 59, "1"}));
    EXPECT_EQ(client.writes()[1], (RecordingOpcClient::Write{0, 41, "1"}));
    EXPECT_EQ(client.group(6).readItem(59)->value, "1");

    std::vector<std::pair<int, std::string>> changes;
    client.group(0).onDataChange = [&](int i, const std::string& v, ItemQuality, ItemClock::time_point) {
        changes.emplace_back(i, v);
    };
    client.deliverDataChange(0, 5, "17");
    // An inactive group delivers nothing: "18" is dropped, not kept for later, so "17" stays the
    // only change.
    client.group(0).setActive(false);
    client.deliverDataChange(0, 5, "18");
    EXPECT_EQ(changes, (std::vector<std::pair<int, std::string>>{{5, "17"}}));
    client.requestShutdown("maintenance");
    EXPECT_EQ(shutdownReason, "maintenance");
}

} // namespace
