#pragma once

#include <ctime>

// The processor time a thread spends delivering events, outermost deliveries only: what its
// handlers, timers and paints cost. The test programs' application counts every delivery (its
// notify) on the window's thread while a measure runs there.
//
// The time the thread waits for events is left out on purpose: on a virtual machine that does not
// account the time its host takes, a heavily loaded machine charges the thread up to about 105 ms
// of processor time inside one wait for events (the dispatcher's poll), in which it ran nothing.
namespace event_delivery {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct ThreadClock
{
    bool counting = false; // a measure runs on this thread
    int depth = 0;         // deliveries in progress, nested ones included
    double startedMs = 0;  // when the outermost one started
    double spentMs = 0;    // the outermost ones that ended
};

inline thread_local ThreadClock thisThread;

// Set by the test programs' application, which counts the deliveries.
inline bool& counted()
{
    static bool installed = false;
    return installed;
}

// The delivery time counted on this thread so far, the one in progress included.
inline double spentMs()
{
    return thisThread.spentMs + (thisThread.depth > 0 ? threadCpuMs() - thisThread.startedMs : 0.0);
}

// One delivery, or a test's own action, which counts as one: its processor time is counted while
// a measure runs.
class Delivery
{
public:
    Delivery()
    {
        if (thisThread.counting && thisThread.depth++ == 0)
            thisThread.startedMs = threadCpuMs();
    }
    ~Delivery()
    {
        if (thisThread.counting && thisThread.depth > 0 && --thisThread.depth == 0)
            thisThread.spentMs += threadCpuMs() - thisThread.startedMs;
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
};

// Counts this thread's deliveries for as long as it lives.
class Measure
{
public:
    Measure() { thisThread = ThreadClock{true, 0, 0.0, 0.0}; }
    ~Measure() { thisThread = ThreadClock{}; }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
};

} // namespace event_delivery
