#include "monitor/model/run/CommandSequencer.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/NextLayerArming.h"
#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/SequencerDisplay.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// More steps than any block runs, jumps included.
constexpr int kMaxStepsAtOnce = 1000;

enum class Op
{
    Busy,
    End,
    // The upload's end: the process page refresh restarts and the run goes on.
    EndUpload,
    Jump,
    Write,
    DisconnectGroup0,
    ConnectGroup0,
    StateText,
    ClearResetAlarm,
};

// A step's condition, read when the step runs.
enum class When
{
    Always,
    NoManualTarget,
    ManualTarget,
    Simulation,
    ResetAlarm,
    NoResetAlarm,
    SecondMaterial,
    ThirdMaterial,
    NoThirdMaterial,
};

// Where a write's text comes from.
enum class Source
{
    Text,
    // The layer parameter set's item of the written group and index.
    LayerSet,
    RunTitle,
    CurrentThickness,
    // Item and value of the manual flag request.
    ManualFlag,
};

// One row of a step table: the steps first..last do the same action; a write's item advances
// with the step.
struct Step
{
    int first;
    int last;
    Op op;
    When when = When::Always;
    int group = 0;
    int item = 0;
    Source source = Source::Text;
    const char* text = "";
    int jump = 0;
};

struct BlockTable
{
    CommandBlock block;
    std::vector<Step> steps;
};

Step at(int step, Op op, When when = When::Always)
{
    return Step{step, step, op, when};
}
Step jump(int step, int to, When when = When::Always)
{
    return Step{step, step, Op::Jump, when, 0, 0, Source::Text, "", to};
}
Step put(int step, int group, int item, const char* text, When when = When::Always)
{
    return Step{step, step, Op::Write, when, group, item, Source::Text, text};
}
Step send(int first, int last, int group, int item, Source source, When when = When::Always)
{
    return Step{first, last, Op::Write, when, group, item, source};
}

// The blocks of 21 steps: busy, one write ten steps later, end.
BlockTable shortBlock(CommandBlock block, Step write)
{
    const int e = static_cast<int>(block);
    write.first = write.last = e + 11;
    return {block, {at(e + 1, Op::Busy), write, at(e + 21, Op::End)}};
}

