#include "monitor/model/run/RunRecovery.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/NextLayerArming.h"
#include "common/EscapedText.h"
#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The link must have been up this many ticks (the controller's values delivered again) before
// they are compared; the controller's layer number is waited for at most this many more, and a
// controller that has the next layer's upload is given this many to begin it (its settling).
constexpr int kSettleTicks = 3;
constexpr int kLayerReadTicks = 30;
constexpr int kLayerBeginTicks = 50;

} // namespace

RunRecovery::RunRecovery(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                         CommandSequencer& sequencer, RunRecoveryDisplay& display,
                         std::function<int()> lastLayer)
    : m_state(state), m_scheduler(scheduler), m_clients(clients), m_sequencer(sequencer), m_display(display),
      m_lastLayer(std::move(lastLayer))
{
}

bool RunRecovery::linked()
{
    return m_clients.controller().isConnected() && m_state.LinkLabelOn;
}

void RunRecovery::tick(RunPhase phase)
{
    MonitorState& s = m_state;
    // Without a run (or after its end) there is nothing to recover; RESET and the uploads take the
    // link down on purpose.
    const bool noRun = !s.ProcessRunning || s.Layer.ProcessEnded;
    if (noRun || s.ResetInProgress || s.OMTestMode || s.CommMode != 0) {
        if (s.ReconnectCheckPending || offered()) {
            s.ReconnectCheckPending = false;
            withdraw();
        }
        m_wasLinked = linked();
        m_linkedPhase = phase;
        m_lastPhase = phase;
        m_lastPhaseLayer = s.Layer.CurrentLayer;
        m_layerEndTaken = 0;
        m_depositSeen = 0;
        m_guardedLayer = 0;
        m_endResentLayer = 0;
        m_uploadsAtWay.reset();
        return;
    }
    // The run's progress as its phases show it: the layer whose end it took last (the steps to the
    // next layer began from a layer) and the layer it last saw deposit.
    // A layer's start (before its deposit is seen) that goes on into its own set-up steps ends no
    // layer: only a layer that was seen depositing ends from its start.
    // The layer that ended is the one the run was in at the last tick: on a late tick the steps to
    // the next layer may have moved the run's layer on already.
    const bool startedLayerEnds = m_lastPhase == RunPhase::Starting && m_depositSeen == m_lastPhaseLayer;
    const bool fromLayer = m_lastPhase == RunPhase::Depositing || m_lastPhase == RunPhase::LayerEnding ||
                           m_lastPhase == RunPhase::Stopped || startedLayerEnds;
    if (phase == RunPhase::NextLayer && fromLayer)
        m_layerEndTaken = m_lastPhaseLayer;
    if (phase == RunPhase::Depositing)
        m_depositSeen = s.Layer.CurrentLayer;
    m_lastPhase = phase;
    // A layer's end-of-layer steps belong to the layer they end: while they run, the steps to the
    // next layer (which the controller's report of the end starts) may move the run's layer on.
    if (phase != RunPhase::LayerEnding)
        m_lastPhaseLayer = s.Layer.CurrentLayer;
    const bool up = linked();
    // A layer end (or a stop of the controller's) taken as the link went leaves the layer: the
    // run's own steps go on from it, and a loss in the steps to the next layer is checked as one.
    const bool leftLayer = m_linkedPhase == RunPhase::Depositing && s.ProcessStopped;
    if (m_wasLinked && !up && !s.ReconnectCheckPending) {
        if (betweenLayers())
            noteLoss(true);
        else if (!leftLayer && (m_linkedPhase == RunPhase::Depositing || m_linkedPhase == RunPhase::Stopped))
            noteLoss(false);
    }
    m_wasLinked = up;
    if (up && !s.ReconnectCheckPending)
        holdUntilUploaded();
    if (!s.ReconnectCheckPending) {
        if (up)
            m_linkedPhase = phase;
        return;
    }
    noteReturnedThickness();
    if (offered()) {
        if (up)
            followController();
        return;
    }
    if (!up) {
        m_upTicks = 0;
        m_readAsked = false;
        m_layerNumber.reset();
        return;
    }
    ++m_upTicks;
    if (!m_readAsked) {
        // The answer may come at once (a server in this process).
        m_readAsked = true;
        m_readAsked = m_clients.requestDeviceRead(ControllerGroup::kLayer, LayerItem::kLayerNumber);
    }
    if (m_upTicks < kSettleTicks || (!m_layerNumber && m_upTicks < kSettleTicks + kLayerReadTicks))
        return;
    compare();
}

