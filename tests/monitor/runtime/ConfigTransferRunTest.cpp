// The configuration upload and read-back against the controller simulator, driven by the
// program's timer: both lists reach the controller, its stamps come back equal to the file's, and
// an upload cut by a dropped link leaves the file unstamped.
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "SimulatorLink.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> withoutRecord(std::vector<std::uint8_t> bytes, int record)
{
    std::fill_n(bytes.begin() + (record - 1) * 128, 128, std::uint8_t(0));
    return bytes;
}

TEST(ConfigTransferRun, UploadStampsBothSidesReadBackShowsItAndADroppedLinkLeavesTheFile)
{
    TempFolder stateFolder("cfgrun");
    const QString socket = uniqueSocketName("cfgrun");
    SimulatorProcess sim({"--socket", socket, "--state-dir",
                          QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                          "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    const int probePort = sim.reported("probe-port");

    SimulatorLink link(socket, probePort);
    WallClock& clock = link.clock;
    TimerScheduler& scheduler = link.scheduler;
    SocketOpcClient& controller = link.controller;
    MonitorState& state = link.state;
    MonitorJobs& jobs = link.jobs;

    IoAssignmentTables io;
    SourceSensorAllocation allocation(io);
    SourceSensorConfiguration config(state, allocation, clock);
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer sequencer(state, scheduler, jobs.clients(), seqDisplay);
    ControllerConfigTransfer transfer(state, scheduler, clock, jobs.clients(), config, sequencer);
    std::vector<std::string> messages;
    transfer.onMessage = [&](const std::string& text) { messages.push_back(text); };
    config.reset();
    allocation.setPositions(0, 2);
    allocation.setShutter(0, true);
    allocation.setControlVoltage(1, 2);
    allocation.setHead(2, 2);
    const auto file = stateFolder.path() / "Box.ssf";
    ASSERT_TRUE(config.save(file, "Box", [] { return true; }));
    const std::vector<std::uint8_t> saved = readFileBytes(file);

    controller.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 8000));
    ASSERT_TRUE(
        waitUntil([&] { return controller.group(1).isConnected() && controller.group(2).isConnected(); }));
    const auto uploadDone = [&] { return !scheduler.isEnabled(ControllerConfigTransfer::kUploadJob); };

    // An upload cut by a dropped link: the controller may hold a new stamp, the file does not.
    transfer.Write_IOClick();
    waitUntil([] { return false; }, 700);
    ASSERT_EQ(SimulatorProcess::controlRun({"drop-link", "1"}, socket).output, "ok\n");
    ASSERT_TRUE(waitUntil(uploadDone, 8000));
    EXPECT_EQ(readFileBytes(file), saved);
    EXPECT_EQ(state.FileLastIOAssignment, "yyy");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("I/O assignment was not uploaded completely"), std::string::npos)
        << messages[0];
    EXPECT_FALSE(state.SequencerBusy);
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 8000));
    EXPECT_NE(state.CtrlLastIOAssignment, state.FileLastIOAssignment);

    // Both uploads: the controller's stamps equal the file's, records 16 and 17 hold them and the
    // rest of the file is as saved.
    ASSERT_TRUE(
        waitUntil([&] { return controller.group(1).isConnected() && controller.group(2).isConnected(); }));
    transfer.Write_IOClick();
    ASSERT_TRUE(waitUntil(uploadDone, 8000));
    transfer.Write_SSClick();
    ASSERT_TRUE(waitUntil(uploadDone, 8000));
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_TRUE(waitUntil([&] {
        return state.CtrlLastIOAssignment == state.FileLastIOAssignment &&
               state.CtrlLastSourceSensorConfig == state.FileLastSourceSensorConfig;
    }));
    const auto records = readSourceSensorFile(file);
    EXPECT_EQ(records[15].RelayFunction, state.CtrlLastIOAssignment);
    EXPECT_EQ(records[16].RelayFunction, state.CtrlLastSourceSensorConfig);
    EXPECT_EQ(withoutRecord(withoutRecord(readFileBytes(file), 16), 17),
              withoutRecord(withoutRecord(saved, 16), 17));

    // The read-back shows what the controller holds: what was uploaded. (The lists were filled
    // when the stamps agreed; emptied here, they show only what the read-back brings.)
    for (auto* list : {&config.ioList, &config.configList})
        for (ConfigListRow& row : *list)
            row.controllerValue.clear();
    transfer.Read_IOClick();
    ASSERT_TRUE(waitUntil([&] { return !scheduler.isEnabled(ControllerConfigTransfer::kReadBackJob); }));
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(config.ioList[i].controllerValue, config.IOAssignmentItems[i]) << i;
    EXPECT_EQ(config.ioList[0].controllerValue, "SRC 1 SET Pos");
    EXPECT_EQ(config.ioList[64].controllerValue, state.CtrlLastIOAssignment);
    EXPECT_FALSE(config.ioList[64].timestamp.empty());
    EXPECT_EQ(config.configList[6].controllerValue, "");
    transfer.Read_SSClick();
    ASSERT_TRUE(waitUntil([&] { return !scheduler.isEnabled(ControllerConfigTransfer::kReadBackJob); }));
    for (std::size_t i = 0; i < 49; ++i) {
        // The controller keeps flags as True/False and numbers in its own form.
        const std::string& sent = state.MachineConfigItems[i];
        const std::string& held = config.configList[i].controllerValue;
        double a = 0, b = 0;
        if (held == "True" || held == "False")
            EXPECT_EQ(held == "True", sent == "1") << i;
        else if (parseNumber(sent, a) && parseNumber(held, b))
            EXPECT_DOUBLE_EQ(a, b) << i;
        else
            EXPECT_EQ(held, sent) << i;
    }
    EXPECT_EQ(config.configList[13].controllerValue, "10.2375");
    EXPECT_EQ(config.configList[38].controllerValue, "2");
    EXPECT_EQ(config.configList[49].controllerValue, state.CtrlLastSourceSensorConfig);
}

} // namespace