const std::vector<BlockTable>& blockTables()
{
    using namespace ControllerGroup;
    static const std::vector<BlockTable> tables = {
        {CommandBlock::LayerUpload,
         {
             at(1, Op::Busy),
             at(3, Op::DisconnectGroup0), // no data changes during the upload
             Step{14, 14, Op::StateText, When::Always, 0, 0, Source::Text, "Initializing Next Layer"},
             send(15, 15, kLayer, LayerItem::kUploadMaterialData, Source::LayerSet),
             send(16, 77, kLayer, LayerItem::kLayerMaterial, Source::LayerSet), // up to FIRST Material
             jump(78, 499, When::SecondMaterial),
             send(500, 516, kSecondMaterial, CoMaterialItem::kLayerMaterial, Source::LayerSet),
             send(517, 520, kManual, ManualItem::kThicknessXtal, Source::LayerSet), // and the rate crystals
             jump(521, 529, When::ThirdMaterial),
             jump(521, 78, When::NoThirdMaterial),
             send(530, 546, kThirdMaterial, CoMaterialItem::kLayerMaterial, Source::LayerSet),
             jump(547, 78),
             at(89, Op::ConnectGroup0),
             at(91, Op::EndUpload),
         }},
        {CommandBlock::Start,
         {
             at(92, Op::Busy),
             put(101, kLayer, LayerItem::kLayerEnd, "0"),
             put(102, kManual, ManualItem::kProcessStart, "1"),
             put(103, kStatus, StatusItem::kProcessRunning, "1"),
             put(104, kStatus, StatusItem::kMonitorProcessStopped, "0"),
             put(105, kStatus, StatusItem::kControllerProcessStopped, "0"),
             send(106, 106, kStatus, StatusItem::kLastRunSheet, Source::RunTitle),
             at(115, Op::End),
         }},
        {CommandBlock::Resume,
         {
             at(116, Op::Busy),
             put(126, kStatus, StatusItem::kMonitorProcessStopped, "0"),
             put(127, kStatus, StatusItem::kControllerProcessStopped, "0"),
             send(128, 128, kLayer, LayerItem::kInitialThickness, Source::CurrentThickness,
                  When::NoManualTarget),
             put(129, kLayer, LayerItem::kAutoDeposition, "1", When::NoManualTarget),
             // A confirmed target: the layer goes on from the thickness reached (initial and measured
             // thickness) to the new target with no delta, ended by the termination.
             send(128, 128, kLayer, LayerItem::kInitialThickness, Source::CurrentThickness, When::ManualTarget),
             send(129, 130, kLayer, LayerItem::kThicknessTarget, Source::LayerSet, When::ManualTarget),
             send(131, 131, kLayer, LayerItem::kThicknessMeasured, Source::CurrentThickness, When::ManualTarget),
             send(132, 132, kLayer, LayerItem::kTermination, Source::LayerSet, When::ManualTarget),
             put(133, kLayer, LayerItem::kAutoDeposition, "1", When::ManualTarget),
             at(139, Op::End),
         }},
        {CommandBlock::Stop,
         {
             at(140, Op::Busy),
             jump(140, 147),
             put(151, kManual, ManualItem::kResetAlarm, "1", When::ResetAlarm),
             put(151, kLayer, LayerItem::kAutoDeposition, "0", When::NoResetAlarm),
             at(151, Op::ClearResetAlarm, When::ResetAlarm),
             put(152, kStatus, StatusItem::kMonitorProcessStopped, "1"),
             at(162, Op::End),
         }},
        {CommandBlock::Reset,
         {
             at(163, Op::Busy),
             jump(164, 172),
             put(175, kStatus, StatusItem::kProcessRunning, "0"),
             put(176, kStatus, StatusItem::kMonitorProcessStopped, "0"),
             put(177, kStatus, StatusItem::kControllerProcessStopped, "0"),
             put(178, kStatus, StatusItem::kSimulation, "0", When::Simulation),
             put(179, kManual, ManualItem::kProcessEnd, "0"),
             jump(182, 185),
             at(186, Op::End),
         }},
        shortBlock(CommandBlock::CrystalSwitch1, put(0, kManual, ManualItem::kFirstGoToSensor, "1")),
        shortBlock(CommandBlock::CrystalSwitch2, put(0, kManual, ManualItem::kFirstGoToSensor + 1, "1")),
        shortBlock(CommandBlock::CrystalSwitch3, put(0, kManual, ManualItem::kFirstGoToSensor + 2, "1")),
        shortBlock(CommandBlock::CrystalSwitch4, put(0, kManual, ManualItem::kFirstGoToSensor + 3, "1")),
        shortBlock(CommandBlock::ManualFlag,
                   send(0, 0, kManual, 0, Source::ManualFlag)), // the request's item
        shortBlock(CommandBlock::ProcessEnd, put(0, kManual, ManualItem::kProcessEnd, "1")),
        {CommandBlock::System1,
         {
             at(334, Op::Busy),
             jump(335, 341),
             put(344, kManual, ManualItem::kSystem1, "1"),
             jump(347, 353),
             at(354, Op::End),
         }},
    };
    return tables;
}

const BlockTable& tableOf(CommandBlock block)
{
    for (const BlockTable& t : blockTables())
        if (t.block == block)
            return t;
    throw std::invalid_argument("No command block enters at step " + std::to_string(static_cast<int>(block)));
}

} // namespace

