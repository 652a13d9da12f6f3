/*
 * Checks how item changes travel from an OPC client into the shared item cache, and how writes,
 * reads and connection events pass through the clients. Recording clients stand in for the
 * servers: a test delivers a change on one of them and then reads the cache held in the monitor
 * state. The communication mode decides which client feeds the cache, the controller in local mode
 * (0) and the remote in remote mode (1), so it is set before the clients are set up and connected.
 */
#include "MonitorFakes.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/OpcQualityText.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

struct QualityCase
{
    int quality;
    const char* text;
};

TEST(OpcQualityText, BuildsTheTextFromQualitySubstatusAndLimit)
{
    // The byte splits into two quality bits, four substatus bits and two limit bits. For example
    // 86 is 01 0101 10: uncertain, substatus 5 (egu exceeded), limit high. A part without a text
    // is left out: 33 is 00 1000 01, whose substatus 8 has none, giving "Bad limit low", and 130
    // has the undefined quality 10, leaving "limit high".
    const QualityCase cases[] = {
        {24, "Bad comm failure limit ok"},
        {192, "Good limit ok"},
        {216, "Good local override limit ok"},
        {68, "Uncertain last usable limit ok"},
        {0, "Bad limit ok"},
        {7, "Bad Config error limit const"},
        {33, "Bad limit low"},
        {86, "Uncertain egu exceeded limit high"},
        {64, "Uncertain limit ok"},
        {130, "limit high"},
        {219, "Good local override limit const"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpcQualityText(static_cast<std::uint8_t>(c.quality)), c.text) << c.quality;
}

struct Clients : ClientsRig
{
    // Mode and host name go into the state before setUp, and the connections are made after it, so
    // the tests start with both clients already up.
    explicit Clients(int commMode)
    {
        state.CommMode = commMode;
        state.RemoteHostName = "coater-2";
        clients.setUp();
        controller.connectToServer();
        remote.connectToServer();
    }
};

TEST(ItemCache, StoresTheControllersChangesWithQualityAndTime)
{
    Clients c(0);
    ItemCache& cache = c.state.Items;
    // Before any delivery the items already hold a default of their own kind, "False" for a switch
    // and "0" for a number.
    EXPECT_EQ(cache.text(60), "False");
    EXPECT_EQ(cache.text(14), "0");

    c.controller.deliverDataChange(0, 14, "2047.5", ItemQuality::Bad);
    EXPECT_EQ(cache.ItemValues[14], "2047.5");
    EXPECT_EQ(cache.text(14), "2047.5");
    EXPECT_EQ(cache.ItemQualities[14], "Bad comm failur"); // cut to 15 characters
    EXPECT_EQ(cache.ItemTimes[14].size(), 8u);             // hh:mm:ss
    EXPECT_EQ(cache.ItemTimes[14][2], ':');

    // Two changes before a consumer runs: the second value, one changed flag.
    c.controller.deliverDataChange(0, 41, "True");
    c.controller.deliverDataChange(0, 41, "False");
    EXPECT_EQ(cache.text(41), "False");
    EXPECT_EQ(cache.ItemQualities[41], "Good limit ok");
    EXPECT_TRUE(cache.takeChanged(41));
    EXPECT_FALSE(cache.takeChanged(41));

    // Neighbouring items of other seconds and qualities keep their own texts.
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));
    // The first two times lie 999 ms apart within one second and must give equal texts; the third
    // starts the next second. Texts for quality and time must therefore follow each item's own
    // values, not those of the item stored before it.
    cache.store(20, "1", 192, t);
    cache.store(21, "2", 192, t + std::chrono::milliseconds(999));
    cache.store(22, "3", 68, t + std::chrono::seconds(1));
    EXPECT_EQ(cache.ItemTimes[20], cache.ItemTimes[21]);
    EXPECT_NE(cache.ItemTimes[21], cache.ItemTimes[22]);
    EXPECT_EQ(cache.ItemQualities[21], "Good limit ok");
    EXPECT_EQ(cache.ItemQualities[22], "Uncertain last ");

    // Only group 0 feeds the cache; the remote source does not in local mode.
    c.controller.deliverDataChange(1, 3, "IO stamp");
    c.remote.deliverDataChange(0, 3, "remote stamp");
    EXPECT_EQ(cache.text(3), "");
    EXPECT_EQ(c.controller.serverName(), kControllerServerName);
}

TEST(ItemCache, HoldsTheCompanionsTextsInRemoteMode)
{
    Clients c(1);
    EXPECT_EQ(c.remote.host(), "coater-2");
    c.remote.deliverDataChange(0, 6, "13.12.2026 04:10:00");
    c.remote.deliverDataChange(0, 13, "17");
    for (int i = 117; i <= 127; ++i)
        c.remote.deliverDataChange(0, i, "display " + std::to_string(i));
    // In remote mode the controller's item 13 must not overwrite the "17" that the remote
    // delivered under the same index.
    c.controller.deliverDataChange(0, 13, "True");
    const ItemCache& cache = c.state.Items;
    EXPECT_EQ(cache.text(6), "13.12.2026 04:10:00");
    EXPECT_EQ(cache.text(13), "17");
    for (int i = 117; i <= 127; ++i)
        EXPECT_EQ(cache.text(i), "display " + std::to_string(i));
    EXPECT_EQ(cache.text(128), "");
}

TEST(MonitorClients, WritesOnlyThroughConnectedGroupsAndLogsConnectionEvents)
{
    Clients c(0);
    // In local mode the link watchdog logs "Connected" once the link is up.
    EXPECT_TRUE(c.state.MsgLog.empty());
    EXPECT_TRUE(c.companion.isConnected()); // connected with the controller in local mode

    // While group 6 is disconnected a write is dropped, not queued: after the reconnect the list
    // holds just the one write made since.
    c.clients.disconnectGroup(6);
    c.clients.WriteGroupItem(6, 59, "1");
    EXPECT_TRUE(c.controller.writes().empty());
    std::vector<std::string> read;
    c.clients.onDeviceRead([&](int group, int index, const ItemReading& reading) {
        read.push_back(std::to_string(group) + "/" + std::to_string(index) + "=" + reading.value);
    });
    EXPECT_FALSE(c.clients.requestDeviceRead(6, 59));
    c.clients.connectGroup(6);
    c.clients.WriteGroupItem(6, 59, "1");
    EXPECT_EQ(c.controller.writes(), (std::vector<RecordingOpcClient::Write>{{6, 59, "1"}}));
    EXPECT_TRUE(c.clients.requestDeviceRead(6, 59));
    // One entry proves two things: the refused request produced no callback, and the accepted one
    // was answered before the call returned.
    EXPECT_EQ(read, (std::vector<std::string>{"6/59=1"}));

    c.controller.requestShutdown("maintenance");
    c.controller.dropConnection();
    // Locally the watchdog logs the loss; the event tells the companion server's window.
    ASSERT_EQ(c.state.MsgLog.size(), 1u);
    EXPECT_EQ(c.state.MsgLog[0], "Server shutdown required: maintenance");
    EXPECT_EQ(c.companion.value(2, 0), "2");
}

} // namespace
