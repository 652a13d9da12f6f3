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
