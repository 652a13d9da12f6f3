/*
 * Fills an engine state with a small layer stack and computes reference reflectances and
 * transmittances for such a stack with plain complex matrices. setUpStack writes media, angles and
 * index tables at grid points counted from 1. referenceStack works from the layer list alone: it
 * derives admittances and phases, and stackRT multiplies them out once per polarization.
 */
#include "KernelFixture.h"

#include <cmath>
#include <numbers>

// Leaves the spectral results, the plot quantity and the side count alone, so a reused state keeps
// its earlier results until a kernel overwrites them.
void setUpStack(EngineState& st, double n0, const std::vector<TestLayer>& layers, double nx, double kx,
                double lambdaUm, double thetaRad, int points, double lambdaStepUm)
{
    const int count = static_cast<int>(layers.size());
    st.CalcSide = 1;
    st.LayerCount[1] = count;
    st.CalcAngle = thetaRad;
    // Rows 1 to count hold the layers and row count + 1 the exit medium; row 0 and column 0 stay
    // unused because counting starts at 1.
    st.NTable.assign(count + 2, points + 1);
    st.KTable.assign(count + 2, points + 1);
    for (int i = 1; i <= count; ++i) {
        st.LayerMaterial[1][i] = layers[i - 1].material;
        st.LayerPhysicalThickness[1][i] = layers[i - 1].thicknessNm;
    }
    for (int m = 1; m <= points; ++m) {
        st.GridWavelengthUm[m] = lambdaUm + (m - 1) * lambdaStepUm;
        st.EntryMediumN[m] = n0;
        st.MediumSine[m] = std::sin(thetaRad);
        // S uses n cos(theta) and P uses n / cos(theta), so theta must stay below 90 degrees.
        st.EntryAdmittanceS[m] = n0 * std::cos(thetaRad);
        st.EntryAdmittanceP[m] = n0 / std::cos(thetaRad);
        for (int i = 1; i <= count; ++i) {
            st.NTable[i][m] = layers[i - 1].n;
            st.KTable[i][m] = layers[i - 1].k;
        }
        st.NTable[count + 1][m] = nx;
        st.KTable[count + 1][m] = kx;
    }
    st.PointIndex = 1;
}

namespace {
using C = std::complex<double>;

// Gives N cos(theta) inside a layer from a = n0 sin(theta), which is the same in all layers. For
// index 1.52 and a = 0.5 it is sqrt(2.3104 - 0.25) = 1.435.
C admittance(C index, double a)
{
    C eta = std::sqrt(index * index - a * a);
    return {std::fabs(eta.real()), eta.imag()};
}

void stackRT(double y0, const std::vector<C>& etas, const std::vector<C>& deltas, C etaX, double& r,
             double& t, C* y)
{
    // Starts from the identity, so an empty stack leaves the bare interface.
    C p11 = 1, p12 = 0, p21 = 0, p22 = 1;
    const C i(0, 1);
    for (std::size_t l = 0; l < etas.size(); ++l) {
        const C c = std::cos(deltas[l]), s = std::sin(deltas[l]);
        const C m12 = i * s / etas[l], m21 = i * etas[l] * s;
        const C n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
        const C n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
        p11 = n11, p12 = n12, p21 = n21, p22 = n22;
    }
    const C b = p11 + p12 * etaX, cc = p21 + p22 * etaX;
    const C yy = cc / b;
    r = std::norm((y0 - yy) / (y0 + yy));
    // For bare glass at normal incidence this is 4 * 1.52 / 2.52^2 = 0.957.
    t = 4.0 * y0 * std::fabs(etaX.real()) / std::norm(y0 * b + cc);
    if (y)
        *y = yy;
}
} // namespace

ReferenceResult referenceStack(double n0, const std::vector<TestLayer>& layers, double nx, double kx,
                               double lambdaUm, double thetaRad)
{
    const double a = n0 * std::sin(thetaRad);
    std::vector<C> es, ep, ds;
    for (const TestLayer& l : layers) {
        const C index(l.n, -l.k);
        const C eta = admittance(index, a);
        es.push_back(eta);
        // Since eta is N cos(theta), N^2 / eta is the P admittance N / cos(theta).
        ep.push_back(index * index / eta);
        // The phase is the same for S and P; the factor 1000 turns micrometres into the nanometres
        // of the thickness.
        ds.push_back(2.0 * std::numbers::pi * eta * l.thicknessNm / (lambdaUm * 1000.0));
    }
    const C index(nx, -kx);
    const C etaX = admittance(index, a);
    ReferenceResult res;
    stackRT(n0 * std::cos(thetaRad), es, ds, etaX, res.rs, res.ts, &res.ys);
    stackRT(n0 / std::cos(thetaRad), ep, ds, index * index / etaX, res.rp, res.tp, nullptr);
    return res;
}
