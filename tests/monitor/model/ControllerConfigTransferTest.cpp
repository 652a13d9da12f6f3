/*
 * Drives the transfer of a machine's set-up to and from a controller in virtual time and checks
 * what reaches the client, the saved file and the user. A test presses a Write_ or Read_ click or
 * starts the reload job, advances the clock so that scheduled jobs move on, then looks at the
 * recorded writes, the file's stamp records and the collected messages. Group 1 carries the I/O
 * assignment list and group 2 the Source/Sensor/OM configuration. Uploads take turns with command
 * blocks in one sequencer, so its busy flag is checked along with them.
 */
#include "monitor/model/config/ControllerConfigTransfer.h"

#include "monitor/model/JobNames.h"
#include "common/FileIo.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/config/SourceSensorConfiguration.h"

#include "monitor/model/MonitorFakes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The link jobs over recording clients, a machine's set-up built from a saved file and the
// transfer between them, in virtual time.
struct TransferRig : MonitorRig
{
    // Members are built in the order they stand here: file needs the folder's path, allocation
    // needs io, config needs allocation, and transfer needs both config and sequencer. None may
    // move above what it is built from.
    TempFolder folder{"cfgxfer"};
    std::filesystem::path file = folder.path() / "Box.ssf";
    IoAssignmentTables io;
    SourceSensorAllocation allocation{io};
    SourceSensorConfiguration config{state, allocation, clock};
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer sequencer{state, scheduler, jobs.clients(), seqDisplay};
    ControllerConfigTransfer transfer{state, scheduler, clock, jobs.clients(), config, sequencer};
    std::vector<std::string> messages;

    TransferRig()
    {
        // The callback captures this, so a rig must stay where it was built; the tests keep it as
        // a local variable.
        transfer.onMessage = [this](const std::string& text) { messages.push_back(text); };
        config.reset();
        // These settings give the built list something to send: its first item becomes "SRC 1 SET
        // Pos".
        allocation.setPositions(0, 2);
        allocation.setShutter(0, true);
        config.save(file, "Box", [] { return true; });
        // The clock moves on after the save, so that an upload happens later than the build and
        // its stamp can be told from the list's own item 64.
        clock.setNow(1h);
        controller.connectToServer();
        state.LinkUp = true;
    }
    // Returns a copy in the order of recording, so the result stays valid after clearWrites() and
    // its index shows the order of the writes.
    std::vector<RecordingOpcClient::Write> writesTo(int group) const
    {
        std::vector<RecordingOpcClient::Write> w;
        for (const auto& write : controller.writes())
            if (write.group == group)
                w.push_back(write);
        return w;
    }
    void run(std::chrono::milliseconds span) { clock.advance(scheduler, span); }
};

