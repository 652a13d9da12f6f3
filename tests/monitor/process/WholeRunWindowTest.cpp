// The whole six-layer run with the monitor window over the harness's session, against the same run
// with no window: the session decides from its own state alone, so the window changes nothing the
// controller gets or the logs hold.
#include "support/SixLayerRun.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/MonitorWindowLinks.h"
#include "ui/MessageHelper.h"

#include <QCoreApplication>
#include <QSize>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The harness's session and links, as the window takes them from the program's runtime.
class HarnessLinks : public MonitorWindowLinks
{
public:
    explicit HarnessLinks(DeterministicRun& run) : m_run(run) {}
    MonitorSession& session() override { return m_run.session; }
    OpcClient& controller() override { return m_run.controllerClient; }
    ProcessCheck& processes() override { return m_run.processCheck(); }
    SerialPort& serialPort() override { return m_run.port; }
    HostCheck& watchdogCheck() override { return m_run.networkCheck(); }
    // The harness drives the session and owns the links: nothing to stop.
    void stop() override {}

private:
    DeterministicRun& m_run;
};

class WholeRunWindowTest : public SixLayerRunFixture
{
protected:
    WholeRunWindowTest()
    {
        // The window reads the program's settings from its data folders, with the run's machine as
        // the default one.
        setDataFolders(m_folders);
        const std::filesystem::path settings = std::filesystem::path(m_folders.SettingsFolder) / "Stvuinf.svx";
        std::filesystem::copy_file(std::filesystem::path(deriveDataFolders(SV_PROGRAM_DIR).SettingsFolder) /
                                       "Stvuinf.svx",
                                   settings, std::filesystem::copy_options::overwrite_existing);
        changeSettingsFile(settings, [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
    }

    // The monitor window over the run's session, drawn as the run goes: Qt's events are processed
    // every few of the run's events. Time is the harness's clock alone.
    class WindowOverRun : public RunWatcher
    {
    public:
        // `attached` tells whether the session kept the window's displays through the run.
        WindowOverRun(DeterministicRun& run, bool& attached) : m_links(run), m_attached(attached)
        {
            m_host.state = &run.state;
            m_host.clock = &run.clock;
            m_host.windowSize = QSize(1280, 960);
            m_host.openRuntime = [this](const Clock&, const MonitorLinkSetup&) -> MonitorWindowLinks& {
                return m_links;
            };
            window = std::make_unique<TFrmDEPMO>(m_host);
            window->show();
            QCoreApplication::processEvents();
            m_attached = window->isVisible() && run.session.windowAttached();
        }
        void beforeEvent() override
        {
            if (++m_events % 64 == 0)
                QCoreApplication::processEvents();
            m_attached = m_attached && m_links.session().windowAttached();
        }

    private:
        HarnessLinks m_links;
        bool& m_attached;
        MonitorWindowHost m_host;
        int m_events = 0;
        // Last, so that it goes first: it reads its host and links as it closes.
        std::unique_ptr<TFrmDEPMO> window;
    };

    RecordingMessageResponder messages;
};

// The same six-layer run, with rate and reading noise so that each layer's end depends on every
// sample: once with the monitor window over the session, once with no display slot set at all. The
// controller gets the same writes at the same times, both logs and the trace are the same to the
// byte, and every layer has the same results.
TEST_F(WholeRunWindowTest, ARunWithNoWindowIsTheRunWithTheWindow)
{
    writeSixLayers();
    DeterministicRun::Options options;
    options.seed = 9;
    options.rateNoisePct = 2.0;
    ScenarioTruth truth;
    truth.noiseCounts = 1.5;
    options.displaysAttached = false;
    bool windowAttached = false;
    watchRun = [&](DeterministicRun& run) { return std::make_unique<WindowOverRun>(run, windowAttached); };
    const SixLayerRun shown = runSixLayers(work.path() / "shown", Faults::None, options, truth);
    EXPECT_TRUE(windowAttached);
    watchRun = nullptr;
    const SixLayerRun alone = runSixLayers(work.path() / "alone", Faults::None, options, truth);
    ASSERT_TRUE(shown.ended);
    ASSERT_TRUE(alone.ended);
    EXPECT_EQ(alone.commands, shown.commands);
    EXPECT_EQ(alone.resumes, 2);
    EXPECT_TRUE(alone.writes == shown.writes);
    EXPECT_GT(alone.dataBytes.size(), 60 * kDataLogRecordSize);
    EXPECT_TRUE(alone.dataBytes == shown.dataBytes);
    EXPECT_TRUE(alone.eventBytes == shown.eventBytes);
    // The trace holds each layer's end as the controller took it; the process table and the
    // signal analysis hold the run's results per layer.
    EXPECT_TRUE(alone.traceBytes == shown.traceBytes);
    const auto layerResults = [](const MonitorProcessModel& process) {
        std::vector<std::string> cells;
        for (const GridSheet* grid : {&process.runSheet.F1Book1, &process.runSheet.F1Book4})
            for (int row = 1; row <= process.RunLayerCount; ++row)
                for (int col = 1; col <= grid->maxCol(); ++col)
                    cells.push_back(grid->text(row, col));
        return cells;
    };
    EXPECT_EQ(layerResults(alone.process), layerResults(shown.process));
}

} // namespace
