/*
 * Covers the item list from single value formatting up to the status a remote monitor shows.
 * Delivered changes land in the item cache, and each tick of the list compares the cache with its
 * rows and returns the indexes of the rows it updated. The second argument of a tick tells whether
 * the link is up; when it changes, the whole list is shown anew. Rows carry the item index, so row
 * 12 shows item 12, and the remote list adds the items 117 to 127.
 */
#include "monitor/model/link/ItemListRefresh.h"

#include "MonitorFakes.h"

#include <gtest/gtest.h>

namespace {

MonitorState remoteModeState()
{
    MonitorState state;
    state.CommMode = 1;
    return state;
}

// The monitor's link jobs in remote mode: Client3's group 0 feeds the item cache.
struct RemoteRig
{
    // The mode is already 1 when jobs, the last member, is built from this state. Members are
    // initialised in declaration order, so jobs must stay below everything it is given.
    MonitorState state = remoteModeState();
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    FakeHostCheck network;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    MonitorJobs jobs{state,  scheduler, clock,         controller,  companion,
                     remote, network,   statusDisplay, linkDisplay, "10.0.0.5"};
};

TEST(ItemListRefresh, RowsShowTheirFormatAndTheQualityText)
{
    struct Case
    {
        int row;
        std::string value, shown;
    };
    // The row selects the number of decimals. 4.25 is exact in binary and is expected as 4.3, so
    // halves round up here instead of to the even digit. Exponents are written out, an empty text
    // counts as zero, and a text that is no number passes through unchanged.
    const Case cases[] = {
        {11, "4.25", "4.3"},          {12, "1.23456", "1.235"}, {14, "2.5e-6", "0.0000025"},
        {15, "12", "12.0"},           {22, "37.04", "37.0"},    {23, "55.556", "55.56"},
        {35, "1.2", "1.200"},         {38, "37.04", "37.0"},    {52, "2.5", "2.500"},
        {13, "7", "7"},               {24, "Deposit", "Deposit"}, {11, "", "0.0"},
        {23, "no signal", "no signal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemListRefresh::formatValue(c.row, c.value), c.shown) << c.row << " " << c.value;

    MonitorRig rig;
    rig.controller.connectToServer();
    ItemListRefresh list(false);
    EXPECT_EQ(list.rowCount(), 117);
    // The first tick fills every row.
    EXPECT_EQ(list.tick(rig.state.Items, true).size(), 117u);
    EXPECT_EQ(list.row(12).value, "0.000");
    rig.controller.deliverDataChange(0, 12, "1.5");
    rig.controller.deliverDataChange(0, 44, "True", ItemQuality::Bad);
    EXPECT_EQ(list.tick(rig.state.Items, true), (std::vector<int>{12, 44}));
    EXPECT_EQ(list.row(12).value, "1.500");
    EXPECT_EQ(list.row(12).quality, "Good limit ok");
    EXPECT_EQ(list.row(44).quality, "Bad comm failur");
    EXPECT_EQ(list.row(44).time.size(), 8u); // hh:mm:ss
    // The changed flags stay for their consumers.
    EXPECT_TRUE(rig.state.Items.ItemChanged[44]);
    EXPECT_TRUE(list.tick(rig.state.Items, true).empty());

    // The link lost: the values stay, marked as the last known ones, once; back, each row is
    // shown anew with the quality the server sends.
    EXPECT_EQ(list.tick(rig.state.Items, false).size(), 117u);
    EXPECT_EQ(list.row(12).value, "1.500");
    EXPECT_EQ(list.row(12).quality, "Bad last known");
    EXPECT_TRUE(list.tick(rig.state.Items, false).empty());
    rig.controller.deliverDataChange(0, 12, "1.75");
    // Just item 12 was delivered, yet all 117 rows come back, because each one still carries the
    // "Bad last known" mark.
    EXPECT_EQ(list.tick(rig.state.Items, true).size(), 117u);
    EXPECT_EQ(list.row(12).value, "1.750");
    EXPECT_EQ(list.row(12).quality, "Good limit ok");
    EXPECT_EQ(list.row(44).quality, "Bad comm failur");
}

TEST(ItemListRefresh, RunSheetTextSplitsAtTheRunNumber)
{
    std::string sheet, run;
    splitRunSheetText("AR-Coat  Run# 0042", sheet, run);
    EXPECT_EQ(sheet, "AR-Coat");
    EXPECT_EQ(run, "0042");
    // Without the run marker the whole text is the sheet name, and run must be emptied, since it
    // still holds "0042" from the call before.
    splitRunSheetText("AR2", sheet, run);
    EXPECT_EQ(sheet, "AR2");
    EXPECT_EQ(run, "");
    splitRunSheetText("X  Run# 12345678901234567890", sheet, run);
    // The run number is cut to 16 characters.
    EXPECT_EQ(run, "1234567890123456");
}

TEST(ItemListRefresh, ARemoteMonitorShowsTheMirroredRunAndItsButtons)
{
    RemoteRig rig;
    RecordingOpcClient& remote = rig.remote;
    MonitorState& state = rig.state;
    remote.connectToServer();
    ASSERT_TRUE(state.LinkLabelOn);
    ItemListRefresh list(true);
    EXPECT_EQ(list.rowCount(), 128);

    const std::pair<int, std::string> items[] = {
        {1, "Plant A"},     {2, "AR2"},           {6, "01.01.2026 10:11:12"}, {28, "True"},
        {29, "False"},      {30, "True"},         {117, "00:12:00"},         {118, "3"},
        {119, "2"},         {120, "SiO2"},        {121, "Deposit"},          {122, "00:01:00"},
        {123, "00:02:00"},  {124, "RESUME"},      {125, "2.0E-6"},           {126, "12.0"},
        {127, "0.0"}};
    // Nothing more is delivered after this loop, so later changes of the status come from the
    // ticks and calls below, which work from the cached items.
    for (const auto& [index, text] : items)
        remote.deliverDataChange(0, index, text);
    list.tick(state.Items, true);
    // This is a reference into the list, so the checks further down see the status as each later
    // tick leaves it.
    const RemoteRunStatus& s = list.remoteStatus();
    EXPECT_EQ(s.runSheet, "AR2");
    EXPECT_EQ(s.runNumber, "");
    EXPECT_EQ(s.plantName, "Plant A");
    // The time of day is taken from item 6, with the date cut off.
    EXPECT_EQ(s.remoteTime, "10:11:12");
    EXPECT_EQ(s.panels, (std::array<std::string, 7>{"00:12:00", "3", "2", "SiO2", "Deposit", "00:01:00",
                                                    "00:02:00"}));
    EXPECT_EQ(s.startCaption, "RESUME");
    EXPECT_EQ(s.pressure, "2.0E-6");
    EXPECT_EQ(s.gas1, "12.0");
    EXPECT_EQ(s.buttonsEnabled, (std::array<bool, 3>{true, false, true}));

    // After a press the buttons keep their state for eight ticks.
    list.remoteCommandSent();
    for (int tick = 0; tick < 8; ++tick) {
        list.tick(state.Items, true);
        EXPECT_EQ(s.buttonsEnabled, (std::array<bool, 3>{false, false, false})) << tick;
    }
    // The ninth tick follows items 28 to 30 again, which still read True, False, True.
    list.tick(state.Items, true);
    EXPECT_EQ(s.buttonsEnabled, (std::array<bool, 3>{true, false, true}));

    // Commands that cannot be sent are not offered, whatever the driving monitor allows, and the
    // status says why until the block is lifted.
    list.setCommandBlock("read only");
    list.tick(state.Items, true);
    EXPECT_EQ(s.buttonsEnabled, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(s.commandBlock, "read only");
    list.setCommandBlock("");
    list.tick(state.Items, true);
    EXPECT_EQ(s.buttonsEnabled, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(s.commandBlock, "");

    // The link down: blanks, "START" and no buttons.
    list.tick(state.Items, false);
    EXPECT_TRUE(s.blank);
    EXPECT_EQ(s.panels[0], " ");
    EXPECT_EQ(s.startCaption, "START");
    EXPECT_EQ(s.buttonsEnabled, (std::array<bool, 3>{false, false, false}));
}

} // namespace
