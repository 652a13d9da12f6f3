/*
 * Looks up, loads and range-checks library entries through separate functions that keep no state
 * between calls.
 */
#include "core/vurazo/LibraryEntries.h"

#include "core/vurazo/MaterialModel.h"

#include <filesystem>
#include <system_error>

bool libraryEntryExists(const std::string& folder, const std::string& name)
{
    // Tested before the name is joined to the folder as plain text, so no other path is looked up.
    if (!isBareEntryName(name))
        return false;
    // With an error code, a failed lookup gives false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(withTrailingSlash(folder) + name, ec);
}

void loadLibraryEntry(MaterialModel& model, const std::string& folder, const std::string& name,
                      LibraryKind kind)
{
    model.loadChecked(folder, name, kind == LibraryKind::Material);
}

bool rangeCoversDesign(double materialMinNm, double materialMaxNm, const DesignWavelengths& design)
{
    return design.designNm >= materialMinNm && design.designNm <= materialMaxNm &&
           design.minNm >= materialMinNm && design.maxNm <= materialMaxNm;
}
