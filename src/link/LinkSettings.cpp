#include "link/LinkSettings.h"

#include "common/SettingsSlots.h"
#include "link/LinkEndpoint.h"

namespace {

std::string textOr(const SettingsFile& settings, std::size_t slot, const std::string& fallback)
{
    if (slot >= settings.recordCount())
        return fallback;
    std::string text = settings.text(slot);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return fallback;
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

std::string companionAccessKey(const SettingsFile& settings)
{
    return textOr(settings, SettingsSlot::CompanionAccessKey, {});
}

bool isShippedCompanionAccessKey(const std::string& key)
{
    return key == "sv-remote-7f3c9a1e52d84b60";
}

std::string companionListenAddress(const SettingsFile& settings)
{
    return textOr(settings, SettingsSlot::CompanionListenAddress, "127.0.0.1");
}

std::string controllerAddress(const SettingsFile& settings)
{
    return textOr(settings, SettingsSlot::ControllerAddress, svlink::kDefaultControllerAddress);
}
