/*
 * Carries calls between in-process clients and an item store on one thread of control: actions
 * queued by post() wait until runDue() hands them over, then a periodic tick lets the clients do
 * their server-side work. nextDue() tells the caller when runDue() next has something to do. Built
 * on a controller, the link also follows that controller's server going down and up.
 */
#include "InProcessLink.h"

#include "ControllerSimulator.h"
#include "InProcessOpcClient.h"

#include "common/Clock.h"

#include <algorithm>
#include <cmath>

InProcessLink::InProcessLink(ItemStore& store, const Clock& clock) : m_store(store), m_clock(clock)
{
    m_nextTick = m_clock.now() + tickPeriod();
}

InProcessLink::InProcessLink(ControllerSimulator& controller, const Clock& clock)
    : InProcessLink(static_cast<ItemStore&>(controller), clock)
{
    m_controller = &controller;
    m_up = controller.serverUp();
    controller.onServerDown = [this](bool) { setServerUp(false); };
    controller.onServerUp = [this](bool) {
        setServerUp(true);
        return true;
    };
}

// The callbacks capture this link, so they are cleared here; the controller must still exist at
// this point.
InProcessLink::~InProcessLink()
{
    if (m_controller) {
        m_controller->onServerDown = nullptr;
        m_controller->onServerUp = nullptr;
    }
}

// The period is in the clock's own time, so a clock running at rate 10 gets one ten times kTickMs.
// The floor of 1 ms keeps m_nextTick advancing.
InProcessLink::Ms InProcessLink::tickPeriod() const
{
    const double rate = m_clock.rate() > 0.0 ? m_clock.rate() : 1.0;
    return Ms(std::max<long long>(1, std::llround(kTickMs * rate)));
}

void InProcessLink::attach(InProcessOpcClient* client)
{
    m_clients.push_back(client);
}

void InProcessLink::detach(InProcessOpcClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    // Queued actions hold the raw client pointer, which handOver() would otherwise dereference
    // after the client has gone.
    m_posted.erase(std::remove_if(m_posted.begin(), m_posted.end(),
                                  [client](const Posted& p) { return p.client == client; }),
                   m_posted.end());
}

void InProcessLink::post(InProcessOpcClient* client, std::function<void()> action)
{
    // The connection number is stamped now, so handOver() drops the action if the client's
    // connection has changed by then.
    m_posted.push_back(Posted{client, client->connection(), std::move(action)});
}

std::optional<InProcessLink::Ms> InProcessLink::nextDue() const
{
    const Ms now = m_clock.now();
    if (!m_posted.empty())
        return now;
    const bool anySession =
        std::any_of(m_clients.begin(), m_clients.end(), [](const InProcessOpcClient* c) { return c->hasSession(); });
    if (!anySession)
        return std::nullopt;
    return std::max(m_nextTick, now);
}

void InProcessLink::handOver()
{
    // What waits, in the order it was sent, including what the clients' handlers send meanwhile.
    while (!m_posted.empty()) {
        // Taken off the queue before it runs, as the action may itself post or detach.
        Posted p = std::move(m_posted.front());
        m_posted.pop_front();
        if (p.client->connection() == p.connection)
            p.action();
    }
}

void InProcessLink::runDue()
{
    const Ms now = m_clock.now();
    handOver();
    if (now < m_nextTick)
        return;
    const Ms period = tickPeriod();
    // Missed ticks are not made up: with a tick due at 100 and a period of 100, running at 130
    // gives 200, but running at 350 gives 450.
    m_nextTick = m_nextTick + period > now ? m_nextTick + period : now + period;
    for (InProcessOpcClient* c : m_clients)
        c->serverTick(now);
    handOver();
}

void InProcessLink::setServerUp(bool up)
{
    if (up == m_up)
        return;
    m_up = up;
    if (up)
        return;
    for (InProcessOpcClient* c : m_clients)
        if (c->hasSession())
            c->sessionLost();
}

void InProcessLink::requestShutdown(const std::string& reason)
{
    for (InProcessOpcClient* c : m_clients)
        if (c->hasSession())
            post(c, [c, reason] {
                if (c->onServerShutdown)
                    c->onServerShutdown(reason);
            });
}
