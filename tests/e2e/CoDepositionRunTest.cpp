// Co-deposited layers against the controller simulator process: the monitor uploads the second and
// third material and the crystal roles, the controller ends each layer by its termination on the
// whole film, and the data log records every source's rate. A six-position carousel on sensor 1 is
// switched from the crystal page while such a layer is stopped. Smoke runs of the operator's path
// to "Process End": their checks hold however late either process is scheduled; where a layer ends
// to the step and what the carousel's lock-out refuses are checked exactly on the deterministic
// harness (tests/monitor/model/CoDepositionRunTest.cpp).
#include "MonitorSimulatorFixture.h"

#include "monitor/model/logs/LogReader.h"
#include "monitor/process/CrystalMonitorControls.h"
#include "monitor/process/MonitorLoopView.h"

#include <QLabel>

#include <array>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

class CoDepositionRunTest : public MonitorSimulatorFixture
{
protected:
    // Opens the monitor on run sheet `name`, starts the simulator with a trace, connects, uploads
    // and starts the run; logs are written while the process runs.
    TFrmDEPMO* startRunSheet(const std::string& name)
    {
        TFrmDEPMO* monitor = openMonitor();
        if (monitor == nullptr) {
            ADD_FAILURE() << "no monitor window";
            return nullptr;
        }
        monitor->state().DataLogMode = 1;
        monitor->OpenRunSheetInMonitor(QString::fromStdString(rst(name).string()));
        if (!monitor->runSheetLoaded()) {
            ADD_FAILURE() << firstMessage();
            return nullptr;
        }
        sim = startSimulator(work.path(), {"--trace", QString::fromStdString(trace().string())});
        if (sim == nullptr)
            return nullptr;
        connectAndUpload(monitor);
        if (HasFatalFailure())
            return nullptr;
        startRun(monitor, QStringLiteral("CD1"));
        if (HasFatalFailure())
            return nullptr;
        return monitor;
    }

    // Inputs IN 1 to IN 3 as the simulator serves them, "off/off/on" style.
    std::string carouselInputs() const
    {
        std::string code;
        for (int bit = 1; bit <= 3; ++bit) {
            const auto run = SimulatorProcess::controlRun({"get", QStringLiteral("VCX-20.Input.IN %1").arg(bit)}, socket);
            code += (bit > 1 ? "/" : "") + std::string(run.output.trimmed() == "True" ? "on" : "off");
        }
        return code;
    }

    fs::path trace() const { return work.path() / "run.trace"; }

    TempFolder work{"codep"};
    std::unique_ptr<SimulatorProcess> sim;
};

double number(const std::string& text)
{
    double v = 0.0;
    parseNumber(text, v);
    return v;
}

} // namespace

TEST_F(CoDepositionRunTest, TwoAndThreeMaterialLayersUploadTheirSourcesAndFollowTheirSetPoints)
{
    writeCoDepositionPlant();
    writeCoDepositionRunSheet();

    TFrmDEPMO* monitor = startRunSheet("CODEP");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();

    // What the simulator holds of each layer's upload, read once the layer deposits (and answered
    // while it still deposits).
    struct Upload
    {
        std::string second, secondRate, secondSource, third, thirdRate, thirdSource;
        std::array<std::string, 4> roles;
        bool answeredInLayer = false;
    };
    std::map<int, Upload> uploads;
    const std::vector<std::pair<int, int>> uploadItems = {{4, 0}, {4, 4}, {4, 6}, {5, 0},  {5, 4},
                                                          {5, 6}, {6, 62}, {6, 63}, {6, 64}, {6, 65}};
    std::unique_ptr<ItemsRead> reading;
    int readingLayer = 0;
    const bool ended = runUntil(
        [&] {
            const int n = state.Layer.CurrentLayer;
            const bool depositing =
                state.Status.DMStateText == "Deposit" && state.LayerParameterSet.Group3[1] == std::to_string(n);
            if (depositing && !reading && !uploads.contains(n)) {
                reading = std::make_unique<ItemsRead>(uploadItems, socket);
                readingLayer = n;
            }
            if (reading && reading->answered()) {
                const std::vector<std::string> v = reading->values();
                uploads[readingLayer] = Upload{v[0], v[1], v[2], v[3], v[4], v[5], {v[6], v[7], v[8], v[9]},
                                               depositing && n == readingLayer};
                reading.reset();
            }
            return state.Layer.ProcessEnded;
        },
        kHangMs);
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;

    ASSERT_TRUE(uploads.contains(1) && uploads.contains(2));
    const Upload& u1 = uploads.at(1);
    EXPECT_TRUE(u1.answeredInLayer && uploads.at(2).answeredInLayer);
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

    // Layer 1 ends once the whole film reaches its target; layer 2 not before target / (sum of the
    // set points), less one process step. (How late a busy machine lets them end is left to the
    // harness, which checks both to the step.)
    const Trace traced = readTrace(trace());
    const GridSheet& setup = monitor->process().runSheet.F1Book6;
    ASSERT_TRUE(traced.layers.contains(1) && traced.layers.contains(2));
    const double target1 = setup.number(1, SourceCol::CrystalThickness) / 100.0;
    const double target2 = setup.number(2, SourceCol::CrystalThickness) / 100.0;
    EXPECT_GE(traced.layers.at(1).crystalKA, target1 - 1e-6);
    EXPECT_GE(traced.layers.at(2).depositMs, target2 * 1000.0 / (0.8 + 2.5 + 1.2) * 1000.0 - 201.0);

    // The data log is whole, and every deposit second inside a layer (with a deposit second of the
    // same layer on either side: at a layer's edges the layer number and the state may come from
    // two readings) holds each source at its set point.
    monitor->logging().waitLogsWritten();
    DataLogReader log(monitor->logging().dataLogPath());
    EXPECT_EQ(log.tailBytes(), 0u);
    const std::map<int, std::array<double, 3>> setPoints = {{1, {1.5, 2.5, 0.0}}, {2, {0.8, 2.5, 1.2}}};
    std::vector<TDataLogRecord> records;
    for (std::size_t i = 0; i < log.recordCount(); ++i) {
        const auto read = log.read(i);
        ASSERT_FALSE(read.damaged) << i;
        records.push_back(read.record);
    }
    const auto depositIn = [&](std::size_t i, int layer) {
        return i < records.size() && records[i].Deposition == 1 && records[i].LayerNumber == layer;
    };
    std::map<int, int> depositRecords;
    for (std::size_t i = 1; i + 1 < records.size(); ++i) {
        const TDataLogRecord& r = records[i];
        if (!setPoints.contains(r.LayerNumber) || !depositIn(i - 1, r.LayerNumber) ||
            !depositIn(i, r.LayerNumber) || !depositIn(i + 1, r.LayerNumber))
            continue;
        SCOPED_TRACE("record " + std::to_string(i) + " layer " + std::to_string(r.LayerNumber));
        const auto& set = setPoints.at(r.LayerNumber);
        EXPECT_NEAR(r.SourceRateX, set[0], 1e-6);
        EXPECT_NEAR(r.SourceRateY, set[1], 1e-6);
        EXPECT_NEAR(r.SourceRateZ, set[2], 1e-6);
        ++depositRecords[r.LayerNumber];
    }
    // About 40 s of deposit each: a busy machine may cost the monitor samples, not most of them.
    EXPECT_GE(depositRecords[1], 4);
    EXPECT_GE(depositRecords[2], 4);
}

