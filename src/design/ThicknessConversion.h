#pragma once

#include "core/vurazo/EffectiveIndex.h"

#include <optional>

struct DataFolders;
class GridSheet;
class MaterialModel;
struct DesignState;
class DesignDataSheet;

// EffectiveIndex and its floor kMinEffectiveIndex are shared with the computation
// (core/vurazo/EffectiveIndex.h).

// The three thickness forms of one layer.
struct LayerThicknesses
{
    double phaseDeg = 0.0;
    double physicalNm = 0.0;
    double fwot = 0.0;
};

// Thickness relations at the design wavelength lambdaNm, with f the effective index and n the
// layer's refractive index: physical = phase x lambda / (360 f), phase = 360 x physical x f /
// lambda, FWOT = physical / (lambda / n). f below the floor is raised to it.
LayerThicknesses thicknessesFromPhase(double phaseDeg, double lambdaNm, double f, double n);
LayerThicknesses thicknessesFromPhysical(double physicalNm, double lambdaNm, double f, double n);
LayerThicknesses thicknessesFromFwot(double fwot, double lambdaNm, double f, double n);

// Recomputes a layer from the value of the unit's own form in `stored` (0 phase, 1 physical,
// 2 full-wave optical); nullopt for any other unit.
std::optional<LayerThicknesses> convertFromUnit(int unit, const LayerThicknesses& stored, double lambdaNm,
                                                double f, double n);

// Thicknesses of a layer at an angle: EffectiveIndex and convertFromUnit in one step.
std::optional<LayerThicknesses> convertLayerThicknesses(int unit, const LayerThicknesses& stored, double n,
                                                        double k, double n0, double aoiDeg, double lambdaNm);

struct SideTotals
{
    double firstSideNm = 0.0;
    double secondSideNm = 0.0;
};

// Re-evaluates n, k and all three thicknesses of every layer of both sides (rows 1 to
// state.LayerCount[side]) at the angle aoiDeg and design wavelength dwlNm (the window's angle and
// wavelength edits): the material of column 2 is loaded from the material folder and evaluated,
// the unit of data sheet row TH is the master (another unit gives 0 for all three), n0 is row
// RIIDWLS1. Sets DesignAOI, DesignAOIRad and DesignWavelength of the state and returns the sums of
// the physical thicknesses. Every material is loaded before any cell is written: a missing file
// throws FileIoError and a file that fails its check throws MaterialFileRejected, both leaving
// the grids unchanged.
SideTotals Thickness_Conversion_FS_SS(GridSheet& firstSide, GridSheet& secondSide,
                                      const DesignDataSheet& data, double aoiDeg, double dwlNm,
                                      DesignState& state, MaterialModel& model, const DataFolders& folders);
