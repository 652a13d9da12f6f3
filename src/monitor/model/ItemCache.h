#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// The controller's live values: one entry per item of the data source's main group (the
// controller's group 0 in local mode, the remote companion's group 0 in remote mode). Only the
// data-change path stores; consumers test and clear the changed flags of the items they handle.
class ItemCache
{
public:
    static constexpr int kSize = 150;

    ItemCache();

    // Stores one data change: the value, its text, the quality byte as text and the time stamp as
    // time of day (both cut to 15 characters), and sets the changed flag. An index outside the
    // cache is ignored.
    void store(int index, const std::string& value, std::uint8_t quality,
               std::chrono::system_clock::time_point stamp);

    // The changed flag of an item, cleared by the call.
    bool takeChanged(int index);
    // Clears every changed flag (Connect, Disconnect and RESET).
    void clearChanged();

    const std::string& text(int index) const { return ItemTexts[static_cast<std::size_t>(index)]; }

    std::array<std::string, kSize> ItemValues;
    std::array<std::string, kSize> ItemTexts;
    std::array<std::string, kSize> ItemQualities;
    std::array<std::string, kSize> ItemTimes;
    std::array<bool, kSize> ItemChanged{};
    // Counts the data changes of each item; views that keep their own copy compare it, so that
    // they leave the changed flags to their consumers.
    std::array<std::uint32_t, kSize> ItemVersion{};

private:
    // A refresh brings many items of the same second and quality: their texts are made once.
    std::chrono::sys_seconds m_lastSecond{};
    std::string m_lastTimeText;
    int m_lastQuality = -1;
    std::string m_lastQualityText;
};
