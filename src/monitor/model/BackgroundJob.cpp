/*
 * Every path that replaces or ends a job goes through cancel(), which requests the stop, joins the
 * thread and only then lets go of the shared Job.
 */
#include "monitor/model/BackgroundJob.h"

struct BackgroundJob::Job
{
    Progress progress;
    std::string lastText;
};

BackgroundJob::~BackgroundJob()
{
    cancel();
}

void BackgroundJob::startWork(std::function<void(Progress&)> work, ProgressText progressText)
{
    cancel();
    auto job = std::make_shared<Job>();
    m_job = job;
    // The listener takes a raw pointer: a shared one, stored inside the job's own progress, would
    // keep the job alive for ever.
    if (progressText)
        job->progress.setListener(
            [job = job.get(), progressText = std::move(progressText)](const Progress::Value& value) {
                if (job->progress.cancelRequested() || value.text == job->lastText)
                    return;
                job->lastText = value.text;
                progressText(value.text);
            });
    m_thread = std::thread([job, work = std::move(work)] { work(job->progress); });
}

void BackgroundJob::cancel()
{
    if (m_job)
        m_job->progress.requestCancel();
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
}
