/*
 * Parses the input as RTF and merges it as a report template against a small print table that the
 * process makes once and keeps for later inputs.
 */
#include "FuzzTarget.h"

#include "common/TableDatabase.h"
#include "ui/RtfReader.h"
#include "ui/TemplateReport.h"

#include <unistd.h>

namespace {

// A print-table folder of this process with one small table, made once.
const std::string& tableAlias()
{
    // The static's initializer runs once in a process, and the process id in the folder name keeps
    // fuzzers running side by side out of each other's table.
    static const std::string alias = [] {
        const std::string name = "SvFuzzPrint";
        const auto folder =
            std::filesystem::temp_directory_path() / ("sv_fuzz_tables_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        registerTableAlias(name, folder.string());
        replaceTable(name, "T",
                     {{"Key", TableFieldType::Integer}, {"Name", TableFieldType::Text}, {"N", TableFieldType::Real}},
                     {{1LL, std::string("SiO2"), 1.46}, {2LL, std::string("TiO2"), 2.35}});
        return name;
    }();
    return alias;
}

} // namespace

SV_FUZZ_TARGET(TemplateMerge)
{
    // Stands outside the try, so a failure to make the table isn't taken for a refused input.
    const TemplateReport report({}, {}, tableAlias());
    try {
        (void)report.merge(parseRtf(fuzzBytes(data, size)));
    } catch (const StratavueError&) {
    }
    return 0;
}
