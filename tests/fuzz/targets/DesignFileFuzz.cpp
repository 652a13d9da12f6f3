/*
 * Decodes design records from memory and works out the coated sides; a StratavueError is an
 * accepted outcome.
 */
#include "FuzzTarget.h"

#include "common/DesignRecord.h"

SV_FUZZ_TARGET(DesignFile)
{
    try {
        const DesignRecords records = decodeDesignRecords(fuzzBytes(data, size), "fuzz.svu");
        (void)designCoatedSides(records);
    } catch (const StratavueError&) {
    }
    return 0;
}
