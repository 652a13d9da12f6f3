#pragma once

#include <string>

// The stop no run sheet can defeat: an optically terminated layer is uploaded with a thickness
// limit the controller never reaches, so a termination that cannot fire (the plant far faster
// than the run sheet's rate, a miscalibrated monitor, a level never reached) would let the layer
// grow without end. Once the crystal reads 1.5 times the layer's crystal thickness by the run
// sheet, the layer is to be stopped as the operator's STOP would. RESUME continues it under a new
// bound, half the expected thickness beyond the reading at the stop, which the stop's note names;
// each bound passed stops the layer again. A new layer starts at 1.5 times its own thickness.
class CrystalOverrunGuard
{
public:
    static constexpr double kLimitFactor = 1.5;

    // Whether layer `layer` has just passed its bound: `measuredKA` the crystal's thickness of the
    // layer [kA], `expectedNm` its crystal thickness by the run sheet [nm] (0: no bound).
    bool passed(int layer, double measuredKA, double expectedNm);
    // The guard's stop was made at `measuredKA` (false from the caller: try again on the next
    // tick); the bound moves on to nextBoundKA().
    void stopped(double measuredKA, double expectedNm);
    // The bound after a stop at `measuredKA` [kA].
    static double nextBoundKA(double measuredKA, double expectedNm);
    // The bound the layer is held to now [kA]; 0 before the first reading of a layer.
    double boundKA() const { return m_boundKA; }

    // The operator's note of the stop: the layer, both thicknesses, the bound passed, the likely
    // cause, and the bound RESUME continues the layer under.
    static std::string message(int layer, double measuredKA, double expectedNm, double boundKA);

private:
    int m_layer = 0;
    double m_boundKA = 0.0;
};
