#pragma once

#include "common/Progress.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Runs one job at a time on a thread of its own, so that slow reading or writing never holds the
// window's thread. Starting a job cancels the one running; a cancelled job delivers nothing. By
// default the start waits until the cancelled job has ended (a job that writes a file ends before
// the next one writes); a holder made with Replacing::LeavesTheOldToEnd does not wait, so the
// window never waits for a replaced picture: the old job stops at its next check and its thread
// is joined once it has ended, at the latest by the destructor. The job checks its Progress for
// the cancel request and reports through it; the callbacks run on the job's thread, and the caller
// hands them on to its own.
class BackgroundJob
{
public:
    enum class Replacing
    {
        WaitsForTheOld,
        LeavesTheOldToEnd
    };
    // The job's progress text, each time it changes (a report per row or block would flood a window).
    using ProgressText = std::function<void(const std::string& text)>;
    // The job's steps done and in all, each time the steps done change.
    using ProgressSteps = std::function<void(int step, int total)>;

    explicit BackgroundJob(Replacing replacing = Replacing::WaitsForTheOld) : m_replacing(replacing) {}
    // Cancels the jobs still running and waits for their threads.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `work` after cancelling the job still running; `done` gets what it returns unless the
    // job was cancelled meanwhile.
    template <typename Work, typename Done> void start(Work work, Done done, ProgressText progressText = {})
    {
        startWork(deliver(std::move(work), std::move(done)), textListener(std::move(progressText)));
    }
    // The same, reporting the job's steps instead of its text.
    template <typename Work, typename Done> void startCounting(Work work, Done done, ProgressSteps steps)
    {
        startWork(deliver(std::move(work), std::move(done)), stepListener(std::move(steps)));
    }

    // Cancels the running job, if any; waits until its thread has stopped unless the holder
    // leaves the old to end.
    void cancel();
    // Whether the latest job started has not yet ended (its outcome may still be on its way to
    // the caller's thread).
    bool running() const;

private:
    struct Job;
    using Listener = std::function<void(Job&, const Progress::Value&)>;

    template <typename Work, typename Done> static std::function<void(Progress&)> deliver(Work work, Done done)
    {
        return [work = std::move(work), done = std::move(done)](Progress& progress) mutable {
            auto outcome = work(progress);
            if (progress.cancelRequested())
                return;
            if constexpr (std::is_constructible_v<bool, Done&>)
                if (!done) // an empty callback: the outcome goes nowhere
                    return;
            done(std::move(outcome));
        };
    }
    static Listener textListener(ProgressText progressText);
    static Listener stepListener(ProgressSteps steps);
    void startWork(std::function<void(Progress&)> work, Listener listener);
    // Joins the threads of cancelled jobs that have ended.
    void joinEnded();

    struct Running
    {
        std::shared_ptr<Job> job;
        std::thread thread;
    };
    Replacing m_replacing;
    Running m_current;
    std::vector<Running> m_ending; // cancelled, left to end
};
