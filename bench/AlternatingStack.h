#pragma once

#include "core/vurazo/DesignState.h"

#include <cmath>
#include <memory>
#include <numbers>

// The benchmarks' test coating: layers alternating H (n 2.35, k `kHigh`) and L (n 1.46) on glass
// (n 1.52) in air, layer i of 60 + 3.7 i nm, at `targets` wavelengths from 0.4 to 0.8 um.
inline double alternatingStackThickness(int i)
{
    return 60.0 + 3.7 * i;
}

// The engine state of that coating at the angle of incidence, ready for the many-point kernel and
// the yardstick: side 1, reflectance, S and P.
inline std::unique_ptr<EngineState> alternatingStackState(int layers, double aoiDeg, double kHigh, int targets)
{
    auto st = std::make_unique<EngineState>();
    const double theta = aoiDeg * std::numbers::pi / 180.0;
    st->CalcSide = 1;
    st->CalcAngle = theta;
    st->PlotQuantity = 0;
    st->SideCount = 1;
    st->LayerCount[1] = layers;
    st->NTable.assign(layers + 2, targets + 1);
    st->KTable.assign(layers + 2, targets + 1);
    for (int i = 1; i <= layers; ++i) {
        st->LayerMaterial[1][i] = i % 2 ? "H" : "L";
        st->LayerPhysicalThickness[1][i] = alternatingStackThickness(i);
    }
    for (int m = 1; m <= targets; ++m) {
        st->GridWavelengthUm[m] = 0.4 + 0.4 * (m - 1) / (targets - 1);
        st->EntryMediumN[m] = 1.0;
        st->MediumSine[m] = std::sin(theta);
        st->EntryAdmittanceS[m] = std::cos(theta);
        st->EntryAdmittanceP[m] = 1.0 / std::cos(theta);
        for (int i = 1; i <= layers; ++i) {
            st->NTable[i][m] = i % 2 ? 2.35 : 1.46;
            st->KTable[i][m] = i % 2 ? kHigh : 0.0;
        }
        st->NTable[layers + 1][m] = 1.52;
    }
    return st;
}
