/*
 * Turns raw settings slots into checked values. Each reader handles bad input in its own way: an
 * exception, -1, an empty optional, or simply dropping the high bits.
 */
#include "common/SettingsSlots.h"

#include "common/NumberFormat.h"

#include <charconv>

double minLayerQuarterWaves(const SettingsFile& settings)
{
    const std::string text = settings.text(SettingsSlot::MinLayerOpticalThickness);
    double value = 0.0;
    if (!parseNumber(text, value))
        throw SettingsSlotError(SettingsSlot::MinLayerOpticalThickness,
                                "The minimum layer thickness '" + text + "' is not a number.");
    return value;
}

int serialBaudRate(const SettingsFile& settings)
{
    const std::string text = settings.text(SettingsSlot::SerialBaudRate);
    int value = 0;
    // from_chars skips no leading blanks, and the end pointer must reach the end of the text, so
    // both " 9600" and "9600 " give -1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return -1;
    return value;
}

std::uint16_t communicationMode(const SettingsFile& settings)
{
    // The cast to unsigned comes before the mask, so a stored -1 becomes 65535.
    return static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(settings.integer(SettingsSlot::CommunicationMode)) & 0xFFFFu);
}

std::optional<double> omStabilityFactor(const SettingsFile& settings)
{
    static constexpr double kFactors[] = {0.970, 0.976, 0.982, 0.988, 0.994};
    const std::int32_t level = settings.integer(SettingsSlot::OMSignalStability);
    // The range check guards the table index: level 3 reads kFactors[2], which is 0.982.
    if (level < 1 || level > 5)
        return std::nullopt;
    return kFactors[level - 1];
}
