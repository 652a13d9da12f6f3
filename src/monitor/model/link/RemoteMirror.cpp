/*
 * Publishes the driving monitor's run to the companion server and carries out commands that come
 * back as flags. Outgoing data is gathered afresh on each mirror tick and written item by item to
 * group 0. Incoming flags take two steps: a data change of group 1 only stores the value in a row,
 * and the command job later acknowledges it and runs or refuses the command. Both directions use
 * the same client but separate groups, so the mirror must stay clear of the flag items.
 */
#include "monitor/model/link/RemoteMirror.h"

#include "monitor/model/JobNames.h"
#include "common/NumberFormat.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/OpcQualityText.h"
#include "monitor/model/TimerScheduler.h"

using namespace std::chrono_literals;

namespace {

const char* const kCommandNames[] = {"START", "RESET", "STOP"};

const char* flagText(bool on)
{
    return on ? "True" : "False";
}

} // namespace

RunMirrorInputs collectRunMirrorInputs(const MonitorState& state, const RunButtons& buttons)
{
    // A stored text wins even when it is empty; the fallback is used only when the panel has no
    // entry.
    const auto panel = [&state](const char* name, const std::string& fallback) {
        const auto it = state.RunPanelTexts.find(name);
        return it != state.RunPanelTexts.end() ? it->second : fallback;
    };
    const bool running = state.ProcessRunning;
    const int layer = state.Layer.CurrentLayer;
    const std::string& source = state.LayerParameterSet.Group3[19];
    RunMirrorInputs in;
    in.currentLayer = layer;
    in.omSignalPlotted = state.OMSignalPlotted;
    in.processTime = panel("JvGHP1", " ");
    // With no panel text, layer 12 of a running automatic run gives "12", while layer 0 or another
    // mode gives a blank.
    in.layerNumber =
        panel("JvGHP2", running && state.RunMode == "Auto" && layer > 0 ? std::to_string(layer) : " ");
    in.source = panel("JvGHP6", running && !source.empty() ? source : " ");
    in.material = panel("JvGHP7", " ");
    in.state = state.RunStateText;
    in.stateTime = panel("JvGHP4", " ");
    in.layerTime = panel("JvGHP5", " ");
    in.pressure = panel("Pressure", " ");
    in.gas1 = panel("Gas1F", " ");
    in.gas2 = panel("Gas2F", " ");
    in.startCaption = buttons.startCaption;
    in.startEnabled = buttons.startEnabled;
    in.resetEnabled = buttons.resetEnabled;
    in.stopEnabled = buttons.stopEnabled;
    return in;
}

RemoteMirror::RemoteMirror(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                           OpcClient& companion, std::function<RunMirrorInputs()> inputs,
                           RunControlCommands commands)
    : m_state(state), m_clock(clock), m_companion(companion), m_inputs(std::move(inputs)),
      m_commands(std::move(commands))
{
    scheduler.addJob(job::kCompanionMirror, 800ms, [this] { mirrorTick(); }, false);
    scheduler.addJob(kCommandJob, 300ms, [this] { commandTick(); }, true);
    // The handler captures this object, so it must not be called after the mirror is gone.
    m_companion.group(1).onDataChange = [this](int index, const std::string& value, ItemQuality quality,
                                               ItemClock::time_point stamp) {
        flagChanged(index, value, quality, stamp);
    };
}

