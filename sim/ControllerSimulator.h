#pragma once

#include "ControllerModel.h"
#include "DepositionProcess.h"
#include "ItemStore.h"

#include "link/socket/LinkControl.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Clock;

// The process controller as a whole on a clock: its items and deposition process, the heartbeat,
// the process step and the faults (frozen heartbeat, link drop, server restart from the state
// file, bad quality, sensor failure), each timed on that clock. The program runs it behind the
// socket server on a scaled wall clock; a test runs it in-process on a clock it moves, so that a
// seed gives the same run every time.
//
// Intervals given in real time (the step and the heartbeat, the upload's settling, the faults'
// durations and start times) last that long times the clock's rate in clock time. The item store
// it serves stays the same object across restarts; a restart rebuilds the model and process behind
// it from the state file.
class ControllerSimulator : public ItemStore
{
public:
    using Ms = std::chrono::milliseconds;

    struct Options
    {
        std::filesystem::path stateFile; // empty: nothing survives a restart
        FileFlush stateFlush = flushFileToDisk; // flushes each save of the state file
        DepositionProcess::Options plant;
        std::vector<std::string> badQuality; // served with bad quality from the start
        double stepMs = 100.0;               // the process step's interval, real ms
        double heartbeatMs = 100.0;          // one count of the heartbeat per interval, real ms
        // A problem to report: a damaged state file, a state file that cannot be saved, a
        // scheduled fault that could not be made.
        std::function<void(const std::string&)> onProblem;
    };

    ControllerSimulator(const Clock& clock, Options options, RunTrace* trace = nullptr);
    ~ControllerSimulator() override;

    std::string serverName() const override;
    StoredItem item(const std::string& id) const override;
    bool write(const std::string& id, const std::string& value) override;
    std::string status() const override;

    // The earliest clock time at which the controller acts (always one: the step and the
    // heartbeat repeat), and running everything due at the clock's time, in time order.
    Ms nextDue() const;
    void runDue();

    // The controller's fault and plant commands: "freeze-heartbeat S", "drop-link S", "restart [S]",
    // "kill [S]", "ignore-writes S" (every write taken and answered as written, and dropped),
    // "quality ID 24|192", "sensor-fail N"; empty for any other command. A link drop,
    // restart or kill begins at the next runDue(), so that the command's answer can still be sent.
    // A restart saves the running process first; a kill (the program killed and started again)
    // does not: the controller comes back from the state file as it was last written.
    std::optional<LinkControlReply> command(const std::string& command, const std::string& argument1 = {},
                                            const std::string& argument2 = {});
    // Schedules "KIND@AT[:ARGUMENT]" (a command of the above, AT real seconds from now, quality's
    // argument the item); false for a text it cannot read.
    bool scheduleFault(const std::string& spec);

    // Keeps a value put in from outside against the process's next publishing of it.
    void holdUntilChanged(const std::string& id) { m_model->holdUntilChanged(id); }
    // Saves the items and the running process into the state file (at the program's end).
    void saveState();

    // Whether clients can reach the server: false during a link drop or a restart.
    bool serverUp() const { return m_serverUp; }
    bool restarting() const { return m_restarting; }

    // The server goes down (for a link drop or a restart) and comes back (restarted: the model
    // was rebuilt). onServerUp answers whether the server could listen again.
    std::function<void(bool restart)> onServerDown;
    std::function<bool(bool restarted)> onServerUp;
    // Called when a new time was scheduled (a fault), so that a driver can re-arm its timer.
    std::function<void()> onScheduleChanged;

    ControllerModel& model() { return *m_model; }
    const ControllerModel& model() const { return *m_model; }
    DepositionProcess& process() { return *m_process; }
    const DepositionProcess& process() const { return *m_process; }

private:
    struct Event
    {
        Ms due{0};
        std::uint64_t order = 0;
        std::function<void()> action;
    };

    void build();
    Ms realToClock(double realMs) const;
    Ms following(Ms due, double periodRealMs, Ms now) const;
    void schedule(Ms due, std::function<void()> action);
    void step();
    void beat();
    enum class Down
    {
        LinkDrop,
        Restart,
        Kill
    };
    void takeDown(Ms duration, Down how);
    void problem(const std::string& text);

    const Clock& m_clock;
    Options m_options;
    RunTrace* m_trace;
    std::unique_ptr<ControllerModel> m_model;
    std::unique_ptr<DepositionProcess> m_process;
    Ms m_nextStep{0};
    Ms m_nextBeat{0};
    Ms m_lastStepAt{0};
    Ms m_frozenUntil{0};
    // Writes until then are answered as written and do nothing.
    Ms m_ignoreWritesUntil{0};
    std::vector<Event> m_events;
    std::uint64_t m_nextOrder = 0;
    // What a kill leaves on the plant, until the controller is back.
    std::optional<DepositionProcess::Physical> m_keptByPlant;
    bool m_serverUp = true;
    bool m_restarting = false;
};
