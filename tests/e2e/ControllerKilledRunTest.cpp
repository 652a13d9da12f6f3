// The controller simulator process killed in the middle of a layer's Deposit and back from its state
// file, depositing that layer again from an older thickness, while the monitor window runs the
// six-layer run sheet at ten times real time: the window holds the controller, the dialog that asks
// the way on tells the controller's state and thickness as they are, and the way the operator
// clicks there leaves every layer with its true film and one "End of Layer" each, judged from the
// simulator's trace.
#include "MonitorSimulatorFixture.h"

#include "monitor/model/logs/LogReader.h"
#include "monitor/process/WaysOnDialog.h"
#include "support/DesktopClicks.h"
#include "support/ExactStop.h"
#include "support/ScenarioExport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <map>
#include <ostream>
#include <regex>

namespace fs = std::filesystem;

namespace {

struct KillCase
{
    int layer;                      // the layer killed in its Deposit
    std::chrono::milliseconds kill; // of the layer's Deposit, on the monitor's clock
    WayOn way;
    const char* name;
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControllerKilledRunOnDesktop : public MonitorSimulatorFixture,
                                     public testing::WithParamInterface<KillCase>
{
};

// The first "N kA" figure in `text` after `after`; NaN when there is none.
double kAFigureAfter(const std::string& text, const std::string& after)
{
    const std::size_t at = text.find(after);
    if (at == std::string::npos)
        return std::nan("");
    std::smatch m;
    const std::string rest = text.substr(at + after.size());
    if (!std::regex_search(rest, m, std::regex(R"(([0-9]+\.[0-9]+) kA)")))
        return std::nan("");
    double v = std::nan("");
    parseNumber(m[1].str(), v);
    return v;
}

// For a failure's output: the controller's states and the event log's records of layers `from` to
// `to`, in order.
void printLayers(const Trace& traced, const EventLogReader& eventLog, int from, int to)
{
    for (const Trace::State& st : traced.states)
        if (st.layer >= from && st.layer <= to)
            std::printf("trace: %.0f layer %d %s\n", st.atMs, st.layer, st.text.c_str());
    for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
        const TEventLogRecord e = eventLog.read(i).record;
        if (e.Layer >= from && e.Layer <= to)
            std::printf("event: layer %d %s (%s)\n", e.Layer, e.Event.c_str(), e.ProcessTime.c_str());
    }
}

} // namespace