CommandSequencer::CommandSequencer(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                                   SequencerDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_clients(clients), m_display(display)
{
    m_scheduler.addJob(kStepJob, 25ms, [this] { stepTick(); });
    m_scheduler.addJob(job::kLayerTermination, 25ms, [this] { terminateTick(); });
    m_scheduler.addJob(job::kProcessStop, 200ms, [this] { processStopTick(); });
}

std::string CommandSequencer::blockName(CommandBlock block)
{
    switch (block) {
    case CommandBlock::LayerUpload:
        return "layer upload";
    case CommandBlock::Start:
        return "START";
    case CommandBlock::Resume:
        return "RESUME";
    case CommandBlock::Stop:
        return "STOP";
    case CommandBlock::Reset:
        return "RESET";
    case CommandBlock::CrystalSwitch1:
        return "crystal switch 1";
    case CommandBlock::CrystalSwitch2:
        return "crystal switch 2";
    case CommandBlock::CrystalSwitch3:
        return "crystal switch 3";
    case CommandBlock::CrystalSwitch4:
        return "crystal switch 4";
    case CommandBlock::ManualFlag:
        return "manual flag";
    case CommandBlock::ProcessEnd:
        return "process end";
    case CommandBlock::System1:
        return "System 1";
    }
    return "command";
}

void CommandSequencer::startBlock(CommandBlock block)
{
    // A STOP holds until RESUME, RESET or a new START: a layer uploaded meanwhile stays stopped.
    if (block == CommandBlock::Stop) {
        m_stopHeld = true;
    } else if (block == CommandBlock::Resume || block == CommandBlock::Reset || block == CommandBlock::Start) {
        m_stopHeld = false;
        m_stopLost = false;
    }
    Request r;
    r.block = block;
    // An operator's STOP goes before every block that waits; a running block ends first.
    enqueue(std::move(r), block == CommandBlock::Stop);
}

void CommandSequencer::holdLayer()
{
    Request r;
    r.block = CommandBlock::Stop;
    r.hold = true;
    enqueue(std::move(r), true);
}

bool CommandSequencer::stopCanBeSent() const
{
    using namespace ControllerGroup;
    return m_clients.controller().isConnected() && m_clients.isGroupConnected(kLayer) &&
           m_clients.isGroupConnected(kManual) && m_clients.isGroupConnected(kStatus) && !active();
}

bool CommandSequencer::takeLost(bool& lost)
{
    const MonitorState& s = m_state;
    if (!s.ProcessRunning || s.Layer.ProcessEnded)
        lost = false;
    if (!lost || !stopCanBeSent())
        return false;
    lost = false;
    return true;
}

bool CommandSequencer::takeLostStop()
{
    return takeLost(m_stopLost);
}

bool CommandSequencer::takeLostHold()
{
    return takeLost(m_holdLost);
}

bool CommandSequencer::stopQueued() const
{
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [](const Request& r) { return r.block == CommandBlock::Stop; });
}

void CommandSequencer::sendManualFlag(int item, int value)
{
    Request r;
    r.block = CommandBlock::ManualFlag;
    r.flagItem = item;
    r.flagValue = value;
    enqueue(std::move(r));
}

void CommandSequencer::whenIdle(std::function<void()> action)
{
    Request r;
    r.action = std::move(action);
    enqueue(std::move(r));
}

void CommandSequencer::enqueue(Request request, bool first)
{
    if (request.block)
        tableOf(*request.block); // an entry no block has is refused here, not at its first step
    if (first)
        m_queue.push_front(std::move(request));
    else
        m_queue.push_back(std::move(request));
    while (!m_running && beginNext()) {
    }
    if (active())
        setJob(kStepJob, true);
}

bool CommandSequencer::beginNext()
{
    if (m_queue.empty() || m_state.SequencerBusy)
        return false;
    Request r = std::move(m_queue.front());
    m_queue.pop_front();
    if (!r.block) {
        if (r.action)
            r.action();
        return true;
    }
    m_running = true;
    m_ended = false;
    m_block = *r.block;
    m_hold = r.hold;
    m_lostGroup = -1;
    m_writtenGroups.clear();
    if (m_block == CommandBlock::ManualFlag) {
        m_state.ManualFlagItem = r.flagItem;
        m_state.ManualFlagValue = r.flagValue;
    }
    m_state.CommandStep = static_cast<std::int32_t>(m_block);
    return true;
}

