#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/SpectralSweep.h"

#include "common/TComplex.h"

#include <string>
#include <vector>

// A 2 x 2 complex characteristic matrix (identity by default).
struct Matrix2
{
    TComplex m11{1.0}, m12{}, m21{}, m22{1.0};
};

// [B; C] of the layers after a varied layer on the exit medium: their product times [1; etaX].
struct SuffixEnd
{
    TComplex b{1.0}, c{};
};

// What a live thickness variation of the first side keeps between its steps: per grid point the
// constants of the varied layer, the exit medium and the entry medium, and per polarization
// (0 S, 1 P) the product of the layers before the varied layer (prefix) and [B; C] of those after
// it (suffix).
// A point whose first sweep overflowed keeps its frozen stack matrix. The owner (one plot window)
// clears it, or asks for a first sweep, whenever the layer, the limits, the grid or the design
// change; a cached step on a cache built for another layer, layer count or grid sweeps in full.
struct VariationCache
{
    bool built = false;
    int pointCount = 0;
    int layerCount = 0;
    int variedLayer = 0;
    bool oblique = false;
    double variedN = 0.0, variedK = 0.0; // the varied layer at the design wavelength
    double incidentIndexAtDwl = 0.0;
    // [point 1..pointCount]
    std::vector<double> factor; // pi / (lambda 500): phase thickness per nm and unit admittance
    std::vector<double> sine;   // Snell invariant n0 sin theta
    std::vector<double> entryS, entryP;
    std::vector<TComplex> etaV, etaVP; // admittances of the varied layer
    std::vector<TComplex> etaX, etaXP; // of the exit medium
    std::vector<double> reX, reXP;     // their |Re|
    std::vector<Matrix2> prefix[2], frozen[2];
    std::vector<SuffixEnd> suffix[2];
    std::vector<char> overflow[2];
    // Per-sweep scratch: the layer matrices of one point and the reuse plan by material name.
    std::vector<Matrix2> layerS, layerP;
    std::vector<TComplex> eta, etaP;
    std::vector<int> firstOfMaterial, firstIdentical;
    NkTable tableN, tableK; // the n and k tables' storage between first sweeps

    void clear() { *this = VariationCache(); }
    // True when a cached step may use it for this layer and the state's grid and stack.
    bool usableFor(const EngineState& state, int variedLayer) const;
};

// First-sweep overflow bound on B of the running product (strictly greater, real or imaginary
// part) and the cached step's bound on B of the varied layer's product.
inline constexpr double kFirstSweepOverflow = 1e8;
inline constexpr double kCachedStepOverflow = 1e21;

// The characteristic matrices of point PointIndex of the first side with the varied layer
// variedLayer (1..LayerCount[1]): a first sweep (cachedStep false) multiplies every layer and
// rebuilds the point's cache entry; a cached step computes only the varied layer's matrix, its
// product with the cached prefix and that product times the cached suffix [B; C]. Writes R, T, A or the phases into
// SpectralResults[pol][quantity][1][point] as the kernel Matrix does (P and mean equal S at
// normal incidence). The state holds the grid, tables and entry values of the first sweep.
// Throws ComplexDivisionByZero where an admittance or B is zero.
void Matrix_TV(EngineState& state, VariationCache& cache, int variedLayer, bool cachedStep);

// The re-sweep of a variation step: grid of PointCount points, media and first-side layers
// (repeated material names copy the first layer's rows), angles from DesignAOI + DesignAOR, the
// physical thicknesses from the thickness unit (effective index floored as every conversion), then
// Matrix_TV at every point. A cached step on a usable cache loads no material and recomputes only
// the varied layer. The result holds the first side only. Throws EngineInputError for an invalid
// grid or a varied layer outside the stack; material errors propagate.
SpectrumResult computeVariationSpectrum(EngineState& state, MaterialLookup& materials, VariationCache& cache,
                                        int variedLayer, bool cachedStep);
