#pragma once

#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/MaterialModel.h"

#include <functional>
#include <string>

// The program's material model and its library lookup, shared by the windows, and the one place
// where refusals of the program's material models are shown. The engine itself keeps no such
// state: it is handed a lookup or a model.
MaterialModel& materialModel();
MaterialLookup& libraryMaterials();

// Receives the refusal message of the program's model and of every model made by
// reportingMaterialModel() (start-up installs a reporter that shows an error box).
void setMaterialRefusalReporter(std::function<void(const std::string&)> reporter);
// A model of the caller's own that reports its refusals as the program's model does.
MaterialModel reportingMaterialModel();
