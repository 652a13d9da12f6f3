#include "common/Progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A computation as the program's long runs are written: checks for cancel before each step and
// reports after it. Returns the steps it did.
int runSteps(Progress& progress, int total)
{
    int done = 0;
    for (int step = 1; step <= total; ++step) {
        if (progress.cancelRequested())
            break;
        ++done;
        progress.report(step, total, "step " + std::to_string(step));
    }
    return done;
}

} // namespace

TEST(ProgressTest, ListenerSeesEveryReportAndPollInOrder)
{
    std::vector<Progress::Value> seen;
    Progress progress([&](const Progress::Value& v) { seen.push_back(v); });
    EXPECT_EQ(runSteps(progress, 3), 3);
    progress.poll();
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].step, i + 1);
        EXPECT_EQ(seen[i].total, 3);
        EXPECT_EQ(seen[i].text, "step " + std::to_string(i + 1));
    }
    // A poll repeats the last value.
    EXPECT_EQ(seen[3].step, 3);
    EXPECT_EQ(seen[3].text, "step 3");
    // A report without text does not keep the old one.
    progress.report(4, 0);
    EXPECT_EQ(progress.value().text, "");
    EXPECT_EQ(progress.value().total, 0);
}

TEST(ProgressTest, CancelFromTheListenerStopsBeforeTheNextStep)
{
    // Cancel asked while step k is reported: the run ends with k steps done.
    for (int k : {1, 4, 10}) {
        Progress progress;
        progress.setListener([&](const Progress::Value& v) {
            if (v.step == k)
                progress.requestCancel();
        });
        EXPECT_EQ(runSteps(progress, 10), k) << "cancel at " << k;
        EXPECT_TRUE(progress.cancelRequested());
    }
}

TEST(ProgressTest, ResetClearsTheRequestAndTheValueForTheNextRun)
{
    Progress progress;
    progress.report(5, 9, "busy");
    progress.requestCancel();
    EXPECT_EQ(runSteps(progress, 3), 0);
    progress.reset();
    EXPECT_FALSE(progress.cancelRequested());
    EXPECT_EQ(progress.value().step, 0);
    EXPECT_EQ(progress.value().text, "");
    // Without a listener the run goes through.
    EXPECT_EQ(runSteps(progress, 3), 3);
}
