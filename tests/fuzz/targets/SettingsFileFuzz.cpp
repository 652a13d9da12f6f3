#include "FuzzTarget.h"

#include "common/SettingsFile.h"

SV_FUZZ_TARGET(SettingsFile)
{
    try {
        (void)readCheckedSettingsFile(fuzzFile("SettingsFile", data, size));
    } catch (const StratavueError&) {
    }
    return 0;
}
