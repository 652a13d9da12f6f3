#pragma once

#include "support/EventDeliveryClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <stdexcept>

// Both measures count the window's thread's processor time in its action and in delivering events
// (event_delivery): what its handlers cost, whatever else the machine runs meanwhile, and not what
// the kernel charges the thread while it waits for events.

inline void requireCountedDeliveries()
{
    if (!event_delivery::counted())
        throw std::logic_error("the test program's application does not count event deliveries");
}

// Runs `action` on the window's thread, then turns the event loop until `done` holds (or a safety
// limit of two minutes passes, which the test then sees as `done` still false). Returns the longest
// processor time the thread spent in one go: in the action or in one turn of the loop.
inline double longestEventLoopStretchMs(const std::function<void()>& action, const std::function<bool()>& done)
{
    requireCountedDeliveries();
    const event_delivery::Measure measure;
    QTimer wake; // the loop waits for events; this one wakes it even when none come
    wake.start(20);
    const QDeadlineTimer safety(120000);
    {
        const event_delivery::Delivery inAction;
        action();
    }
    double longest = event_delivery::spentMs();
    while (!done() && !safety.hasExpired()) {
        const double start = event_delivery::spentMs();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, event_delivery::spentMs() - start);
    }
    return longest;
}

// Runs `action` on the window's thread, then turns the event loop until `done` holds (or two
// minutes pass), while a timer posts an event every 10 ms. Returns the longest processor time the
// window's thread spent between two of those events (from the action's start to the first, and
// from the last to the end): the longest a timer of the window waited beyond its period.
inline double longestTimerGapMs(const std::function<void()>& action, const std::function<bool()>& done)
{
    requireCountedDeliveries();
    const event_delivery::Measure measure;
    QTimer tick;
    double last = 0.0;
    double longest = 0.0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = event_delivery::spentMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(10);
    const QDeadlineTimer safety(120000);
    {
        const event_delivery::Delivery inAction;
        action();
    }
    while (!done() && !safety.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, event_delivery::spentMs() - last);
}
