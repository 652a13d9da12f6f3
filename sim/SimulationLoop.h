#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ManualClock;

// Drives the parts of an in-process run on one clock that stands still between events: the
// controller simulator, its links, the monitor's scheduler, anything with its own due times. Each
// event moves the clock to the earliest due time of all parts and runs every part due then, in the
// order the parts were added, so a run is the same every time and takes no real time.
class SimulationLoop
{
public:
    using Ms = std::chrono::milliseconds;

    explicit SimulationLoop(ManualClock& clock) : m_clock(clock) {}

    // A part by its two functions: its earliest due time (empty: nothing due) and running what is
    // due at the clock's time.
    void add(std::function<std::optional<Ms>()> nextDue, std::function<void()> runDue);
    // A part with the members nextDue() and runDue() (the controller simulator, a link, a timer
    // scheduler).
    template <class Part>
    void add(Part& part)
    {
        add([&part]() -> std::optional<Ms> { return part.nextDue(); }, [&part] { part.runDue(); });
    }

    // The earliest due time of all parts; empty when none has anything due.
    std::optional<Ms> nextDue() const;
    // One event: the clock moves to the earliest due time (never back) and the parts due then run.
    // False, with the clock unmoved, when nothing is due by `limit`.
    bool step(Ms limit = Ms::max());
    // Every event within the duration, then the clock to its end.
    void advance(Ms duration);
    // Events until the condition holds (checked before each event) or the duration has passed;
    // whether it holds.
    bool runUntil(const std::function<bool()>& done, Ms duration);

    // Events run so far.
    std::uint64_t events() const { return m_events; }

    // Events at one time beyond which a run is taken to spin without moving on (std::runtime_error).
    static constexpr int kMaxEventsAtOneTime = 100000;

private:
    struct Part
    {
        std::function<std::optional<Ms>()> nextDue;
        std::function<void()> runDue;
    };

    ManualClock& m_clock;
    std::vector<Part> m_parts;
    std::uint64_t m_events = 0;
    Ms m_lastTime{-1};
    int m_eventsAtLastTime = 0;
};
