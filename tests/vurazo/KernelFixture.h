#pragma once

#include "core/vurazo/DesignState.h"

#include <complex>
#include <memory>
#include <string>
#include <vector>

// A layer for the kernel tests: material name, constant n and k, physical thickness [nm].
struct TestLayer
{
    std::string material;
    double n = 1.0, k = 0.0, thicknessNm = 0.0;
};

// Puts a stack on side 1 at point 1 (and optionally more points with the same constants):
// entry medium n0, exit medium (nx, kx), angle theta [rad] in the entry medium.
void setUpStack(EngineState& st, double n0, const std::vector<TestLayer>& layers, double nx, double kx,
                double lambdaUm, double thetaRad, int points = 1, double lambdaStepUm = 0.0);

// Independent plain transfer-matrix result with std::complex (no flush, no guards).
struct ReferenceResult
{
    double rs = 0, ts = 0, rp = 0, tp = 0;
    std::complex<double> ys; // S input admittance
};
ReferenceResult referenceStack(double n0, const std::vector<TestLayer>& layers, double nx, double kx,
                               double lambdaUm, double thetaRad);