void CommandSequencer::stepTick()
{
    while (!m_running && beginNext()) {
    }
    if (!m_running) {
        if (m_queue.empty())
            setJob(kStepJob, false);
        return;
    }
    runStep();
    // The steps are paced for the controller. With its client gone every write of the block is
    // lost, and the link watchdog stands still while the block holds the busy flag, so it would not
    // see the controller come back: the rest of the block runs at once and fails as it would have.
    // RESET keeps its pace, which its own steps around the server's restart count on.
    for (int left = kMaxStepsAtOnce; left > 0 && !m_ended && m_block != CommandBlock::Reset &&
                                     !m_clients.controller().isConnected();
         --left)
        runStep();
    if (m_ended) {
        finishBlock();
        if (!active())
            setJob(kStepJob, false);
    }
}

void CommandSequencer::runStep()
{
    MonitorState& s = m_state;
    const int step = ++s.CommandStep;
    const LayerParameters& set = s.LayerParameterSet;
    const auto holds = [&](When when) {
        switch (when) {
        case When::Always:
            return true;
        case When::NoManualTarget:
            return m_state.ManualTarget == " ";
        case When::ManualTarget:
            return m_state.ManualTarget != " ";
        case When::Simulation:
            return s.Status.SimulationMode;
        case When::ResetAlarm:
            return s.ResetAlarmRequest;
        case When::NoResetAlarm:
            return !s.ResetAlarmRequest;
        case When::SecondMaterial:
            return !set.Group4[0].empty();
        case When::ThirdMaterial:
            return !set.Group5[0].empty();
        case When::NoThirdMaterial:
            return set.Group5[0].empty();
        }
        return false;
    };
    const auto layerText = [&set](int group, int item) -> std::string {
        const auto pick = [item](const auto& items) {
            return item >= 0 && static_cast<std::size_t>(item) < items.size()
                       ? items[static_cast<std::size_t>(item)]
                       : std::string();
        };
        switch (group) {
        case ControllerGroup::kLayer:
            return pick(set.Group3);
        case ControllerGroup::kSecondMaterial:
            return pick(set.Group4);
        case ControllerGroup::kThirdMaterial:
            return pick(set.Group5);
        case ControllerGroup::kManual:
            return pick(set.Group6);
        }
        return {};
    };

    for (const Step& row : tableOf(m_block).steps) {
        if (step < row.first || step > row.last || !holds(row.when))
            continue;
        switch (row.op) {
        case Op::Busy:
            setSequencerBusy(s, true);
            break;
        case Op::End:
            m_ended = true;
            break;
        case Op::EndUpload:
            m_ended = true;
            s.ScreenItemsTick = 0;
            m_scheduler.start(job::kLayerPanelRefresh);
            break;
        case Op::Jump:
            s.CommandStep = row.jump;
            break;
        case Op::DisconnectGroup0:
            m_clients.disconnectGroup(ControllerGroup::kStatus);
            break;
        case Op::ConnectGroup0:
            m_clients.connectGroup(ControllerGroup::kStatus);
            break;
        case Op::StateText:
            s.Status.DMStateText = row.text;
            followRunPhase(s, std::string("state text ") + row.text);
            break;
        case Op::ClearResetAlarm:
            s.ResetAlarmRequest = false;
            break;
        case Op::Write: {
            const int item = row.item + (step - row.first);
            switch (row.source) {
            case Source::Text:
                write(row.group, item, row.text);
                break;
            case Source::LayerSet:
                write(row.group, item, layerText(row.group, item));
                break;
            case Source::RunTitle:
                write(row.group, item, m_state.RunSheetName + "  Run# " + m_state.RunNumber);
                break;
            case Source::CurrentThickness:
                // The thickness the controller reported last, as the crystal read-out shows it.
                write(row.group, item, formatNumber(s.Status.ThicknessMeasured, "0.000"));
                break;
            case Source::ManualFlag:
                // Only while the main group is connected too.
                if (!m_clients.isGroupConnected(ControllerGroup::kStatus)) {
                    if (m_lostGroup < 0)
                        m_lostGroup = ControllerGroup::kStatus;
                    break;
                }
                write(row.group, s.ManualFlagItem, std::to_string(s.ManualFlagValue));
                break;
            }
            break;
        }
        }
    }
}

