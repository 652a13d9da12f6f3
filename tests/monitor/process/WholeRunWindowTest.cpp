// The whole six-layer run with the monitor window over the harness's session, against the same run
// with no window: the session decides from its own state alone, so the window changes nothing the
// controller gets or the logs hold.
#include "support/SixLayerRun.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/process/WaysOnDialog.h"
#include "monitor/runtime/MonitorWindowLinks.h"
#include "ui/MessageHelper.h"

#include "support/RunButtonsOnScreen.h"
#include "support/WindowClicks.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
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
        TFrmDEPMO& monitor() { return *window; }

    private:
        HarnessLinks m_links;
        bool& m_attached;
        MonitorWindowHost m_host;
        int m_events = 0;
        // Last, so that it goes first: it reads its host and links as it closes.
        std::unique_ptr<TFrmDEPMO> window;
    };

    // The window over the run that, once the ways on are offered, compares the run buttons with
    // the session's verdicts and then takes the operator's way with a click on the ways-on dialog.
    struct AtTheWaysOn
    {
        RunPhase phase = RunPhase::Idle;
        bool dialogShown = false, dialogClosed = false;
        std::array<bool, 3> verdict = {};
    };
    class WindowAtTheWaysOn : public WindowOverRun
    {
    public:
        WindowAtTheWaysOn(DeterministicRun& run, bool& attached, AtTheWaysOn& seen)
            : WindowOverRun(run, attached), m_run(run), m_seen(seen)
        {
        }
        bool takeWayOn(WayOn way) override
        {
            QCoreApplication::processEvents();
            MonitorSession& session = m_run.session;
            m_seen.phase = session.phase();
            // The window's run-buttons job draws them.
            m_seen.verdict = expectRunButtonsShowVerdicts(monitor(), session, [this] { monitor().showRunButtons(); });
            WaysOnDialog* dialog = monitor().waysOnDialog();
            m_seen.dialogShown = dialog != nullptr && dialog->isVisible();
            if (!m_seen.dialogShown)
                return false;
            const std::vector<WayOn>& ways = session.recovery().ways();
            const auto at = std::ranges::find(ways, way);
            if (at == ways.end() || std::size_t(at - ways.begin()) >= dialog->buttons().size())
                return false;
            clickButton(dialog->buttons()[std::size_t(at - ways.begin())]);
            QCoreApplication::processEvents();
            m_seen.dialogClosed = !dialog->isVisible();
            return true;
        }

    private:
        DeterministicRun& m_run;
        AtTheWaysOn& m_seen;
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

// The controller killed in layer 3's Deposit comes back without the run's layer: while the window
// offers the ways on, its run buttons show commandAllowed's verdicts (START refused until a way is
// taken), and the way clicked in the dialog takes the run on to its end.
TEST_F(WholeRunWindowTest, TheRunButtonsOnScreenShowTheRunsVerdictWhileTheWaysOnAreOffered)
{
    writeSixLayers();
    bool windowAttached = false;
    AtTheWaysOn seen;
    watchRun = [&](DeterministicRun& run) { return std::make_unique<WindowAtTheWaysOn>(run, windowAttached, seen); };
    const SixLayerRun r = runSixLayers(work.path() / "kill", Faults::KillInLayer3);
    EXPECT_TRUE(windowAttached);
    ASSERT_TRUE(r.killed);
    EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
    EXPECT_EQ(seen.phase, RunPhase::Recovering);
    EXPECT_TRUE(seen.dialogShown);
    EXPECT_FALSE(seen.verdict[0]);
    EXPECT_TRUE(r.wayTaken);
    EXPECT_TRUE(seen.dialogClosed);
    EXPECT_TRUE(r.ended);
}

} // namespace
