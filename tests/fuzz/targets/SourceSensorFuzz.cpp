/*
 * Reads the input as a source sensor file; a StratavueError is an accepted outcome.
 */
#include "FuzzTarget.h"

#include "common/SourceSensorFile.h"

SV_FUZZ_TARGET(SourceSensor)
{
    try {
        (void)readSourceSensorFile(fuzzFile("SourceSensor", data, size));
    } catch (const StratavueError&) {
    }
    return 0;
}
