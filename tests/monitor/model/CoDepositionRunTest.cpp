// Co-deposited layers run by the session against the in-process controller simulator
// (support/DeterministicRun.h): the monitor uploads the second and third material and the crystal
// roles, the controller ends each layer by its termination on the whole film, and the data log
// records every source's rate. A six-position carousel on sensor 1 is switched from the crystal
// page while such a layer is stopped.
#include "support/DeterministicManual.h"
#include "support/DeterministicRun.h"
#include "support/MonitorRunSheets.h"
#include "support/SimulatorTrace.h"

#include "link/OpcCatalogue.h"
#include "monitor/model/logs/LogReader.h"
#include "plant/model/RunSheetModel.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {

using namespace std::chrono_literals;

double number(const std::string& text)
{
    double v = 0.0;
    parseNumber(text, v);
    return v;
}

class CoDepositionHarnessTest : public MonitorRunSheets
{
protected:
    TempFolder work{"codep", memoryTempBase()};
};

} // namespace

TEST_F(CoDepositionHarnessTest, TwoAndThreeMaterialLayersUploadTheirSourcesAndFollowTheirSetPoints)
{
    writeCoDepositionPlant();
    writeCoDepositionRunSheet();

    DeterministicRun run(m_folders, work.path());
    MonitorState& state = run.state;
    state.DataLogMode = 1;
    const MonitorLoadResult loaded = run.loadRunSheet(rst("CODEP"));
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.uploadConfiguration());
    ASSERT_TRUE(run.start("CD1").allowed);
    const auto simItem = [&](int group, int index) {
        return run.controller.item(opcGroupItems(OpcClientKind::Controller, group)[std::size_t(index)]).value;
    };

    // What the simulator holds of each layer's upload, read once the layer deposits.
    struct Upload
    {
        std::string second, secondRate, secondSource, third, thirdRate, thirdSource;
        std::array<std::string, 4> roles;
    };
    std::map<int, Upload> uploads;
    const bool ended = run.runToProcessEnd(300s, [&] {
        const int n = state.Layer.CurrentLayer;
        if (state.Status.DMStateText == "Deposit" && state.LayerParameterSet.Group3[1] == std::to_string(n) &&
            !uploads.contains(n)) {
            Upload u{simItem(4, 0), simItem(4, 4), simItem(4, 6), simItem(5, 0), simItem(5, 4), simItem(5, 6), {}};
            for (int i = 0; i < 4; ++i)
                u.roles[std::size_t(i)] = simItem(6, 62 + i);
            uploads[n] = u;
        }
    });
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;

    ASSERT_TRUE(uploads.contains(1) && uploads.contains(2));
    const Upload& u1 = uploads.at(1);
    EXPECT_EQ(u1.second, "A");
    EXPECT_DOUBLE_EQ(number(u1.secondRate), 2.5);
    EXPECT_EQ(u1.secondSource, "1");
    EXPECT_EQ(u1.third, "");
    EXPECT_EQ(u1.roles, (std::array<std::string, 4>{"1", "2", "3", "0"}));
    const Upload& u2 = uploads.at(2);
    EXPECT_EQ(u2.second, "A");
    EXPECT_EQ(u2.third, "B");
    EXPECT_DOUBLE_EQ(number(u2.thirdRate), 1.2);
    EXPECT_EQ(u2.thirdSource, "2");
    EXPECT_EQ(u2.roles, (std::array<std::string, 4>{"1", "2", "3", "4"}));

    // Layer 1 ends on the step at which the whole film reaches its target; layer 2 after target /
    // (sum of the set points).
    const Trace traced = readTrace(run.tracePath());
    const GridSheet& setup = run.session.process().runSheet.F1Book6;
    ASSERT_TRUE(traced.layers.contains(1) && traced.layers.contains(2));
    const double target1 = setup.number(1, SourceCol::CrystalThickness) / 100.0;
    const double target2 = setup.number(2, SourceCol::CrystalThickness) / 100.0;
    EXPECT_GE(traced.layers.at(1).crystalKA, target1 - 1e-6);
    EXPECT_LE(traced.layers.at(1).crystalKA, target1 + 4.0 * 0.2 / 1000.0 + 1e-6);
    EXPECT_NEAR(traced.layers.at(2).depositMs, target2 * 1000.0 / (0.8 + 2.5 + 1.2) * 1000.0, 201.0);

    // Every deposit second of the data log holds each source at its set point.
    run.session.logging().waitLogsWritten();
    DataLogReader log(run.session.logging().dataLogPath());
    const std::map<int, std::array<double, 3>> setPoints = {{1, {1.5, 2.5, 0.0}}, {2, {0.8, 2.5, 1.2}}};
    std::map<int, int> depositRecords;
    for (std::size_t i = 0; i < log.recordCount(); ++i) {
        const auto read = log.read(i);
        ASSERT_FALSE(read.damaged) << i;
        const TDataLogRecord& r = read.record;
        if (r.Deposition != 1 || !setPoints.contains(r.LayerNumber))
            continue;
        SCOPED_TRACE("record " + std::to_string(i) + " layer " + std::to_string(r.LayerNumber));
        const auto& set = setPoints.at(r.LayerNumber);
        EXPECT_NEAR(r.SourceRateX, set[0], 1e-6);
        EXPECT_NEAR(r.SourceRateY, set[1], 1e-6);
        EXPECT_NEAR(r.SourceRateZ, set[2], 1e-6);
        ++depositRecords[r.LayerNumber];
    }
    EXPECT_GE(depositRecords[1], 20);
    EXPECT_GE(depositRecords[2], 20);
}