void RunRecovery::noteReturnedThickness()
{
    // What the controller deposits from its return on adds to the layer, whatever thickness its
    // older state starts it from: its first thickness after the loss is where it came back.
    const auto version = m_state.Items.ItemVersion[StatusItem::kThicknessMeasured];
    if (m_returnedAtKA || !m_clients.controller().isConnected() || version == m_thicknessVersionAtLoss)
        return;
    double value = 0.0;
    if (parseNumber(m_state.Items.text(StatusItem::kThicknessMeasured), value))
        m_returnedAtKA = value;
}

void RunRecovery::layerNumberRead(const std::string& value)
{
    if (!m_state.ReconnectCheckPending || !m_readAsked)
        return;
    long long n = 0;
    m_layerNumber = parseWholeNumber(value, n) ? static_cast<int>(n) : -1;
}

bool RunRecovery::betweenLayers() const
{
    // The run took a layer's end and has not seen the next layer deposit: it was in the steps to
    // the next layer (its preparation, its upload, the controller's ramps or its wait for RESUME).
    const int ended = m_layerEndTaken;
    const int current = m_state.Layer.CurrentLayer;
    return ended >= 1 && m_depositSeen <= ended && (current == ended || current == ended + 1);
}

bool RunRecovery::stepsRunning() const
{
    return m_scheduler.isEnabled(job::kNextLayer) || m_scheduler.isEnabled(job::kOpticalLayerSetup) ||
           m_sequencer.active() || m_state.TerminateLayerStep >= 0;
}

void RunRecovery::noteLoss(bool betweenLayers)
{
    MonitorState& s = m_state;
    m_known.betweenLayers = betweenLayers;
    m_known.layer = betweenLayers ? m_layerEndTaken : s.Layer.CurrentLayer;
    m_known.thicknessKA = s.Status.ThicknessMeasured;
    m_known.stateText = s.Status.DMStateText;
    m_thicknessVersionAtLoss = s.Items.ItemVersion[StatusItem::kThicknessMeasured];
    m_counterAtLoss = s.CommCounter;
    m_returnedAtKA.reset();
    m_uploadsAtWay.reset();
    s.ReconnectCheckPending = true;
    s.Outage.checkBegun();
    m_upTicks = 0;
    m_readAsked = false;
    m_layerNumber.reset();
}

void RunRecovery::compare()
{
    MonitorState& s = m_state;
    // Between layers the run's own steps to the next layer finish first (an upload made while the
    // link was down has failed by then), and the controller is read again after them; in a layer,
    // a run that left the layer by itself meanwhile has no layer to compare.
    if (m_known.betweenLayers && stepsRunning()) {
        m_upTicks = 0;
        m_readAsked = false;
        m_layerNumber.reset();
        return;
    }
    if (!m_known.betweenLayers && s.Layer.CurrentLayer != m_known.layer) {
        s.ReconnectCheckPending = false;
        return;
    }
    m_known.nextLayerUploaded = m_known.betweenLayers && m_sequencer.layerUploaded() == m_known.layer + 1;
    const ControllerReport report = controllerReport();
    if (m_known.nextLayerUploaded && report.layerNumber == m_known.layer + 1 &&
        !controllerInLayer(report.stateText) && m_upTicks < kSettleTicks + kLayerBeginTicks)
        return;
    const ReconnectVerdict verdict = checkReconnect(m_known, report);
    if (verdict.kept) {
        // The held changes are the decoding's again, as if the link had not been lost.
        s.ReconnectCheckPending = false;
        return;
    }
    m_ways = verdict.ways;
    m_finding = verdict.finding;
    // Only the link went between two layers, and with it the next layer's upload: the controller
    // kept its state (its heartbeat went on) and stands at the end of the layer the run ended last.
    // Nothing is lost and the one sound way on is the run's own next step: it is taken without a
    // question, as after a drop before the upload.
    const bool keptCounter = s.CommCounter >= m_counterAtLoss;
    if (m_known.betweenLayers && keptCounter && report.stateText == "End of Layer" &&
        report.lastEndedLayer == m_known.layer && m_ways == std::vector<WayOn>{WayOn::NextLayer}) {
        s.Messages.note("The link came back with the controller at the end of layer " +
                               std::to_string(m_known.layer) + ", where the run had left it; the upload of layer " +
                               std::to_string(m_known.layer + 1) + " is made again.");
        m_shownCaptions = captions();
        choose(WayOn::NextLayer);
        return;
    }
    if (m_known.betweenLayers && keptCounter && resendLostLayerEnd(report))
        return;
    m_atLoss = m_known;
    // The finding's account of the controller follows it while the question is open.
    const std::string reported = controllerReportText(m_atLoss, report);
    m_findingLead = !m_atLoss.betweenLayers && m_finding.ends_with(reported)
                        ? std::optional<std::string>(m_finding.substr(0, m_finding.size() - reported.size()))
                        : std::nullopt;
    m_known.thicknessKA = reachedKA(report);
    if (!m_atLoss.betweenLayers)
        s.Status.ThicknessMeasured = m_known.thicknessKA;
    followRunPhase(s, "ways on offered");
    s.Messages.note(m_finding);
    holdIfDepositing(report);
    m_shownCaptions = captions();
    m_display.offerWaysOn(m_finding, m_ways, m_shownCaptions);
}

