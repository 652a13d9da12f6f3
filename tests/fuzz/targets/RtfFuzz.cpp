/*
 * Parses the input from memory as RTF; a StratavueError is an accepted outcome.
 */
#include "FuzzTarget.h"

#include "ui/RtfReader.h"

SV_FUZZ_TARGET(Rtf)
{
    try {
        (void)parseRtf(fuzzBytes(data, size));
    } catch (const StratavueError&) {
    }
    return 0;
}
