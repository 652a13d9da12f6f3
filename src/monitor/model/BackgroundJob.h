#pragma once

#include "common/Progress.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

// Runs one job at a time on a thread of its own, so that slow reading or writing never holds the
// window's thread. Starting a job cancels the one running and waits for it; a cancelled job
// delivers nothing. The job checks its Progress for the cancel request and reports through it;
// the callbacks run on the job's thread, and the caller hands them on to its own.
class BackgroundJob
{
public:
    // The job's progress text, each time it changes (a report per row or block would flood a window).
    using ProgressText = std::function<void(const std::string& text)>;

    BackgroundJob() = default;
    // Cancels a running job and waits for its thread.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `work` after cancelling the job still running; `done` gets what it returns unless the
    // job was cancelled meanwhile.
    template <typename Work, typename Done> void start(Work work, Done done, ProgressText progressText = {})
    {
        startWork(
            [work = std::move(work), done = std::move(done)](Progress& progress) mutable {
                auto outcome = work(progress);
                if (progress.cancelRequested())
                    return;
                if constexpr (std::is_constructible_v<bool, Done&>)
                    if (!done) // an empty callback: the outcome goes nowhere
                        return;
                done(std::move(outcome));
            },
            std::move(progressText));
    }

    // Cancels the running job, if any, and waits until its thread has stopped.
    void cancel();

private:
    struct Job;
    void startWork(std::function<void(Progress&)> work, ProgressText progressText);

    std::shared_ptr<Job> m_job;
    std::thread m_thread;
};
