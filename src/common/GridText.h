#pragma once

#include "common/GridSheet.h"

#include <string>

// The grid's own copy of a range: one line per row ending in "\r\n", the cells of a row separated
// by tabs, each cell as GridSheet::text shows it (numbers in their cell formats). Spreadsheets and
// text editors read it as a table.
std::string gridRangeText(const GridSheet& sheet, const GridSheet::Range& range);
