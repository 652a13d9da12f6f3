#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

// The window's thread's own processor time in milliseconds: what its handlers cost, whatever else
// the machine runs meanwhile.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs `action` on the window's thread, then turns the event loop until `done` holds (or a safety
// limit of two minutes passes, which the test then sees as `done` still false). Returns the longest
// processor time the thread spent in one go: in the action or in one turn of the loop.
inline double longestEventLoopStretchMs(const std::function<void()>& action, const std::function<bool()>& done)
{
    QTimer wake; // the loop waits for events; this one wakes it even when none come
    wake.start(20);
    const QDeadlineTimer safety(120000);
    double start = threadCpuMs();
    action();
    double longest = threadCpuMs() - start;
    while (!done() && !safety.hasExpired()) {
        start = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, threadCpuMs() - start);
    }
    return longest;
}

// Runs `action` on the window's thread, then turns the event loop until `done` holds (or two
// minutes pass), while a timer posts an event every 10 ms. Returns the longest processor time the
// window's thread spent between two of those events (from the action's start to the first, and
// from the last to the end): the longest a timer of the window waited beyond its period, counted
// in the thread's own time so that a busy machine does not lengthen it.
inline double longestTimerGapMs(const std::function<void()>& action, const std::function<bool()>& done)
{
    QTimer tick;
    double last = threadCpuMs();
    double longest = 0.0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(10);
    const QDeadlineTimer safety(120000);
    action();
    while (!done() && !safety.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, threadCpuMs() - last);
}
