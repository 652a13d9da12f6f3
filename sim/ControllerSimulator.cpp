/*
 * Runs a simulated controller on a clock, owning the item model and the deposition process built
 * on it. runDue() works off process steps, heartbeats and scheduled faults in time order, and
 * nextDue() tells when it is next needed. Faults arrive through command(), directly or from a text
 * that scheduleFault() has timed. Those that take the server down go through takeDown(), which
 * schedules the return; restart and kill then build a new model and process from the state file.
 * Due times are clock milliseconds, while periods and fault lengths are real time and pass through
 * realToClock().
 */
#include "ControllerSimulator.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Seconds of a fault's argument: the fallback when the text is empty, -1 when it is not a number
// from 0 to 3600.
double faultSeconds(const std::string& text, double fallback)
{
    double v = fallback;
    if (!text.empty() && (!parseNumber(text, v) || v < 0.0 || v > 3600.0))
        return -1.0;
    return v;
}

} // namespace

ControllerSimulator::ControllerSimulator(const Clock& clock, Options options, RunTrace* trace)
    : m_clock(clock), m_options(std::move(options)), m_trace(trace)
{
    build();
    // The trace starts with the state the controller starts in, also when it comes from the state file.
    if (!m_process->startedFresh())
        m_process->traceState();
    const Ms now = m_clock.now();
    m_lastStepAt = now;
    // The first step and beat come one full period after the start, not at once.
    m_nextStep = following(now, m_options.stepMs, now);
    m_nextBeat = following(now, m_options.heartbeatMs, now);
}

ControllerSimulator::~ControllerSimulator() = default;

void ControllerSimulator::build()
{
    auto model = std::make_unique<ControllerModel>(m_options.stateFile, &m_clock, m_options.stateFlush);
    if (const auto trouble = model->load())
        problem(*trouble);
    // Applied to each new model, so these items are bad again after a restart, while a quality set
    // by command() goes with the old model.
    for (const std::string& id : m_options.badQuality)
        model->setQuality(id, svlink::Quality::Bad);
    DepositionProcess::Options po = m_options.plant;
    po.timeScale = m_clock.rate();
    po.stepMs = m_options.stepMs;
    // The old process was built on the old model, so it goes before the assignment below destroys
    // that model.
    m_process.reset();
    m_model = std::move(model);
    m_process = std::make_unique<DepositionProcess>(*m_model, po, m_trace);
    m_process->restore(m_model->processState);
    // Set on every new model, since the callback belongs to the model. It looks up m_process at
    // each call and so reaches the current process.
    m_model->onWrite = [this](const std::string& id, const std::string& value) { m_process->onWrite(id, value); };
}

ControllerSimulator::Ms ControllerSimulator::realToClock(double realMs) const
{
    // At rate 10, 500 real milliseconds are 5000 on the clock. A rate of zero or less counts as 1,
    // and the result is never negative.
    const double rate = m_clock.rate() > 0.0 ? m_clock.rate() : 1.0;
    return Ms(std::max<long long>(0, std::llround(realMs * rate)));
}

ControllerSimulator::Ms ControllerSimulator::following(Ms due, double periodRealMs, Ms now) const
{
    // One period on; a time run late is not repeated for the periods it missed.
    const Ms period = std::max(Ms(1), realToClock(periodRealMs));
    // With a period of 100 and a due time of 1000, running at 1050 gives 1100 and keeps the
    // rhythm; running at 1350 gives 1450. The result lies after now in both cases, which is what
    // lets the loop in runDue() end.
    return due + period > now ? due + period : now + period;
}

std::string ControllerSimulator::serverName() const
{
    return m_model->serverName();
}

StoredItem ControllerSimulator::item(const std::string& id) const
{
    return m_model->item(id);
}

bool ControllerSimulator::write(const std::string& id, const std::string& value)
{
    // A controller that drops a command it has taken: the client sees the write succeed.
    if (m_clock.now() < m_ignoreWritesUntil) {
        m_process->note("write-ignored", id + "=" + value);
        return true;
    }
    return m_model->write(id, value);
}

