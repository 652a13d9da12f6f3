/*
 * Data changes enter through store(), which fills an item's texts, raises its changed flag and
 * counts its version; consumers collect the flags with takeChanged().
 */
#include "monitor/model/ItemCache.h"

#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/OpcQualityText.h"

namespace {

constexpr std::size_t kShortText = 15;

void assignCut(std::string& target, const std::string& text)
{
    target.assign(text, 0, kShortText);
}

} // namespace

ItemCache::ItemCache()
{
    // The texts a window shows before the first data change: the flags of outputs, inputs and
    // relays off, the counters and measurements zero.
    for (int i = 54; i <= 116; ++i)
        ItemTexts[static_cast<std::size_t>(i)] = "False";
    for (int i : {5, 7, 8, 9, 10, 11, 12, 13, 14, 23, 25, 34, 35, 36, 37, 38, 52, 53})
        ItemTexts[static_cast<std::size_t>(i)] = "0";
}

void ItemCache::store(int index, const std::string& value, std::uint8_t quality,
                      std::chrono::system_clock::time_point stamp)
{
    if (index < 0 || index >= kSize)
        return;
    const auto i = static_cast<std::size_t>(index);
    ItemValues[i] = value;
    ItemTexts[i] = value;
    // m_lastQuality starts at -1, which no quality byte equals, so the first change makes the
    // text.
    if (quality != m_lastQuality) {
        m_lastQuality = quality;
        assignCut(m_lastQualityText, OpcQualityText(quality));
    }
    ItemQualities[i] = m_lastQualityText;
    const auto second = std::chrono::floor<std::chrono::seconds>(stamp);
    // The empty test covers a first stamp in second 0 of the epoch, which equals the initial
    // m_lastSecond.
    if (second != m_lastSecond || m_lastTimeText.empty()) {
        m_lastSecond = second;
        assignCut(m_lastTimeText, timeOfDayText(stamp));
    }
    ItemTimes[i] = m_lastTimeText;
    ItemChanged[i] = true;
    // The count wraps to 0 after 4294967295, so compare it for inequality, not for order.
    ++ItemVersion[i];
}

// Unlike store(), this does not check the range: the index must be 0 to 149.
bool ItemCache::takeChanged(int index)
{
    const auto i = static_cast<std::size_t>(index);
    const bool changed = ItemChanged[i];
    ItemChanged[i] = false;
    return changed;
}

void ItemCache::clearChanged()
{
    ItemChanged.fill(false);
}
