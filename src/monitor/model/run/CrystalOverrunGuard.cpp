/*
 * Holds a layer to a movable upper bound on its crystal reading. The caller asks passed() with
 * each reading and, once it has made the stop, calls stopped(), which raises the bound; until then
 * passed() keeps returning true.
 */
#include "monitor/model/run/CrystalOverrunGuard.h"

#include "common/NumberFormat.h"

bool CrystalOverrunGuard::passed(int layer, double measuredKA, double expectedNm)
{
    // Written as a negated comparison so that a NaN thickness also gives no bound.
    if (!(expectedNm > 0.0))
        return false;
    const double firstKA = kLimitFactor * expectedNm / 100.0;
    // A new layer, or a reading under the first bound (the crystal zeroed), starts at the first
    // bound.
    if (layer != m_layer || !(measuredKA > firstKA) || m_boundKA < firstKA) {
        // With 200 nm expected, the first bound is 1.5 * 200 / 100 = 3 kA.
        m_layer = layer;
        m_boundKA = firstKA;
    }
    return measuredKA > m_boundKA;
}

void CrystalOverrunGuard::stopped(double measuredKA, double expectedNm)
{
    m_boundKA = nextBoundKA(measuredKA, expectedNm);
}

double CrystalOverrunGuard::nextBoundKA(double measuredKA, double expectedNm)
{
    // A stop at 3.1 kA with 200 nm expected gives 3.1 + 0.5 * 2 = 4.1 kA.
    return measuredKA + (kLimitFactor - 1.0) * expectedNm / 100.0;
}

std::string CrystalOverrunGuard::message(int layer, double measuredKA, double expectedNm, double boundKA)
{
    const double expectedKA = expectedNm / 100.0;
    return "Layer " + std::to_string(layer) + " stopped: its crystal thickness " + formatFixed(measuredKA, 3) +
           " kA has passed the bound of " + formatFixed(boundKA, 3) + " kA (" +
           formatFixed(boundKA / expectedKA, 2) + " times its expected " + formatFixed(expectedKA, 3) +
           " kA) and its optical termination has not ended it. The plant deposits faster than the run "
           "sheet's rate, or the crystal or the optical monitor is off its calibration: check them. RESUME "
           "continues the layer up to " +
           formatFixed(nextBoundKA(measuredKA, expectedNm), 3) +
           " kA, where it is stopped again; a manual thickness target confirmed before RESUME ends it there by the "
           "crystal.";
}
