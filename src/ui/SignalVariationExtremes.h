#pragma once

#include "common/GridSheet.h"

#include <array>
#include <string>

// The extremes dialog's content for one OM Signal Analysis result column (6 TSV, 7 to 9 the TSC
// windows): the caption, the value headers, and the three smallest (ascending) and three largest
// (descending) values with the layer each belongs to (" " in unused cells).
struct SignalVariationExtremes
{
    std::string caption;
    std::string minHeader, maxHeader;
    std::array<std::string, 3> minLayer{" ", " ", " "}, minValue{" ", " ", " "};
    std::array<std::string, 3> maxLayer{" ", " ", " "}, maxValue{" ", " ", " "};
};

// The extremes of `column` over rows 1 .. layerCount of the OM Signal Analysis grid; windowTexts
// are the three TSC window lengths as their edits show them.
SignalVariationExtremes signalVariationExtremes(const GridSheet& signalAnalysis, int layerCount, int column,
                                                const std::array<std::string, 3>& windowTexts);
