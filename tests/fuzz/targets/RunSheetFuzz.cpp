/*
 * Reads the input as a run sheet through a file; a StratavueError is an accepted outcome.
 */
#include "FuzzTarget.h"

#include "common/RunSheetFile.h"

SV_FUZZ_TARGET(RunSheet)
{
    try {
        (void)readRunSheetFile(fuzzFile("RunSheet", data, size));
    } catch (const StratavueError&) {
    }
    return 0;
}
