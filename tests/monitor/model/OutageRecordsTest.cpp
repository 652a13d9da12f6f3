// The outage records' moves: which link record is due and under which layer, and the way on's
// life from the recovery's choice to the controller leaving its older state.
#include "monitor/model/OutageRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Link = OutageRecords::Link;
using Way = OutageRecords::Way;

// One sample of the event log: the link's state and the run's layer then.
struct Sample
{
    bool linked;
    int layer;
};

// What the link records of a sequence of samples are filed under (0 where none is due) and the
// state they leave.
std::vector<int> linkRecords(OutageRecords& outage, const std::vector<Sample>& samples, bool checkPending = false)
{
    std::vector<int> layers;
    for (const Sample& sample : samples)
        layers.push_back(sample.linked ? outage.linkUp(checkPending).value_or(0) : outage.linkDown(sample.layer));
    return layers;
}

} // namespace

TEST(OutageRecords, EachOutagesLinkRecordsTakeTheLayerRunningWhenTheLinkWent)
{
    struct Case
    {
        const char* what;
        std::vector<Sample> samples;
        bool checkPending;
        std::vector<int> layers;
        Link after;
    };
    const std::vector<Case> cases = {
        {"no outage", {{true, 2}, {true, 3}}, false, {0, 0}, Link::Quiet},
        {"lost in layer 2, the layer moving on meanwhile",
         {{false, 2}, {false, 3}, {true, 3}, {true, 3}},
         false,
         {2, 2, 2, 0},
         Link::Quiet},
        {"the link back goes on while the check is pending",
         {{false, 2}, {true, 3}, {true, 3}},
         true,
         {2, 2, 2},
         Link::Back},
        {"lost again after it came back: a new outage in the layer running then",
         {{false, 2}, {true, 2}, {false, 4}, {true, 4}},
         false,
         {2, 2, 4, 4},
         Link::Back},
    };
    for (const Case& c : cases) {
        OutageRecords outage;
        EXPECT_EQ(linkRecords(outage, c.samples, c.checkPending), c.layers) << c.what;
        EXPECT_EQ(outage.link(), c.after) << c.what;
    }
}

TEST(OutageRecords, TheWayIsRecordedOnceAndTheOlderStateHeldUntilTheControllerLeavesIt)
{
    OutageRecords outage;
    outage.linkDown(3);
    outage.linkUp(true);
    outage.checkBegun();
    EXPECT_FALSE(outage.olderState("End of Layer"));

    outage.wayTaken("Way On: End Layer at 1.200 kA", "End of Layer", 3, true);
    EXPECT_EQ(outage.way(), Way::Taken);
    EXPECT_TRUE(outage.olderState("End of Layer"));
    EXPECT_FALSE(outage.olderState("Deposit"));
    EXPECT_EQ(outage.recordWay(), 3);
    EXPECT_EQ(outage.way(), Way::Recorded);
    EXPECT_EQ(outage.wayText(), "Way On: End Layer at 1.200 kA");
    // The ended layer's own end is given once.
    EXPECT_TRUE(outage.takeEndedLayer());
    EXPECT_FALSE(outage.takeEndedLayer());
    outage.controllerMovedOn();
    EXPECT_EQ(outage.way(), Way::None);
    EXPECT_FALSE(outage.olderState("End of Layer"));
}

TEST(OutageRecords, AWayWithoutALinkRecordIsFiledUnderItsOwnLayer)
{
    OutageRecords outage;
    outage.wayTaken("Way On: Next Layer", "Process Stopped", 5, true);
    EXPECT_EQ(outage.recordWay(), 5);
    // A controller that reported no state when the way was taken has no older state to hold.
    outage.wayTaken("Way On: Next Layer", "", 5, true);
    EXPECT_FALSE(outage.olderState(""));
}

// A second outage while the first way's older state is still held: its way is a new record, and
// leaving the run forgets every outage.
TEST(OutageRecords, ANewCheckEndsTheEarlierWayAndLeavingTheRunForgetsAll)
{
    OutageRecords outage;
    outage.linkDown(2);
    outage.wayTaken("Way On: Resume at 0.100 kA", "Process Stopped", 2, false);
    outage.recordWay();
    outage.checkBegun();
    EXPECT_EQ(outage.way(), Way::None);
    outage.wayTaken("Way On: Resume at 0.200 kA", "Process Stopped", 2, false);
    EXPECT_EQ(outage.way(), Way::Taken);

    outage.runLeft();
    EXPECT_EQ(outage.link(), Link::Quiet);
    EXPECT_EQ(outage.way(), Way::None);
    EXPECT_FALSE(outage.takeEndedLayer());
    // No outage's layer is left for the next run's way.
    outage.wayTaken("Way On: Next Layer", "Process Stopped", 4, true);
    EXPECT_EQ(outage.recordWay(), 4);
}

// A new loss before the way that ended a layer got its records (the link went again at once): the
// way's record and the layer's one "End of Layer" are still due once the link is back.
TEST(OutageRecords, ANewCheckKeepsTheRecordsAnEarlierWayStillOwes)
{
    for (const bool recordedFirst : {false, true}) {
        SCOPED_TRACE(recordedFirst ? "the way recorded before the loss" : "the way not yet recorded");
        OutageRecords outage;
        outage.linkDown(3);
        outage.linkUp(true);
        outage.wayTaken("Way On: End Layer at 0.308 kA", "Process Stopped", 3, true);
        if (recordedFirst)
            EXPECT_EQ(outage.recordWay(), 3);
        outage.linkDown(4);
        outage.checkBegun();
        EXPECT_FALSE(outage.olderState("Process Stopped"));
        outage.linkUp(false);
        EXPECT_EQ(outage.way(), recordedFirst ? Way::Recorded : Way::Taken);
        if (!recordedFirst)
            outage.recordWay();
        EXPECT_EQ(outage.wayLayer(), 3);
        EXPECT_TRUE(outage.takeEndedLayer());
        EXPECT_FALSE(outage.takeEndedLayer());
    }
}
