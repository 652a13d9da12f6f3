#pragma once

#include "common/DataFolders.h"
#include "core/vurazo/MaterialLookup.h"

#include <filesystem>
#include <string>

// For review: opens a stored run sheet as the run-sheet window does (the reader, with the scaling
// factors the file stores, so the figures equal the window's), runs the
// optical-monitor Plot over every layer and writes per layer the samples and turning points
// ("kind,layer,index,x_nm,signal_pct") and then the figures, TSV and TSC as CSV.
struct RunSheetSimulationCsv
{
    std::string csv;
    std::string messages; // what the rules refused while applying the file, one line each
    std::string refusal;  // the opening's refusal: nothing was simulated
};
RunSheetSimulationCsv simulateRunSheetFile(const std::filesystem::path& file, const DataFolders& folders,
                                           MaterialLookup& materials);
