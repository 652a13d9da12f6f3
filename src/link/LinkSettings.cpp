/*
 * Reads the item link's texts from a settings file and judges whether an access key may serve as a
 * plant's own. The getters share one helper that trims blanks and falls back to a default. The key
 * check works on any text and leaves the settings alone, so reading a key does not validate it.
 */
#include "link/LinkSettings.h"

#include "common/SettingsSlots.h"
#include "link/LinkEndpoint.h"

namespace {

// A slot past the last record and a text of blanks alone both give the fallback. Only the space
// character is trimmed, so tabs stay.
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

constexpr std::size_t kMinCompanionKeyLength = 12;
constexpr std::size_t kMaxCompanionKeyLength = 64;

} // namespace

std::string companionAccessKey(const SettingsFile& settings)
{
    return textOr(settings, SettingsSlot::CompanionAccessKey, {});
}

bool isShippedCompanionAccessKey(const std::string& key)
{
    return key == "sv-remote-7f3c9a1e52d84b60";
}

std::string companionAccessKeyProblem(const std::string& key)
{
    const std::string rule = "The access key must have 12 to 64 characters: letters A-Z and a-z, digits, "
                             "\"-\", \"_\" and \".\" (no blanks).";
    if (key.size() < kMinCompanionKeyLength || key.size() > kMaxCompanionKeyLength)
        return rule + " It has " + std::to_string(key.size()) + ".";
    for (const char c : key) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_' || c == '.';
        if (!allowed)
            return rule + " \"" + std::string(1, c) + "\" is not one of them.";
    }
    // The shipped key passes both the length and the character test, so it needs this check of its
    // own.
    if (isShippedCompanionAccessKey(key))
        return "This is the key every installation ships with; set a key of the plant's own.";
    return {};
}

std::string companionListenAddress(const SettingsFile& settings)
{
    return textOr(settings, SettingsSlot::CompanionListenAddress, "127.0.0.1");
}

std::string controllerAddress(const SettingsFile& settings)
{
    return textOr(settings, SettingsSlot::ControllerAddress, svlink::kDefaultControllerAddress);
}