// A six-position carousel on sensor 1 switched from the crystal page while a co-deposited layer is
// stopped: one switch per click, a second click within crystal 1's 5 s lock-out refused, the
// position read back from inputs IN 1 to IN 3; RESUME carries the layer on to its end.
TEST_F(CoDepositionHarnessTest, TheCarouselOnSensorOneSwitchesOnceEveryFiveSecondsDuringAStop)
{
    writeCoDepositionPlant();
    writeCarouselRunSheet();

    DeterministicRun run(m_folders, work.path());
    MonitorState& state = run.state;
    state.DataLogMode = 1;
    // The crystal page's switch buttons, with the Hardware Control panel's lock-outs.
    DeterministicManual manual(run, "", 0);
    const MonitorLoadResult loaded = run.loadRunSheet(rst("CD2"));
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(run.uploadConfiguration());
    ASSERT_TRUE(run.start("CD1").allowed);
    const auto simItem = [&](int group, int index) {
        return run.controller.item(opcGroupItems(OpcClientKind::Controller, group)[std::size_t(index)]).value;
    };
    // Inputs IN 1 to IN 3 as the controller serves them, "off/off/on" style.
    const auto carouselInputs = [&] {
        std::string code;
        for (int bit = 1; bit <= 3; ++bit)
            code += (bit > 1 ? "/" : "") +
                    std::string(run.controller.item("VCX-20.Input.IN " + std::to_string(bit)).value == "True" ? "on"
                                                                                                             : "off");
        return code;
    };
    const auto position1 = [&] { return state.Status.SensorPositionText[0]; };

    // A switch is offered only while the run is stopped: STOP a few seconds into Deposit.
    ASSERT_TRUE(run.runUntil(
        [&] { return state.Status.DMStateText == "Deposit" && state.Status.DepositTimer > 3000; }, 150s));
    EXPECT_FALSE(manual.crystalSwitchOffered(1));
    ASSERT_TRUE(run.session.allowed(OperatorCommand::Stop).allowed);
    run.session.stop();
    ASSERT_TRUE(run.runUntil(
        [&] {
            return state.Status.DMStateText == "Process Stopped" &&
                   run.session.allowed(OperatorCommand::Resume).allowed && run.session.runButtons().startCaption == "RESUME";
        },
        50s));
    ASSERT_TRUE(run.runUntil([&] { return manual.crystalSwitchOffered(1); }, 25s));
    EXPECT_EQ(position1(), "1-6");
    EXPECT_EQ(carouselInputs(), "off/off/off");

    // The first click moves the head to position 2 (IN 3 on).
    const auto firstClick = run.clock.now();
    ASSERT_TRUE(manual.clickCrystalSwitch(1));
    EXPECT_FALSE(manual.crystalSwitchOffered(1));
    ASSERT_TRUE(run.runUntil([&] { return position1() == "2-6"; }, 25s)) << position1();
    EXPECT_EQ(carouselInputs(), "off/off/on");
    EXPECT_EQ(simItem(0, 45), "2");

    // A second click within the 5 s lock-out is refused: the head stays.
    ASSERT_LT((run.clock.now() - firstClick).count(), 4500) << "the lock-out had nearly ended before the click";
    EXPECT_FALSE(manual.clickCrystalSwitch(1));
    EXPECT_FALSE(manual.hardware.crystalSwitch(1));
    run.runFor(1500ms);
    EXPECT_EQ(simItem(0, 45), "2");
    EXPECT_EQ(position1(), "2-6");

    // After the lock-out the switch is taken: position 3 (IN 2 on).
    ASSERT_TRUE(run.runUntil([&] { return manual.crystalSwitchOffered(1); }, 25s));
    EXPECT_GE((run.clock.now() - firstClick).count(), 5000);
    ASSERT_TRUE(manual.clickCrystalSwitch(1));
    ASSERT_TRUE(run.runUntil([&] { return position1() == "3-6"; }, 25s)) << position1();
    EXPECT_EQ(carouselInputs(), "off/on/off");

    // RESUME: the layer deposits on the new crystal to its end.
    ASSERT_TRUE(run.runUntil([&] { return run.session.allowed(OperatorCommand::Resume).allowed; }, 25s));
    ASSERT_TRUE(run.session.start().allowed);
    ASSERT_TRUE(run.runUntil([&] { return state.Layer.ProcessEnded; }, 300s))
        << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
    const Trace traced = readTrace(run.tracePath());
    ASSERT_TRUE(traced.layers.contains(1));
    const double target = run.session.process().runSheet.F1Book6.number(1, SourceCol::CrystalThickness) / 100.0;
    EXPECT_GE(traced.layers.at(1).crystalKA, target - 1e-6);
    EXPECT_EQ(position1(), "3-6");
}

