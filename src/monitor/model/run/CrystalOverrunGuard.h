#pragma once

#include <string>

// The stop no run sheet can defeat: an optically terminated layer is uploaded with a thickness
// limit the controller never reaches, so a termination that cannot fire (the plant far faster
// than the run sheet's rate, a miscalibrated monitor, a level never reached) would let the layer
// grow without end. Once the crystal reads 1.5 times the layer's crystal thickness by the run
// sheet, the layer is to be stopped as the operator's STOP would; after RESUME it goes on, and
// the guard fires again only in a layer that starts below the limit.
class CrystalOverrunGuard
{
public:
    static constexpr double kLimitFactor = 1.5;

    // Whether the layer has just passed its limit: `measuredKA` the crystal's thickness of the
    // layer [kA], `expectedNm` its crystal thickness by the run sheet [nm] (0: no limit).
    bool passed(double measuredKA, double expectedNm);
    // The guard's stop was made (false: try again on the next tick).
    void stopped() { m_stopped = true; }

    // The operator's note of the stop: the layer, both thicknesses, the likely cause.
    static std::string message(int layer, double measuredKA, double expectedNm);

private:
    bool m_stopped = false;
};
