#pragma once

// Floor of the effective index, so that no thickness conversion divides by zero (a lossless
// layer beyond its critical angle has an effective index of 0).
inline constexpr double kMinEffectiveIndex = 1e-9;

// Index of a layer n - ik at the angle of incidence thetaRad, n0 being the input medium's index at
// the design wavelength: |Re sqrt((n - ik)^2 - (n0 sin theta)^2)| with the principal root, exactly
// n when theta is 0, and at least kMinEffectiveIndex.
double EffectiveIndex(double n, double k, double n0, double thetaRad);

// Physical thickness [nm] of a layer of phase thickness phaseDeg [deg] at the design wavelength
// lambdaNm: phase x lambda / (360 f), with an effective index f below the floor raised to it.
double physicalFromPhase(double phaseDeg, double lambdaNm, double f);