// RESUME and RESET pressed while the controller switches a sensor of the stopped layer: each is
// taken, waits for the switch's end and is then carried out; a command refused is kept in the
// message log with its reason.
TEST_F(CoDepositionHarnessTest, CommandsGivenWhileASensorSwitchesWaitForTheSwitchsEnd)
{
    writeCoDepositionPlant();
    writeCarouselRunSheet();
    for (const OperatorCommand command : {OperatorCommand::Resume, OperatorCommand::Reset}) {
        SCOPED_TRACE(std::string(operatorCommandName(command)));
        TempFolder runFolder{"switchwait", memoryTempBase()};
        DeterministicRun run(m_folders, runFolder.path());
        MonitorState& state = run.state;
        DeterministicManual manual(run, "", 0);
        ASSERT_EQ(run.loadRunSheet(rst("CD2")).outcome, MonitorLoadOutcome::Loaded);
        ASSERT_TRUE(run.connect());
        ASSERT_TRUE(run.uploadConfiguration());
        ASSERT_TRUE(run.start("CD1").allowed);
        ASSERT_TRUE(run.runUntil(
            [&] { return state.Status.DMStateText == "Deposit" && state.Status.DepositTimer > 3000; }, 150s));
        run.session.stop();
        ASSERT_TRUE(run.runUntil([&] { return manual.crystalSwitchOffered(1); }, 50s));
        // A second STOP is refused, and the message log says why.
        EXPECT_FALSE(run.session.stop().allowed);
        EXPECT_EQ(state.Messages.lines().back(), "STOP refused: The layer is stopped; RESUME continues it.");
        ASSERT_TRUE(manual.clickCrystalSwitch(1));
        // The switch as the run's state reads it.
        ASSERT_TRUE(run.runUntil([&] { return state.RunStateText == "Sensor Switching"; }, 5s));
        const std::size_t logged = state.Messages.lines().size();

        const CommandVerdict verdict =
            command == OperatorCommand::Resume ? run.session.start() : run.session.reset();
        ASSERT_TRUE(verdict.allowed) << verdict.refusal;
        EXPECT_EQ(run.session.waitingCommand(), command);
        ASSERT_GT(state.Messages.lines().size(), logged);
        EXPECT_EQ(state.Messages.lines().back(), std::string(operatorCommandName(command)) +
                                               " waits until the controller has ended \"Sensor Switching\".");
        // Nothing goes to the controller before the switch has ended.
        EXPECT_TRUE(state.ProcessStopped);
        EXPECT_FALSE(state.ResetInProgress);

        ASSERT_TRUE(run.runUntil([&] { return !run.session.waitingCommand(); }, 10s));
        if (command == OperatorCommand::Resume) {
            // The layer deposits on to its end on the new crystal.
            ASSERT_TRUE(run.runUntil([&] { return state.Layer.ProcessEnded; }, 300s))
                << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
            const Trace traced = readTrace(run.tracePath());
            ASSERT_TRUE(traced.layers.contains(1));
            const double target =
                run.session.process().runSheet.F1Book6.number(1, SourceCol::CrystalThickness) / 100.0;
            EXPECT_GE(traced.layers.at(1).crystalKA, target - 1e-6);
        } else {
            EXPECT_TRUE(state.ResetInProgress || !state.ProcessRunning);
            ASSERT_TRUE(run.runUntil([&] { return !state.ResetInProgress; }, 60s));
            EXPECT_FALSE(state.ProcessRunning);
        }
    }
}
