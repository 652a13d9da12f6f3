#include "monitor/model/run/CrystalOverrunGuard.h"

#include "common/NumberFormat.h"

bool CrystalOverrunGuard::passed(double measuredKA, double expectedNm)
{
    if (!(expectedNm > 0.0))
        return false;
    const double limitKA = kLimitFactor * expectedNm / 100.0;
    // A reading under the limit (a new layer) arms the guard again.
    if (!(measuredKA > limitKA)) {
        m_stopped = false;
        return false;
    }
    return !m_stopped;
}

std::string CrystalOverrunGuard::message(int layer, double measuredKA, double expectedNm)
{
    return "Layer " + std::to_string(layer) + " stopped: its crystal thickness " + formatFixed(measuredKA, 3) +
           " kA is more than 1.5 times its expected " + formatFixed(expectedNm / 100.0, 3) +
           " kA and its optical termination has not ended it. The plant deposits faster than the run sheet's "
           "rate, or the crystal or the optical monitor is off its calibration: check them, then press RESUME "
           "to continue the layer or end it by hand.";
}
