// The controller simulator stopped and started again as RESET and Connect do it: a restart runs it
// with the options and working folder it ran with, and a start that fails gives the program's own
// reason, its exit status and standard error.
#include "monitor/runtime/ServerProgramProcess.h"

#include "link/socket/LinkControl.h"

#include "support/FreeTcpPort.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

bool settled(const ServerProgramProcess& program)
{
    return waitUntil([&] { return program.outcome().phase != ServerLaunchOutcome::Phase::Starting; }, 20000);
}

} // namespace

TEST(ServerProgramProcess, AFirstStartRunsTheControllerOnItsStateFolderAndItQuitsOnRequest)
{
    TempFolder state("firststart");
    const std::string socket = uniqueSocketName("firststart").toStdString();
    ServerProgramProcess program(SV_SIMULATOR, state.path(), socket, freeTcpPort());
    ASSERT_EQ(program.launch(), "");
    ASSERT_TRUE(settled(program));
    EXPECT_EQ(program.outcome().phase, ServerLaunchOutcome::Phase::Running) << program.outcome().reason;
    const auto status = sendLinkControl(socket, {"status"}, 5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->text.find("mode=controller"), std::string::npos) << status->text;
    program.quit();
    EXPECT_TRUE(waitUntil([&] { return program.hasExited(); }, 20000));
    EXPECT_FALSE(sendLinkControl(socket, {"status"}, 500).has_value()); // nobody listens any more
    EXPECT_TRUE(fs::exists(state.path() / "controller-state.json"));
}

TEST(ServerProgramProcess, ARestartKeepsTheOptionsAndFolderOfTheProgramThatRan)
{
    TempFolder work("restartwork");
    TempFolder state("restartstate");
    TempFolder otherState("restartother");
    const QString socket = uniqueSocketName("restart");
    const std::uint16_t probePort = freeTcpPort();
    // Started by someone else, with a relative trace file and a time scale of its own.
    SimulatorProcess sim({"--socket", socket, "--state-dir", QString::fromStdString(state.path().string()),
                          "--probe-port", QString::number(probePort), "--time-scale", "7", "--trace", "run.trace"});
    sim.process().setWorkingDirectory(QString::fromStdString(work.path().string()));
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(fs::exists(work.path() / "run.trace"));

    ServerProgramProcess program(SV_SIMULATOR, otherState.path(), socket.toStdString(), probePort);
    program.quit();
    ASSERT_TRUE(waitUntil([&] { return program.hasExited(); }, 20000));
    EXPECT_TRUE(sim.waitForExit());
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string finishedTrace = read(work.path() / "run.trace");
    ASSERT_FALSE(finishedTrace.empty());

    ASSERT_EQ(program.launch(), "");
    ASSERT_TRUE(settled(program));
    EXPECT_EQ(program.outcome().phase, ServerLaunchOutcome::Phase::Running) << program.outcome().reason;
    const auto status = sendLinkControl(socket.toStdString(), {"status"}, 5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->text.find("time-scale=7\n"), std::string::npos) << status->text;
    EXPECT_TRUE(fs::exists(work.path() / "run.trace"));
    // The finished run's trace is kept beside the new one.
    EXPECT_EQ(read(work.path() / "run.trace.1"), finishedTrace);

    // Its own child quits the same way, and keeps its state where the first one did.
    program.quit();
    EXPECT_TRUE(waitUntil([&] { return program.hasExited(); }, 20000));
    EXPECT_FALSE(fs::exists(otherState.path() / "controller-state.json"));
}

TEST(ServerProgramProcess, AStartThatEndsAtOnceGivesItsExitStatusAndStandardError)
{
    TempFolder state("failedstart");
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const std::string port = std::to_string(holder.serverPort());
    ServerProgramProcess program(SV_SIMULATOR, state.path(), uniqueSocketName("failedstart").toStdString(),
                                 holder.serverPort());
    ASSERT_EQ(program.launch(), "");
    ASSERT_TRUE(settled(program));
    const ServerLaunchOutcome outcome = program.outcome();
    EXPECT_EQ(outcome.phase, ServerLaunchOutcome::Phase::Failed);
    EXPECT_TRUE(outcome.reason.starts_with("the program ended with exit status 3: stratavue-sim: the network probe "
                                           "port " +
                                           port + " cannot be used: "))
        << outcome.reason;
    // Standard error's last line ends the reason as the program wrote it, with no separator after it.
    ASSERT_FALSE(outcome.reason.empty());
    EXPECT_NE(outcome.reason.back(), ';') << outcome.reason;
    EXPECT_NE(outcome.reason.back(), ' ') << outcome.reason;

    // A program file that is missing, or not executable, is refused at once with the system's reason.
    ServerProgramProcess missing("/nonexistent/stratavue-sim", state.path(), "sv-none", 1);
    EXPECT_EQ(missing.launch(), "the program /nonexistent/stratavue-sim could not be started: no such file or "
                                "directory");
    const fs::path plain = state.path() / "not-executable";
    fs::copy_file(SV_SIMULATOR, plain);
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    ServerProgramProcess notExecutable(plain, state.path(), "sv-none", 1);
    EXPECT_EQ(notExecutable.launch(), "the program " + plain.string() + " could not be started: permission denied");
}