void CommandSequencer::write(int group, int item, const std::string& text)
{
    if (!m_clients.isGroupConnected(group)) {
        if (m_lostGroup < 0)
            m_lostGroup = group;
        return;
    }
    m_clients.WriteGroupItem(group, item, text);
    m_writtenGroups.insert(group);
}

void CommandSequencer::finishBlock()
{
    MonitorState& s = m_state;
    // A group that went away after a write may have taken the write with it; the upload must also
    // leave the main group connected again.
    if (m_block == CommandBlock::LayerUpload)
        m_writtenGroups.insert(ControllerGroup::kStatus);
    for (const int group : m_writtenGroups)
        if (m_lostGroup < 0 && !m_clients.isGroupConnected(group))
            m_lostGroup = group;

    BlockOutcome outcome;
    outcome.block = m_block;
    outcome.ok = m_lostGroup < 0;
    outcome.lostGroup = m_lostGroup;
    m_running = false;
    m_ended = false;
    releaseBusy();

    const bool upload = m_block == CommandBlock::LayerUpload;
    if (upload || m_block == CommandBlock::Start)
        m_layerUploaded = upload && outcome.ok ? s.Layer.CurrentLayer : 0;
    if (upload && outcome.ok)
        ++m_uploadsWritten;
    // The layer uploaded again begins anew: no end of it was given since.
    if (m_layerUploaded != 0 && m_layerUploaded == m_layerEndGiven)
        m_layerEndGiven = 0;
    // The monitor takes the uploaded layer as stopped or going on; where the run's phase refuses
    // that (the fault is logged), STOP brings the controller to the flags the monitor kept.
    bool layerTaken = true;
    if (upload) {
        const bool stopped = !outcome.ok || m_stopHeld;
        const auto flag = [stopped](RunFlags& f) { f.ProcessStopped = stopped; };
        layerTaken = stopped
                         ? enterPhase(s, RunPhase::Stopped, "layer uploaded", flag)
                         : enterPhase(s, {RunPhase::Starting, RunPhase::Depositing}, "layer uploaded", flag);
    }
    // The operator's STOP that did not reach the controller is sent again once the link is back.
    // Until then the layer is what the controller reports: one it deposits is watched as running
    // (its evaluations, the crystal guard, its end) with STOP at hand, not held as stopped while the
    // controller goes on.
    const bool stopLost = m_block == CommandBlock::Stop && !outcome.ok && m_stopHeld;
    // So is the run's own hold, where the controller still runs the layer then.
    const bool holdLost = m_block == CommandBlock::Stop && !outcome.ok && m_hold;
    if (m_block == CommandBlock::Stop) {
        m_stopLost = stopLost;
        if (m_hold)
            m_holdLost = holdLost;
        (m_hold ? m_holdsWritten : m_stopsWritten) += outcome.ok ? 1 : 0;
    }
    if (stopLost && s.ProcessRunning && s.ProcessStopped && s.Status.DMStateText == "Deposit")
        (void)enterPhase(s, {RunPhase::Starting, RunPhase::Depositing}, "STOP lost",
                         [](RunFlags& f) { f.ProcessStopped = false; });
    if (!outcome.ok) {
        std::string name = blockName(m_block);
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        outcome.message = name + " failed: writes to Group" + std::to_string(m_lostGroup) + " were lost";
        if (upload)
            outcome.message += layerTaken ? "; the run was stopped" : "; STOP was sent";
        if (stopLost || holdLost)
            outcome.message += "; it is sent again when the link is back";
        s.Messages.note(outcome.message);
        m_display.showCommandFailure(outcome.message);
    }
    m_lastOutcome = outcome;
    // The upload's AUTO-Deposition would start a layer the operator stopped meanwhile.
    if (upload && outcome.ok && m_stopHeld && !stopQueued()) {
        Request stop;
        stop.block = CommandBlock::Stop;
        enqueue(std::move(stop), true);
    }
    if (upload && (!outcome.ok || (!layerTaken && !stopQueued()))) {
        Request stop;
        stop.block = CommandBlock::Stop;
        enqueue(std::move(stop), true);
    }
}