bool RunRecovery::resendLostLayerEnd(const ControllerReport& report)
{
    // The run gave the layer's end command, and the controller kept its state (its heartbeat went
    // on) and still deposits that layer, which it never ended: the command was lost with the link.
    // It is the run's own layer, not one from an older state, and its end is due: it is sent again
    // at once, and what was deposited past the run's end is named.
    const int layer = m_known.layer;
    const bool sameLayer =
        report.layerNumber == layer || (report.layerNumber < 0 && report.lastEndedLayer == layer - 1);
    if (m_sequencer.layerEndGiven() != layer || report.stateText != "Deposit" || !sameLayer ||
        report.lastEndedLayer == layer ||
        m_ways != std::vector<WayOn>{WayOn::NextLayer} || !m_sequencer.sendLayerEnd())
        return false;
    const double pastKA = std::max(0.0, report.thicknessKA - m_known.thicknessKA);
    m_state.Messages.note("The link came back with the controller still depositing layer " + std::to_string(layer) +
                          ", whose end the run had taken at " + formatNumber(m_known.thicknessKA, "0.000") +
                          " kA: the end had not reached it and is sent again. The controller deposited " +
                          formatNumber(pastKA, "0.000") + " kA past that end (" +
                          formatNumber(report.thicknessKA, "0.000") + " kA).");
    m_shownCaptions = captions();
    choose(WayOn::NextLayer);
    // Until the controller ends it, its deposit is the run's layer, not one to hold.
    m_endResentLayer = layer;
    return true;
}

ControllerReport RunRecovery::controllerReport() const
{
    const ItemCache& items = m_state.Items;
    ControllerReport report;
    report.layerNumber = m_layerNumber.value_or(-1);
    report.stateText = items.text(StatusItem::kDmState);
    parseNumber(items.text(StatusItem::kThicknessMeasured), report.thicknessKA);
    long long last = 0;
    if (parseWholeNumber(items.text(StatusItem::kFirstLastLayer + 1), last))
        report.lastEndedLayer = static_cast<int>(last);
    report.layerEnded = items.text(StatusItem::kLayerEnd) == FlagText::kTrue;
    return report;
}

double RunRecovery::reachedKA(const ControllerReport& report) const
{
    // The controller's own reading where it is the run's layer's; else the monitor's last reading
    // and what the controller has deposited on the run's layer since it came back.
    const bool runsLayer = !m_atLoss.betweenLayers &&
                           (report.layerNumber < 0 || report.layerNumber == m_atLoss.layer) &&
                           report.stateText != "End of Layer";
    const double since =
        runsLayer && m_returnedAtKA ? std::max(0.0, report.thicknessKA - *m_returnedAtKA) : 0.0;
    return std::max(m_atLoss.thicknessKA + since, bestThicknessKA(m_atLoss, report));
}

