#include "monitor/model/run/RunRecovery.h"

#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The link must have been up this many ticks, and the controller's state delivered again, before
// its report is read.
constexpr int kSettleTicks = 3;
constexpr int kLastLayerNumber = StatusItem::kFirstLastLayer + 1;

} // namespace

RunRecovery::RunRecovery(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                         CommandSequencer& sequencer, RunRecoveryDisplay& display, std::function<int()> lastLayer)
    : m_state(state), m_scheduler(scheduler), m_clients(clients), m_sequencer(sequencer), m_display(display),
      m_lastLayer(std::move(lastLayer))
{
    m_scheduler.addJob(kJob, 100ms, [this] { tick(); }, true);
}

bool RunRecovery::linked()
{
    return m_clients.controller().isConnected() && m_state.LinkLabelOn;
}

void RunRecovery::tick()
{
    MonitorState& s = m_state;
    // Without a run (or after its end) there is nothing to recover; RESET and the uploads take the
    // link down on purpose.
    const bool noRun = !s.ProcessRunning || s.Layer.ProcessEnded;
    if (noRun || s.ResetInProgress || s.OMTestMode || s.CommMode != 0) {
        if (noRun || s.ResetInProgress) {
            s.ReconnectCheckPending = false;
            if (offered()) {
                m_ways.clear();
                m_display.withdrawWaysOn();
            }
        }
        m_wasLinked = linked();
        m_upTicks = 0;
        return;
    }
    const bool up = linked();
    if (m_wasLinked && !up && !s.ReconnectCheckPending && !s.SequencerBusy)
        noteLoss();
    m_wasLinked = up;
    if (!s.ReconnectCheckPending || offered())
        return;
    if (!up) {
        m_upTicks = 0;
        return;
    }
    if (++m_upTicks < kSettleTicks || s.Items.text(StatusItem::kDmState).empty())
        return;
    const ReconnectVerdict verdict = checkReconnect(m_known, report());
    if (verdict.kept) {
        s.ReconnectCheckPending = false;
        // A stop the controller made meanwhile was held back: the run takes it now.
        if (m_state.Items.text(StatusItem::kDmState).starts_with("Process Stopped"))
            s.ProcessStopped = true;
        s.MessageLog.push_back("The link is back and the controller kept layer " + std::to_string(m_known.layer) +
                               "; the run goes on.");
        return;
    }
    m_ways = verdict.ways;
    m_finding = verdict.finding;
    s.MessageLog.push_back(m_finding);
    std::vector<std::string> captions;
    for (WayOn way : m_ways)
        captions.push_back(wayOnCaption(way, m_known, m_lastLayer ? m_lastLayer() : m_known.layer));
    m_display.offerWaysOn(m_finding, m_ways, captions);
}

void RunRecovery::noteLoss()
{
    MonitorState& s = m_state;
    m_known.layer = s.Layer.CurrentLayer;
    m_known.thicknessKA = s.Status.ThicknessMeasured;
    m_known.stateText = s.Status.DMStateText;
    m_known.stopped = s.ProcessStopped;
    long long last = 0;
    m_known.lastEndedLayer = parseWholeNumber(s.Items.text(kLastLayerNumber), last) ? static_cast<int>(last) : 0;
    // The controller's state is read again only once the link brought a fresh one.
    s.Items.store(StatusItem::kDmState, "", qualityByte(ItemQuality::Good), ItemClock::now());
    s.ReconnectCheckPending = true;
    m_upTicks = 0;
}

ControllerReport RunRecovery::report() const
{
    const ItemCache& items = m_state.Items;
    ControllerReport r;
    r.stateText = items.text(StatusItem::kDmState);
    parseNumber(items.text(StatusItem::kThicknessMeasured), r.thicknessKA);
    long long last = 0;
    r.lastEndedLayer = parseWholeNumber(items.text(kLastLayerNumber), last) ? static_cast<int>(last) : 0;
    return r;
}

void RunRecovery::startControllerIfIdle()
{
    // A controller that came back without a process running gets the start block first; a running
    // one ignores it.
    if (m_state.Items.text(StatusItem::kProcessRunning) != FlagText::kTrue)
        m_sequencer.startBlock(CommandBlock::Start);
}

bool RunRecovery::choose(WayOn way)
{
    if (std::find(m_ways.begin(), m_ways.end(), way) == m_ways.end())
        return false;
    MonitorState& s = m_state;
    m_ways.clear();
    s.ReconnectCheckPending = false;
    m_display.withdrawWaysOn();
    startControllerIfIdle();
    const std::string reached = formatNumber(m_known.thicknessKA, "0.000");
    if (way == WayOn::ResumeLayer) {
        // The layer's upload again, going on from the thickness reached.
        auto& items = s.LayerParameterSet.Group3;
        items[LayerItem::kInitialThickness] = reached;
        items[LayerItem::kAutoDeposition] = "1";
        s.ProcessStopped = false;
        m_sequencer.startBlock(CommandBlock::LayerUpload);
        s.MessageLog.push_back("Layer " + std::to_string(m_known.layer) + " resumed from " + reached + " kA.");
        return true;
    }
    // The layer ends here: the steps to the next layer, as at a layer end.
    s.ProcessStopped = true;
    s.NextLayerState = -1;
    s.RunMode = "Auto";
    s.Status.LayerXtalTarget = 0.0;
    m_scheduler.start(NextLayerSequence::kJob, 100ms);
    s.MessageLog.push_back("Layer " + std::to_string(m_known.layer) + " ended at " + reached + " kA.");
    return true;
}
