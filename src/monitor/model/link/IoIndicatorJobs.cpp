/*
 * Carries changed controller items from the item cache to the window's indicators, in four
 * scheduler jobs. Three of them share one template that turns flag texts into LED states,
 * remembers each state for later queries and raises a dirty flag per channel; the fourth formats
 * the read-outs of the latest layer.
 */
#include "monitor/model/link/IoIndicatorJobs.h"

#include "common/NumberFormat.h"
#include "monitor/model/logs/FormatMsAsHMS.h"
#include "monitor/model/ItemCache.h"
#include "monitor/model/TimerScheduler.h"

#include <cmath>
#include <strings.h>

using namespace std::chrono_literals;

// Tries the two words first, then a number, so "-1" and "0.5" read as true and "0.0" as false. On
// failure `value` is left untouched.
bool readFlagText(const std::string& text, bool& value)
{
    if (strcasecmp(text.c_str(), "True") == 0) {
        value = true;
        return true;
    }
    if (strcasecmp(text.c_str(), "False") == 0) {
        value = false;
        return true;
    }
    double number = 0;
    if (!parseNumber(text, number))
        return false;
    value = number != 0.0;
    return true;
}

IoIndicatorJobs::IoIndicatorJobs(ItemCache& items, TimerScheduler& scheduler, IoIndicatorDisplay& display)
    : m_items(items), m_display(display)
{
    // The jobs capture `this`, so this object must stay alive and in place while the scheduler can
    // run them.
    scheduler.addJob(kRelayJob, 200ms, [this] { relayTick(); }, true);
    scheduler.addJob(kOutputJob, 200ms, [this] { outputTick(); }, true);
    scheduler.addJob(kInputJob, 200ms, [this] { inputTick(); }, true);
    scheduler.addJob(kLastLayerJob, 200ms, [this] { lastLayerTick(); }, true);
}

template <std::size_t N>
void IoIndicatorJobs::ledTick(IoTable table, int firstItem, std::array<bool, N>& dirty)
{
    // Entry 0 is skipped, so N = 33 covers channels 1 to 32, and channel 1 reads `firstItem`
    // itself.
    for (int n = 1; n < int(N); ++n) {
        const int item = firstItem + n - 1;
        // The change is taken before the text is parsed, so an unreadable text is not tried again
        // until the item changes anew.
        if (!m_items.takeChanged(item))
            continue;
        bool on = false;
        if (!readFlagText(m_items.text(item), on))
            continue;
        m_lit[{table, n}] = on;
        m_display.showIoLed(table, n, on);
        dirty[std::size_t(n)] = true;
    }
}

bool IoIndicatorJobs::lit(IoTable table, int n) const
{
    const auto it = m_lit.find({table, n});
    return it != m_lit.end() && it->second;
}

void IoIndicatorJobs::outputTick()
{
    ledTick(IoTable::Outputs, kFirstOutputItem, OutputDirty);
}

void IoIndicatorJobs::inputTick()
{
    ledTick(IoTable::Inputs, kFirstInputItem, InputDirty);
}

void IoIndicatorJobs::relayTick()
{
    ledTick(IoTable::Relays, kFirstRelayItem, RelayDirty);
}

void IoIndicatorJobs::lastLayerTick()
{
    for (int k = 0; k < kLastLayerPanelCount; ++k) {
        const int item = kFirstLastLayerItem + k;
        if (!m_items.takeChanged(item))
            continue;
        const std::string& text = m_items.text(item);
        // The cast relies on the enum order matching the item order: k = 3 is MRLD_ST.
        const auto panel = static_cast<LastLayerPanel>(k);
        double value = 0;
        switch (panel) {
        case LastLayerPanel::MRLD_ST:
            // This `continue` leaves the switch and moves on to the next panel.
            if (!parseNumber(text, value))
                continue;
            m_display.showLastLayer(panel, FormatMsAsHMS(static_cast<std::int64_t>(std::llround(value))));
            break;
        case LastLayerPanel::MRLD_TT:
        case LastLayerPanel::MRLD_DT:
        case LastLayerPanel::MRLD_DR:
        case LastLayerPanel::MRLD_SP: {
            if (!parseNumber(text, value))
                continue;
            const bool thickness = panel == LastLayerPanel::MRLD_TT || panel == LastLayerPanel::MRLD_DT;
            m_display.showLastLayer(panel, formatNumber(value, thickness ? "0.000" : "0.0"));
            break;
        }
        default:
            m_display.showLastLayer(panel, text);
            break;
        }
    }
}
