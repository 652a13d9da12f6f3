/*
 * Builds the program's material model and its lookup on first use, and keeps the refusal reporter
 * so that models made later get it too.
 */
#include "ui/ProgramMaterials.h"

#include <utility>

namespace {

std::function<void(const std::string&)>& refusalReporter()
{
    static std::function<void(const std::string&)> reporter;
    return reporter;
}

} // namespace

MaterialModel& materialModel()
{
    static MaterialModel model;
    return model;
}

MaterialLookup& libraryMaterials()
{
    // The model is completed first, so it is destroyed after the lookup.
    static LibraryMaterials lookup(materialModel());
    return lookup;
}

void setMaterialRefusalReporter(std::function<void(const std::string&)> reporter)
{
    refusalReporter() = std::move(reporter);
    materialModel().setRefusalReporter(refusalReporter());
}

MaterialModel reportingMaterialModel()
{
    MaterialModel model;
    model.setRefusalReporter(refusalReporter());
    return model;
}
