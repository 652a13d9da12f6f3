#pragma once

#include "common/CsvImport.h"

#include <optional>
#include <string>

class TFrmPLOT;

// Most imported spectra a plot window keeps: its sheets reserve ten column pairs and counters.
inline constexpr int kMaxImportedSpectra = 10;

// Adds one imported spectrum to the plot window: the spectrum counter (F1Book3 row 39) goes up
// by one; the k-th spectrum becomes a line series titled `title`, its points go to F1Book1
// columns 2k + 19 (x) and 2k + 20 (y) from row 1, and its point count to F1Book3 row k + 40.
// A row without y adds no point and leaves its y cell empty. An eleventh spectrum is refused:
// returns the message and changes nothing.
std::optional<std::string> addImportedSpectrum(TFrmPLOT& plot, const std::string& title,
                                               const CsvDataLines& data);

// The series title of an imported file: its name without folder and without the last four
// characters (the ".csv").
std::string importedSpectrumTitle(const std::string& path);