void RemoteMirror::mirrorTick()
{
    OpcGroup& group = m_companion.group(0);
    if (!group.isConnected())
        return;
    const RunMirrorInputs in = m_inputs ? m_inputs() : RunMirrorInputs{};
    const ItemCache& items = m_state.Items;
    const auto write = [&group](int index, const std::string& text) { group.writeItem(index, text); };
    // Items 0 to 116 keep the controller's numbering; the cases replace those this monitor knows
    // itself, and the others are passed on from the item cache.
    for (int i = 0; i <= 116; ++i) {
        switch (i) {
        case 6:
            write(i, dateTimeText(m_clock.dateTime()));
            break;
        case 13:
            // The layer reads "0" as soon as the state is "Process End", even while the process
            // still counts as running.
            write(i, m_state.ProcessRunning && in.state != "Process End" ? std::to_string(in.currentLayer)
                                                                          : std::string("0"));
            break;
        case 23:
            write(i, formatNumber(in.omSignalPlotted, "General"));
            break;
        case 28:
            write(i, flagText(in.startEnabled));
            break;
        case 29:
            write(i, flagText(in.resetEnabled));
            break;
        case 30:
            write(i, flagText(in.stopEnabled));
            break;
        default:
            write(i, items.text(i));
            break;
        }
    }
    const std::string* captions[] = {&in.processTime, &in.layerNumber, &in.source,   &in.material,
                                     &in.state,       &in.stateTime,   &in.layerTime, &in.startCaption,
                                     &in.pressure,    &in.gas1,        &in.gas2};
    // The eleven captions fill items 117 to 127, the last of the 128 mirror items. Their order in
    // the array is the layout remote monitors read, so a new caption must not be inserted between
    // them.
    for (int k = 0; k < 11; ++k)
        write(117 + k, *captions[k]);
    // The command flags (items 128-130) are the remote clients' to set: writing the button states
    // there would overwrite a command not yet taken.
}

void RemoteMirror::flagChanged(int index, const std::string& value, ItemQuality quality,
                               ItemClock::time_point stamp)
{
    // There are only three rows, so other items of the group are dropped before they can index
    // past the array.
    if (index < 0 || index >= 3)
        return;
    ItemListRow& row = m_flags[std::size_t(index)];
    row.value = value;
    row.quality = OpcQualityText(qualityByte(quality));
    row.time = timeOfDayText(stamp);
    if (onFlagRowChanged)
        onFlagRowChanged(index);
}

void RemoteMirror::commandTick()
{
    // Rows are taken in the order START, RESET, STOP, so when several are set in one tick, START
    // is handled first and STOP last.
    for (int i = 0; i < 3; ++i) {
        ItemListRow& row = m_flags[std::size_t(i)];
        if (row.value != "1")
            continue;
        OpcGroup& flags = m_companion.group(1);
        const std::string name = kCommandNames[i];
        if (!m_companion.isConnected() || !flags.isConnected()) {
            // The flag stays set, so the command runs once the group is back.
            if (!m_waitLogged[std::size_t(i)])
                log("Remote " + name + " waits: the command flags are not connected");
            // Remembered per row, so an outage is logged once and not every 300 ms.
            m_waitLogged[std::size_t(i)] = true;
            continue;
        }
        m_waitLogged[std::size_t(i)] = false;
        // The row is cleared here without waiting for the server to report the "0", so the next
        // tick does not take the same command twice. Clearing comes before the permission check,
        // so a refused command is used up too and does not run later when the button becomes
        // enabled.
        row.value = "0";
        if (onFlagRowChanged)
            onFlagRowChanged(i);
        flags.writeItem(i, "0");
        const std::function<bool()>& allowed =
            i == 0 ? m_commands.startAllowed : i == 1 ? m_commands.resetAllowed : m_commands.stopAllowed;
        const std::function<void()>& run = i == 0 ? m_commands.start : i == 1 ? m_commands.reset : m_commands.stop;
        // A missing permission function counts as a refusal.
        if (!allowed || !allowed()) {
            // The operator at this monitor learns of it too: a command of the run was not carried out.
            const std::string refusal = "Remote " + name + " refused: " + name + " is not enabled";
            log(refusal);
            m_state.Messages.note(refusal);
            continue;
        }
        if (run)
            run();
    }
}

void RemoteMirror::log(const std::string& line)
{
    m_state.CompanionMsgLog.push_back(dateTimeText(m_clock.dateTime()) + "  " + line);
}
