/*
 * Runs a read on the background job and brings its outcome back through a queued call to the
 * holder's thread. Each start and cancel raises m_started, and an outcome whose number is no
 * longer the latest is dropped. Actions put off by afterReading run after the hand-over or on
 * cancel.
 */
#include "ui/DocumentReading.h"

#include <utility>

DocumentReading::Read DocumentReading::fileRead(const QString& path, DocumentImportFilter filter)
{
    return [path, filter](Progress& progress) { return readDocumentFile(path, filter, &progress); };
}

void DocumentReading::start(const QString& path, DocumentImportFilter filter, Done done)
{
    start(fileRead(path, filter), std::move(done));
}

void DocumentReading::start(Read work, Done done)
{
    const unsigned read = ++m_started;
    m_reading = true;
    m_job.start(std::move(work),
                [this, read, done = std::move(done)](ReadDocumentFile file) {
                    // Queued, so that m_started is compared on the holder's thread, where it is
                    // also changed.
                    QMetaObject::invokeMethod(
                        this,
                        [this, read, done, file = std::move(file)] {
                            if (read != m_started)
                                return; // replaced or cancelled meanwhile
                            m_reading = false;
                            done(file);
                            for (const auto& action : std::exchange(m_after, {}))
                                action();
                        },
                        Qt::QueuedConnection);
                });
}

void DocumentReading::cancel()
{
    ++m_started;
    m_reading = false;
    m_job.cancel();
    // The list is emptied before the actions run, so one that calls afterReading does not change
    // the list being walked.
    for (const auto& action : std::exchange(m_after, {}))
        action();
}

void DocumentReading::afterReading(std::function<void()> action)
{
    if (m_reading)
        m_after.push_back(std::move(action));
    else
        action();
}
