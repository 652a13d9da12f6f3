#pragma once

#include "common/BackgroundJob.h"
#include "ui/DocumentFiles.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Reads a document file off the window's thread (an RTF file's pictures decoded through the
// bounded picture path) and hands it over on the thread the holder lives on. One read at a time:
// a new read, cancel() or the holder's end drops the read running, whose file is then never
// handed over.
class DocumentReading : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const ReadDocumentFile&)>;
    // What a read does off the window's thread; it may stop early when the progress is cancelled.
    using Read = std::function<ReadDocumentFile(Progress&)>;

    explicit DocumentReading(QObject* parent = nullptr) : QObject(parent) {}

    // The read of `path` through `filter`.
    static Read fileRead(const QString& path, DocumentImportFilter filter);

    // Reads `path` through `filter`; `done` gets what was read, on the holder's thread.
    void start(const QString& path, DocumentImportFilter filter, Done done);
    // Runs `read` (a file made and then read, say); `done` gets its outcome, on the holder's thread.
    void start(Read read, Done done);
    // A read started has not been handed over yet.
    bool reading() const { return m_reading; }
    // Runs `action` once the read running has been handed over or cancelled, or at once when none
    // runs.
    void afterReading(std::function<void()> action);
    void cancel();

private:
    unsigned m_started = 0; // the reads started; only the latest is handed over
    bool m_reading = false;
    std::vector<std::function<void()>> m_after;
    // Last, so that a read still running ends before the holder it would call is gone.
    BackgroundJob m_job{BackgroundJob::Replacing::LeavesTheOldToEnd};
};
