#pragma once

#include <atomic>
#include <functional>
#include <string>

// What a long computation reports while it runs, and how it learns that it is to stop. The
// computation calls report() after each step (a layer, an iteration, a point) and checks
// cancelRequested() before the next one; whoever shows the run (a window, a test) listens to the
// reports and calls requestCancel(). One object serves one run at a time.
class Progress
{
public:
    struct Value
    {
        int step = 0;     // steps done
        int total = 0;    // steps in all; 0 when not known
        std::string text; // what the run is doing, may be empty
    };
    // Called with every report and poll, on the computation's thread. It may request cancel.
    using Listener = std::function<void(const Value&)>;

    Progress() = default;
    explicit Progress(Listener listener) : m_listener(std::move(listener)) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Step `step` of `total` is done; the listener sees the new value.
    void report(int step, int total, std::string text = {});
    // The listener runs again with the value unchanged: a pause point inside a long step where
    // whoever watches may repaint and take a Cancel.
    void poll();
    const Value& value() const { return m_value; }

    // Asks the computation to stop at its next check. Safe from any thread.
    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }

    // Back to no steps and no cancel request, for the next run.
    void reset();

private:
    Listener m_listener;
    Value m_value;
    std::atomic<bool> m_cancel{false};
};
