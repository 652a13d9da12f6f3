#pragma once

#include "monitor/model/manual/ManualHardwareControl.h"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

class IoIndicatorJobs;
class ItemCache;
class TimerScheduler;

// The manual source panel's power and shutter buttons as the relay job sees them: whether each is
// enabled, whether the panel switched the source power on, and the colours the job gives them.
struct ManualSourceButtons
{
    bool powerEnabled = false;
    bool shutterEnabled = false;
    bool manualPowerOn = false;
    std::optional<ManualButtonColor> powerColor;
    std::optional<ManualButtonColor> shutterColor;
};

// The plant-function indicators: every 400 ms two jobs colour the Hardware Control buttons green
// while the output or relay mapped to their function is on, red while it is off. They act only on
// channels whose LED job raised the dirty flag, and clear it.
class PlantFunctionIndicators
{
public:
    static constexpr const char* kOutputJob = "PlantFunctionOutputs";
    static constexpr const char* kRelayJob = "PlantFunctionRelays";

    // Adds both jobs, enabled. `layerSource` is the layer parameter set's source ("1" to "6").
    PlantFunctionIndicators(const ItemCache& items, IoIndicatorJobs& leds, ManualHardwareControl& control,
                            TimerScheduler& scheduler, std::function<std::string()> layerSource);

    void outputTick();
    void relayTick();

    ManualSourceButtons SourceButtons;
    // Called after a tick that coloured a button.
    std::function<void()> onColorsChanged;
    // The manual source panel: what it shows of its power and shutter buttons, read at the start
    // of each relay tick, and the colours the tick gives them, shown at its end.
    std::function<void(ManualSourceButtons&)> readSourceButtons;
    std::function<void(const ManualSourceButtons&)> showSourceButtons;

private:
    void colour(ManualButton button, bool on, bool& changed);
    // Colours the buttons of the channels 1.. whose dirty flag is raised, and clears the flags:
    // channel n's state is item firstItem + n - 1, and a button follows the channel that its entry
    // of `channelOf` names.
    void colourDirtyChannels(std::span<bool> dirty, int firstItem,
                             std::span<const std::pair<int, ManualButton>> buttons,
                             const std::array<int, 32>& channelOf, bool& changed);

    const ItemCache& m_items;
    IoIndicatorJobs& m_leds;
    ManualHardwareControl& m_control;
    std::function<std::string()> m_layerSource;
};
