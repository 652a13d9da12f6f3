/*
 * Colours hardware buttons from cached controller items, in two 400 ms jobs: one for outputs, one
 * for relays. Each job walks the dirty flags, reads the item of each raised channel and colours
 * the buttons whose map entry names that channel. The relay job also carries the manual source
 * panel's two buttons: it reads their state first, colours the relays, then derives and shows the
 * panel colours. Listeners hear of a tick only when a hardware button really changed colour.
 */
#include "monitor/model/manual/PlantFunctionIndicators.h"

#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/ItemCache.h"
#include "monitor/model/TimerScheduler.h"

#include <utility>

using namespace std::chrono_literals;

namespace {

// Output functions with an indicator, by their ManualOutputMap entry.
constexpr std::pair<int, ManualButton> kOutputButtons[] = {
    {0, ManualButton::EG1PBtn},   {3, ManualButton::EG1SBtn},   {4, ManualButton::EG2PBtn},
    {7, ManualButton::EG2SBtn},   {8, ManualButton::EG3PBtn},   {11, ManualButton::EG3SBtn},
    {12, ManualButton::User1Btn}, {13, ManualButton::User2Btn}, {14, ManualButton::User3Btn},
    {15, ManualButton::User4Btn}, {16, ManualButton::User5Btn}, {17, ManualButton::User6Btn},
    {21, ManualButton::IADPBtn1}, {22, ManualButton::MFC1Btn},  {23, ManualButton::MFC2Btn},
};

// Relay functions with an indicator, by their ManualRelayMap entry.
constexpr std::pair<int, ManualButton> kRelayButtons[] = {
    {0, ManualButton::Src1SBtn},    {1, ManualButton::Src2SBtn},    {2, ManualButton::Src3SBtn},
    {3, ManualButton::Src4SBtn},    {4, ManualButton::Src5SBtn},    {5, ManualButton::Src6SBtn},
    {6, ManualButton::Xtal1SBtn},   {7, ManualButton::Xtal2SBtn},   {8, ManualButton::Xtal3SBtn},
    {9, ManualButton::Xtal4SBtn},   {10, ManualButton::Xtal12SBtn}, {11, ManualButton::Xtal34SBtn},
    {12, ManualButton::MFC1Btn},    {13, ManualButton::MFC2Btn},    {15, ManualButton::IADPBtn2},
};

// Text that can't be read as a flag counts as off, so its button turns red.
bool isOn(const std::string& text)
{
    bool on = false;
    return readFlagText(text, on) && on;
}

} // namespace

// Both jobs capture this object's address, so it has to stay alive and in place for as long as the
// scheduler can run them.
PlantFunctionIndicators::PlantFunctionIndicators(const ItemCache& items, IoIndicatorJobs& leds,
                                                 ManualHardwareControl& control, TimerScheduler& scheduler,
                                                 std::function<std::string()> layerSource)
    : m_items(items), m_leds(leds), m_control(control), m_layerSource(std::move(layerSource))
{
    scheduler.addJob(kOutputJob, 400ms, [this] { outputTick(); }, true);
    scheduler.addJob(kRelayJob, 400ms, [this] { relayTick(); }, true);
}

void PlantFunctionIndicators::colour(ManualButton button, bool on, bool& changed)
{
    const ManualButtonColor c = on ? ManualButtonColor::Green : ManualButtonColor::Red;
    // The comparison keeps a repeated state from being reported as a change, so onColorsChanged
    // isn't called for it.
    if (m_control.color(button) != c) {
        m_control.setColor(button, c);
        changed = true;
    }
}

void PlantFunctionIndicators::colourDirtyChannels(std::span<bool> dirty, int firstItem,
                                                  std::span<const std::pair<int, ManualButton>> buttons,
                                                  const std::array<int, 32>& channelOf, bool& changed)
{
    // Flag 0 is unused: channels are 1-based.
    for (std::size_t n = 1; n < dirty.size(); ++n) {
        if (!dirty[n])
            continue;
        const bool on = isOn(m_items.text(firstItem + int(n) - 1));
        // The search doesn't stop at the first match, so several functions mapped to one channel
        // are coloured together. If entry 0 of the relay map holds 5, raised flag 5 reads item
        // firstItem + 4 and colours Src1SBtn.
        for (const auto& [entry, button] : buttons)
            if (channelOf[std::size_t(entry)] == int(n))
                colour(button, on, changed);
        // The flag is cleared even when no button follows the channel; the next read waits until
        // the flag is raised again.
        dirty[n] = false;
    }
}

void PlantFunctionIndicators::outputTick()
{
    bool changed = false;
    colourDirtyChannels(m_leds.OutputDirty, IoIndicatorJobs::kFirstOutputItem, kOutputButtons,
                        m_control.map().ManualOutputMap, changed);
    if (changed && onColorsChanged)
        onColorsChanged();
}

void PlantFunctionIndicators::relayTick()
{
    if (readSourceButtons)
        readSourceButtons(SourceButtons);
    bool changed = false;
    colourDirtyChannels(m_leds.RelayDirty, IoIndicatorJobs::kFirstRelayItem, kRelayButtons,
                        m_control.map().ManualRelayMap, changed);
    ManualSourceButtons& panel = SourceButtons;
    if (panel.powerEnabled)
        panel.powerColor = panel.manualPowerOn ? ManualButtonColor::Green : ManualButtonColor::Red;
    if (panel.shutterEnabled && m_layerSource) {
        const std::string source = m_layerSource();
        // Source "3" gives Src1SBtn + 2, so the six source shutter buttons must stay consecutive
        // in the enum. The colour is read after the relays were coloured, so it reflects this
        // tick. Other text leaves the shutter colour as it was.
        if (source.size() == 1 && source[0] >= '1' && source[0] <= '6')
            panel.shutterColor =
                m_control.color(static_cast<ManualButton>(static_cast<int>(ManualButton::Src1SBtn) + source[0] - '1'));
    }
    if (showSourceButtons)
        showSourceButtons(panel);
    if (changed && onColorsChanged)
        onColorsChanged();
}
