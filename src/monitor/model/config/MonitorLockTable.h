#pragma once

#include <array>
#include <string>
#include <vector>

// The seventeen lock and unlock commands of the monitor's source, sensor and timer editors, as one
// table: which editor panels a command enables or disables, the header label that turns red while
// unlocked, its captions and the second line of its password prompt.
struct MonitorLockCommand
{
    enum class Kind
    {
        Single,    // switches between its unlock and lock captions
        UnlockAll, // unlocks its group's single commands
        LockAll,   // locks them again, without a password
    };
    enum class Group
    {
        Sources,
        Sensors,
    };
    const char* itemName; // the Tools menu item
    Kind kind;
    Group group;
    const char* unlockCaption;
    const char* lockCaption; // the single commands' caption while unlocked; the "All" items keep theirs
    std::vector<const char*> panels;
    const char* headerLabel;
    const char* promptLine; // nullptr: no password
};

inline constexpr int kMonitorLockCommandCount = 17;

// In the order of the Tools menu: sources 1-6, sensors 1-4, the two timers, the optical-monitor
// relay, then Unlock All Sources, Unlock All Sensors, Lock All Sources, Lock All Sensors.
const std::array<MonitorLockCommand, kMonitorLockCommandCount>& monitorLockCommands();

// The first line of every unlock prompt.
inline constexpr const char* kAdminPromptLine = "Please type your Administrator name and password to";

// A menu caption without its accelerator marks ("U&nlock Source 1" -> "Unlock Source 1"); a
// doubled mark stays one literal "&".
std::string captionWithoutMark(const std::string& caption);
