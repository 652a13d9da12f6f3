#pragma once

#include <functional>

class TimerScheduler;
struct MonitorState;

// What builds the table summary: the window's summary editor.
class TableSummaryBuilder
{
public:
    virtual ~TableSummaryBuilder() = default;
    virtual void makeTableSummary() = 0;
};

// The two phases of the table summary. The press starts the "System1" job (100 ms): its first
// tick asks the controller for the System 1 block when the link is up, else skips ahead; from the
// fifth tick on the summary is built once, 500 ms after the press with the link up, 200 ms with it
// down. `startSystem1` starts the command sequencer's block; `build` makes the summary.
class SummaryTablesJob
{
public:
    static constexpr const char* kJob = "System1";

    SummaryTablesJob(MonitorState& state, TimerScheduler& scheduler, std::function<void()> startSystem1,
                     std::function<void()> build);

    // The Tables button: phase 1 when the job is off, else phase 2 (the build) at once.
    void press();
    bool running() const;
    int ticks() const { return m_ticks; }

private:
    void tick();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    std::function<void()> m_startSystem1;
    std::function<void()> m_build;
    int m_ticks = 0;
};
