// The whole six-layer run with the monitor window over the harness's session, against the same run
// with no window: the session decides from its own state alone, so the window changes nothing the
// controller gets or the logs hold.
#include "support/SixLayerRun.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/model/run/CrystalOverrunGuard.h"
#include "monitor/process/WaysOnDialog.h"
#include "ui/MessageHelper.h"

#include "support/HarnessWindowLinks.h"
#include "support/RunButtonsOnScreen.h"
#include "support/SimulatorTrace.h"
#include "support/WindowClicks.h"

#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSize>
#include <QGraphicsTextItem>
#include <QXYSeries>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class WholeRunWindowTest : public SixLayerRunFixture
{
protected:
    WholeRunWindowTest()
    {
        giveWindowTheProgramSettings(m_folders, "M1");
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
        HarnessWindowLinks m_links;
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

// The window over the run on an X server, its run buttons clicked where they are drawn.
class WholeRunWindowOnDesktop : public WholeRunWindowTest
{
protected:
    // The signal chart's points, all series together.
    static qsizetype signalChartPoints(TFrmDEPMO& monitor)
    {
        qsizetype points = 0;
        for (QAbstractSeries* series : monitor.Charts[2]->chart()->series())
            if (auto* xy = qobject_cast<QXYSeries*>(series))
                points += xy->count();
        return points;
    }
    // Draws what is due and, when `button` is shown enabled, clicks it at its drawn place.
    static bool clickWhenEnabled(QAbstractButton* button)
    {
        QCoreApplication::processEvents();
        if (button == nullptr || !button->isVisible() || !button->isEnabled())
            return false;
        clickButton(button);
        QCoreApplication::processEvents();
        return true;
    }

    // The operator's STOP clicked 40 s into optical layer 2's Deposit, and RESUME clicked once the
    // controller reports the layer stopped and the window offers it; `meanwhile` looks at the window
    // in between, before each event.
    struct StopInLayerTwo
    {
        bool stopClicked = false, resumeClicked = false;
        std::function<void(TFrmDEPMO&, const MonitorState&)> meanwhile;
    };
    class WindowStoppingLayerTwo : public WindowOverRun
    {
    public:
        WindowStoppingLayerTwo(DeterministicRun& run, bool& attached, StopInLayerTwo& seen)
            : WindowOverRun(run, attached), m_run(run), m_seen(seen)
        {
        }
        void beforeEvent() override
        {
            WindowOverRun::beforeEvent();
            const MonitorState& s = m_run.state;
            TFrmDEPMO& window = monitor();
            if (!m_seen.stopClicked && s.Layer.CurrentLayer == 2 && s.Status.DMStateText == "Deposit" &&
                s.Status.DepositTimer >= 40000)
                m_seen.stopClicked = clickWhenEnabled(window.JvXPB7);
            if (!m_seen.stopClicked || m_seen.resumeClicked)
                return;
            // The harness's operator leaves RESUME to the click.
            m_run.lastClick = m_run.clock.now();
            if (m_seen.meanwhile)
                m_seen.meanwhile(window, s);
            if (s.Status.DMStateText == "Process Stopped" && window.JvXPB5->text() == QStringLiteral("RESUME"))
                m_seen.resumeClicked = clickWhenEnabled(window.JvXPB5);
        }

    private:
        DeterministicRun& m_run;
        StopInLayerTwo& m_seen;
    };
    // The six layers with that STOP and the fault `dropFault` made at the click; layer 2 ends within
    // 1 % of its turning point as deposited, every optical layer within its limit, each with one
    // "End of Layer".
    SixLayerRun runWithStopInLayerTwo(StopInLayerTwo& seen)
    {
        bool windowAttached = false;
        watchRun = [&](DeterministicRun& run) { return std::make_unique<WindowStoppingLayerTwo>(run, windowAttached, seen); };
        dropWhen = [&seen](DeterministicRun&) { return seen.stopClicked; };
        SixLayerRun r = runSixLayers(work.path() / "stop", Faults::DropWhen);
        EXPECT_TRUE(windowAttached);
        EXPECT_TRUE(r.dropped);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        EXPECT_TRUE(seen.resumeClicked);
        const std::optional<OpticalLayerStop> stop = opticalLayerStop(r.scenario, r.process.runSheet, r.trace, 2);
        EXPECT_TRUE(stop && stop->exactNm);
        if (stop && stop->exactNm)
            EXPECT_NEAR(stop->endNm, *stop->exactNm, 0.01 * *stop->exactNm);
        expectOpticalStopsAsDeposited(r);
        for (int layer = 1; layer <= 6; ++layer)
            EXPECT_EQ(std::ranges::count_if(
                          r.events, [&](const TEventLogRecord& e) { return e.Event == "End of Layer" && e.Layer == layer; }),
                      1)
                << "layer " << layer;
        return r;
    }
};

// A run through six layers and five layer changes on a busy machine (the window thread late, so
// the next layer may begin before its upload is over): STOP is shown enabled at every moment the
// controller begins to deposit and at the first "Deposit" sample of every layer; clicked at layer
// 5's first sample it stops the layer, and RESUME clicked goes on to the run's end.
TEST_F(WholeRunWindowOnDesktop, StopIsAtHandFromTheFirstDepositSampleOfEveryLayer)
{
    writeSixLayers();
    struct Seen
    {
        std::vector<std::string> stopMissing; // where STOP was not at hand
        std::vector<int> firstSamples;        // layers whose first Deposit sample was seen
        bool stopClicked = false, stopped = false, resumeClicked = false;
        int depositStarts = 0;
    } seen;
    class WindowAtEachDeposit : public WindowOverRun
    {
    public:
        WindowAtEachDeposit(DeterministicRun& run, bool& attached, Seen& seen)
            : WindowOverRun(run, attached), m_run(run), m_seen(seen)
        {
            run.windowThread = {71, 370, 200, 7000, 2500, 450, 23000, 1000};
        }
        void beforeEvent() override
        {
            WindowOverRun::beforeEvent();
            MonitorState& s = m_run.state;
            TFrmDEPMO& window = monitor();
            const std::string at = "layer " + std::to_string(s.Layer.CurrentLayer) + " at " +
                                   std::to_string(m_run.clock.now().count()) + " ms";
            // The controller begins to deposit (a layer, or a layer resumed).
            const bool depositing = m_run.controller.process().phase() == DepositionProcess::Phase::Deposit;
            if (depositing && !m_depositing) {
                ++m_seen.depositStarts;
                QCoreApplication::processEvents();
                if (!window.JvXPB7->isEnabled())
                    m_seen.stopMissing.push_back("controller deposits, " + at);
            }
            m_depositing = depositing;
            // The monitor's first Deposit sample of each layer.
            const int layer = s.Layer.CurrentLayer;
            if (s.Status.DMStateText == "Deposit" &&
                std::ranges::find(m_seen.firstSamples, layer) == m_seen.firstSamples.end()) {
                m_seen.firstSamples.push_back(layer);
                QCoreApplication::processEvents();
                if (!window.JvXPB7->isEnabled())
                    m_seen.stopMissing.push_back("first Deposit sample, " + at);
                if (layer == 5 && clickWhenEnabled(window.JvXPB7)) {
                    m_seen.stopClicked = true;
                    // The harness's operator leaves RESUME to the click.
                    m_run.lastClick = m_run.clock.now();
                }
            }
            if (m_seen.stopClicked && !m_seen.resumeClicked && s.Status.DMStateText == "Process Stopped") {
                m_seen.stopped = true;
                if (window.JvXPB5->text() == QStringLiteral("RESUME") && clickWhenEnabled(window.JvXPB5))
                    m_seen.resumeClicked = true;
                m_run.lastClick = m_run.clock.now();
            }
        }

    private:
        DeterministicRun& m_run;
        Seen& m_seen;
        bool m_depositing = false;
    };
    bool windowAttached = false;
    watchRun = [&](DeterministicRun& run) { return std::make_unique<WindowAtEachDeposit>(run, windowAttached, seen); };
    const SixLayerRun r = runSixLayers(work.path() / "stop", Faults::None);
    EXPECT_TRUE(windowAttached);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
    EXPECT_EQ(seen.firstSamples, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_GE(seen.depositStarts, 6);
    EXPECT_EQ(seen.stopMissing, std::vector<std::string>{});
    EXPECT_TRUE(seen.stopClicked);
    EXPECT_TRUE(seen.stopped);
    EXPECT_TRUE(seen.resumeClicked);
    // Layer 5 was stopped and resumed once more than the chip changes ask.
    EXPECT_EQ(std::ranges::count(r.commands, "STOP"), 3);
}

// STOP clicked 40 s into optical layer 2's Deposit as the link drops: the STOP's writes are lost and
// the controller goes on depositing. Before, the window held the layer stopped with RESUME and STOP
// both refused while the film grew unwatched. The STOP reaches the controller once the link is
// back, RESUME clicked where the window offers it goes on with the layer, and the layer ends at its
// signal as deposited with one "End of Layer" per layer.
TEST_F(WholeRunWindowOnDesktop, AStopClickedAsTheLinkDropsReachesTheControllerOnceTheLinkIsBack)
{
    writeSixLayers();
    dropSeconds = 6.0; // 30 s of the clock
    StopInLayerTwo seen;
    const SixLayerRun r = runWithStopInLayerTwo(seen);
    const auto noted = [&](const std::string& line) { return std::ranges::count(r.notes, line); };
    EXPECT_EQ(noted("STOP failed: writes to Group3 were lost; it is sent again when the link is back"), 1);
    EXPECT_EQ(noted("STOP sent again: the link to the controller is back."), 1);
}

// STOP clicked 40 s into optical layer 2's Deposit while the controller answers every write as
// taken and drops it for 5 s of the clock: the STOP's writes go through and the controller goes on
// depositing. Before, the window held the layer stopped, with RESUME, STOP and RESET refused, while
// the film grew unwatched. Once the controller has deposited on past StopTakenCheck's bound, the
// message log says the STOP was not taken and STOP is sent again, the window showing the layer
// as depositing with STOP at hand meanwhile; the controller takes it, RESUME clicked where the
// window offers it goes on with the layer, and the layer ends at its signal as deposited with one
// "End of Layer" per layer.
TEST_F(WholeRunWindowOnDesktop, AStopClickedThatTheControllerDropsIsSentAgainAndTheLayerEndsAtItsSignal)
{
    writeSixLayers();
    dropFault = "ignore-writes";
    dropSeconds = 1.0; // 5 s of the clock
    // SV_SCREENSHOT_DIR keeps a picture of the window.
    const auto keepPicture = [](TFrmDEPMO& window, const char* name) {
        if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty())
            window.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    };
    // After the note that the STOP was not taken, before the controller took the one sent again.
    bool watchedWithStopAtHand = false, stoppedPictured = false;
    StopInLayerTwo seen;
    seen.meanwhile = [&](TFrmDEPMO& window, const MonitorState& s) {
        const bool notTaken = std::ranges::any_of(
            s.Messages.lines(), [](const std::string& line) { return line.starts_with("STOP not taken"); });
        if (notTaken && !watchedWithStopAtHand && s.Status.DMStateText == "Deposit") {
            QCoreApplication::processEvents();
            watchedWithStopAtHand = window.JvXPB7->isEnabled() && !s.ProcessStopped;
            keepPicture(window, "stop-not-taken");
        }
        if (notTaken && !stoppedPictured && s.Status.DMStateText == "Process Stopped") {
            QCoreApplication::processEvents();
            stoppedPictured = true;
            keepPicture(window, "stop-taken");
        }
    };
    const SixLayerRun r = runWithStopInLayerTwo(seen);
    EXPECT_TRUE(watchedWithStopAtHand);
    EXPECT_EQ(std::ranges::count_if(r.notes,
                                    [](const std::string& line) { return line.starts_with("STOP not taken"); }),
              1);
}

// The controller killed 20 s into layer 3's Deposit (the crystal layer) comes back from a state file
// written 5 s into it, depositing the layer again from that older thickness; the same 100 s into
// optical layer 2 (past its first turning point) from 30 s into it, and killed once layer 3 has
// ended, while the monitor prepares layer 4 (the next-layer way). On the X server the
// ways-on dialog shows while the controller is held at once; its figures follow the controller
// (first "Deposit", then the hold's "Process Stopped", the captions with the thickness the run has
// reached), and each way clicked where the dialog draws it takes the run to its end with every
// layer's true film (an optical layer resumed ending at its signal as deposited) and one "End of
// Layer" each.
TEST_F(WholeRunWindowOnDesktop, AControllerBackDepositingIsHeldWhileTheDialogFollowsItAndTheClickedWayEndsTheRun)
{
    writeSixLayers();
    struct Seen
    {
        std::string firstFinding, clickedFinding;
        std::vector<std::string> clickedCaptions, sessionCaptions;
        bool clicked = false, dialogClosed = false;
    };
    class WindowAtTheDialog : public WindowOverRun
    {
    public:
        WindowAtTheDialog(DeterministicRun& run, bool& attached, Seen& seen)
            : WindowOverRun(run, attached), m_run(run), m_seen(seen)
        {
        }
        void beforeEvent() override
        {
            WindowOverRun::beforeEvent();
            WaysOnDialog* dialog = monitor().waysOnDialog();
            if (m_seen.firstFinding.empty() && dialog != nullptr && dialog->isVisible())
                m_seen.firstFinding = dialog->finding()->text().toStdString();
        }
        bool takeWayOn(WayOn way) override
        {
            QCoreApplication::processEvents();
            WaysOnDialog* dialog = monitor().waysOnDialog();
            if (dialog == nullptr || !dialog->isVisible())
                return false;
            const RunRecovery& recovery = m_run.session.recovery();
            const auto at = std::ranges::find(recovery.ways(), way);
            if (at == recovery.ways().end() || std::size_t(at - recovery.ways().begin()) >= dialog->buttons().size())
                return false;
            m_seen.clickedFinding = dialog->finding()->text().toStdString();
            for (QPushButton* b : dialog->buttons())
                m_seen.clickedCaptions.push_back(b->text().toStdString());
            m_seen.sessionCaptions = recovery.captions();
            clickButton(dialog->buttons()[std::size_t(at - recovery.ways().begin())]);
            QCoreApplication::processEvents();
            m_seen.clicked = true;
            m_seen.dialogClosed = !dialog->isVisible();
            return true;
        }

    private:
        DeterministicRun& m_run;
        Seen& m_seen;
    };
    // The crystal layer 3, the optical layer 2 (ended on its second turning point) killed past its
    // first turning point, and layer 3 killed after its end (no kill moment: as layer 4 is prepared).
    const struct
    {
        int layer;
        std::chrono::milliseconds olderState, kill;
        WayOn way;
        const char* name;
    } cases[] = {
        {3, std::chrono::seconds(5), std::chrono::seconds(20), WayOn::ResumeLayer, "crystal layer resumed"},
        {3, std::chrono::seconds(5), std::chrono::seconds(20), WayOn::EndLayer, "crystal layer ended"},
        {2, std::chrono::seconds(30), std::chrono::seconds(100), WayOn::ResumeLayer, "optical layer resumed"},
        {2, std::chrono::seconds(30), std::chrono::seconds(100), WayOn::EndLayer, "optical layer ended"},
        {3, std::chrono::seconds(5), std::chrono::seconds(0), WayOn::NextLayer, "ended layer, next layer"}};
    for (const auto& c : cases) {
        const bool resumed = c.way == WayOn::ResumeLayer;
        const bool nextLayer = c.way == WayOn::NextLayer;
        const bool optical = c.layer != 3;
        SCOPED_TRACE(c.name);
        Seen seen;
        bool windowAttached = false;
        watchRun = [&](DeterministicRun& run) { return std::make_unique<WindowAtTheDialog>(run, windowAttached, seen); };
        killLayer = c.layer;
        olderStateAfter = c.olderState;
        killAfter = c.kill;
        killAsNextLayerIsReady = nextLayer;
        wayToTake = c.way;
        wayOnPause = std::chrono::seconds(5);
        const SixLayerRun r = runSixLayers(work.path() / c.name, Faults::KillFromOlderDeposit);
        EXPECT_TRUE(windowAttached);
        ASSERT_TRUE(r.killed);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        EXPECT_TRUE(seen.clicked);
        EXPECT_TRUE(r.wayTaken);
        EXPECT_TRUE(seen.dialogClosed);
        ASSERT_TRUE(r.ended);
        // The dialog first told the controller depositing, then held, as the session has it.
        EXPECT_NE(seen.firstFinding.find("reports \"Deposit\""), std::string::npos) << seen.firstFinding;
        EXPECT_NE(seen.clickedFinding.find("reports \"Process Stopped\""), std::string::npos) << seen.clickedFinding;
        EXPECT_EQ(seen.clickedFinding, r.finding);
        EXPECT_EQ(seen.clickedCaptions, seen.sessionCaptions);
        const std::string reached = formatNumber(r.wayReachedKA, "0.000");
        ASSERT_FALSE(seen.clickedCaptions.empty());
        const std::string nextCaption = "Go on with layer " + std::to_string(c.layer + 1);
        if (nextLayer)
            EXPECT_EQ(seen.clickedCaptions, std::vector<std::string>{nextCaption});
        else
            EXPECT_EQ(seen.clickedCaptions[0],
                      "Resume layer " + std::to_string(c.layer) + " from " + reached + " kA");
        // Held at once: the controller deposited at most a second and a half's worth after it came back.
        const double rate = r.process.runSheet.F1Book5.number(c.layer, CrystalCol::Rate);
        double lo = 1e9, hi = -1e9;
        for (const TraceSample& t : r.trace.samples)
            if (t.clockMs >= r.returnedAtMs && t.clockMs <= r.wayTakenAtMs && t.state == "Deposit") {
                lo = std::min(lo, t.value("thickness"));
                hi = std::max(hi, t.value("thickness"));
            }
        const double depositedWhileAsked = hi > lo ? hi - lo : 0.0;
        EXPECT_LE(depositedWhileAsked, rate * 1.5 / 1000.0);
        // Every layer's true film: the resumed one its target (and what the controller was ahead of
        // the last reading at the kill), the ended one what it had reached, both within what the
        // controller deposited before the monitor's first reading of it and two steps; the layer
        // ended before the kill its target and what the controller deposited again until held.
        // An optical layer resumed ends where its signal as deposited says.
        const double film = layerFilmKA(r.trace, c.layer);
        const double ahead = r.controllerAtKillKA - r.killedAtKA;
        const double target = r.process.runSheet.F1Book1.number(c.layer, BasicCol::CrystalThickness) / 100.0;
        if (nextLayer) {
            EXPECT_NEAR(film, target + depositedWhileAsked, rate * 1.4 / 1000.0);
        } else if (!resumed || !optical) {
            EXPECT_NEAR(film, (resumed ? target : r.wayReachedKA) + ahead, rate * 1.4 / 1000.0);
        }
        expectOpticalStopsAsDeposited(r, c.way == WayOn::EndLayer ? c.layer : 0);
        std::map<int, int> ends;
        for (const TEventLogRecord& e : r.events)
            ends[e.Layer] += e.Event == "End of Layer" ? 1 : 0;
        for (int layer = 1; layer <= 6; ++layer)
            EXPECT_EQ(ends[layer], 1) << "\"End of Layer\" records of layer " << layer;
        // The controller ended every layer but one the way ended.
        for (int layer = 1; layer <= 6; ++layer)
            EXPECT_TRUE(r.trace.layers.contains(layer) || (layer == c.layer && c.way == WayOn::EndLayer))
                << layer;
    }
}

// The plant three times the run sheet's rate and layer 4 asking four turning points of one quarter
// wave: the crystal guard stops it at 1.5 times its thickness and says so whole in a box beside the
// window; OK closes the box, RESUME clicked continues the layer under the bound the note named,
// the signal chart drawing on, and the guard stops it there again; after each RESUME the layer
// goes on until it ends at its own turning point.
TEST_F(WholeRunWindowOnDesktop, TheCrystalGuardStopsAgainAtTheBoundItNamedAfterRESUME)
{
    const float sheetRate = 12.0f / 3.0f;
    writeFourQuarterWaves("QW4", {"Crystal", "Crystal", "Auto", "Auto"}, sheetRate);

    DeterministicRun::Options options;
    options.seed = 41;
    options.plant = [](DepositionProcess::Options& o) { o.rateFactor = 3.0; };
    DeterministicRun run(m_folders, work.path(), options);
    bool attached = false;
    WindowOverRun shown(run, attached);
    ASSERT_TRUE(attached);
    ScenarioTruth truth;
    truth.noiseCounts = 1.5;
    ASSERT_EQ(prepareRun(run, "QW4", 4, truth), "");
    run.session.process().runSheet.F1Book3.setNumber(4, 3, 4.0);
    run.session.process().runSheet.F1Book3.setText(4, 8, "0.00");
    ASSERT_TRUE(run.start("R1").allowed);

    TFrmDEPMO& window = shown.monitor();
    const double expectedKA = run.session.process().runSheet.F1Book1.number(4, BasicCol::CrystalThickness) / 100.0;
    struct GuardStop
    {
        double readingKA = 0.0;
        std::string note, shown;
        qsizetype chartPoints = 0;
    };
    std::vector<GuardStop> stops;
    std::size_t notesSeen = 0;
    bool noteOpen = false;
    int resumesClicked = 0;
    const bool ended = run.runToProcessEnd(std::chrono::hours(3), [&] {
        shown.beforeEvent();
        MonitorState& s = run.state;
        for (; notesSeen < s.Messages.lines().size(); ++notesSeen)
            if (s.Messages.lines()[notesSeen].starts_with("Layer 4 stopped: ")) {
                QCoreApplication::processEvents();
                GuardStop stop{s.Status.ThicknessMeasured, s.Messages.lines()[notesSeen], {}, signalChartPoints(window)};
                if (auto* box = window.findChild<QMessageBox*>(QStringLiteral("StopNote")); box && box->isVisible())
                    stop.shown = box->text().toStdString();
                stops.push_back(stop);
                noteOpen = true;
                // The harness's operator leaves RESUME to the clicks.
                run.lastClick = run.clock.now();
            }
        if (!noteOpen)
            return;
        run.lastClick = run.clock.now();
        // The operator reads the note, closes it, and resumes once the layer has stopped.
        if (auto* box = window.findChild<QMessageBox*>(QStringLiteral("StopNote")); box && box->isVisible()) {
            clickWhenEnabled(box->button(QMessageBox::Ok));
            return;
        }
        if (s.Status.DMStateText == "Process Stopped" && window.JvXPB5->text() == QStringLiteral("RESUME") &&
            clickWhenEnabled(window.JvXPB5)) {
            ++resumesClicked;
            noteOpen = false;
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(resumesClicked, int(stops.size()));
    double boundKA = CrystalOverrunGuard::kLimitFactor * expectedKA;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(i);
        const GuardStop& stop = stops[i];
        // The whole note, in the box.
        EXPECT_EQ(stop.shown, stop.note);
        // The stop is decided where the crystal will be when it takes effect (the note's thickness):
        // past the bound, while the reading itself may still be short of it.
        const std::string lead = "its crystal thickness ";
        const std::size_t at = stop.note.find(lead);
        ASSERT_NE(at, std::string::npos) << stop.note;
        const std::string rest = stop.note.substr(at + lead.size());
        double stopKA = 0.0;
        ASSERT_TRUE(parseNumber(rest.substr(0, rest.find(' ')), stopKA)) << stop.note;
        EXPECT_GT(stopKA, boundKA - 1e-3); // both to three decimals
        EXPECT_LT(stopKA, boundKA + 0.1 * expectedKA);
        EXPECT_LE(stop.readingKA, stopKA + 1e-3);
        EXPECT_GT(stop.readingKA, boundKA - 0.1 * expectedKA);
        // The note names the next bound, reckoned from the stop (to the note's three decimals).
        const std::string next = "RESUME continues the layer up to ";
        const std::size_t nextAt = stop.note.find(next);
        ASSERT_NE(nextAt, std::string::npos) << stop.note;
        const std::string nextText = stop.note.substr(nextAt + next.size());
        double namedKA = 0.0;
        ASSERT_TRUE(parseNumber(nextText.substr(0, nextText.find(' ')), namedKA)) << stop.note;
        EXPECT_NEAR(namedKA, CrystalOverrunGuard::nextBoundKA(stopKA, expectedKA * 100.0), 1.5e-3) << stop.note;
        boundKA = namedKA;
        // The signal chart drew on after the RESUME before.
        if (i > 0) {
            EXPECT_GT(stop.chartPoints, stops[i - 1].chartPoints + 5);
        }
    }
    // The layer ended at its own turning point, beyond the last bound passed.
    const Trace trace = readTrace(run.tracePath());
    ASSERT_TRUE(trace.layers.contains(4));
    EXPECT_GT(trace.layers.at(4).crystalKA, stops.back().readingKA);
}

} // namespace

namespace {

// The title a chart draws: Qt elides a title too wide for its chart, so the drawn text is read from
// the chart's title item.
QString drawnTitle(QChartView* view)
{
    for (QGraphicsItem* item : view->chart()->childItems())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text != nullptr && text->isVisible())
            return text->toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
    return {};
}

} // namespace

// A run to its end on the X server, its last layer optical, its run sheet's name long: the signal
// chart on the Optical Monitor page and the crystal chart (their tabs clicked) show the process
// end's title whole, with the last layer's title under it, the curves they still show.
TEST_F(WholeRunWindowOnDesktop, TheChartTitlesAtTheProcessEndAreWholeAndNameTheLastLayer)
{
    const std::string sheet = "QW4 narrow band pass filter at 520 nm for the first coating";
    writeFourQuarterWaves(sheet, {"Crystal", "Auto", "Crystal", "Auto"});

    DeterministicRun run(m_folders, work.path(), {});
    bool attached = false;
    WindowOverRun shown(run, attached);
    ASSERT_TRUE(attached);
    ASSERT_EQ(prepareRun(run, sheet, 4, {}), "");
    ASSERT_TRUE(run.start("R1").allowed);
    ASSERT_TRUE(run.runToProcessEnd(std::chrono::hours(3), [&] { shown.beforeEvent(); }));

    TFrmDEPMO& window = shown.monitor();
    const std::pair<int, const char*> pages[] = {{TFrmDEPMO::OpticalMonitorPage, "optical"},
                                                 {TFrmDEPMO::CrystalMonitorPage, "crystal"}};
    for (const auto& [page, name] : pages) {
        SCOPED_TRACE(name);
        clickTab(window.PageControl1, page);
        QCoreApplication::processEvents();
        if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty())
            window.grab().save(QString::fromLocal8Bit(dir) + "/process-end-" + name + ".png");
        QChartView* chart = window.Charts[page == TFrmDEPMO::OpticalMonitorPage ? 2 : 1];
        const QString drawn = drawnTitle(chart).simplified();
        EXPECT_EQ(drawn, QStringLiteral("Process End - ") + QString::fromStdString(sheet) + " Layer 4 A") << drawn.toStdString();
    }
}
