#pragma once

#include "common/DataFolders.h"
#include "core/vurazo/MaterialLookup.h"

#include <filesystem>
#include <string>

// For review: rebuilds the run sheet a file names (its design and machine), applies its chips,
// monitor wavelengths, cut-off types and TSC windows through the run sheet's rules, runs the
// optical-monitor Plot over every layer and writes per layer the samples and turning points
// ("kind,layer,index,x_nm,signal_pct") and then the figures, TSV and TSC as CSV.
struct RunSheetSimulationCsv
{
    std::string csv;
    std::string messages; // what the rules refused while applying the file, one line each
    std::string refusal;  // the builder's refusal: nothing was simulated
};
RunSheetSimulationCsv simulateRunSheetFile(const std::filesystem::path& file, const DataFolders& folders,
                                           MaterialLookup& materials);
