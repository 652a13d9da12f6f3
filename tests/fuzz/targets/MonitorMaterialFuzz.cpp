/*
 * Reads one file twice, checked and then as plain records, each in its own try so that a refusal
 * by the first still lets the second run.
 */
#include "FuzzTarget.h"

#include "common/MonitorMaterialFile.h"

SV_FUZZ_TARGET(MonitorMaterial)
{
    const auto path = fuzzFile("MonitorMaterial", data, size);
    try {
        (void)readCheckedMonitorMaterial(path);
    } catch (const StratavueError&) {
    }
    try {
        (void)readMonitorMaterialRecords(path);
    } catch (const StratavueError&) {
    }
    return 0;
}
