#pragma once

#include "core/vurazo/CarryBuild.h"

#include <vector>

// The field vector [B; C] of a stack at many points, carried up from the exit medium, [1; etaX],
// through the layers to the entry face: half the work of the running product of the layer
// matrices, and the same values wherever that product never reaches its stop. Points run in
// vector lanes, several at a time through the whole stack.

// A material's admittances at every point: S eta (er, ei), P eta (pr, pi) and their reciprocals
// (ir, ii), (ipr, ipi), each an array of np; a lossless material has the imaginary parts 0.
struct CarryMaterial
{
    const double *er, *ei, *pr, *pi, *ir, *ii, *ipr, *ipi;
    bool lossless;
};

struct CarryStack
{
    int np = 0;    // points
    int count = 0; // layers 1..count
    bool doP = false;
    const double* factor = nullptr;    // pi / (lambda 500) per point
    const double* exitS[2] = {};       // the exit medium's S admittance (re, im) per point
    const double* exitP[2] = {};       // its P admittance (with doP)
    const int* owner = nullptr;        // per layer: the layer whose matrix it takes (owner[i] <= i)
    const double* thickness = nullptr; // per layer, nm
    const CarryMaterial* const* material = nullptr; // per layer
    CarryBuild build = CarryBuild::Automatic;        // the caller's build of the carried loops
};

// Which materials a stack holds, and per layer which one: for the bound below.
struct CarryBoundPlan
{
    std::vector<const CarryMaterial*> materials;
    std::vector<double> absorbingThickness; // per material: its layers' thickness added up
    struct Pair
    {
        int from, to, times; // a change from material `from` to `to` (entry side first) and how often
    };
    std::vector<Pair> changes;
    void build(const CarryStack& s);
};

// Whether, at every point and for S and P, the running product of the layer matrices from the
// entry face stays below `limit` in every |Re X|, |Im X| (X = P11 + P12 w, w the S exit admittance
// when w is given, else X = P11) after every layer: a bound from the layers' admittance steps and
// their absorption, so a product that would reach its stop is never carried. NaN fails.
bool carryStaysBelow(const CarryStack& s, const CarryBoundPlan& plan, bool withExit, double limit);

// B and C of S (and P) at every point into out: S br, bi, cr, ci, then P br, bi, cr, ci, arrays of
// np each. Opaque layers are clamped as the kernel clamps them (|sin delta| = 1e6). scratch is
// resized as needed.
void carryPoints(const CarryStack& s, double* out, std::vector<double>& scratch);

// What carrySplitPoints gives, each an array of np per value: per polarization (S, then P) the
// product of the layers before the varied one (8 arrays: P11 re, im, P12, P21, P22), [B; C] of the
// layers after it on the exit medium (4 arrays: B re, im, C re, im) and [B; C] of the whole stack.
struct CarrySplitOut
{
    double* prefix; // 16 arrays
    double* suffix; // 8 arrays
    double* whole;  // 8 arrays
};

// A thickness variation's first sweep split at layer `varied`: the layers after it carried as
// carryPoints carries them, the product of those before it, formed in the same lanes.
void carrySplitPoints(const CarryStack& s, int varied, const CarrySplitOut& out, std::vector<double>& scratch);
