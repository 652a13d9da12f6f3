#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"

#include <string>
#include <vector>

// Electric-field amplitude [V/m] through the first side's coating at the design wavelength, per
// distance from the incident medium's boundary, optionally with a half-wave part of the incident
// medium in front and of the substrate behind (EFieldInputMedium, EFieldSubstrate), for the layers
// EFieldFirstLayer..EFieldLastLayer. The field inside a layer is that at the front of the stack
// thinned to the layer's remaining thickness: the tangential amplitude for an incident wave of
// 1 W/m2 across the boundary, from the characteristic matrices of the whole and of the remaining
// stack, with absorbing layers as without (where nothing absorbs it is 27.459 sqrt(T / Re Y), T the
// whole stack's transmittance). "P" takes the tilted P admittances, the mean the mean intensity of
// S and P.

inline constexpr double kFieldAmplitude = 27.459; // V/m of a 1 W/m2 wave, sqrt(2 x 376.99)

// A layer of the design as published: its material entry and physical thickness [nm].
struct FieldLayer
{
    std::string material;
    double thicknessNm = 0.0;
};

// How the profile divides: parts firstPart.. (counted with the incident-medium part), each
// sampled at pointsPerPart points.
struct FieldPlan
{
    int firstPart = 1;
    int parts = 0;
    int pointsPerPart = 0;
    double substrateHalfWave = 0.0; // nm, for a substrate part
};

struct FieldPoint
{
    double x = 0.0;      // nm from the incident medium's boundary (negative inside the medium)
    int pointInPart = 0; // r .. 1 through each part
    double fieldS = 0.0, fieldP = 0.0, fieldMean = 0.0; // V/m
};

struct FieldPart
{
    double start = 0.0, end = 0.0; // nm
    int lastPoint = 0;             // the part's last point, counted from 1 over the profile
    int layerNumber = 0;           // -1 for the incident-medium part
};

struct FieldProfile
{
    int pointsPerPart = 0;
    double tS = 0.0, tP = 0.0, tMean = 0.0; // the whole stack's transmittances
    std::vector<FieldPart> parts;
    std::vector<FieldPoint> points;
    bool incidentBoundary = false;  // an incident-medium part is shown: its boundary lies at 0
    bool substrateBoundary = false; // a substrate part is shown: its boundary lies at substrateBoundaryX
    double substrateBoundaryX = 0.0;
};

// The checks and division of the profile the state asks for. Throws EngineInputError for layer
// numbers outside 1 <= first <= last <= LayerCount[1] (or both 0), for nothing to profile, for
// fewer than 2 points per part and for a substrate part beyond the critical angle; MathError
// for an incident medium without index.
FieldPlan planFieldProfile(const DesignState& state);

// The profile. designLayers are the first side's layers as published (the incident-medium part
// puts them back in front of it; the substrate boundary is their thickness up to the last
// profiled layer). The engine state is the caller's workspace and the profile's working copy of
// the design: its first side's layers, LayerCount[1], PointCount (the profile's points),
// PointIntervals (points per part) and PlotQuantity (5) are changed. Throws as planFieldProfile;
// material lookup and kernel errors propagate.
FieldProfile computeFieldProfile(EngineState& state, MaterialLookup& materials,
                                 const std::vector<FieldLayer>& designLayers);
