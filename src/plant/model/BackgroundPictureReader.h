#pragma once

#include "plant/model/MachinePictureFile.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

// Reads and decodes one picture at a time on a thread of its own, so that a large or slow picture
// never holds the caller's thread. A new read cancels the one running; a cancelled read delivers
// nothing. Both callbacks run on the reading thread: the caller hands them on to its own thread.
class BackgroundPictureReader
{
public:
    // The share of the work done, in per mille.
    using ProgressCallback = std::function<void(int perMille)>;
    using DoneCallback = std::function<void(MachinePictureFile)>;

    BackgroundPictureReader() = default;
    // Cancels a running read and waits for its thread, which stops within one row of the picture.
    ~BackgroundPictureReader();
    BackgroundPictureReader(const BackgroundPictureReader&) = delete;
    BackgroundPictureReader& operator=(const BackgroundPictureReader&) = delete;

    // Starts reading `path`, cancelling a read still running.
    void read(const std::string& path, ProgressCallback progress, DoneCallback done);
    // Cancels the running read, if any; its done callback is not called.
    void cancel();

private:
    struct Job;
    void stop();

    std::shared_ptr<Job> m_job;
    std::thread m_thread;
};
