#include "FuzzTarget.h"

#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/LinkSettings.h"

// The settings file as the program reads it: the integrity checks, then every field of every
// record and the settings read from them.
SV_FUZZ_TARGET(SettingsFile)
{
    try {
        const SettingsFile settings = readCheckedSettingsFile(fuzzFile("SettingsFile", data, size));
        for (std::size_t slot = 0; slot < settings.recordCount(); ++slot) {
            (void)settings.text(slot);
            (void)settings.integer(slot);
            (void)settings.real(slot);
            (void)settings.flag(slot);
        }
        (void)minLayerQuarterWaves(settings);
        (void)serialBaudRate(settings);
        (void)communicationMode(settings);
        (void)omStabilityFactor(settings);
        (void)companionAccessKey(settings);
        (void)isShippedCompanionAccessKey(companionAccessKey(settings));
        (void)companionListenAddress(settings);
        (void)controllerAddress(settings);
    } catch (const StratavueError&) {
    }
    return 0;
}
