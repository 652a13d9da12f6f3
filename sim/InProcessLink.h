#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Clock;
class ControllerSimulator;
class InProcessOpcClient;
class ItemStore;

// The socket server's in-process counterpart: clients in the same process reach an item store
// through it by the server's rules (each client's own groups; the changes of an active group sent
// at its update rate on the server's tick, a full refresh when a group is added, re-activated or
// refreshed), everything timed on one clock. What the server sends a client (its greeting, data
// changes, a shutdown request, the loss of the connection) is queued and handed over at the
// link's next run, never inside the client's own call, as a socket would deliver it later.
//
// Attached to a controller simulator, the link follows its server: a link drop or restart closes
// every connection, and connecting fails until the server is back.
class InProcessLink
{
public:
    using Ms = std::chrono::milliseconds;

    InProcessLink(ItemStore& store, const Clock& clock);
    // Serves the controller's items and follows its server's downs and ups (it takes the
    // controller's onServerDown and onServerUp).
    InProcessLink(ControllerSimulator& controller, const Clock& clock);
    ~InProcessLink();
    InProcessLink(const InProcessLink&) = delete;
    InProcessLink& operator=(const InProcessLink&) = delete;

    // The earliest clock time at which the link acts: now while something waits to be handed
    // over, else the server's next tick (50 real ms apart) while a client is connected.
    std::optional<Ms> nextDue() const;
    // Hands over what waits, and on a due tick sends every connected client's due group changes.
    void runDue();

    bool serverUp() const { return m_up; }
    // Down: every connection closes (each client hears of it at the next run); up: clients can
    // connect again.
    void setServerUp(bool up);
    // Sends a shutdown request with its reason to every connected client.
    void requestShutdown(const std::string& reason);

    ItemStore& store() { return m_store; }
    const Clock& clock() const { return m_clock; }

    // Every write a client of this link handed the store (its group, item and value), in order;
    // may be empty.
    std::function<void(int group, int index, const std::string& value)> onWrite;

    static constexpr double kTickMs = 50.0;

private:
    friend class InProcessOpcClient;

    void attach(InProcessOpcClient* client);
    void detach(InProcessOpcClient* client);
    // Queues a hand-over to the client; dropped if the client's connection changed meanwhile.
    void post(InProcessOpcClient* client, std::function<void()> action);
    Ms tickPeriod() const;
    void handOver();

    struct Posted
    {
        InProcessOpcClient* client = nullptr;
        std::uint64_t connection = 0;
        std::function<void()> action;
    };

    ItemStore& m_store;
    const Clock& m_clock;
    ControllerSimulator* m_controller = nullptr;
    std::vector<InProcessOpcClient*> m_clients;
    std::deque<Posted> m_posted;
    Ms m_nextTick{0};
    bool m_up = true;
};
