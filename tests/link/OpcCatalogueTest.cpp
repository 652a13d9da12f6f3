/*
 * Checks the catalogue of OPC items from four sides: the size and settings of the groups, literal
 * IDs at chosen positions, the way back from an ID to its index, and the named constants that
 * stand for positions. The tables with plain numbers notice a shifted list even if the constants
 * were shifted with it; the table with constants notices a constant that no longer fits the list.
 * The tests share no state of their own and can run in any order. A deliberate change to a list
 * needs the matching rows here changed too.
 */
#include "link/OpcCatalogue.h"

#include "link/ControllerItems.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The expected definition of one group, looked up by client kind and group number.
struct GroupCase
{
    OpcClientKind kind;
    // Used twice: as the position in the client's list of groups and as the number the group found
    // there must carry.
    int group;
    // This also fixes the highest valid index: 117 items are numbered 0 to 116.
    std::size_t items;
    // In milliseconds. Zero is a value in the table too, for group 1 of the remote client.
    int rateMs;
    // The state in the definition, not that of a running client: the remote client's group 0 is
    // false here, and a client has to call setActive(true) to change that.
    bool active;
    // An empty string, not null, where the group names no handler.
    const char* handler;
};

TEST(OpcCatalogue, GroupsHaveTheirCountsRatesAndHandlers)
{
    // The 12 rows are the 7, 3 and 2 groups counted after the loop, so each group has its row.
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
        // The expectations below are the same lines for every row, so a failure needs the client
        // and group to tell which row it came from.
        SCOPED_TRACE(opcClientDefinition(c.kind).name + " group " + std::to_string(c.group));
        // at() throws when the client has fewer groups than the row asks for, which fails the test
        // instead of reading past the end.
        const auto& g = opcClientDefinition(c.kind).groups.at(static_cast<std::size_t>(c.group));
        // The group was picked by position alone, so this shows that the list is in the order of
        // the group numbers.
        EXPECT_EQ(g.number, c.group);
        EXPECT_EQ(g.itemIds.size(), c.items);
        EXPECT_EQ(g.updateRateMs, c.rateMs);
        EXPECT_EQ(g.activeAtDesign, c.active);
        EXPECT_EQ(g.dataChangeHandler, c.handler);
    }
    // The loop cannot notice a group added without a row. An eighth controller group would pass
    // every row above and fail here.
    EXPECT_EQ(opcClientDefinition(OpcClientKind::Controller).groups.size(), 7u);
    EXPECT_EQ(opcClientDefinition(OpcClientKind::Companion).groups.size(), 3u);
    EXPECT_EQ(opcClientDefinition(OpcClientKind::Remote).groups.size(), 2u);
}

// One literal ID and the place it must have. The group belongs to the key, since an ID can stand
// in two groups: "VCX-20.String.Last I/O Assignment" is at 3 in the controller's group 0 and at 64
// in its group 1.
struct ItemCase
{
    OpcClientKind kind;
    int group;
    // Counts from 0 within the group.
    int index;
    const char* id;
};

// IDs copied from the item lists as written, including the ones at the ends of numbered runs.
TEST(OpcCatalogue, ItemsSitAtTheirIndices)
{
    // Rows at both ends of a run reveal an entry lost or added between them: OUT 1 at 54 and OUT
    // 32 at 85 are 31 apart, as 32 outputs require, and IN 1 follows directly at 86. Rows at a
    // group's last index, such as 116 of 117 items or 62 of 63, tie the ID to the count checked in
    // the test before.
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
        // at() takes an unsigned index. A negative one would turn into a huge number and throw,
        // not read in front of the list.
        EXPECT_EQ(opcGroupItems(c.kind, c.group).at(static_cast<std::size_t>(c.index)), c.id);
    }
}

// The lookup compares the whole text and answers -1 for an ID the group does not list, so a caller
// has to test for -1 before using the result as an index.
TEST(OpcCatalogue, ItemIdsMatchExactly)
{
    EXPECT_EQ(opcItemIndex(OpcClientKind::Controller, 0, "VCX-20.Flag.Remote-START"), 28);
    // A space in place of the hyphen is another ID.
    EXPECT_EQ(opcItemIndex(OpcClientKind::Controller, 0, "VCX-20.Flag.Remote START"), -1);
    // Upper and lower case count as well.
    EXPECT_EQ(opcItemIndex(OpcClientKind::Controller, 0, "vcx-20.flag.remote-start"), -1);
    // The companion's list has the space where the controller's has the hyphen, both at 28, and no
    // "VCX-20." in front. A lenient match would hide that an ID was looked up for the wrong
    // client.
    EXPECT_EQ(opcItemIndex(OpcClientKind::Companion, 0, "Flag.Remote START"), 28);
    // The remote client has groups 0 and 1, so 2 is the first number past the end. The call throws
    // and does not return an empty list.
    EXPECT_THROW(opcGroupItems(OpcClientKind::Remote, 2), std::out_of_range);

    // Within one group every ID is listed once; the client's items of one group never repeat.
    for (auto kind : {OpcClientKind::Controller, OpcClientKind::Companion, OpcClientKind::Remote})
        for (const auto& g : opcClientDefinition(kind).groups)
            EXPECT_EQ(std::set<std::string>(g.itemIds.begin(), g.itemIds.end()).size(), g.itemIds.size());
}

// Each named item is the controller's item of that name; a numbered run's first name counts on.
TEST(OpcCatalogue, NamedItemsAreTheListedOnes)
{
    using namespace ControllerGroup;
    // Joins a group constant and an item constant to the literal ID. Where only the first item of
    // a run has a name, the row adds an offset that counts from 0: kFirstOutput + 31 is OUT 32,
    // and kFirstRelay + 14 is REL 15. Taking the far end of a run checks that its items lie
    // without a gap after the first.
    const struct
    {
        // An item constant means something only together with its own group: StatusItem and
        // LayerItem each have a kLayerEnd, and each is looked up in its own list.
        int group;
        // A plain int, so that constants from the different item sets and sums such as
        // kFirstSourceRate + 2 fit into one table.
        int index;
        const char* id;
    } cases[] = {
        {kStatus, StatusItem::kFirmwareVersion, "VCX-20.String.VCX-20 Firmware Version"},
        {kStatus, StatusItem::kCoatingPlantName, "VCX-20.String.Coating Plant Name"},
        {kStatus, StatusItem::kLastRunSheet, "VCX-20.String.Last Process Run Sheet"},
        {kStatus, StatusItem::kLastIoAssignment, "VCX-20.String.Last I/O Assignment"},
        {kStatus, StatusItem::kLastSourceSensorConfig, "VCX-20.String.Last Source/Sensor/OM Config"},
        {kStatus, StatusItem::kHeartbeat, "VCX-20.Counter.COMM-VCX-20"},
        {kStatus, StatusItem::kFirstXtalRawFreq + 3, "VCX-20.String.Xtal-4 RawFreq"},
        {kStatus, StatusItem::kRateMeasured, "VCX-20.Float.Rate Measured (A/s)"},
        {kStatus, StatusItem::kThicknessMeasured, "VCX-20.Float.Thickness Measured (kA)"},
        {kStatus, StatusItem::kSelectManual, "VCX-20.Flag.Select Manual"},
        {kStatus, StatusItem::kChamberPressure, "VCX-20.Float.Chamber Pressure"},
        {kStatus, StatusItem::kGas1FlowMeasured, "VCX-20.Float.Gas 1 Flow Measured"},
        {kStatus, StatusItem::kGas2FlowMeasured, "VCX-20.Float.Gas 2 Flow Measured"},
        {kStatus, StatusItem::kFirstSourceRate + 2, "VCX-20.Float.Source Z Rate Measured (A/s)"},
        {kStatus, StatusItem::kFirstSourcePower, "VCX-20.Float.Source X Power (%)"},
        {kStatus, StatusItem::kOmSignal, "VCX-20.Float.OM Signal"},
        {kStatus, StatusItem::kDmState, "VCX-20.String.DM-State"},
        {kStatus, StatusItem::kDepositTimer, "VCX-20.Timer.Deposit"},
        {kStatus, StatusItem::kMonitorProcessStopped, "VCX-20.Flag.Stravu Process Stopped"},
        {kStatus, StatusItem::kControllerProcessStopped, "VCX-20.Flag.VCX-20 Process Stopped"},
        {kStatus, StatusItem::kRemoteStart, "VCX-20.Flag.Remote-START"},
        {kStatus, StatusItem::kRemoteReset, "VCX-20.Flag.Remote-RESET"},
        {kStatus, StatusItem::kRemoteStop, "VCX-20.Flag.Remote-STOP"},
        {kStatus, StatusItem::kFirstLastLayer, "VCX-20.String.MRLD Layer Material"},
        {kStatus, StatusItem::kFirstLastLayer + 8, "VCX-20.String.MRLD Xtal RawFreq (Hz)"},
        {kStatus, StatusItem::kDisturbance, "VCX-20.Flag.Disturbance"},
        {kStatus, StatusItem::kProcessRunning, "VCX-20.Flag.Process IS Running"},
        {kStatus, StatusItem::kSimulation, "VCX-20.Flag.Simulation"},
        {kStatus, StatusItem::kSpareFlag, "VCX-20.Flag.Spare-Flag-1"},
        {kStatus, StatusItem::kLayerEnd, "VCX-20.Flag.Layer END"},
        {kStatus, StatusItem::kFirstXtalPosition + 3, "VCX-20.Number.Xtal 4 ACT POS"},
        {kStatus, StatusItem::kFirstSourcePosition + 2, "VCX-20.Number.Source Z ACT POS"},
        {kStatus, StatusItem::kFirstGasControl + 1, "VCX-20.Float.Gas 2 Control (Volt)"},
        {kStatus, StatusItem::kFirstOutput + 31, "VCX-20.Output.OUT 32"},
        {kStatus, StatusItem::kFirstInput + 15, "VCX-20.Input.IN 16"},
        {kStatus, StatusItem::kFirstRelay + 14, "VCX-20.Output.REL 15"},
        {kMachine, MachineItem::kFirstSensorType, "VCX-20.Number.Sensor 1 Type"},
        {kMachine, MachineItem::kFirstSensorType + 3, "VCX-20.Number.Sensor 4 Type"},
        {kLayer, LayerItem::kLayerMaterial, "VCX-20.String.Layer Material"},
        {kLayer, LayerItem::kLayerEnd, "VCX-20.Flag.Layer END"},
        {kLayer, LayerItem::kInitialThickness, "VCX-20.Float.Initial Thickness (kA)"},
        {kLayer, LayerItem::kThicknessTarget, "VCX-20.Float.Thickness Target (kA)"},
        {kLayer, LayerItem::kDeltaThickness, "VCX-20.Float.Delta Thickness (kA)"},
        {kLayer, LayerItem::kThicknessMeasured, "VCX-20.Float.Thickness Measured (kA)"},
        {kLayer, LayerItem::kTermination, "VCX-20.String.Termination"},
        {kLayer, LayerItem::kAutoDeposition, "VCX-20.Flag.AUTO-Deposition"},
        {kLayer, LayerItem::kFirstMaterial, "VCX-20.Number.FIRST Material"},
        {kLayer, LayerItem::kUploadMaterialData, "VCX-20.Flag.Upload Material Data"},
        {kSecondMaterial, CoMaterialItem::kLayerMaterial, "VCX-20.String.Layer Material - M2"},
        {kSecondMaterial, CoMaterialItem::kIdlePower, "VCX-20.Float.Idle Power (%) - M2"},
        {kSecondMaterial, CoMaterialItem::kMaterialNumber, "VCX-20.Number.SECOND Material"},
        {kThirdMaterial, CoMaterialItem::kMaterialNumber, "VCX-20.Number.THIRD Material"},
        {kManual, ManualItem::kSelectManual, "VCX-20.Flag.Select Manual"},
        {kManual, ManualItem::kPowerOnOff, "VCX-20.Flag.Power ON/OFF"},
        {kManual, ManualItem::kEnableGas, "VCX-20.Flag.Enable Gas"},
        {kManual, ManualItem::kZeroThickness, "VCX-20.Flag.ZERO Thickness"},
        {kManual, ManualItem::kInitialThickness, "VCX-20.Float.Initial Thickness (kA)"},
        {kManual, ManualItem::kPowerRequest, "VCX-20.Float.Power Request (%)"},
        {kManual, ManualItem::kFirstGoToSensor + 3, "VCX-20.Flag.GoTo Sensor 4 MANUAL"},
        {kManual, ManualItem::kResetAlarm, "VCX-20.Flag.Reset Alarm"},
        {kManual, ManualItem::kFirstSourceShutter + 5, "VCX-20.Flag.Source 6 Shutter"},
        {kManual, ManualItem::kProcessStart, "VCX-20.Flag.Process Start"},
        {kManual, ManualItem::kProcessEnd, "VCX-20.Flag.Process End"},
        {kManual, ManualItem::kSystem1, "VCX-20.Number.System 1"},
        {kManual, ManualItem::kThicknessXtal, "VCX-20.Number.CD Thickness Xtal"},
        {kManual, ManualItem::kFirstRateXtal + 2, "VCX-20.Number.TM Rate Xtal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The client is fixed, because the constants in this table are positions in the
        // controller's lists.
        EXPECT_EQ(opcGroupItems(OpcClientKind::Controller, c.group).at(static_cast<std::size_t>(c.index)),
                  c.id);
    }
    // The constant for the last item plus one must be the size of the group, so nothing can be
    // appended to the list without failing here: index 62 gives 63 items. The 1u makes the sum
    // unsigned, like the size it is compared with.
    EXPECT_EQ(opcGroupItems(OpcClientKind::Controller, kLayer).size(), LayerItem::kUploadMaterialData + 1u);
    // The same for a group of a further material, where index 16 gives 17 items. The third
    // material's group is not measured here; its 17 items are counted in the first test.
    EXPECT_EQ(opcGroupItems(OpcClientKind::Controller, kSecondMaterial).size(),
              CoMaterialItem::kMaterialNumber + 1u);
}

} // namespace
