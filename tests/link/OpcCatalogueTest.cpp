#include "link/OpcCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct GroupCase
{
    OpcClientKind kind;
    int group;
    std::size_t items;
    int rateMs;
    bool active;
    const char* handler;
};

TEST(OpcCatalogue, GroupsHaveTheirCountsRatesAndHandlers)
{
    const GroupCase cases[] = {
        {OpcClientKind::Controller, 0, 117, 300, true, "ClientGroups0DataChange"},
        {OpcClientKind::Controller, 1, 65, 2000, false, ""},
        {OpcClientKind::Controller, 2, 51, 2000, false, ""},
        {OpcClientKind::Controller, 3, 63, 2000, false, ""},
        {OpcClientKind::Controller, 4, 17, 2000, false, ""},
        {OpcClientKind::Controller, 5, 17, 2000, false, ""},
        {OpcClientKind::Controller, 6, 70, 2000, false, ""},
        {OpcClientKind::Companion, 0, 131, 500, true, ""},
        {OpcClientKind::Companion, 1, 3, 300, true, "Client2Groups1DataChange"},
        {OpcClientKind::Companion, 2, 1, 300, true, ""},
        {OpcClientKind::Remote, 0, 128, 500, false, "Client3Groups0DataChange"},
        {OpcClientKind::Remote, 1, 3, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(opcClientDefinition(c.kind).name + " group " + std::to_string(c.group));
        const auto& g = opcClientDefinition(c.kind).groups.at(static_cast<std::size_t>(c.group));
        EXPECT_EQ(g.number, c.group);
        EXPECT_EQ(g.itemIds.size(), c.items);
        EXPECT_EQ(g.updateRateMs, c.rateMs);
        EXPECT_EQ(g.activeAtDesign, c.active);
        EXPECT_EQ(g.dataChangeHandler, c.handler);
    }
    EXPECT_EQ(opcClientDefinition(OpcClientKind::Controller).groups.size(), 7u);
    EXPECT_EQ(opcClientDefinition(OpcClientKind::Companion).groups.size(), 3u);
    EXPECT_EQ(opcClientDefinition(OpcClientKind::Remote).groups.size(), 2u);
}

struct ItemCase
{
    OpcClientKind kind;
    int group;
    int index;
    const char* id;
};

// IDs copied from the item lists as written, including the ones at the ends of numbered runs.
TEST(OpcCatalogue, ItemsSitAtTheirIndices)
{
    const ItemCase cases[] = {
        {OpcClientKind::Controller, 0, 0, "VCX-20.String.VCX-20 Firmware Version"},
        {OpcClientKind::Controller, 0, 3, "VCX-20.String.Last I/O Assignment"},
        {OpcClientKind::Controller, 0, 5, "VCX-20.Counter.COMM-VCX-20"},
        {OpcClientKind::Controller, 0, 10, "VCX-20.String.Xtal-4 RawFreq"},
        {OpcClientKind::Controller, 0, 28, "VCX-20.Flag.Remote-START"},
        {OpcClientKind::Controller, 0, 41, "VCX-20.Flag.Process IS Running"},
        {OpcClientKind::Controller, 0, 48, "VCX-20.Number.Xtal 4 ACT POS"},
        {OpcClientKind::Controller, 0, 54, "VCX-20.Output.OUT 1"},
        {OpcClientKind::Controller, 0, 85, "VCX-20.Output.OUT 32"},
        {OpcClientKind::Controller, 0, 86, "VCX-20.Input.IN 1"},
        {OpcClientKind::Controller, 0, 104, "VCX-20.Output.REL 3"},
        {OpcClientKind::Controller, 0, 116, "VCX-20.Output.REL 15"},
        {OpcClientKind::Controller, 1, 50, "VCX-20.String.Relay-3"},
        {OpcClientKind::Controller, 1, 64, "VCX-20.String.Last I/O Assignment"},
        {OpcClientKind::Controller, 2, 35, "VCX-20.Number.Sensor 4 SOI Time (sec)"},
        {OpcClientKind::Controller, 2, 50, "VCX-20.Flag.Read Machine"},
        {OpcClientKind::Controller, 3, 29, "VCX-20.Number.Ramp 1 Time (sec)"},
        {OpcClientKind::Controller, 3, 38, "VCX-20.Number.Idle Ramp Time (sec)"},
        {OpcClientKind::Controller, 3, 55, "VCX-20.Float.Sensor 4 Tooling (%)"},
        {OpcClientKind::Controller, 3, 62, "VCX-20.Flag.Upload Material Data"},
        {OpcClientKind::Controller, 4, 14, "VCX-20.Float.Soak 3 Power (%) - M2"},
        {OpcClientKind::Controller, 5, 16, "VCX-20.Number.THIRD Material"},
        {OpcClientKind::Controller, 6, 14, "VCX-20.Flag.GoTo Sensor 4 MANUAL"},
        {OpcClientKind::Controller, 6, 33, "VCX-20.Flag.E-Gun 3 Sweep Control"},
        {OpcClientKind::Controller, 6, 45, "VCX-20.Flag.Source 2 Shutter"},
        {OpcClientKind::Controller, 6, 59, "VCX-20.Flag.Process Start"},
        {OpcClientKind::Controller, 6, 69, "VCX-20.Flag.Crucible M3 Manual"},
        {OpcClientKind::Companion, 0, 5, "Counter.COMM-VCX-20"},
        {OpcClientKind::Companion, 0, 6, "String.Date And Time"},
        {OpcClientKind::Companion, 0, 13, "Number.Layer Number"},
        {OpcClientKind::Companion, 0, 28, "Flag.Remote START"},
        {OpcClientKind::Companion, 0, 116, "Output.REL 15"},
        {OpcClientKind::Companion, 0, 124, "String.Remote START-RESUME"},
        {OpcClientKind::Companion, 0, 130, "Flag.REM-CL-STOP"},
        {OpcClientKind::Companion, 1, 2, "Flag.REM-CL-STOP"},
        {OpcClientKind::Companion, 2, 0, "Boolean.srvVCX20win"},
        {OpcClientKind::Remote, 0, 127, "String.Remote Gas2 Flow"},
        {OpcClientKind::Remote, 1, 0, "Flag.REM-CL-START"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(opcGroupItems(c.kind, c.group).at(static_cast<std::size_t>(c.index)), c.id);
    }
}

TEST(OpcCatalogue, ItemIdsMatchExactly)
{
    EXPECT_EQ(opcItemIndex(OpcClientKind::Controller, 0, "VCX-20.Flag.Remote-START"), 28);
    EXPECT_EQ(opcItemIndex(OpcClientKind::Controller, 0, "VCX-20.Flag.Remote START"), -1);
    EXPECT_EQ(opcItemIndex(OpcClientKind::Controller, 0, "vcx-20.flag.remote-start"), -1);
    EXPECT_EQ(opcItemIndex(OpcClientKind::Companion, 0, "Flag.Remote START"), 28);
    EXPECT_THROW(opcGroupItems(OpcClientKind::Remote, 2), std::out_of_range);

    // Within one group every ID is listed once; the client's items of one group never repeat.
    for (auto kind : {OpcClientKind::Controller, OpcClientKind::Companion, OpcClientKind::Remote})
        for (const auto& g : opcClientDefinition(kind).groups)
            EXPECT_EQ(std::set<std::string>(g.itemIds.begin(), g.itemIds.end()).size(), g.itemIds.size());
}

} // namespace