TEST(ControllerConfigTransfer, UploadWritesTheListsAndStampsTheBuiltFileOnly)
{
    TransferRig rig;
    // Taken before the upload, so that afterwards each byte outside the stamp record can be
    // compared.
    const std::vector<std::uint8_t> before = readFileBytes(rig.file);
    rig.transfer.Write_IOClick();
    rig.run(100ms);
    EXPECT_TRUE(rig.state.SequencerBusy);
    rig.run(5s);
    EXPECT_FALSE(rig.state.SequencerBusy);
    // Step -1 means that no upload is under way.
    EXPECT_EQ(rig.transfer.UploadConfigStep(), -1);
    EXPECT_FALSE(rig.scheduler.isEnabled(ControllerConfigTransfer::kUploadJob));

    const auto writes = rig.writesTo(1);
    // 64 list items and the stamp make 65 writes; the loop also proves that write k goes to item
    // k, in ascending order.
    ASSERT_EQ(writes.size(), 65u);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(writes[std::size_t(k)], (RecordingOpcClient::Write{1, k, rig.config.IOAssignmentItems[std::size_t(k)]}));
    EXPECT_EQ(writes[0].value, "SRC 1 SET Pos");
    EXPECT_EQ(writes[63].value, "Box");
    // The controller gets the upload's own stamp, never the build stamp of the list.
    const std::string stamp = rig.transfer.UploadConfigStamp();
    EXPECT_EQ(writes[64].value, stamp);
    EXPECT_NE(stamp, rig.config.IOAssignmentItems[64]);
    EXPECT_TRUE(rig.writesTo(2).empty());

    // Record 16 carries the stamp; every other byte of the file stays.
    const std::vector<std::uint8_t> after = readFileBytes(rig.file);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i / 128 != 15)
            ASSERT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(readSourceSensorFile(rig.file)[15].RelayFunction, stamp);
    EXPECT_EQ(rig.state.FileLastIOAssignment, stamp);
    EXPECT_TRUE(rig.messages.empty());

    // The configuration upload: group 2 items 0-48, the stamp into 49, "1" into 50, record 17.
    rig.controller.clearWrites();
    // A later time gives this upload a stamp of its own. The last check of the test can then show
    // that record 16 still holds the first one.
    rig.clock.setNow(2h);
    rig.transfer.Write_SSClick();
    rig.run(5s);
    const auto config = rig.writesTo(2);
    ASSERT_EQ(config.size(), 51u);
    for (int k = 0; k < 49; ++k)
        EXPECT_EQ(config[std::size_t(k)].value, rig.state.MachineConfigItems[std::size_t(k)]) << k;
    EXPECT_EQ(config[49].value, rig.transfer.UploadConfigStamp());
    EXPECT_EQ(config[50], (RecordingOpcClient::Write{2, 50, "1"}));
    EXPECT_EQ(readSourceSensorFile(rig.file)[16].RelayFunction, rig.transfer.UploadConfigStamp());
    EXPECT_EQ(rig.state.FileLastSourceSensorConfig, rig.transfer.UploadConfigStamp());
    EXPECT_EQ(readSourceSensorFile(rig.file)[15].RelayFunction, stamp);
}

// A block that runs when Upload is pressed finishes first; the upload then holds the sequencer to
// its own end, so a block asked for meanwhile writes nothing in between and runs after it.
TEST(ControllerConfigTransfer, TheUploadWaitsItsTurnInTheSequencerAndHoldsItToItsEnd)
{
    TransferRig rig;
    rig.sequencer.startBlock(CommandBlock::CrystalSwitch1); // 21 steps of 25 ms
    // The block needs 21 x 25 ms = 525 ms. The press comes at 100 ms, and after the next 400 ms
    // the block is still at work, so group 1 must have no writes yet.
    rig.run(100ms);
    rig.transfer.Write_IOClick();
    EXPECT_TRUE(rig.transfer.uploadActive());
    rig.transfer.Write_IOClick(); // a second press while the first waits is not taken
    rig.run(400ms);
    EXPECT_TRUE(rig.writesTo(1).empty());
    EXPECT_FALSE(rig.scheduler.isEnabled(ControllerConfigTransfer::kUploadJob));
    rig.run(1s);
    ASSERT_FALSE(rig.writesTo(1).empty());

    rig.sequencer.startBlock(CommandBlock::CrystalSwitch4);
    // True while the second block is executing: its steps run from the block's own number + 1 to +
    // 21.
    const auto inSecondBlock = [&] {
        return rig.state.CommandStep > int(CommandBlock::CrystalSwitch4) &&
               rig.state.CommandStep <= int(CommandBlock::CrystalSwitch4) + 21;
    };
    int ticks = 0;
    // The limit of 400 ticks of 25 ms, 10 s in all, keeps an upload that hangs from looping
    // forever; the check after the loop then fails.
    while (rig.transfer.uploadActive() && ticks++ < 400) {
        ASSERT_TRUE(rig.state.SequencerBusy) << ticks;
        ASSERT_FALSE(inSecondBlock()) << ticks;
        rig.run(25ms);
    }
    EXPECT_FALSE(rig.transfer.uploadActive());
    // 65 writes and not 130: the press made during the wait was dropped, not queued.
    EXPECT_EQ(rig.writesTo(1).size(), 65u);
    // One second is enough for the 525 ms of the waiting block, which leaves CommandStep at its
    // last step.
    rig.run(1s);
    EXPECT_EQ(rig.state.CommandStep, int(CommandBlock::CrystalSwitch4) + 21);
    EXPECT_FALSE(rig.sequencer.active());
    EXPECT_FALSE(rig.state.SequencerBusy);
    EXPECT_TRUE(rig.messages.empty());
}

