#pragma once

#include "link/ControllerItems.h"
#include "monitor/model/link/IoTable.h"

#include <array>
#include <map>
#include <string>
#include <utility>

class ItemCache;
class TimerScheduler;

// The nine read-outs of the controller's most recent layer, in the order of its items 31-39.
enum class LastLayerPanel
{
    MRLD_LM, // material
    MRLD_LN, // layer number
    MRLD_S,  // state
    MRLD_ST, // layer time, "hh:mm:ss"
    MRLD_TT, // thickness target
    MRLD_DT, // thickness measured
    MRLD_DR, // rate
    MRLD_SP, // source power
    MRLD_XF, // crystal raw frequency
};
inline constexpr int kLastLayerPanelCount = 9;

// Where the indicator jobs show what they read.
class IoIndicatorDisplay
{
public:
    virtual ~IoIndicatorDisplay() = default;
    // Channel n (1-based) of the output, input or relay LEDs.
    virtual void showIoLed(IoTable table, int n, bool on) = 0;
    virtual void showLastLayer(LastLayerPanel panel, const std::string& text) = 0;
};

// Reads an item text as the controller's flags are written: "True"/"False" in any case, or a
// number (0 false, anything else true). False for any other text.
bool readFlagText(const std::string& text, bool& value);

// The I/O indicator jobs: every 200 ms each copies the changed items of its range from the item
// cache onto its indicators and clears their changed flags. The LED jobs raise a dirty flag per
// channel for the plant-function indicators. An item whose text does not convert (not a flag for
// the LEDs, not a number for the layer's time and measurements) is passed over: its indicator
// keeps what it showed and the other items of the tick are still shown.
class IoIndicatorJobs
{
public:
    static constexpr const char* kRelayJob = "RelayIndicators";
    static constexpr const char* kOutputJob = "OutputIndicators";
    static constexpr const char* kInputJob = "InputIndicators";
    static constexpr const char* kLastLayerJob = "LayerReadouts";

    // First cache index of each table's channel 1.
    static constexpr int kFirstOutputItem = StatusItem::kFirstOutput;
    static constexpr int kFirstInputItem = StatusItem::kFirstInput;
    static constexpr int kFirstRelayItem = StatusItem::kFirstRelay;
    static constexpr int kFirstLastLayerItem = StatusItem::kFirstLastLayer;

    // Adds the four jobs, enabled, to the scheduler.
    IoIndicatorJobs(ItemCache& items, TimerScheduler& scheduler, IoIndicatorDisplay& display);

    void outputTick();
    void inputTick();
    void relayTick();
    void lastLayerTick();

    // Whether channel n's LED is lit, as the jobs last showed it (off until shown).
    bool lit(IoTable table, int n) const;

    // Set by the LED jobs when a channel's LED was set, cleared by their consumers; 1-based, entry
    // 0 unused.
    std::array<bool, 33> OutputDirty{};
    std::array<bool, 17> InputDirty{};
    std::array<bool, 16> RelayDirty{};

private:
    template <std::size_t N>
    void ledTick(IoTable table, int firstItem, std::array<bool, N>& dirty);

    ItemCache& m_items;
    IoIndicatorDisplay& m_display;
    std::map<std::pair<IoTable, int>, bool> m_lit;
};