void CommandSequencer::releaseBusy()
{
    // The end-of-layer sequence may still hold the flag.
    if (m_state.TerminateLayerStep < 0)
        setSequencerBusy(m_state, false);
}

void CommandSequencer::terminateLayer()
{
    m_layerEnding = m_state.Layer.CurrentLayer;
    if (setTerminateStep(-1))
        setJob(job::kLayerTermination, true);
}

bool CommandSequencer::sendLayerEnd()
{
    if (!m_clients.isGroupConnected(ControllerGroup::kLayer))
        return false;
    m_clients.WriteGroupItem(ControllerGroup::kLayer, LayerItem::kDeltaThickness, "0");
    return true;
}

bool CommandSequencer::handEndToCrystal(double targetKA)
{
    if (!m_clients.isGroupConnected(ControllerGroup::kLayer))
        return false;
    // The target first: the controller ends the layer at the target it holds when it turns to "Crystal".
    m_clients.WriteGroupItem(ControllerGroup::kLayer, LayerItem::kThicknessTarget, formatNumber(targetKA, "0.000"));
    m_clients.WriteGroupItem(ControllerGroup::kLayer, LayerItem::kTermination, "Crystal");
    m_state.Status.LayerXtalTarget = targetKA;
    return true;
}

bool CommandSequencer::setTerminateStep(int step)
{
    const auto flag = [step](RunFlags& f) { f.TerminateLayerStep = step; };
    if (step >= 0)
        return enterPhase(m_state, RunPhase::LayerEnding, "end of layer", flag);
    // The sequence over, the controller's flags and the next-layer steps say where the run is.
    return enterPhase(m_state,
                      {RunPhase::NextLayer, RunPhase::Stopped, RunPhase::Depositing, RunPhase::Starting},
                      "end of layer", flag);
}

void CommandSequencer::terminateTick()
{
    MonitorState& s = m_state;
    // An end of layer the run's phase does not allow is not taken (the fault is logged).
    if (!setTerminateStep(s.TerminateLayerStep + 1)) {
        setJob(job::kLayerTermination, false);
        return;
    }
    const int step = s.TerminateLayerStep;
    if (step == 0) {
        setSequencerBusy(s, true);
        s.OMFitReady = false;
        s.Status.OMSignal = s.TermSignal;
        setJob(job::kOpticalFit, false);
        if (!setTerminateStep(6))
            setJob(job::kLayerTermination, false);
    } else if (step == 10) {
        if (!s.OMTestMode)
            m_layerEndGiven = m_layerEnding;
        if (!sendLayerEnd() && !s.OMTestMode) {
            const std::string message = "End of layer failed: writes to Group3 were lost";
            s.Messages.note(message);
            m_display.showCommandFailure(message);
        }
    } else if (step >= 20) {
        // An end the run's phase refuses leaves the layer ending; its fault is logged.
        const bool ended = setTerminateStep(-1);
        setJob(job::kLayerTermination, false);
        if (!ended)
            return;
        // A block that runs meanwhile keeps the flag until its own end.
        if (!m_running)
            setSequencerBusy(s, false);
        if (s.OMTestMode) {
            m_state.RunStateText = "End of Layer - OM Test";
            m_display.showRunState(m_state.RunStateText);
            armNextLayer(s, m_scheduler, NextLayerMode::Auto);
            s.Status.LayerXtalTarget = 0.0;
        }
    }
}

void CommandSequencer::processStopTick()
{
    if (++m_state.Status.ProcessStopStep >= 3)
        setJob(job::kProcessStop, false);
}

void CommandSequencer::setJob(const char* name, bool enabled)
{
    if (m_scheduler.hasJob(name))
        m_scheduler.setEnabled(name, enabled);
}
