/*
 * Holds one current worker thread and a list of cancelled ones still winding down. startWork
 * cancels the current job, joins the threads that have finished, then launches a thread sharing
 * ownership of its Job, so that the progress state lives as long as the work using it. The
 * listeners compare each report with the last one passed on and drop repeats.
 */
#include "common/BackgroundJob.h"

#include <atomic>

struct BackgroundJob::Job
{
    Progress progress;
    std::string lastText;
    // Starts below any real step count, so that a first report of step 0 still gets through.
    int lastStep = -1;
    // Written by the worker as its last act and read from the owner's thread, hence atomic.
    std::atomic<bool> ended{false};
};

BackgroundJob::~BackgroundJob()
{
    cancel();
    // Destroying a std::thread that is still joinable ends the program, so each must be joined
    // first.
    for (Running& running : m_ending)
        running.thread.join();
}

BackgroundJob::Listener BackgroundJob::textListener(ProgressText progressText)
{
    if (!progressText)
        return {};
    return [progressText = std::move(progressText)](Job& job, const Progress::Value& value) {
        if (value.text == job.lastText)
            return;
        job.lastText = value.text;
        progressText(value.text);
    };
}

BackgroundJob::Listener BackgroundJob::stepListener(ProgressSteps steps)
{
    if (!steps)
        return {};
    return [steps = std::move(steps)](Job& job, const Progress::Value& value) {
        if (value.step == job.lastStep)
            return;
        job.lastStep = value.step;
        steps(value.step, value.total);
    };
}

void BackgroundJob::startWork(std::function<void(Progress&)> work, Listener listener)
{
    cancel();
    joinEnded();
    auto job = std::make_shared<Job>();
    // The listener captures a plain pointer: a shared one, stored inside the Job's own progress,
    // would keep the Job alive forever.
    if (listener)
        job->progress.setListener([job = job.get(), listener = std::move(listener)](const Progress::Value& value) {
            if (!job->progress.cancelRequested())
                listener(*job, value);
        });
    m_current.job = job;
    m_current.thread = std::thread([job, work = std::move(work)] {
        work(job->progress);
        job->ended = true;
    });
}

void BackgroundJob::cancel()
{
    if (!m_current.job)
        return;
    m_current.job->progress.requestCancel();
    if (m_replacing == Replacing::LeavesTheOldToEnd)
        m_ending.push_back(std::move(m_current));
    else
        m_current.thread.join();
    // Clears the job pointer, so that running() reports false and a second cancel() returns early.
    m_current = Running{};
}

void BackgroundJob::joinEnded()
{
    std::erase_if(m_ending, [](Running& running) {
        if (!running.job->ended)
            return false;
        running.thread.join();
        return true;
    });
}

bool BackgroundJob::running() const
{
    return m_current.job && !m_current.job->ended;
}
