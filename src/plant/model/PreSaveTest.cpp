/*
 * Decides whether a watched layer is too thin for optical monitoring and words the refusal shown
 * for it.
 */
#include "plant/model/PreSaveTest.h"

#include "common/NumberFormat.h"

#include <cmath>

bool quarterWaveTestFails(double quarterWaveNm, double quarterWaves, double minQuarterWaves)
{
    // Exactly the minimum passes: 0.4 against 0.4 is accepted, 0.39 is not.
    return quarterWaveNm <= 0.0 || quarterWaves < minQuarterWaves;
}

std::string runSheetTestRefusalText(double minLayerQuarterWaves)
{
    // Two decimals are shown, so 0.456 reads 0.46.
    const double rounded = std::round(minLayerQuarterWaves * 100.0) / 100.0;
    return "The total layer optical thickness, or the layer optical thickness before the first turning "
           "point, "
           "cannot be smaller than " +
           formatNumber(rounded, "") + " quarter waves in order for the optical monitoring algorithm to be " +
           "applied. Operation Canceled.";
}
