#include "monitor/model/run/StopTakenCheck.h"

#include "link/ControllerItems.h"
#include "monitor/model/ItemCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct Report
{
    const char* state;
    long long depositTimerMs;
};

void store(ItemCache& items, const Report& r)
{
    const auto now = std::chrono::system_clock::now();
    items.store(StatusItem::kDmState, r.state, 192, now);
    items.store(StatusItem::kDepositTimer, std::to_string(r.depositTimerMs), 192, now);
}

// The controller's reports after a STOP's writes went through, each looked at as it comes: a
// deposit that runs on by the bound of the controller's own clock past its first report since the
// writes is a STOP not taken; a stop, a report that crossed the writes, a deposit short of the
// bound are not. A controller that stopped and came back depositing (a restart from an older
// state), or whose clock starts anew, is judged from its first deposit report after that.
TEST(StopTakenCheck, ADepositPastTheBoundOfTheControllersOwnClockIsAStopNotTaken)
{
    const long long bound = StopTakenCheck::kStopTakenWithin.count();
    const struct
    {
        const char* name;
        std::vector<Report> reports;
        bool notTaken;
    } cases[] = {
        {"stopped", {{"Process Stopped", 1000}, {"Process Stopped", 1000}}, false},
        {"a report that crossed the writes, then stopped", {{"Deposit", 1000}, {"Process Stopped", 1200}}, false},
        {"deposits on past the bound", {{"Deposit", 1000}, {"Deposit", 3000}, {"Deposit", 1000 + bound}}, true},
        {"deposits on short of the bound", {{"Deposit", 1000}, {"Deposit", 1000 + bound - 1}}, false},
        {"stopped, then depositing from an older state",
         {{"Deposit", 1000}, {"Process Stopped", 1200}, {"Deposit", 300}, {"Deposit", 300 + bound - 1}},
         false},
        {"stopped, then depositing from an older state past the bound",
         {{"Process Stopped", 1200}, {"Deposit", 300}, {"Deposit", 300 + bound}},
         true},
        {"its deposit clock starts anew", {{"Deposit", 9000}, {"Deposit", 500}, {"Deposit", 500 + bound - 1}}, false},
        {"its deposit clock starts anew past the bound", {{"Deposit", 9000}, {"Deposit", 500}, {"Deposit", 500 + bound}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemCache items;
        store(items, {"Deposit", 0});
        StopTakenCheck check;
        check.stopWritten(items);
        bool notTaken = false;
        for (const Report& r : c.reports) {
            EXPECT_FALSE(notTaken) << "judged before the last report";
            store(items, r);
            notTaken = check.depositedPastStop(items);
        }
        EXPECT_EQ(notTaken, c.notTaken);
    }
}

// Only what the controller reports after the writes counts: its last report before them, however
// far its deposit clock stood, is not looked at; nor is anything once the check is forgotten.
TEST(StopTakenCheck, ReportsBeforeTheWritesAndAfterTheCheckIsForgottenAreNotJudged)
{
    ItemCache items;
    StopTakenCheck check;
    store(items, {"Deposit", 1000});
    EXPECT_FALSE(check.depositedPastStop(items));
    store(items, {"Deposit", 1000 + 2 * StopTakenCheck::kStopTakenWithin.count()});
    check.stopWritten(items);
    EXPECT_FALSE(check.depositedPastStop(items));
    store(items, {"Deposit", 1000 + 2 * StopTakenCheck::kStopTakenWithin.count()});
    EXPECT_FALSE(check.depositedPastStop(items));
    check.forget();
    store(items, {"Deposit", 1000 + 4 * StopTakenCheck::kStopTakenWithin.count()});
    EXPECT_FALSE(check.depositedPastStop(items));
}

} // namespace