// A list that is empty (no machine loaded, or nothing built into it) or lacks a value is not sent.
TEST(ControllerConfigTransfer, AnEmptyOrIncompleteListIsNotSentAndSaysWhy)
{
    TransferRig rig;
    // Presses a button and expects one message and no traffic. Messages are cleared on each call
    // but the recorded writes are not, so a write let through by one case would also fail those
    // after it.
    const auto refused = [&](auto press, const std::string& expected) {
        rig.messages.clear();
        press();
        rig.run(5s);
        EXPECT_FALSE(rig.transfer.uploadActive());
        EXPECT_TRUE(rig.controller.writes().empty());
        EXPECT_FALSE(rig.state.SequencerBusy);
        ASSERT_EQ(rig.messages.size(), 1u);
        EXPECT_NE(rig.messages[0].find(expected), std::string::npos) << rig.messages[0];
        EXPECT_NE(rig.messages[0].find("Nothing was uploaded"), std::string::npos) << rig.messages[0];
    };
    const std::filesystem::path built = rig.config.builtFile;
    // The items stay filled here: a missing built file is enough by itself to have both lists
    // refused as empty.
    rig.config.builtFile.clear();
    refused([&] { rig.transfer.Write_IOClick(); }, "The I/O assignment list is empty");
    refused([&] { rig.transfer.Write_SSClick(); }, "The Source/Sensor/OM configuration list is empty");
    rig.config.builtFile = built;

    const auto ioItems = rig.config.IOAssignmentItems;
    rig.config.IOAssignmentItems.fill("");
    refused([&] { rig.transfer.Write_IOClick(); }, "The I/O assignment list is empty.");
    rig.config.IOAssignmentItems = ioItems;
    // One blank among filled items gives a different message from a list that is blank throughout,
    // and names the item by its index from 0. Item 63 is the last one before the stamp.
    rig.config.IOAssignmentItems[63].clear();
    refused([&] { rig.transfer.Write_IOClick(); }, "is incomplete: item 63");
    rig.config.IOAssignmentItems = ioItems;

    const auto configItems = rig.state.MachineConfigItems;
    rig.state.MachineConfigItems.fill("");
    refused([&] { rig.transfer.Write_SSClick(); }, "The Source/Sensor/OM configuration list is empty.");
    rig.state.MachineConfigItems = configItems;
}

TEST(ControllerConfigTransfer, AnUploadThatLostItsGroupLeavesTheFileAndSaysWhy)
{
    TransferRig rig;
    const std::vector<std::uint8_t> before = readFileBytes(rig.file);
    rig.transfer.Write_IOClick();
    rig.run(1s);
    // The group drops out in the middle of the upload and is back 200 ms later. The gap alone
    // makes the upload incomplete, so the file must stay the same byte for byte although the
    // connection has returned.
    rig.controller.group(1).disconnectFromServer();
    rig.run(200ms);
    rig.controller.group(1).connectToServer();
    rig.run(5s);
    EXPECT_EQ(readFileBytes(rig.file), before);
    EXPECT_EQ(rig.state.FileLastIOAssignment, "yyy");
    ASSERT_EQ(rig.messages.size(), 1u);
    EXPECT_NE(rig.messages[0].find("was not uploaded completely"), std::string::npos) << rig.messages[0];
    EXPECT_NE(rig.messages[0].find("Box.ssf"), std::string::npos);
    EXPECT_FALSE(rig.state.SequencerBusy);
}

