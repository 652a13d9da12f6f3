/*
 * Gives the angle-dependent index of a layer and converts phase thickness with it, under one
 * shared floor.
 */
#include "core/vurazo/EffectiveIndex.h"

#include "common/TComplex.h"

#include <cmath>

namespace {

double floored(double f)
{
    return f < kMinEffectiveIndex ? kMinEffectiveIndex : f;
}

} // namespace

double EffectiveIndex(double n, double k, double n0, double thetaRad)
{
    if (thetaRad == 0.0)
        return floored(n);
    const double s = n0 * std::sin(thetaRad);
    // For n = 1.5, k = 0, s = 0.5 the root is sqrt(2), about 1.414.
    const TComplex root = TComplex(n * n - k * k - s * s, -2.0 * n * k).sqrt();
    return floored(std::fabs(root.re));
}

double physicalFromPhase(double phaseDeg, double lambdaNm, double f)
{
    return phaseDeg * lambdaNm / (360.0 * floored(f));
}
