#pragma once

#include "common/TComplex.h"
#include "core/vurazo/CarryBuild.h"
#include "core/vurazo/DesignState.h"

struct VariationCache;

// Characteristic-matrix kernel. Computes, for point PointIndex of side CalcSide (any value other
// than 2 counts as 1), the response of the side's LayerCount layers between the entry medium
// (EntryMediumN, MediumSine, EntryAdmittanceS/P at the point) and the exit medium (row
// LayerCount + 1 of NTable/KTable): R, T, A or the reflection or transmission phase by
// PlotQuantity (R and T both when SideCount is 2), for S and, when CalcAngle is not 0, for P and
// their mean. Results go to SpectralResults[pol][quantity][side][point] as fractions (phases in
// degrees); InputAdmittanceReS and InputAdmittanceReP receive |Re Y| of the S and P input admittances,
// and the workspace keeps the stack's [B; C] of S and P (lastStackFields).
// Layers with the same n and k (whatever their names) share their admittances; layers with the same
// n, k and thickness share the whole matrix. A layer with |sin delta| >= 1e6 keeps Re delta and has Im delta
// clamped to where |sin delta| = 1e6; the running product stops when |Re X| or |Im X| of X = P11 + P12 etaX
// exceeds 1e21. Where a bound shows the product stays far below that, [B; C] is carried up from the exit
// medium instead (the same values within rounding, half the work). Throws ComplexDivisionByZero when an
// admittance has squared modulus <= 1e-12 (a lossless layer or exit medium exactly at its critical angle);
// nothing is written for that point. The kernel's buffers are the state's.
void Matrix(EngineState& state);

// [B; C] of the S and P stacks at the last point Matrix computed in this state's workspace, the
// exit medium's tangential field taken as 1 (P the same as S at normal incidence).
struct StackFields
{
    TComplex bS, cS, bP, cP;
};
StackFields lastStackFields(EngineState& state);

// The build of the carried loops that MatrixPoints and MatrixPointsVariation take in this state's
// workspace: Automatic unless set (tests and benches compare the builds); a copied state starts
// with Automatic.
void setCarryBuild(EngineState& state, CarryBuild build);

// The kernel for the points first..last of side CalcSide, skipping point m when include is given
// and include[m] is false. Gives the results of Matrix at each point (within 1e-12) with the
// work laid out per layer across the points: one root per material and point, one sin/cos per
// distinct layer and point, real arithmetic where every layer is lossless. Throws as Matrix,
// before writing anything. InputAdmittanceReS ends as Matrix leaves it after the last point.
void MatrixPoints(EngineState& state, int first, int last, const bool* include = nullptr);

// A thickness variation's first sweep on the many-point kernel: MatrixPoints for the points
// 1..PointCount of the first side with the running product stopped beyond the variation's
// first-sweep bound, filling the cache's prefix, suffix, frozen and overflow entries of every point
// for the varied layer, the varied layer's etaV and the exit medium's etaX and reX (with etaVP,
// etaXP and reXP at oblique incidence: the admittances the kernel's own matrices take). Its reuse
// of layers follows the cache's firstOfMaterial and firstIdentical, so of the tables it reads the
// rows of the exit medium and of the first layer of each material only. The cache's arrays are
// sized by the caller. Gives the results of Matrix_TV's first sweep within 1e-12.
void MatrixPointsVariation(EngineState& state, VariationCache& cache, int variedLayer);

// Phase in degrees of the complex value den + i num: in (-180, 180]; 180 for a zero numerator over
// a negative denominator; +-90 (or 0) for a zero denominator.
double phaseDegrees(double num, double den);
