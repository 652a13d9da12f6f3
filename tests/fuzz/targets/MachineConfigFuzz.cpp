/*
 * Reads the input through a file with the checked reader, then derives source materials and chip
 * substrates from the records.
 */
#include "FuzzTarget.h"

#include "common/MachineConfigFile.h"

SV_FUZZ_TARGET(MachineConfig)
{
    try {
        const auto records = readCheckedMachineConfigRecords(fuzzFile("MachineConfig", data, size));
        (void)machineConfigSourceMaterials(records);
        (void)machineConfigChipSubstrates(records);
    } catch (const StratavueError&) {
    }
    return 0;
}
