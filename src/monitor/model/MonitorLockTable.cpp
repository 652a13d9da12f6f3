/*
 * Holds the fixed list of lock and unlock commands as plain data and turns menu-style captions
 * into readable text. Each row ties a command name to its kind, its group, two captions, the
 * panels and label it concerns, and a phrase saying what access it enables. Captions follow the
 * convention where a single ampersand marks a shortcut key and a doubled one stands for a real
 * ampersand, which is what captionWithoutMark resolves; the access phrases are written with a
 * plain ampersand instead.
 */
#include "monitor/model/MonitorLockTable.h"

namespace {

using Kind = MonitorLockCommand::Kind;
using Group = MonitorLockCommand::Group;

} // namespace

const std::array<MonitorLockCommand, kMonitorLockCommandCount>& monitorLockCommands()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the
    // program. Single rows name one or two panels and a label; the UnlockAll and LockAll rows have
    // an empty panel list and a null label, and LockAll rows also have a null access phrase, so
    // check these before use. A row too many for kMonitorLockCommandCount fails to compile, but a
    // row too few leaves an empty entry at the end.
    static const std::array<MonitorLockCommand, kMonitorLockCommandCount> table{{
        {"UnlockSource1", Kind::Single, Group::Sources, "Unlock Source 1", "Lock Source 1", {"Panel6"}, "JvgLabel12",
         "enable access to the VCX-20 Source 1 Configuration"},
        {"UnlockSource2", Kind::Single, Group::Sources, "Unlock Source 2", "Lock Source 2", {"Panel9"}, "JvgLabel29",
         "enable access to the VCX-20 Source 2 Configuration"},
        {"UnlockSource3", Kind::Single, Group::Sources, "Unlock Source 3", "Lock Source 3", {"Panel12"},
         "JvgLabel46", "enable access to the VCX-20 Source 3 Configuration"},
        {"UnlockSource4", Kind::Single, Group::Sources, "Unlock Source 4", "Lock Source 4", {"Panel15"},
         "JvgLabel63", "enable access to the VCX-20 Source 4 Configuration"},
        {"UnlockSource5", Kind::Single, Group::Sources, "Unlock Source 5", "Lock Source 5", {"Panel18"},
         "JvgLabel80", "enable access to the VCX-20 Source 5 Configuration"},
        {"UnlockSource6", Kind::Single, Group::Sources, "Unlock Source 6", "Lock Source 6", {"Panel23"},
         "JvgLabel112", "enable access to the VCX-20 Source 6 Configuration"},
        {"UnlockSensor1", Kind::Single, Group::Sensors, "Unlock Sensor 1", "Lock Sensor 1", {"Panel24"},
         "JvgLabel116", "enable access to the VCX-20 Sensor 1 Configuration"},
        {"UnlockSensor2", Kind::Single, Group::Sensors, "Unlock Sensor 2", "Lock Sensor 2", {"Panel26"},
         "JvgLabel121", "enable access to the VCX-20 Sensor 2 Configuration"},
        {"UnlockSensor3", Kind::Single, Group::Sensors, "Unlock Sensor 3", "Lock Sensor 3", {"Panel28"},
         "JvgLabel142", "enable access to the VCX-20 Sensor 3 Configuration"},
        {"UnlockSensor4", Kind::Single, Group::Sensors, "Unlock Sensor 4", "Lock Sensor 4", {"Panel30"},
         "JvgLabel155", "enable access to the VCX-20 Sensor 4 Configuration"},
        {"UnlockPFT", Kind::Single, Group::Sensors, "Unlock Position Feedback Timeout",
         "Lock Position Feedback Timeout", {"Panel71", "Panel72"}, "JvgLabel5",
         "enable access to the VCX-20 Position Feedback Timers"},
        {"UnlockSOT", Kind::Single, Group::Sensors, "Unlock Switch Over Idle Time", "Lock Switch Over Idle Time",
         {"Panel74", "Panel75"}, "JvgLabel6", "enable access to the VCX-20 Switch Over Idle Time"},
        {"UnlockOM", Kind::Single, Group::Sensors, "Unlock Optical Monitor Relay", "Lock Optical Monitor Relay",
         {"Panel228"}, "JvgLabel245", "enable access to the VCX-20 Optical Monitor Relay"},
        {"UnlockAllSources", Kind::UnlockAll, Group::Sources, "Unlock All Sources", "Unlock All Sources", {},
         nullptr, "enable access to all VCX-20 Source Configurations"},
        {"UnlockAllSensors", Kind::UnlockAll, Group::Sensors, "Unlock All Sensors && Timers",
         "Unlock All Sensors && Timers", {}, nullptr, "enable access to all VCX-20 Sensors & Timers"},
        {"LockAllSources", Kind::LockAll, Group::Sources, "Lock All Sources", "Lock All Sources", {}, nullptr,
         nullptr},
        {"LockAllSensors", Kind::LockAll, Group::Sensors, "Lock All Sensors && Timers",
         "Lock All Sensors && Timers", {}, nullptr, nullptr},
    }};
    return table;
}

// Scans left to right and consumes ampersands in pairs: "Unlock All Sensors && Timers" becomes
// "Unlock All Sensors & Timers", and "&Open" becomes "Open". A lone ampersand at the very end is
// dropped.
std::string captionWithoutMark(const std::string& caption)
{
    std::string result;
    result.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                result += '&';
                // Steps over the second ampersand of the pair, which would otherwise be taken for
                // a new mark.
                ++i;
            }
            continue;
        }
        result += caption[i];
    }
    return result;
}
