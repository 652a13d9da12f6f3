/*
 * Reads the input as a measured curve through a file; a StratavueError is an accepted outcome.
 */
#include "FuzzTarget.h"

#include "common/MeasuredCurveFile.h"

SV_FUZZ_TARGET(MeasuredCurve)
{
    try {
        (void)readMeasuredCurveFile(fuzzFile("MeasuredCurve", data, size));
    } catch (const StratavueError&) {
    }
    return 0;
}