TEST_P(ControllerKilledRunOnDesktop, IsHeldAndTheClickedWayOnKeepsEveryLayerTrue)
{
    const KillCase c = GetParam();
    TempFolder work("e2ekilled");
    SixLayerStart run;
    startSixLayers(work.path(), run);
    if (HasFatalFailure())
        return;
    TFrmDEPMO* monitor = run.monitor;
    MonitorState& state = monitor->state();
    const MonitorProcessModel& process = monitor->process();
    const fs::path &scenario = run.scenario, &trace = run.trace;

    // The controller's server restarts 5 s into the layer's Deposit, which writes its state file
    // there, and it is killed later: it saves nothing and comes back from that file after 5 s of its
    // clock (it takes the outage in real seconds), depositing the layer again from 5 s's thickness;
    // the chip's film and the crystals are the plant's.
    std::unique_ptr<QProcess> restart, kill;
    double lastReadingKA = 0.0; // the monitor's last thickness reading before the link went
    bool linkLost = false;
    std::string firstFinding, clickedFinding, clickedCaption;
    bool clicked = false, dialogClosed = false;
    OperatorPause sinceAction(clock);
    // The operator changes the chip when the run's notes say the layer waits for it: STOP, then
    // RESUME once offered.
    std::size_t notesRead = 0;
    bool changeAsked = false;
    const auto operate = [&] {
        WaysOnDialog* dialog = monitor->waysOnDialog();
        const bool asked = dialog != nullptr && dialog->isVisible();
        const std::vector<std::string>& notes = state.Messages.lines();
        const std::string waits = "Layer " + std::to_string(state.Layer.CurrentLayer) + " waits for the change";
        for (; notesRead < notes.size(); ++notesRead)
            changeAsked = changeAsked || notes[notesRead].find(waits) != std::string::npos;
        const bool inTheLayer = state.Layer.CurrentLayer == c.layer && state.Status.DMStateText == "Deposit";
        if (!restart && inTheLayer && state.Status.DepositTimer >= 5000)
            restart = SimulatorProcess::startControl({"restart", QString::number(1.0 / timeScale)}, socket);
        if (restart && !kill && inTheLayer && state.Status.DepositTimer >= c.kill.count())
            kill = SimulatorProcess::startControl({"kill", QString::number(5.0 / timeScale)}, socket);
        linkLost = linkLost || (kill && !state.LinkUp);
        if (!linkLost)
            lastReadingKA = state.Status.ThicknessMeasured;
        if (asked && firstFinding.empty())
            firstFinding = dialog->finding()->text().toStdString();
        // The way is clicked once the dialog tells the controller held.
        if (asked && !clicked &&
            dialog->finding()->text().contains(QStringLiteral("reports \"Process Stopped\""))) {
            const RunRecovery& recovery = monitor->session().recovery();
            const auto at = std::ranges::find(recovery.ways(), c.way);
            if (at == recovery.ways().end())
                return;
            QPushButton* button = dialog->buttons().at(std::size_t(at - recovery.ways().begin()));
            clickedFinding = dialog->finding()->text().toStdString();
            clickedCaption = button->text().toStdString();
            // With SV_MONITOR_SCREENSHOTS set, the screen as the way is clicked is saved there.
            if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS"))
                QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) +
                                                                     "/killed-" + c.name + ".png");
            desktop::click(button);
            clicked = true;
            dialogClosed = !dialog->isVisible();
            sinceAction.restart();
            return;
        }
        if (!sinceAction.over() || asked || !changeAsked)
            return;
        const ChipChangeClick click = clickChipChangeButton(monitor);
        if (click != ChipChangeClick::None)
            sinceAction.restart();
        changeAsked = click != ChipChangeClick::Resume;
    };
    const bool ended = runUntil(
        [&] {
            operate();
            return state.Layer.ProcessEnded;
        },
        kHangMs);
    // The run's last record, "Process End", logged.
    const EventLogReader eventLog(monitor->logging().eventLogPath());
    runUntil(
        [&] {
            if (!ended)
                return true;
            monitor->logging().waitLogsWritten();
            const std::size_t n = eventLog.recordCount();
            return n > 0 && eventLog.read(n - 1).record.Event == "Process End";
        },
        kHangMs);
    for (const std::string& line : state.Messages.lines())
        std::printf("note: %s\n", line.c_str());
    // A run that did not end shows where: the controller's states and the event log's records
    // from the killed layer on.
    if (!ended)
        printLayers(readTrace(trace, false), eventLog, c.layer, std::numeric_limits<int>::max());
    const auto carriedOut = [](const std::unique_ptr<QProcess>& control) {
        if (control && control->state() != QProcess::NotRunning)
            control->waitForFinished(kHangMs);
        return control && control->exitStatus() == QProcess::NormalExit && control->exitCode() == 0;
    };
    ASSERT_TRUE(carriedOut(restart) && carriedOut(kill)) << "layer " << c.layer << " was not killed";
    ASSERT_TRUE(clicked) << "no dialog held the controller: " << firstFinding;
    EXPECT_TRUE(dialogClosed);
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText
                       << "; START/RESUME " << monitor->JvXPB5->text().toStdString() << " "
                       << monitor->JvXPB5->isEnabled() << ", STOP " << monitor->JvXPB7->isEnabled()
                       << ", stopped " << state.ProcessStopped << ", asked "
                       << (monitor->waysOnDialog() != nullptr && monitor->waysOnDialog()->isVisible());

    const Trace traced = readTrace(trace);
    // The controller came back in the killed layer's deposit (from the state file's thickness) and
    // the dialog told it so; when clicked it told the hold, at the thickness the held controller
    // reported.
    std::printf("first: %s\nclicked: %s\ncaption: %s\n", firstFinding.c_str(), clickedFinding.c_str(),
                clickedCaption.c_str());
    EXPECT_NE(firstFinding.find("came back without layer " + std::to_string(c.layer)), std::string::npos);
    // The kill shows in the trace where the controller's thickness goes back to the restart's, from
    // which it deposits until held.
    double heldKA = std::nan(""), atKillKA = 0.0, backAtKA = std::nan(""), lastKA = 0.0;
    bool killSeen = false;
    for (const TraceSample& s : traced.samples) {
        if (s.layer != c.layer)
            continue;
        const double kA = s.value("thickness");
        killSeen = killSeen || kA < lastKA - 1e-6;
        lastKA = kA;
        if (!killSeen)
            atKillKA = std::max(atKillKA, kA);
        else if (std::isnan(backAtKA))
            backAtKA = kA;
        if (killSeen && std::isnan(heldKA) && s.state == "Process Stopped")
            heldKA = kA;
    }
    ASSERT_TRUE(killSeen);
    const double shownKA = kAFigureAfter(clickedFinding, "reports \"Process Stopped\"");
    EXPECT_NEAR(shownKA, heldKA, 0.00051) << clickedFinding;

    // The killed layer's true film: resumed, its target (or what it had reached, where the controller
    // passed the target before the hold took it: the layer then ends at once); ended, what it had
    // reached; each with at least what the controller had deposited past the monitor's last reading
    // when it was killed, and at most that and what it deposited after it came back before the monitor's
    // first reading of it, give or take a few steps and the figures' rounding (the run counts what the
    // controller deposited, held or not, from its first reading on). An optical layer resumed ends where its
    // signal as deposited says. (The other optical layers' ends are printed: whole runs on the
    // deterministic harness check each of them.)
    const std::vector<std::string>& notes = state.Messages.lines();
    const auto asked = std::ranges::find_if(notes, [](const std::string& line) {
        return line.find("The controller came back without") != std::string::npos;
    });
    ASSERT_NE(asked, notes.end());
    const double unseenBeforeKill = atKillKA - lastReadingKA;
    const double unseenAfterReturn = kAFigureAfter(*asked, "reports \"") - backAtKA;
    const double target = process.runSheet.F1Book1.number(c.layer, BasicCol::CrystalThickness) / 100.0;
    const double reached = kAFigureAfter(clickedCaption, "");
    const double film = layerFilmKA(traced, c.layer);
    const double pastTheRun = film - (c.way == WayOn::EndLayer ? reached : std::max(target, reached));
    std::printf(
        "layer %d: film %.4f kA, target %.4f kA, reached %.4f kA, past the run's %.4f kA, unseen %.4f + "
        "%.4f kA\n",
        c.layer, film, target, reached, pastTheRun, unseenBeforeKill, unseenAfterReturn);
    const bool optical = process.runSheet.F1Book3.text(c.layer, TermCol::Cutoff) == "Auto";
    if (c.way == WayOn::EndLayer || !optical) {
        EXPECT_GE(pastTheRun, unseenBeforeKill - 0.005);
        EXPECT_LE(pastTheRun, unseenBeforeKill + unseenAfterReturn + 0.005);
    }
    for (const auto& [row, stop] : opticalStopsAsDeposited(readOpticalScenario(scenario), process.runSheet,
                                                           traced, process.RunLayerCount)) {
        if (!stop || !stop->exactNm)
            continue;
        std::printf("layer %d: %.3f nm against %.3f nm as deposited (%+.2f %%)\n", row, stop->endNm,
                    *stop->exactNm, 100.0 * (stop->endNm - *stop->exactNm) / *stop->exactNm);
        if (row == c.layer && c.way == WayOn::ResumeLayer) {
            EXPECT_NEAR(stop->endNm, *stop->exactNm, stop->limitNm) << "layer " << row << " as deposited";
        }
    }
    // Every layer deposited, each with one "End of Layer"; the controller ended each but the one
    // the way ended.
    std::map<int, int> ends;
    for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
        const TEventLogRecord e = eventLog.read(i).record;
        ends[e.Layer] += e.Event == "End of Layer" ? 1 : 0;
    }
    bool endsRight = true;
    for (int layer = 1; layer <= 6; ++layer) {
        EXPECT_EQ(ends[layer], 1) << "\"End of Layer\" records of layer " << layer;
        endsRight = endsRight && ends[layer] == 1;
        EXPECT_TRUE(traced.layers.contains(layer) || (layer == c.layer && c.way == WayOn::EndLayer)) << layer;
    }
    // Records wrong in number show with their times, beside the controller's states.
    if (!endsRight) {
        printLayers(traced, eventLog, c.layer - 1, c.layer + 1);
        for (const std::string& line : state.MsgLog)
            std::printf("message log: %s\n", line.c_str());
    }
}

// The crystal layer 3 killed 20 s into its Deposit, resumed or ended; the optical layer 2 (ended on
// its second turning point) killed past its first, resumed.
INSTANTIATE_TEST_SUITE_P(
    Kills, ControllerKilledRunOnDesktop,
    testing::Values(KillCase{3, std::chrono::seconds(20), WayOn::ResumeLayer, "CrystalResumed"},
                    KillCase{3, std::chrono::seconds(20), WayOn::EndLayer, "CrystalEnded"},
                    KillCase{2, std::chrono::seconds(100), WayOn::ResumeLayer, "OpticalResumed"}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });
