/*
 * Builds the ordered item lists of the three OPC clients and answers lookups by client, group and
 * index. Small helpers append literal or numbered IDs to one list per group, the builders combine
 * these lists into client definitions, and the first lookup builds and keeps them. An index is
 * just a place in a list, so inserting, removing or moving an entry shifts the items after it. The
 * companion's run-state list is derived from controller group 0 by position, and the remote's from
 * the companion's, so a change to that group must be carried through both.
 */
#include "link/OpcCatalogue.h"

#include <stdexcept>
#include <string_view>

namespace {

using Items = std::vector<std::string>;

// Appends prefix + n + suffix for n = first..last.
void addNumbered(Items& items, std::string_view prefix, int first, int last, std::string_view suffix = {})
{
    // Both ends are included and numbers get no leading zeros: 1 to 4 gives four items. Nothing is
    // added when last is below first.
    for (int n = first; n <= last; ++n)
        items.push_back(std::string(prefix) + std::to_string(n) + std::string(suffix));
}

void addAll(Items& items, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
        items.emplace_back(id);
}

// Gives 117 items, indexes 0 to 116. The companion's mirror replaces entries 6, 13 and 28 to 30 by
// position and appends after 116, so the order and the count both matter outside this function.
Items controllerGroup0()
{
    Items g;
    addAll(g, {"VCX-20.String.VCX-20 Firmware Version", "VCX-20.String.Coating Plant Name",
               "VCX-20.String.Last Process Run Sheet", "VCX-20.String.Last I/O Assignment",
               "VCX-20.String.Last Source/Sensor/OM Config", "VCX-20.Counter.COMM-VCX-20",
               "VCX-20.Float.Spare-Float-1"});
    // These take indexes 7 to 10, so the block below starts at 11 and ends with "Layer END" at 44.
    addNumbered(g, "VCX-20.String.Xtal-", 1, 4, " RawFreq");
    addAll(g, {"VCX-20.Float.Rate Measured (A/s)",
               "VCX-20.Float.Thickness Measured (kA)",
               "VCX-20.Flag.Select Manual",
               "VCX-20.Float.Chamber Pressure",
               "VCX-20.Float.Gas 1 Flow Measured",
               "VCX-20.Float.Gas 2 Flow Measured",
               "VCX-20.Float.Source X Rate Measured (A/s)",
               "VCX-20.Float.Source Y Rate Measured (A/s)",
               "VCX-20.Float.Source Z Rate Measured (A/s)",
               "VCX-20.Float.Source X Power (%)",
               "VCX-20.Float.Source Y Power (%)",
               "VCX-20.Float.Source Z Power (%)",
               "VCX-20.Float.OM Signal",
               "VCX-20.String.DM-State",
               "VCX-20.Timer.Deposit",
               "VCX-20.Flag.Stravu Process Stopped",
               "VCX-20.Flag.VCX-20 Process Stopped",
               "VCX-20.Flag.Remote-START",
               "VCX-20.Flag.Remote-RESET",
               "VCX-20.Flag.Remote-STOP",
               "VCX-20.String.MRLD Layer Material",
               "VCX-20.Number.MRLD Layer Number",
               "VCX-20.String.MRLD DM-State",
               "VCX-20.Timer.MRLD Timer (msec)",
               "VCX-20.Float.MRLD Thickness Target (kA)",
               "VCX-20.Float.MRLD Thickness Measured (kA)",
               "VCX-20.Float.MRLD Rate Measured (A/s)",
               "VCX-20.Float.MRLD Source Power (%)",
               "VCX-20.String.MRLD Xtal RawFreq (Hz)",
               "VCX-20.Flag.Disturbance",
               "VCX-20.Flag.Process IS Running",
               "VCX-20.Flag.Simulation",
               "VCX-20.Flag.Spare-Flag-1",
               "VCX-20.Flag.Layer END"});
    addNumbered(g, "VCX-20.Number.Xtal ", 1, 4, " ACT POS");
    addAll(g, {"VCX-20.Number.Source X ACT POS", "VCX-20.Number.Source Y ACT POS",
               "VCX-20.Number.Source Z ACT POS", "VCX-20.Float.Gas 1 Control (Volt)",
               "VCX-20.Float.Gas 2 Control (Volt)"});
    // OUT n lands at 53 + n, IN n at 85 + n and REL n at 101 + n; REL 15 is therefore the last
    // item, at 116.
    addNumbered(g, "VCX-20.Output.OUT ", 1, 32);
    addNumbered(g, "VCX-20.Input.IN ", 1, 16);
    addNumbered(g, "VCX-20.Output.REL ", 1, 15);
    return g;
}

// Gives 65 items. The three runs have the same lengths and order as the OUT, IN and REL runs of
// group 0, so each entry sits exactly 54 below its counterpart there: Out-1 is at 0 and OUT 1 at
// 54, Relay-15 is at 62 and REL 15 at 116. Changing one run's length in only one of the groups
// breaks that offset.
Items controllerGroup1()
{
    Items g;
    addNumbered(g, "VCX-20.String.Out-", 1, 32);
    addNumbered(g, "VCX-20.String.In-", 1, 16);
    addNumbered(g, "VCX-20.String.Relay-", 1, 15);
    addAll(g, {"VCX-20.String.Coating Plant Name", "VCX-20.String.Last I/O Assignment"});
    return g;
}

// Gives 51 items, grouped by property and not by device: all six sources' "POS_FB" flags come
// before the first "V-Coeff". Source n is thus found at 5 + n, 11 + n and 17 + n, and sensor n at
// 23 + n, 27 + n, 31 + n, 35 + n and 39 + n. "Number.Read Machine" at 0 and "Flag.Read Machine" at
// 50 are two separate items.
Items controllerGroup2()
{
    Items g;
    g.emplace_back("VCX-20.Number.Read Machine");
    addNumbered(g, "VCX-20.Number.Reserved ", 1, 5);
    addNumbered(g, "VCX-20.Flag.Source ", 1, 6, " POS_FB");
    addNumbered(g, "VCX-20.Float.Source ", 1, 6, " V-Coeff");
    addNumbered(g, "VCX-20.Number.Source ", 1, 6, " Timeout (sec)");
    addNumbered(g, "VCX-20.Flag.Sensor ", 1, 4, " POS_FB");
    addNumbered(g, "VCX-20.Number.Sensor ", 1, 4, " Timeout (sec)");
    addNumbered(g, "VCX-20.Number.Sensor ", 1, 4, " SOI Time (sec)");
    addNumbered(g, "VCX-20.Number.Sensor ", 1, 4, " Type");
    addNumbered(g, "VCX-20.Float.Sensor ", 1, 4, " ACT Timer (sec)");
    addAll(g, {"VCX-20.Flag.OM ACT Timer", "VCX-20.Float.OM ACT Timer (sec)",
               "VCX-20.Number.OM R Chip SOI Time (sec)", "VCX-20.Number.OM T Chip SOI Time (sec)",
               "VCX-20.String.Coating Plant Name", "VCX-20.String.Last Source/Sensor/OM Config",
               "VCX-20.Flag.Read Machine"});
    return g;
}

Items controllerGroup3()
{
    Items g;
    addAll(g, {"VCX-20.String.Layer Material",
               "VCX-20.Number.Layer Number",
               "VCX-20.Number.Material Number",
               "VCX-20.Flag.Layer END",
               "VCX-20.Float.Initial Thickness (kA)",
               "VCX-20.Float.Thickness Target (kA)",
               "VCX-20.Float.Delta Thickness (kA)",
               "VCX-20.Float.Thickness Measured (kA)",
               "VCX-20.Flag.Co-Deposition",
               "VCX-20.Flag.OM Chip Change",
               "VCX-20.String.Termination",
               "VCX-20.Float.OM Gain",
               "VCX-20.Flag.Xtal Change",
               "VCX-20.Number.Crucible-POS",
               "VCX-20.Number.Sweep-SEL",
               "VCX-20.Number.IAD-SEL",
               "VCX-20.Float.Density",
               "VCX-20.Float.Rate Set Point (A/s)",
               "VCX-20.Float.Z-Ratio",
               "VCX-20.Number.Source",
               "VCX-20.Flag.PID Control ON/OFF",
               "VCX-20.Float.PID Rate Prop Gain",
               "VCX-20.Float.PID Rate Int Time",
               "VCX-20.Float.PID Rate Der Time",
               "VCX-20.Float.Master Tooling (%)",
               "VCX-20.Number.Xtal Quality",
               "VCX-20.Number.Xtal Stability",
               "VCX-20.Float.Maximum Power (%)"});
    // The 28 items above end at 27, so each soak takes three places from 28 + 3 * (soak - 1): soak
    // 2 has its power at 31, its ramp time at 32 and its soak time at 33. Unlike the runs of group
    // 2, the entries are interleaved per step.
    for (int soak = 1; soak <= 3; ++soak) {
        const std::string n = std::to_string(soak);
        g.push_back("VCX-20.Float.Soak " + n + " Power (%)");
        g.push_back("VCX-20.Number.Ramp " + n + " Time (sec)");
        g.push_back("VCX-20.Number.Soak " + n + " Time (sec)");
    }
    addAll(g, {"VCX-20.Float.Idle Power (%)", "VCX-20.Number.Idle Ramp Time (sec)",
               "VCX-20.String.Sensor Fail"});
    // Each sensor takes four places from 40 + 4 * (sensor - 1), so sensor 3 starts at 48 and its
    // tooling is at 51. The closing items then run from 56 to 62.
    for (int sensor = 1; sensor <= 4; ++sensor) {
        const std::string n = std::to_string(sensor);
        g.push_back("VCX-20.Flag.Sensor " + n);
        g.push_back("VCX-20.Flag.Sensor " + n + " Rate");
        g.push_back("VCX-20.Float.Sensor " + n + " Weight (%)");
        g.push_back("VCX-20.Float.Sensor " + n + " Tooling (%)");
    }
    addAll(g, {"VCX-20.Flag.Gas 1 F/P", "VCX-20.Float.Gas 1 SP", "VCX-20.Float.Gas 2 SP",
               "VCX-20.Flag.AUTO-Deposition", "VCX-20.String.Reflection or Transmission",
               "VCX-20.Number.FIRST Material", "VCX-20.Flag.Upload Material Data"});
    return g;
}

// Groups 4 and 5: the second and third co-deposition material, named with " - M2" or " - M3".
Items coMaterialGroup(const std::string& mark, const std::string& lastItem)
{
    // The order is shorter than that of group 3 and differs from it, so an index there does not
    // carry over: "Density" is at 16 in group 3 but at 3 here. Groups 4 and 5 do share their
    // indexes, because only the mark and the last item differ.
    Items g;
    for (const char* name :
         {"VCX-20.String.Layer Material", "VCX-20.Number.Crucible-POS", "VCX-20.Number.Sweep-SEL",
          "VCX-20.Float.Density", "VCX-20.Float.Rate Set Point (A/s)", "VCX-20.Float.Z-Ratio",
          "VCX-20.Number.Source", "VCX-20.Flag.PID Control ON/OFF", "VCX-20.Float.PID Rate Prop Gain",
          "VCX-20.Float.PID Rate Int Time", "VCX-20.Float.PID Rate Der Time",
          "VCX-20.Float.Maximum Power (%)", "VCX-20.Float.Soak 1 Power (%)", "VCX-20.Float.Soak 2 Power (%)",
          "VCX-20.Float.Soak 3 Power (%)", "VCX-20.Float.Idle Power (%)"})
        g.push_back(std::string(name) + " - " + mark);
    // The last item is passed in whole and gets no mark; it lands at index 16, making 17 items.
    g.push_back(lastItem);
    return g;
}

Items controllerGroup6()
{
    Items g;
    addAll(g, {"VCX-20.Flag.Select Manual", "VCX-20.Flag.Power ON/OFF", "VCX-20.Flag.Xtal Change",
               "VCX-20.Flag.OM Chip Change", "VCX-20.Flag.OM Terminate", "VCX-20.Flag.Enable Gas",
               "VCX-20.Flag.ZERO Thickness", "VCX-20.Number.Crucible-POS", "VCX-20.Number.Sweep-SEL",
               "VCX-20.Float.Initial Thickness (kA)", "VCX-20.Float.Power Request (%)"});
    addNumbered(g, "VCX-20.Flag.GoTo Sensor ", 1, 4, " MANUAL");
    g.emplace_back("VCX-20.Flag.Reset Alarm");
    // Each gun takes six places from 16 + 6 * (gun - 1), in the order of the names below: "HV ON"
    // is third, so for gun 2 it is at 24.
    for (int gun = 1; gun <= 3; ++gun) {
        const std::string prefix = "VCX-20.Flag.E-Gun " + std::to_string(gun) + " ";
        for (const char* name :
             {"Power Control", "HV OFF Enable", "HV ON", "Gun OFF Enable", "Gun ON", "Sweep Control"})
            g.push_back(prefix + name);
    }
    addNumbered(g, "VCX-20.Flag.User Output ", 1, 6);
    addAll(g, {"VCX-20.Flag.Pump Down", "VCX-20.Flag.System Standby", "VCX-20.Flag.Ion Gauge On/Off",
               "VCX-20.Flag.IAD Power"});
    // Source shutters take 44 to 49 and sensor shutters 50 to 53; the two paired sensor shutters
    // follow at 54 and 55 as items of their own.
    addNumbered(g, "VCX-20.Flag.Source ", 1, 6, " Shutter");
    addNumbered(g, "VCX-20.Flag.Sensor ", 1, 4, " Shutter");
    addAll(g, {"VCX-20.Flag.Sensor 1&2 Shutter", "VCX-20.Flag.Sensor 3&4 Shutter",
               "VCX-20.Flag.Reserved Flag 1", "VCX-20.Flag.Gas 1 On/Off", "VCX-20.Flag.Gas 2 On/Off",
               "VCX-20.Flag.Process Start", "VCX-20.Flag.Process End", "VCX-20.Number.System 1",
               "VCX-20.Number.CD Thickness Xtal", "VCX-20.Number.FM Rate Xtal", "VCX-20.Number.SM Rate Xtal",
               "VCX-20.Number.TM Rate Xtal", "VCX-20.Number.COMM-Stratavue"});
    // The last three of the group's 70 items, at 67 to 69.
    addNumbered(g, "VCX-20.Flag.Crucible M", 1, 3, " Manual");
    return g;
}

// The run-state mirror: the controller's group 0 without the leading "VCX-20.", five items
// renamed, then the remote captions and the remote command flags.
Items companionGroup0()
{
    const std::string prefix = "VCX-20.";
    Items g;
    // Each ID of controller group 0 starts with this prefix, so cutting by length needs no check.
    // Indexes stay the same up to 116, which lets a mirrored value be passed on under its
    // controller index, apart from the entries replaced below.
    for (const std::string& id : controllerGroup0())
        g.push_back(id.substr(prefix.size()));
    // Replacement goes by position: 6 held "Float.Spare-Float-1" and 13 held "Flag.Select Manual",
    // so these two now stand for other data, while 28 to 30 only swap the hyphen for a blank. An
    // item inserted earlier in controller group 0 would make these lines overwrite the wrong
    // entries.
    g[6] = "String.Date And Time";
    g[13] = "Number.Layer Number";
    g[28] = "Flag.Remote START";
    g[29] = "Flag.Remote RESET";
    g[30] = "Flag.Remote STOP";
    // The eleven captions take 117 to 127 and the three command flags 128 to 130. The flags must
    // stay last, because the remote client's list is cut off right before them.
    addAll(g, {"String.Remote Process Time", "String.Remote Layer Number", "String.Remote Source",
               "String.Remote Layer Material", "String.Remote State", "String.Remote State Time",
               "String.Remote Layer Time", "String.Remote START-RESUME", "String.Remote Pressure",
               "String.Remote Gas1 Flow", "String.Remote Gas2 Flow", "Flag.REM-CL-START", "Flag.REM-CL-RESET",
               "Flag.REM-CL-STOP"});
    return g;
}

// The same three IDs also end the companion's group 0, so one flag is reachable there under two
// group and index pairs: "Flag.REM-CL-START" is at 128 in group 0 and at 0 in group 1.
Items remoteCommandFlags()
{
    return {"Flag.REM-CL-START", "Flag.REM-CL-RESET", "Flag.REM-CL-STOP"};
}

OpcGroupDefinition group(int number, int rateMs, bool active, std::string handler, Items items)
{
    return OpcGroupDefinition{number, rateMs, active, std::move(handler), std::move(items)};
}

// Groups must be appended in the order of their numbers, since the lookup below uses a group
// number as a position in this vector.
OpcClientDefinition buildController()
{
    OpcClientDefinition c{OpcClientKind::Controller, "Client", kControllerServerName, {}};
    c.groups.push_back(group(0, 300, true, "ClientGroups0DataChange", controllerGroup0()));
    c.groups.push_back(group(1, 2000, false, {}, controllerGroup1()));
    c.groups.push_back(group(2, 2000, false, {}, controllerGroup2()));
    c.groups.push_back(group(3, 2000, false, {}, controllerGroup3()));
    c.groups.push_back(group(4, 2000, false, {}, coMaterialGroup("M2", "VCX-20.Number.SECOND Material")));
    c.groups.push_back(group(5, 2000, false, {}, coMaterialGroup("M3", "VCX-20.Number.THIRD Material")));
    c.groups.push_back(group(6, 2000, false, {}, controllerGroup6()));
    return c;
}

OpcClientDefinition buildCompanion()
{
    OpcClientDefinition c{OpcClientKind::Companion, "Client2", kCompanionServerName, {}};
    c.groups.push_back(group(0, 500, true, {}, companionGroup0()));
    c.groups.push_back(group(1, 300, true, "Client2Groups1DataChange", remoteCommandFlags()));
    c.groups.push_back(group(2, 300, true, {}, {"Boolean.srvVCX20win"}));
    return c;
}

OpcClientDefinition buildRemote()
{
    Items mirror = companionGroup0();
    // Keeps indexes 0 to 127 of the companion's 131 items and drops the three command flags, which
    // this client holds in its group 1 instead. Another item in the mirror would need another
    // length here; a list shorter than 128 would be padded with empty IDs.
    mirror.resize(128);
    OpcClientDefinition c{OpcClientKind::Remote, "Client3", kCompanionServerName, {}};
    c.groups.push_back(group(0, 500, false, "Client3Groups0DataChange", std::move(mirror)));
    c.groups.push_back(group(1, 0, false, {}, remoteCommandFlags()));
    return c;
}

} // namespace

// The first call builds all three definitions, whichever kind it asks for. Being function-local
// statics, they are initialised once even with concurrent callers, and the returned references
// stay valid until the program's static objects are destroyed.
const OpcClientDefinition& opcClientDefinition(OpcClientKind kind)
{
    static const OpcClientDefinition controller = buildController();
    static const OpcClientDefinition companion = buildCompanion();
    static const OpcClientDefinition remote = buildRemote();
    switch (kind) {
    case OpcClientKind::Controller:
        return controller;
    case OpcClientKind::Companion:
        return companion;
    case OpcClientKind::Remote:
        break;
    }
    return remote;
}

const std::vector<std::string>& opcGroupItems(OpcClientKind kind, int group)
{
    const auto& groups = opcClientDefinition(kind).groups;
    // The negative test comes first, as the cast to an unsigned index would turn -1 into a huge
    // position.
    if (group < 0 || group >= static_cast<int>(groups.size()))
        throw std::out_of_range("no item group " + std::to_string(group));
    return groups[static_cast<std::size_t>(group)].itemIds;
}

// Searches from the front and returns the first exact match. The same ID can have another index in
// another group: "VCX-20.Flag.Layer END" is at 44 in controller group 0 and at 3 in group 3. An
// invalid group throws; only an unknown ID gives -1.
int opcItemIndex(OpcClientKind kind, int group, const std::string& itemId)
{
    const auto& items = opcGroupItems(kind, group);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == itemId)
            return static_cast<int>(i);
    return -1;
}
