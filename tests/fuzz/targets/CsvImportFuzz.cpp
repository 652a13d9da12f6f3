/*
 * Splits the input into lines and fields, then reads the same lines as a spectrum and as a design;
 * a StratavueError from the first reading skips the second.
 */
#include "FuzzTarget.h"

#include "common/CsvImport.h"

SV_FUZZ_TARGET(CsvImport)
{
    try {
        const std::vector<std::string> lines = splitCsvLines(fuzzText(data, size));
        for (const std::string& line : lines)
            (void)splitCsvFields(line);
        const CsvDataLines spectrum = parseCsvDataLines(lines, 3);
        (void)nkHandoverText(spectrum.rows);
        (void)parseCsvDesignLines(lines, [](const std::string& name) { return name.size() % 2 == 0; });
    } catch (const StratavueError&) {
    }
    return 0;
}
