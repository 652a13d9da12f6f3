#pragma once

#include "common/SourceSensorFile.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class Clock;
class SourceSensorAllocation;
struct MonitorState;

// The coefficient text the controller gets for a source's Control Voltage choice: 0 ("10" V)
// "40.9500", 1 ("5" V) "20.4750", 2 ("2.5" V) "10.2375"; any other index returns `previous`.
std::string VCoeffText(int index, const std::string& previous);
// The seconds of a timer text "  mm:ss" as decimal text ("  01:30" gives "90"). Throws
// StratavueError when a field is not a number.
std::string MmSsToSecondsText(const std::string& text);

// One row of a controller configuration list: the item, the value the computer holds for it, the
// value the controller reported and when.
struct ConfigListRow
{
    std::string item;
    std::string stratavueValue;
    std::string controllerValue;
    std::string timestamp;
};

// The machine's source/sensor set-up as the monitor holds it: the source, sensor and relay
// choices of the allocation (with the I/O tables behind it), the sixteen timer texts, and the two
// value lists built from them for the controller's groups 1 and 2 with the rows the configuration
// pages show. Writes the machine's .ssf from it, resets it to the defaults and builds it from a
// file's records.
class SourceSensorConfiguration
{
public:
    static constexpr std::size_t kTimerCount = 16;
    static constexpr std::size_t kIOItemCount = 65;
    static constexpr std::size_t kConfigItemCount = 50;

    SourceSensorConfiguration(MonitorState& state, SourceSensorAllocation& allocation, const Clock& clock);

    // The timer texts "  mm:ss" in the file's order (record 1 to 16): source 1-4 position
    // feedback timeouts, sensor 1-4 timeouts, sensor 1-4 switch-over idle times, the reflection and
    // transmission chips' idle times, source 5 and 6 timeouts.
    std::array<std::string, kTimerCount> timerTexts;
    // The values of the controller's group 1 items 0-64: outputs, inputs, relays, the plant name
    // and the build stamp. (Group 2's live in MonitorState::MachineConfigItems.)
    std::array<std::string, kIOItemCount> IOAssignmentItems{};
    // The rows of the "  I/O" and "Sources/Sensors/OM" lists.
    std::vector<ConfigListRow> ioList;
    std::vector<ConfigListRow> configList;
    // Set by reset, cleared by every build: no source/sensor file is loaded.
    bool NoMachineLoaded = true;
    // The file the lists were last built from; the upload stamps this file.
    std::filesystem::path builtFile;

    // The 32 records of the current set-up, with empty stamp records.
    std::vector<TSourceSensorRecord> records() const;

    // Tables emptied, timers and choices at their defaults, no machine loaded.
    void reset();

    // Distributes a file's 32 records over the set-up and the I/O tables, shows the claimed rows'
    // numbers, builds both value lists and takes the file's stamps (an empty stamp record as
    // "yyy" / "zzz", never uploaded). The list rows are refilled only while the controller link is
    // down.
    void build(const std::vector<TSourceSensorRecord>& records, const std::filesystem::path& file,
               const std::string& plantName);

    // Writes the set-up to `file` (after confirmOverwrite agreed when it exists), empties both file
    // stamps, reads the file back and builds from it. False when the overwrite was declined.
    bool save(const std::filesystem::path& file, const std::string& plantName,
              const std::function<bool()>& confirmOverwrite);

    // The stamp text of the clock's local time, the form of every configuration stamp.
    std::string stampText() const;

private:
    MonitorState& m_state;
    SourceSensorAllocation& m_allocation;
    const Clock& m_clock;
};