std::string ControllerSimulator::status() const
{
    return m_model->status();
}

ControllerSimulator::Ms ControllerSimulator::nextDue() const
{
    Ms due = std::min(m_nextStep, m_nextBeat);
    for (const Event& e : m_events)
        due = std::min(due, e.due);
    return due;
}

void ControllerSimulator::runDue()
{
    const Ms now = m_clock.now();
    // Everything due by now, in time order; at one time the process step, then the heartbeat,
    // then the fault events in the order they were scheduled (so a fault's trace time is its own).
    for (;;) {
        const auto event = std::min_element(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // With no event waiting, the largest time stands in and cannot come before a step or a
        // beat.
        const Ms eventDue = event == m_events.end() ? Ms::max() : event->due;
        const Ms first = std::min({eventDue, m_nextBeat, m_nextStep});
        if (first > now)
            break;
        if (m_nextStep == first) {
            // The next time is set before the work is done, so nextDue() is already right for
            // anything the step calls.
            m_nextStep = following(m_nextStep, m_options.stepMs, now);
            step();
        } else if (m_nextBeat == first) {
            m_nextBeat = following(m_nextBeat, m_options.heartbeatMs, now);
            beat();
        } else {
            // Taken out of the list before it runs, because the action may call schedule(); a
            // push_back there could invalidate the iterator.
            const auto action = std::move(event->action);
            m_events.erase(event);
            action();
        }
    }
}

void ControllerSimulator::step()
{
    // The process pauses while its server restarts; it covers the clock's time since its last step.
    const Ms now = m_clock.now();
    // The time is taken over even while restarting, so the pause is dropped and not made up in one
    // long step afterwards.
    const Ms elapsed = now - m_lastStepAt;
    m_lastStepAt = now;
    if (m_restarting)
        return;
    m_process->setTimeScale(m_clock.rate());
    m_process->advance(static_cast<double>(elapsed.count()));
}

void ControllerSimulator::beat()
{
    if (!m_restarting && m_clock.now() >= m_frozenUntil)
        m_model->tick();
}

void ControllerSimulator::schedule(Ms due, std::function<void()> action)
{
    // The rising order number keeps events with the same due time in the order they were added.
    m_events.push_back(Event{due, m_nextOrder++, std::move(action)});
    if (onScheduleChanged)
        onScheduleChanged();
}

void ControllerSimulator::problem(const std::string& text)
{
    if (m_options.onProblem)
        m_options.onProblem(text);
}

void ControllerSimulator::takeDown(Ms duration, Down how)
{
    // A second fault while the server is down is ignored; it neither lengthens the first nor
    // schedules another return.
    if (!m_serverUp)
        return;
    const bool restart = how != Down::LinkDrop;
    m_serverUp = false;
    m_restarting = restart;
    m_process->note(how == Down::Kill ? "kill" : restart ? "restart" : "drop-link",
                    std::to_string(duration.count()) + "ms");
    m_process->setLinkUp(false);
    // A killed controller saves nothing: its state file stays as its last write left it. The film
    // on the chip and the crystals are the plant's, and stay as they are.
    if (how == Down::Restart)
        saveState();
    // Copied now, because build() replaces the process before the plant's state is given to the
    // new one.
    if (how == Down::Kill)
        m_keptByPlant = m_process->physical();
    if (onServerDown)
        onServerDown(restart);
    // The duration counts in real time: 2000 ms at rate 10 end 20000 clock milliseconds from now.
    schedule(m_clock.now() + realToClock(static_cast<double>(duration.count())), [this, restart] {
        if (restart)
            build();
        // Has to follow build(), so that the kept state overrides what the state file restored,
        // and comes before the server is announced as up.
        if (m_keptByPlant) {
            m_process->keepPhysical(*m_keptByPlant);
            m_keptByPlant.reset();
        }
        const bool listening = onServerUp ? onServerUp(restart) : true;
        if (listening)
            m_process->setLinkUp(true);
        m_serverUp = true;
        if (m_restarting)
            m_lastStepAt = m_clock.now(); // the pause is not simulated
        m_restarting = false;
    });
}

void ControllerSimulator::saveState()
{
    // The model writes the process state from its own map, so the map is filled first. A failed
    // save is reported, and the restart goes on.
    m_model->processState = m_process->state();
    try {
        m_model->save();
    } catch (const StratavueError& e) {
        problem(e.what());
    }
}

std::optional<LinkControlReply> ControllerSimulator::command(const std::string& command,
                                                             const std::string& argument1,
                                                             const std::string& argument2)
{
    if (command == "freeze-heartbeat" || command == "drop-link" || command == "restart" || command == "kill" ||
        command == "ignore-writes") {
        // Restart and kill last one second when no length is given; for the others the fallback of
        // -1 makes a missing length an error.
        const double s = faultSeconds(argument1, command == "restart" || command == "kill" ? 1.0 : -1.0);
        if (s < 0.0)
            return LinkControlReply{command + " needs seconds (0 to 3600)", false};
        const Ms ms(static_cast<long long>(s * 1000.0));
        if (command == "freeze-heartbeat" || command == "ignore-writes") {
            (command == "freeze-heartbeat" ? m_frozenUntil : m_ignoreWritesUntil) =
                m_clock.now() + realToClock(static_cast<double>(ms.count()));
            m_process->note(command, std::to_string(ms.count()) + "ms");
        } else {
            const Down how = command == "kill" ? Down::Kill : command == "restart" ? Down::Restart : Down::LinkDrop;
            // Put on the schedule at the present time rather than called here, so that the server
            // is taken down from runDue() and not from inside the command.
            schedule(m_clock.now(), [this, ms, how] { takeDown(ms, how); });
        }
        return LinkControlReply{"ok", true};
    }
    if (command == "quality") {
        if (argument2 != "24" && argument2 != "192")
            return LinkControlReply{"quality needs an item and 24 or 192", false};
        if (!m_model->setQuality(argument1, argument2 == "24" ? svlink::Quality::Bad : svlink::Quality::Good))
            return LinkControlReply{"unknown item " + argument1, false};
        m_process->note("quality-" + argument2, argument1);
        return LinkControlReply{"ok", true};
    }
    if (command == "sensor-fail") {
        long long sensor = 0;
        if (!parseWholeNumber(argument1, sensor) || !m_process->failSensor(static_cast<int>(sensor)))
            return LinkControlReply{"sensor-fail needs a sensor from 1 to 4", false};
        return LinkControlReply{"ok", true};
    }
    return std::nullopt;
}

bool ControllerSimulator::scheduleFault(const std::string& spec)
{
    const auto at = spec.find('@');
    if (at == std::string::npos)
        return false;
    // In "restart@60:5" the "@" is at 7 and the colon at 10, giving the kind "restart", the time
    // "60" and the argument "5". The first colon after the "@" ends the time, so an argument may
    // hold further colons. Without a colon the rest is the time and the argument stays empty.
    const auto colon = spec.find(':', at);
    const std::string kind = spec.substr(0, at);
    const std::string when = spec.substr(at + 1, colon == std::string::npos ? colon : colon - at - 1);
    const std::string argument = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
    const double atS = faultSeconds(when, -1.0);
    const bool known = kind == "freeze-heartbeat" || kind == "drop-link" || kind == "restart" ||
                       kind == "kill" || kind == "ignore-writes" || kind == "quality" || kind == "sensor-fail";
    if (atS < 0.0 || !known)
        return false;
    // The time counts in real seconds from this call. The argument is checked when the fault runs,
    // so a bad one is reported through problem() then, although this function has returned true.
    schedule(m_clock.now() + realToClock(atS * 1000.0), [this, kind, argument] {
        const auto reply = kind == "quality" ? command("quality", argument, "24") : command(kind, argument);
        if (!reply || !reply->succeeded)
            problem("fault " + kind + " not made: " + (reply ? reply->text : "unknown fault"));
    });
    return true;
}
