#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"

#include "common/TComplex.h"

#include <array>
#include <string>

// The signal of a monitor chip while a layer grows on it, at one monitoring wavelength
// (GridWavelengthUm[1]) and angle (IncidenceAngleRad), in reflectance (PlotQuantity 0) or
// transmittance (1), of the coated face alone (SideCount 1) or with the bare back face through the
// substrate (SideCount 2). The chip's layers are LayerMaterial[1] / LayerPhysicalThickness[1] in
// deposition order, the last one growing. The first point of a layer forms the full product and
// keeps the products in front of and behind the growing layer; every further point multiplies
// only the growing layer's new matrix between them, giving the full product's signal. A product
// whose X = P11 + P12 etaX (or, behind the growing layer, whose largest element) passes 1e8 is
// rescaled by a power of two and its exponent kept, so an opaque chip neither overflows nor
// freezes the growing layer's signal.
//
// Each owner (run sheet, deposition monitor) keeps its own instance and its own engine state: the
// chip's description goes into that state, the signal comes out in MonitorSignal, and the
// products' buffers are the state's.
class MonitorChipSignal
{
public:
    struct Product
    {
        TComplex a11{1.0}, a12{}, a21{}, a22{1.0};
    };

    MonitorChipSignal(EngineState& state, MaterialLookup& materials) : m_st(state), m_materials(materials) {}

    // Inputs set by the caller.
    bool SubstrateNKStale = true; // reload the incident medium and the substrate on the next call
    double CachedSubstrateN = 0.0;
    double CachedSubstrateK = 0.0;
    std::string Polarization = "S";  // "S", "P" or "Ave"
    bool MonitorTablesReady = false; // cleared by the caller before a layer's first point

    // Module state.
    int MonitorSide = 1;
    double MonitorAngle = 0.0;
    double MonitorSinAngle = 0.0;
    double MonitorCosAngle = 0.0;
    double MonitorSubstrateSin = 0.0;
    double MonitorSignal = 0.0; // percent
    // Slots 1 front view, 2 substrate-side view, 3 the last full product. The true product in
    // front of times the one behind is StackBefore x StackAfter x 2^StackScale.
    std::array<Product, 4> StackBeforeS{}, StackBeforeP{}, StackAfterS{}, StackAfterP{};
    std::array<int, 4> StackScaleS{}, StackScaleP{};

    // Sizes NTable/KTable to LayerCount[1] + 2 rows of 2 columns, keeping what they hold.
    void AllocMonitorNKTables();
    void FreeMonitorNKTables();

    // Full product of side MonitorSide at the current thickness; keeps the slot-3 products.
    void ComputeStackFull(int growingLayer);
    // The same outputs from the kept products of slot view + 1 (0 front, 1 substrate side).
    void ComputeStackIncremental(int growingLayer, int view);
    // The whole computation for the chip; result in MonitorSignal [%]. fullReload 1 reloads media
    // and every layer; 0 grows the table by the new layer and caches the substrate. prepareOnly 1
    // (with fullReload 0 and one face) only grows the table. Throws EngineInputError for a chip
    // without layers or with more than 1000; material and division errors propagate.
    void ComputeMonitorSignal(int fullReload, int prepareOnly);

private:
    struct LayerMatrices
    {
        Product s, p;
    };
    LayerMatrices layerMatrices(int row, TComplex eta, double thicknessNm, bool doP) const;
    void exitAdmittances(int row, TComplex& etaX, TComplex& etaXP) const;
    void finish(const Product& ps, int scaleS, const Product& pp, int scaleP, TComplex etaX, TComplex etaXP);
    void reverseRows(int count);
    // Loads the incident medium and the substrate of a one-face chip of n layers, from the cache
    // once they are loaded.
    void loadMediaOfOneFace(int n);
    void loadMedium(const std::string& name, double& n, double& k);
    void loadLayers(int side);
    void copySlot(int slot);
    void combineFaces(int e);
    // A further point of the growing layer on a one-face chip, in time independent of the layers below.
    void nextPointOfLayer(bool prepareOnly);

    EngineState& m_st;
    MaterialLookup& m_materials;
};