void RunRecovery::holdIfDepositing(const ControllerReport& report)
{
    // A controller that runs a layer the run did not start (it came back from an older state) is
    // held at once, as the operator's STOP would hold it, while the operator is asked. A hold whose
    // writes the link lost again, or that the controller did not take, is sent again.
    const bool lost = m_sequencer.takeLostHold();
    followHold();
    if (!running(report)) {
        m_holdSent = false;
        m_holdsAgain = 0;
        return;
    }
    const std::string reported =
        "\"" + escapedText(report.stateText) + "\" at " + formatNumber(report.thicknessKA, "0.000") + " kA";
    if (m_holdSent && !lost) {
        if (!holdNotTaken())
            return;
        m_holdCheck.forget();
        if (m_holdsAgain >= StopTakenCheck::kSentAgainAtMost) {
            m_state.Messages.note("The controller is not held: it still runs the layer after " +
                                      std::to_string(StopTakenCheck::kSentAgainAtMost + 1) + " holds (" + reported +
                                      "). Stop the plant at the controller before a way on is taken.");
            return;
        }
        ++m_holdsAgain;
        m_sequencer.holdLayer();
        m_state.Messages.note("Hold not taken: the controller still runs the layer (" + reported +
                              "); it is held again (" + std::to_string(m_holdsAgain) + " of " +
                              std::to_string(StopTakenCheck::kSentAgainAtMost) + ").");
        return;
    }
    m_sequencer.holdLayer();
    if (m_holdSent)
        m_state.Messages.note("Hold sent again: the link to the controller is back, and it still runs the layer (" +
                              reported + ").");
    else
        m_state.Messages.note("The controller came back running a layer the run did not start (" + reported +
                              "): it is held until a way on is taken.");
    m_holdSent = true;
}

void RunRecovery::followHold()
{
    if (m_sequencer.holdsWritten() == m_holdsSeen)
        return;
    m_holdsSeen = m_sequencer.holdsWritten();
    m_holdCheck.stopWritten(m_state.Items);
}

bool RunRecovery::holdNotTaken()
{
    return linked() && !m_sequencer.active() && m_holdCheck.depositedPastStop(m_state.Items);
}

bool RunRecovery::running(const ControllerReport& report)
{
    return controllerInLayer(report.stateText) && !report.stateText.starts_with("Process Stopped");
}

void RunRecovery::holdUntilUploaded()
{
    // After a way on that leaves the layer, the controller may still begin a layer from an upload
    // the loss cut short (what it had of it, the rest the layer before's) before the run's own
    // upload of the next layer reaches it: such a layer is not the run's and is held at once.
    if (m_guardedLayer == 0)
        return;
    if (m_sequencer.layerUploaded() == m_guardedLayer || m_state.Layer.CurrentLayer > m_guardedLayer) {
        m_guardedLayer = 0;
        m_guardHoldSent = false;
        m_endResentLayer = 0;
        return;
    }
    if (m_guardHoldSent && m_sequencer.takeLostHold())
        m_guardHoldSent = false;
    const ControllerReport report = controllerReport();
    if (m_endResentLayer != 0) {
        if (report.lastEndedLayer != m_endResentLayer && report.stateText == "Deposit")
            return;
        m_endResentLayer = 0;
    }
    if (m_guardHoldSent || !running(report) || m_sequencer.stopHeld() || m_sequencer.active())
        return;
    m_guardHoldSent = true;
    m_sequencer.holdLayer();
    // The start block then clears the stop flags again (it resumes nothing), so that the run's
    // upload starts its layer as any other.
    m_sequencer.startBlock(CommandBlock::Start);
    m_state.Messages.note("The controller began a layer the run had not uploaded whole (\"" +
                          escapedText(report.stateText) + "\" at " + formatNumber(report.thicknessKA, "0.000") +
                          " kA): it is held, and layer " + std::to_string(m_guardedLayer) +
                          " is uploaded again.");
}

void RunRecovery::followController()
{
    const ControllerReport report = controllerReport();
    holdIfDepositing(report);
    m_known.thicknessKA = reachedKA(report);
    if (!m_atLoss.betweenLayers)
        m_state.Status.ThicknessMeasured = m_known.thicknessKA;
    const std::string finding = m_findingLead         ? *m_findingLead + controllerReportText(m_atLoss, report)
                                : m_atLoss.betweenLayers ? betweenLayersFinding(report)
                                                         : m_finding;
    std::vector<std::string> now = captions();
    if (finding == m_finding && now == m_shownCaptions)
        return;
    m_finding = finding;
    m_shownCaptions = std::move(now);
    m_display.updateWaysOn(m_finding, m_shownCaptions);
}

