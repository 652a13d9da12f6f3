// One job at a time on a thread of its own: a new job or a cancel stops the running one before it
// delivers, and progress reaches the caller once per new text.
#include "common/BackgroundJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Work that reports `texts`, says it has, then runs until it is cancelled and reports once more.
auto untilCancelled(std::vector<std::string> texts, std::promise<void>& reported, std::atomic<bool>& finished)
{
    return [texts = std::move(texts), &reported, &finished](Progress& progress) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            progress.report(static_cast<int>(i) + 1, 0, texts[i]);
        reported.set_value();
        while (!progress.cancelRequested())
            std::this_thread::yield();
        progress.report(0, 0, "after the cancel");
        finished = true;
        return 1;
    };
}

TEST(BackgroundJob, ANewJobOrACancelStopsTheRunningOneBeforeItDelivers)
{
    std::mutex lock;
    std::vector<std::string> texts;
    std::vector<int> delivered;
    const auto progressText = [&](const std::string& text) {
        const std::lock_guard guard(lock);
        texts.push_back(text);
    };
    const auto done = [&](int outcome) {
        const std::lock_guard guard(lock);
        delivered.push_back(outcome);
    };

    BackgroundJob job;
    std::promise<void> reported;
    std::atomic<bool> finished = false;
    job.start(untilCancelled({"1 KB", "1 KB", "2 KB", "2 KB", "3 KB"}, reported, finished), done,
              progressText);
    reported.get_future().wait();

    // The second job waits for the first to stop; the first delivers nothing.
    std::promise<int> second;
    job.start([](Progress&) { return 2; }, [&](int outcome) { second.set_value(outcome); });
    EXPECT_TRUE(finished);
    auto secondOutcome = second.get_future();
    ASSERT_EQ(secondOutcome.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(secondOutcome.get(), 2);

    // A cancel, and the end of the holder, wait for the job and drop its outcome too.
    std::promise<void> reportedAgain;
    finished = false;
    job.start(untilCancelled({}, reportedAgain, finished), done, progressText);
    reportedAgain.get_future().wait();
    job.cancel();
    EXPECT_TRUE(finished);
    {
        BackgroundJob ending;
        std::promise<void> reportedLast;
        finished = false;
        ending.start(untilCancelled({}, reportedLast, finished), done);
        reportedLast.get_future().wait();
    }
    EXPECT_TRUE(finished);

    const std::lock_guard guard(lock);
    EXPECT_EQ(texts, (std::vector<std::string>{"1 KB", "2 KB", "3 KB"}));
    EXPECT_TRUE(delivered.empty());
}

} // namespace

// A holder that leaves the old job to end: a new job starts while the replaced one still runs (the
// window never waits for it), the replaced one delivers nothing, and the holder's end waits for
// both; the steps reach the caller once per new step.
TEST(BackgroundJob, LeftToEndTheReplacedJobRunsOnUnwaitedAndDeliversNothing)
{
    std::mutex lock;
    std::vector<int> delivered;
    std::vector<int> steps;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> oldEnded = false;
    {
        BackgroundJob job(BackgroundJob::Replacing::LeavesTheOldToEnd);
        std::promise<void> started;
        job.startCounting(
            [&](Progress& progress) {
                for (const int step : {1, 1, 2})
                    progress.report(step, 3);
                started.set_value();
                released.wait(); // deaf to the cancel until let go
                oldEnded = true;
                return 1;
            },
            [&](int outcome) {
                const std::lock_guard guard(lock);
                delivered.push_back(outcome);
            },
            [&](int step, int) {
                const std::lock_guard guard(lock);
                steps.push_back(step);
            });
        started.get_future().wait();
        std::promise<int> second;
        job.start([](Progress&) { return 2; }, [&](int outcome) { second.set_value(outcome); });
        auto secondOutcome = second.get_future();
        const bool ready = secondOutcome.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        EXPECT_TRUE(ready);
        EXPECT_FALSE(oldEnded); // the second job ran while the first still did
        release.set_value();
        if (ready)
            EXPECT_EQ(secondOutcome.get(), 2);
    }
    EXPECT_TRUE(oldEnded);
    const std::lock_guard guard(lock);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
}
