#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"

#include <string>
#include <utility>
#include <vector>

// Reflectance or transmittance of the material manager's two samples: a bare substrate in air,
// and a substrate whose front face carries one absorbing film, each face alone or both faces
// through the substrate (no absorption inside it). Either a sweep over the manager's wavelength
// range, giving the bare-substrate curve, or a computation at given wavelengths. The inputs and
// outputs are the members below; the given state is only the computation's workspace (its first
// side's layers, GridWavelengthUm, EntryMedium*, EntryAdmittance*, NTable/KTable,
// SpectralResults, PointIndex and the point values are overwritten).
class FilmOnSubstrateModel
{
public:
    FilmOnSubstrateModel(EngineState& state, MaterialLookup& materials) : m_st(state), m_materials(materials)
    {
    }

    // Inputs.
    int MasuQuantity = 1;           // 0 reflectance, 1 transmittance
    int MasuSideCount = 2;          // 1 front face only, 2 both faces
    bool MasuAtGivenPoints = false; // false: sweep over XAxisMinNm..XAxisMaxNm
    int MasuPointCount = 251;
    double MasuAOI = 0.0;   // deg, in air
    int MasuFilmLayers = 0; // 0 bare substrate, 1 coated front face
    double MasuFilmThicknessNm = 0.0;
    std::vector<double> MasuWavelengthsUm; // [1..MasuPointCount], the given points
    std::vector<double> MasuFilmN;         // [1..MasuPointCount] film n and k per point (coated front face)
    std::vector<double> MasuFilmK;
    double XAxisMinNm = 0.0, XAxisMaxNm = 0.0; // the manager's chart range (sweep mode)
    std::string SubstrateEntryName;            // the substrate box's entry
    std::string AirEntryName = "AIR";
    int PolarizationIndex = 0; // 0 S, 1 P, 2 mean

    // State and outputs.
    int MasuCalcSide = 1;
    double MasuAOIRad = 0.0;
    double MasuCalcAngle = 0.0;
    std::vector<double> MasuEntrySine;       // [1..points]
    std::vector<double> MasuSubstrateSine;   // [1..points]
    double MasuOneFaceValue = 0.0;           // %
    double MasuTwoFaceValue = 0.0;           // %
    std::vector<double> MasuFrontFaceValues; // [1..points], one face
    std::vector<double> MasuSampleValues;    // [1..points], both faces, given points
    std::vector<double> MasuSubstrateN;      // [1..points], given points
    // The bare-substrate curve of a sweep: (x [nm], value [%]) in grid order.
    std::vector<std::pair<double, double>> BareSubstrateValues;

    struct Outcome
    {
        bool completed = true;
        std::string warning; // the text to show when a medium does not cover the range
    };

    // Computes every point of every face. In sweep mode a medium that does not cover the range
    // stops it with the warning and adds no point. Throws EngineInputError for fewer than 2 sweep
    // points, more than 1001 points, missing film constants or given wavelengths.
    [[nodiscard]] Outcome MainProgram_MASU();
    // One point (PointIndex) of face MasuCalcSide: the kernel without reuse, absorptance or phases.
    void Matrix_MASU();
    void ND_KD_Declaration_MASU();
    void ND_KD_Free_MASU();

private:
    std::string loadChecked(const std::string& name, bool& inRange);
    void Bare_Substrate_Graph_MASU();
    double twoFaces(int pol, int point) const;

    EngineState& m_st;
    MaterialLookup& m_materials;
};