TEST(ControllerConfigTransfer, AMissingOrBadFileIsReportedAndStaysUnstamped)
{
    TransferRig rig;
    std::filesystem::remove(rig.file);
    rig.transfer.Write_SSClick();
    rig.run(5s);
    ASSERT_EQ(rig.messages.size(), 1u);
    EXPECT_NE(rig.messages[0].find("' Box.ssf ' does not exist"), std::string::npos) << rig.messages[0];
    // Stamping must not create a file that was not there.
    EXPECT_FALSE(std::filesystem::exists(rig.file));

    std::vector<std::uint8_t> bad(32 * 128, 0);
    // The tally stands in the last record with its low byte first: 0xEF + 0x01 x 256 = 239 + 256 =
    // 495.
    bad[31 * 128 + 124] = 0xEF; // tally 495
    bad[31 * 128 + 125] = 0x01;
    writeFileAtomically(rig.file, bad);
    rig.transfer.Write_IOClick();
    rig.run(5s);
    // Messages were not cleared, so the second upload's report is at index 1.
    ASSERT_EQ(rig.messages.size(), 2u);
    EXPECT_NE(rig.messages[1].find("is not compatible with required format"), std::string::npos);
    EXPECT_EQ(readFileBytes(rig.file), bad);
}

TEST(ControllerConfigTransfer, ReadBackFillsOnlyItsListAndReloadFollowsMatchingStamps)
{
    TransferRig rig;
    rig.controller.setValue(1, 0, "Out one");
    rig.controller.setValue(1, 64, "2026-01-01 00:00:00");
    // Set before the I/O list is read, so that the empty row 49 further down shows that reading
    // one list leaves the other alone.
    rig.controller.setValue(2, 49, "cfg");
    rig.transfer.Read_IOClick();
    rig.run(3s);
    EXPECT_FALSE(rig.scheduler.isEnabled(ControllerConfigTransfer::kReadBackJob));
    EXPECT_EQ(rig.config.ioList[0].controllerValue, "Out one");
    EXPECT_EQ(rig.config.ioList[64].controllerValue, "2026-01-01 00:00:00");
    EXPECT_FALSE(rig.config.ioList[0].timestamp.empty());
    EXPECT_EQ(rig.config.configList[49].controllerValue, "");
    rig.transfer.Read_SSClick();
    rig.run(3s);
    EXPECT_EQ(rig.config.configList[49].controllerValue, "cfg");

    // The reload: a controller stamp equal to record 16 marks the I/O list as held; a different
    // one for record 17 leaves the configuration list.
    auto records = readSourceSensorFile(rig.file);
    records[15].RelayFunction = "2026-05-05 05:05:05";
    writeSourceSensorFile(rig.file, records);
    rig.state.CtrlLastIOAssignment = "2026-05-05 05:05:05";
    rig.state.CtrlLastSourceSensorConfig = "other";
    // A marker that would be overwritten if the configuration list were wrongly taken as held by
    // the controller.
    rig.config.configList[3].controllerValue = "kept";
    rig.scheduler.start(job::kReloadLists);
    rig.run(100ms);
    EXPECT_FALSE(rig.scheduler.isEnabled(job::kReloadLists));
    EXPECT_EQ(rig.state.FileLastIOAssignment, "2026-05-05 05:05:05");
    // A list that counts as held gets its controller column from the program's own values, so "Out
    // one" from the read-back is replaced.
    EXPECT_EQ(rig.config.ioList[0].controllerValue, rig.config.ioList[0].stratavueValue);
    EXPECT_EQ(rig.config.ioList[64].controllerValue, "2026-05-05 05:05:05");
    EXPECT_EQ(rig.config.configList[3].controllerValue, "kept");
    EXPECT_EQ(rig.state.FileLastSourceSensorConfig, "zzz");

    // An empty stamp record never counts as held, not even by a controller without a stamp.
    rig.state.CtrlLastSourceSensorConfig = "";
    // The job switches itself off after its pass and has to be started again.
    rig.scheduler.start(job::kReloadLists);
    rig.run(100ms);
    EXPECT_EQ(rig.state.FileLastSourceSensorConfig, "zzz");
    EXPECT_EQ(rig.config.configList[3].controllerValue, "kept");
}