TEST_F(CoDepositionRunTest, TheCarouselOnSensorOneSwitchesOnceEveryFiveSecondsDuringAStop)
{
    writeCoDepositionPlant();
    writeCarouselRunSheet();

    TFrmDEPMO* monitor = startRunSheet("CD2");
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();
    QPushButton* xtal1 = monitor->crystalControls->Xtal_SW[0];
    QLabel* position1 = monitor->loopView().label("Label5");
    ASSERT_NE(position1, nullptr);

    // A switch is offered only while the run is stopped: STOP a few seconds into Deposit.
    ASSERT_TRUE(runUntilDoneOrTold(
        [&] { return state.Status.DMStateText == "Deposit" && state.Status.DepositTimer > 3000; }));
    EXPECT_FALSE(xtal1->isEnabled());
    clickButton(monitor->JvXPB7);
    ASSERT_TRUE(runUntilDoneOrTold([&] {
        return state.Status.DMStateText == "Process Stopped" && monitor->JvXPB5->isEnabled() &&
               monitor->JvXPB5->text() == QStringLiteral("RESUME");
    }));
    clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
    ASSERT_TRUE(runUntilDoneOrTold([&] { return xtal1->isEnabled(); }));
    EXPECT_EQ(position1->text(), QStringLiteral("1-6"));
    EXPECT_EQ(carouselInputs(), "off/off/off");

    // The first click moves the head to position 2 (IN 3 on); the button rests for its lock-out.
    // (That a click within the lock-out is refused is checked on the harness, where the click comes
    // at a known time.)
    const auto firstClick = clock.now();
    clickButton(xtal1);
    EXPECT_FALSE(xtal1->isEnabled());
    ASSERT_TRUE(runUntilDoneOrTold([&] { return position1->text() == QStringLiteral("2-6"); }))
        << position1->text().toStdString();
    EXPECT_EQ(carouselInputs(), "off/off/on");
    EXPECT_EQ(simulatorItem(0, 45), "2");

    // After the lock-out the switch is taken: position 3 (IN 2 on).
    ASSERT_TRUE(runUntilDoneOrTold([&] { return xtal1->isEnabled(); }));
    EXPECT_GE((clock.now() - firstClick).count(), 5000);
    clickButton(xtal1);
    ASSERT_TRUE(runUntilDoneOrTold([&] { return position1->text() == QStringLiteral("3-6"); }))
        << position1->text().toStdString();
    EXPECT_EQ(carouselInputs(), "off/on/off");
    // With SV_MONITOR_SCREENSHOTS set, the crystal page showing the new position is saved there.
    if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS")) {
        QApplication::processEvents();
        monitor->grab().save(QString::fromLocal8Bit(folder) + "/codeposition-crystal-switch.png");
    }

    // RESUME: the layer deposits on the new crystal to its end.
    ASSERT_TRUE(runUntilDoneOrTold([&] { return monitor->JvXPB5->isEnabled(); }));
    clickButton(monitor->JvXPB5);
    ASSERT_TRUE(runUntil([&] { return state.Layer.ProcessEnded; }, kHangMs))
        << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
    const Trace traced = readTrace(trace());
    ASSERT_TRUE(traced.layers.contains(1));
    const double target = monitor->process().runSheet.F1Book6.number(1, SourceCol::CrystalThickness) / 100.0;
    EXPECT_GE(traced.layers.at(1).crystalKA, target - 1e-6);
    EXPECT_EQ(position1->text(), QStringLiteral("3-6"));
}