std::string RunRecovery::betweenLayersFinding(const ControllerReport& report) const
{
    // The same question told with the controller as it reports now (held, or gone on by itself).
    const ReconnectVerdict now = checkReconnect(m_atLoss, report);
    return now.kept || now.finding.empty() ? m_finding : now.finding;
}

std::vector<std::string> RunRecovery::captions() const
{
    std::vector<std::string> out;
    for (WayOn way : m_ways)
        out.push_back(wayOnCaption(way, m_known, m_lastLayer ? m_lastLayer() : m_known.layer));
    return out;
}

void RunRecovery::withdraw()
{
    if (!offered())
        return;
    m_ways.clear();
    followRunPhase(m_state, "ways on withdrawn");
    m_display.withdrawWaysOn();
}

void RunRecovery::release()
{
    // What the controller reported from its older state is not the run's: the way taken replaces it.
    for (int item : kRunItemsHeldAtReconnection)
        m_state.Items.takeChanged(item);
    m_state.ReconnectCheckPending = false;
}

bool RunRecovery::wayUploaded() const
{
    return m_uploadsAtWay && m_sequencer.uploadsWritten() > *m_uploadsAtWay && !m_sequencer.active();
}

void RunRecovery::startControllerIfIdle()
{
    // A controller that came back without a process running gets the start block first.
    if (m_state.Items.text(StatusItem::kProcessRunning) != FlagText::kTrue)
        m_sequencer.startBlock(CommandBlock::Start);
}

bool RunRecovery::choose(WayOn way)
{
    if (std::find(m_ways.begin(), m_ways.end(), way) == m_ways.end())
        return false;
    MonitorState& s = m_state;
    withdraw();
    release();
    m_holdSent = false;
    m_holdsAgain = 0;
    m_holdCheck.forget();
    m_uploadsAtWay = m_sequencer.uploadsWritten();
    if (way != WayOn::ResumeLayer) {
        s.LayerLeftByWayOn = m_known.layer;
        m_guardedLayer = m_known.layer + 1;
        m_guardHoldSent = false;
    }
    // The event log records the way taken, and takes the controller's state as the run's again
    // once it has left the one it reports now.
    const std::string reached = formatNumber(m_known.thicknessKA, "0.000");
    s.Outage.wayTaken(way == WayOn::ResumeLayer ? "Way On: Resume at " + reached + " kA"
                      : way == WayOn::EndLayer  ? "Way On: End Layer at " + reached + " kA"
                                                : std::string("Way On: Next Layer"),
                      s.Status.DMStateText, m_known.layer, way != WayOn::ResumeLayer);
    startControllerIfIdle();
    if (way == WayOn::ResumeLayer) {
        // The layer's upload again, going on from the thickness reached.
        auto& items = s.LayerParameterSet.Group3;
        items[LayerItem::kInitialThickness] = reached;
        items[LayerItem::kAutoDeposition] = "1";
        // A layer the run's phase does not let go on is not uploaded: it stays stopped for RESET.
        if (!enterPhase(s, {RunPhase::Starting, RunPhase::Depositing}, "layer resumed",
                        [](RunFlags& f) { f.ProcessStopped = false; })) {
            s.Messages.note("Layer " + std::to_string(m_known.layer) +
                                   " was not resumed: it stays stopped.");
            return false;
        }
        m_sequencer.startBlock(CommandBlock::LayerUpload);
        s.Messages.note("Layer " + std::to_string(m_known.layer) + " resumed from " + reached +
                               " kA.");
        return true;
    }
    // The layer ends here: the steps to the next layer, as at a layer end (between layers, from
    // the layer ended last again).
    s.Layer.CurrentLayer = m_known.layer;
    m_layerEndTaken = m_known.layer;
    if (!enterPhase(s, RunPhase::Stopped, "layer ended", [](RunFlags& f) { f.ProcessStopped = true; })) {
        s.Messages.note("Layer " + std::to_string(m_known.layer) +
                               " was not ended: the run goes no further.");
        return false;
    }
    s.Status.LayerXtalTarget = 0.0;
    armNextLayer(s, m_scheduler, NextLayerMode::Auto);
    s.Messages.note("Layer " + std::to_string(m_known.layer) + " ended at " + reached + " kA.");
    return true;
}
