#pragma once

#include "common/GridSheet.h"

#include <optional>
#include <string>

// Fills the clipboard table of a plot window's curves into `table` (cleared first in rows 1..its
// used size and columns 1..10): the x header and the quantity headers with their unit in row 1,
// then pointCount rows of x and the curve columns of `curves` (column 1 x, columns 2.. the curves
// in the window's order), each y negated in decibel mode. The layout comes from the polarization
// text and the snapshot's side count (row 13), quantity (row 17), x axis (row 18) and y unit
// (row 19). Returns the range to copy, or none for a polarization text or side count the table
// does not know (nothing is then filled beyond the cleared header cell and x column).
std::optional<GridSheet::Range> fillTabularData(const GridSheet& curves, const GridSheet& snapshot,
                                                const std::string& polarizationText, int pointCount,
                                                GridSheet& table);

// The message shown when an append finds neither a report window nor a saved report.
std::string missingReportMessage(const std::string& reportName);
