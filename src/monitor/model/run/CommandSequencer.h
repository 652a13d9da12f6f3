#pragma once

#include "monitor/model/link/CommandPathIdle.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>

class MonitorClients;
class SequencerDisplay;
class TimerScheduler;
struct MonitorState;

// The commands the monitor gives the controller, by the step counter value they enter at.
enum class CommandBlock : std::int32_t
{
    LayerUpload = 0,
    Start = 91,
    Resume = 115,
    Stop = 139,
    Reset = 162,
    CrystalSwitch1 = 186,
    CrystalSwitch2 = 207,
    CrystalSwitch3 = 228,
    CrystalSwitch4 = 249,
    ManualFlag = 291,
    ProcessEnd = 312,
    System1 = 333,
};

// How a block ended: ok, or the first controller group a write of it was lost to.
struct BlockOutcome
{
    CommandBlock block = CommandBlock::LayerUpload;
    bool ok = true;
    int lostGroup = -1;
    std::string message;
};

// The command sequencer: every command to the controller is a block of a step table, run one
// step per 25 ms tick of the "CommandSteps" job (the counter is incremented first, so a block's first
// step is its entry + 1). Each step writes at most one item, jumps or does nothing; the first step
// of a block sets SequencerBusy and its last clears it, so the link watchdog pauses meanwhile.
//
// One block runs at a time. A block asked for while another runs, or while another sequence
// holds SequencerBusy (the configuration upload, RESET's own stepping), waits in a queue and starts
// once the flag is clear, in request order; other sequences wait their turn through whenIdle().
//
// A write whose group is not connected is skipped, as every single-item write is, but the block
// remembers it, and at its end it checks that the groups it wrote to are still connected: such a
// block ends with a failure outcome naming the group. A failed layer upload stops the run (the
// stop block goes first in the queue) and shows the message. With the controller's client gone, the
// rest of a block (but RESET) runs in one tick: its writes are lost either way, and its busy flag
// would keep the link watchdog from seeing the controller come back.
//
// Also here: the end-of-layer sequence ("LayerTermination", 25 ms), which writes the controller's
// end-of-layer item for an optically terminated layer, and the process-stop counter ("ProcessStop",
// 200 ms) the status decoding starts when the controller stops the run.
class CommandSequencer : public CommandPathIdle
{
public:
    static constexpr const char* kStepJob = "CommandSteps";
    // Jobs of other parts the sequences switch when they are set up.

    CommandSequencer(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                     SequencerDisplay& display);

    // Runs the block now when the sequencer is free, else queues it (a STOP before every waiting
    // block); throws std::invalid_argument for a value that is no block's entry.
    void startBlock(CommandBlock block);
    // The stop block for the run's own reasons (a controller that came back depositing a layer the
    // run did not start): the layer is held at once, as STOP holds it, yet unlike the operator's
    // STOP it leaves a layer uploaded later free to start.
    void holdLayer();
    // The manual flag block for one item of group 6 and its value (0 or 1); the pair is kept with
    // the request, so queued flags write their own values.
    void sendManualFlag(int item, int value);
    // Runs the action once no block runs or waits before it and SequencerBusy is clear; the action
    // sets SequencerBusy itself while its own stepping runs.
    void whenIdle(std::function<void()> action) override;

    // A block runs or waits.
    bool active() const { return m_running || !m_queue.empty(); }
    // The operator's STOP holds the run's layer: a layer uploaded meanwhile stays stopped.
    bool stopHeld() const { return m_stopHeld; }
    // True once an operator's STOP whose writes were lost can be sent again: the groups it writes
    // are connected and no block runs or waits. The STOP is then no longer kept as lost (a STOP
    // that went through, RESUME, RESET or START forget it too).
    bool takeLostStop();
    // The same for the run's own hold of a layer (holdLayer()) whose writes were lost.
    bool takeLostHold();
    // How many STOPs of the operator or the run (holds apart), and how many holds, went through
    // whole: their writes reached the controller's client with its groups connected.
    std::uint32_t stopsWritten() const { return m_stopsWritten; }
    std::uint32_t holdsWritten() const { return m_holdsWritten; }
    // How the last finished block ended.
    const std::optional<BlockOutcome>& lastOutcome() const { return m_lastOutcome; }
    // The run's layer whose upload last went through whole; 0 when the last upload failed (the
    // controller may hold part of it) or none was made since START.
    int layerUploaded() const { return m_layerUploaded; }
    // How many layer uploads went through whole.
    std::uint32_t uploadsWritten() const { return m_uploadsWritten; }
    // The run's layer whose end-of-layer command the run gave last (written or lost with the
    // link); 0 when none was given since that layer's upload.
    int layerEndGiven() const { return m_layerEndGiven; }

    // Starts the end-of-layer sequence.
    void terminateLayer();
    // The controller's end-of-layer command for the optically terminated layer it deposits; false
    // when the layer group is not connected (nothing written).
    bool sendLayerEnd();
    // Hands the depositing optical layer's end to the controller's crystal: its thickness target
    // [kA] and the termination "Crystal", so the controller ends it as its own crystal layers.
    // False when the layer group is not connected (nothing written).
    bool handEndToCrystal(double targetKA);

    // One tick of each job.
    void stepTick();
    void terminateTick();
    void processStopTick();

    static std::string blockName(CommandBlock block);

private:
    // Sets the end-of-layer sequence's step (-1: idle); false when the phase refused it.
    [[nodiscard]] bool setTerminateStep(int step);
    struct Request
    {
        std::optional<CommandBlock> block;
        // A STOP that is the run's own hold of a layer, not the operator's.
        bool hold = false;
        int flagItem = 0;
        int flagValue = 0;
        std::function<void()> action;
    };
    void enqueue(Request request, bool first = false);
    bool stopQueued() const;
    // The groups a STOP writes are connected and no block runs or waits.
    bool stopCanBeSent() const;
    // True (and `lost` cleared) once a STOP kept as lost can be sent; none is kept outside a run.
    bool takeLost(bool& lost);
    bool beginNext();
    void runStep();
    void finishBlock();
    void write(int group, int item, const std::string& text);
    void releaseBusy();
    void setJob(const char* name, bool enabled);

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    MonitorClients& m_clients;
    SequencerDisplay& m_display;

    std::deque<Request> m_queue;
    bool m_running = false;
    CommandBlock m_block = CommandBlock::LayerUpload;
    bool m_hold = false;
    bool m_ended = false;
    int m_lostGroup = -1;
    std::set<int> m_writtenGroups;
    std::optional<BlockOutcome> m_lastOutcome;
    // A STOP was asked for and no RESUME, RESET or START since.
    bool m_stopHeld = false;
    // That STOP's writes were lost: it has not reached the controller.
    bool m_stopLost = false;
    // The last hold's writes were lost.
    bool m_holdLost = false;
    std::uint32_t m_stopsWritten = 0;
    std::uint32_t m_holdsWritten = 0;
    int m_layerUploaded = 0;
    std::uint32_t m_uploadsWritten = 0;
    int m_layerEndGiven = 0;
    // The run's layer the end-of-layer steps end: the steps to the next layer may move the run's
    // layer on while they still run.
    int m_layerEnding = 0;
};
