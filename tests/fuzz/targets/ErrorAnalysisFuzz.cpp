/*
 * Reads the records through a real file, encodes them again and words a count that is off by one;
 * a StratavueError ends the input quietly.
 */
#include "FuzzTarget.h"

#include "common/ErrorAnalysisFile.h"

SV_FUZZ_TARGET(ErrorAnalysis)
{
    try {
        const auto records = readErrorAnalysisFile(fuzzFile("ErrorAnalysis", data, size));
        (void)encodeErrorAnalysisRecords(records);
        (void)errorAnalysisCountMismatchMessage(records.size(), records.size() + 1);
    } catch (const StratavueError&) {
    }
    return 0;
}
