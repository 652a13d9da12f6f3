/*
 * Runs registered parts in order of their due times on a manual clock. step() handles one event;
 * advance() and runUntil() repeat it up to an end time and then set the clock there.
 */
#include "SimulationLoop.h"

#include "common/Clock.h"

#include <algorithm>
#include <stdexcept>

void SimulationLoop::add(std::function<std::optional<Ms>()> nextDue, std::function<void()> runDue)
{
    m_parts.push_back(Part{std::move(nextDue), std::move(runDue)});
}

std::optional<SimulationLoop::Ms> SimulationLoop::nextDue() const
{
    std::optional<Ms> earliest;
    for (const Part& p : m_parts)
        if (const auto due = p.nextDue(); due && (!earliest || *due < *earliest))
            earliest = due;
    return earliest;
}

bool SimulationLoop::step(Ms limit)
{
    const auto due = nextDue();
    if (!due || *due > limit)
        return false;
    // A part due in the past runs now: due 80 with the clock at 100 gives 100.
    const Ms at = std::max(*due, m_clock.now());
    m_clock.setNow(at);
    if (at == m_lastTime) {
        if (++m_eventsAtLastTime > kMaxEventsAtOneTime)
            throw std::runtime_error("the simulation does not move on from " + std::to_string(at.count()) + " ms");
    } else {
        m_lastTime = at;
        m_eventsAtLastTime = 0;
    }
    ++m_events;
    // Due times are asked again here, so a part made due by an earlier one still runs in this
    // event.
    for (const Part& p : m_parts)
        if (const auto d = p.nextDue(); d && *d <= at)
            p.runDue();
    return true;
}

void SimulationLoop::advance(Ms duration)
{
    const Ms end = m_clock.now() + duration;
    while (step(end)) {
    }
    m_clock.setNow(end);
}

bool SimulationLoop::runUntil(const std::function<bool()>& done, Ms duration)
{
    const Ms end = m_clock.now() + duration;
    while (!done())
        if (!step(end)) {
            m_clock.setNow(end);
            return done();
        }
    return true;
}
