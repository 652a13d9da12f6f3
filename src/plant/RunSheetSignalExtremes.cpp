/*
 * Passes the model's F1Book4 and layer count to signalVariationExtremes for the chosen column.
 */
#include "plant/RunSheetSignalExtremes.h"

SignalVariationExtremes showSignalVariationExtremes(const RunSheetModel& model, int column,
                                                    const std::array<std::string, 3>& windowTexts)
{
    return signalVariationExtremes(model.F1Book4, model.layerCount(), column, windowTexts);
}
