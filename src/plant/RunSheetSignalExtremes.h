#pragma once

#include "plant/model/RunSheetModel.h"
#include "ui/SignalVariationExtremes.h"

#include <array>
#include <string>

// The extremes dialog's content for one OM Signal Analysis column of the run sheet.
SignalVariationExtremes showSignalVariationExtremes(const RunSheetModel& model, int column,
                                                    const std::array<std::string, 3>& windowTexts);
