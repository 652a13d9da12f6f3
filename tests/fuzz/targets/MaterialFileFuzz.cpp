/*
 * Reads a material file and builds an entry from its records only if the contents passed their
 * check.
 */
#include "FuzzTarget.h"

#include "core/vurazo/MaterialFile.h"

SV_FUZZ_TARGET(MaterialFile)
{
    try {
        const MaterialFileContents contents = readMaterialFile(fuzzFile("MaterialFile", data, size));
        if (contents.passesCheck)
            (void)materialEntryFromRecords(contents.records);
    } catch (const StratavueError&) {
    }
    return 0;
}