TEST(ControllerConfigTransfer, ASilentControllerEndsTheReadBackAtOneTimeOutAndCancelStopsIt)
{
    TransferRig rig;
    using End = ControllerConfigTransfer::ReadBackEnd;
    rig.controller.setValue(1, 0, "Out one");
    rig.controller.setValue(1, 5, "Out six");
    rig.controller.setAnswersReads(false); // asks reach the server, no answer comes back
    int reports = 0;
    rig.transfer.onReadBackProgress = [&] { ++reports; };

    rig.transfer.Read_IOClick();
    EXPECT_TRUE(rig.transfer.readBackProgress().running());
    rig.run(1s); // one row asked a tick, none answered: nothing waits for an answer
    // One second holds 40 ticks of 25 ms, and each tick asks for one row.
    EXPECT_EQ(rig.controller.pendingReads(), 40u);
    EXPECT_EQ(rig.transfer.readBackProgress().answered, 0);
    // Answers arrive late but within the time-out, through the client's events.
    rig.controller.answerPendingReads();
    EXPECT_EQ(rig.transfer.readBackProgress().answered, 40);
    EXPECT_EQ(rig.config.ioList[5].controllerValue, "Out six");
    EXPECT_FALSE(rig.config.ioList[5].timestamp.empty());
    rig.run(8s);
    EXPECT_TRUE(rig.transfer.readBackProgress().running());
    rig.run(1s + 25ms); // 10 s after the click
    EXPECT_EQ(rig.transfer.readBackProgress().end, End::TimedOut);
    // The remaining rows were asked for too, but only the 40 answers that came in time are
    // counted.
    EXPECT_EQ(rig.transfer.readBackProgress().answered, 40);
    EXPECT_FALSE(rig.scheduler.isEnabled(ControllerConfigTransfer::kReadBackJob));
    EXPECT_TRUE(rig.config.ioList[64].timestamp.empty());
    // An answer after the end changes nothing.
    rig.controller.setValue(1, 64, "late");
    rig.controller.answerPendingReads();
    EXPECT_EQ(rig.config.ioList[64].controllerValue, "");
    EXPECT_GT(reports, 40);

    // The time-out is the caller's to set; Cancel ends the read-back at once.
    rig.transfer.setReadBackTimeout(300ms);
    rig.transfer.Read_SSClick();
    rig.run(100ms);
    rig.transfer.CancelReadBack();
    EXPECT_EQ(rig.transfer.readBackProgress().end, End::Cancelled);
    EXPECT_EQ(rig.transfer.readBackProgress().list, 2);
    EXPECT_FALSE(rig.scheduler.isEnabled(ControllerConfigTransfer::kReadBackJob));
    // As after a time-out, an answer to a question asked before the cancel must not reach the
    // list.
    rig.controller.setValue(2, 0, "after cancel");
    rig.controller.answerPendingReads();
    EXPECT_EQ(rig.config.configList[0].controllerValue, "");
    // A cancelled read-back does not block the next one. Still without answers, this one runs into
    // the 300 ms limit.
    rig.transfer.Read_SSClick();
    rig.run(400ms);
    EXPECT_EQ(rig.transfer.readBackProgress().end, End::TimedOut);

    // A group that is not connected is passed over: the read-back ends when the rest is in.
    rig.controller.setAnswersReads(true);
    rig.controller.group(2).disconnectFromServer();
    rig.transfer.setReadBackTimeout(ControllerConfigTransfer::kReadBackTimeout);
    rig.transfer.Read_SSClick();
    // With 50 rows passed over there is no answer to wait for, so the end is Complete after at
    // most 2 s instead of TimedOut after 10 s.
    rig.run(2s);
    EXPECT_EQ(rig.transfer.readBackProgress().end, End::Complete);
    EXPECT_EQ(rig.transfer.readBackProgress().notAsked, 50);
}

} // namespace
