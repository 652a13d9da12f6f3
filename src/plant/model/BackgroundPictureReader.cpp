/*
 * Reads one picture on its own std::thread, with a shared Job whose Progress carries steps out and
 * the cancel request in. Both read() and the destructor go through stop(), which joins, so neither
 * may be called from a callback.
 */
#include "plant/model/BackgroundPictureReader.h"

#include "common/Progress.h"

#include <utility>

struct BackgroundPictureReader::Job
{
    Progress progress;
};

BackgroundPictureReader::~BackgroundPictureReader()
{
    stop();
}

void BackgroundPictureReader::read(const std::string& path, ProgressCallback progressCallback,
                                   DoneCallback done)
{
    stop();
    auto job = std::make_shared<Job>();
    // The listener holds a raw pointer; a shared_ptr stored inside the Job's own Progress would
    // keep the Job alive forever.
    job->progress.setListener([job = job.get(), progressCallback = std::move(progressCallback)](
                                  const Progress::Value& value) {
        if (progressCallback && !job->progress.cancelRequested())
            progressCallback(value.step);
    });
    m_job = job;
    m_thread = std::thread([job, path, done = std::move(done)] {
        MachinePictureFile file = readMachinePicture(path, &job->progress);
        if (!job->progress.cancelRequested() && done)
            done(std::move(file));
    });
}

void BackgroundPictureReader::cancel()
{
    stop();
}

void BackgroundPictureReader::stop()
{
    // The request must precede the join, which would otherwise wait for the whole picture.
    if (m_job)
        m_job->progress.requestCancel();
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
}
