#pragma once

#include "core/vurazo/KernelWorkspace.h"

#include <array>
#include <string>
#include <vector>

// Sizes of the hand-over arrays. Every array is indexed from 1 as the engines count (index 0 is a
// spare slot unless noted): sides 1..3, layers 1..1001, spectral points 1..1002.
inline constexpr int kMaxDesignLayers = 1000;
inline constexpr int kLayerRows = 1001; // layers per side, row 1001 spare
inline constexpr int kMaxPoints = 1002; // spectral points per computation (at most 1001 used)
inline constexpr int kSideSlots = 3;    // 1 first side, 2 second side, 3 first side seen from the substrate

// Index names of SpectralResults[pol][quantity][side][point].
inline constexpr int kPolS = 1;
inline constexpr int kPolP = 2;
inline constexpr int kPolMean = 3;
inline constexpr int kQtyR = 1; // also the reflection phase
inline constexpr int kQtyT = 2; // also the transmission phase
inline constexpr int kQtyA = 3;

// n or k of every layer row (0..rows-1) at every point column (0..cols-1), contiguous by row so
// the kernel walks one row per layer. NTable[i][m] reads as in the engines.
class NkTable
{
public:
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    bool empty() const { return m_values.empty(); }
    // Sizes to rows x cols; every entry 0.
    void assign(int rows, int cols);
    // Sizes to rows x cols keeping the entries that lie within both sizes; new entries are 0.
    void resize(int rows, int cols);
    // Sizes to rows x cols without clearing: entries hold whatever the storage held, for a caller
    // that writes every entry it reads.
    void reshape(int rows, int cols);
    void clear();
    double* operator[](int row) { return m_values.data() + static_cast<std::size_t>(row) * m_cols; }
    const double* operator[](int row) const
    {
        return m_values.data() + static_cast<std::size_t>(row) * m_cols;
    }

private:
    int m_rows = 0;
    int m_cols = 0;
    std::vector<double> m_values;
};

template <class T> using PointArray = std::array<T, kMaxPoints + 1>; // [1..1002]
template <class T>
using LayerArray = std::array<std::array<T, kLayerRows + 1>, kSideSlots + 1>; // [side][layer]

// The published design: the design and plot parameters, the per-layer arrays of both coated
// sides, the media, the design editor's design wavelength and the plot request. Publishers
// (design editor, optimizer, run sheet, monitor, material manager) fill it; a computation takes a
// copy of it into its own engine state.
struct DesignState
{
    // Design and plot parameters.
    std::array<int, kSideSlots + 1> LayerCount{}; // [1], [2]: layers of side 1 and 2
    int MaxLayers = kMaxDesignLayers;
    int ThicknessUnit = 0; // 0 phase thickness [deg], 1 physical [nm], 2 full-wave optical thickness
    int PlotQuantity = 0;  // 0 R, 1 T, 2 A, 3 reflection phase, 4 transmission phase, 5 electric field
    int SideCount = 0;     // 1 or 2 coated sides
    int XAxisMode = 0;     // 0 wavelength [nm], 1 frequency [THz], 2 distance [nm]
    int YAxisMode = 0;     // 0 [%], 1 [- dB], 2 [deg], 3 [V/m]
    int XAxisDivisions = 0;
    int YAxisDivisions = 0;
    int XAxisAuto = 0;
    int YAxisAuto = 0;
    int PolarizationChoice = 0;   // 0 mean, 1 S, 2 P, 3 S and P, 4 S, P and mean
    std::string PolarizationText; // "A", "S", "P", "SP", "SPA"
    int PlotOver = 0;
    int PlotOverSlot = 0; // 1..10
    int DesignPointCount = 251;
    int PointCount = 251;
    int PointIntervals = 250;
    double DesignAOI = 0.0; // deg
    double DesignAOR = 0.0; // deg, added to DesignAOI for the computation
    double DesignAOIRad = 0.0;
    double DesignAORRad = 0.0;
    double IncidenceAngleRad = 0.0;
    double DesignWavelength = 0.0;                 // nm
    double DesignWavelengthUm = 0.0;               // um
    double DesignFrequency = 0.0;                  // THz
    double LambdaMin = 0.0, LambdaMax = 0.0;       // nm
    double LambdaMinUm = 0.0, LambdaMaxUm = 0.0;   // um
    double FrequencyMin = 0.0, FrequencyMax = 0.0; // THz
    double MagnitudeMin = 0.0, MagnitudeMax = 0.0;
    double AttenuationMin = 0.0, AttenuationMax = 0.0;
    double SubstrateThickness = 0.0; // mm
    bool SkipSubstrateAbsorptionTest = false;
    double IncidentIndexAtDWL = 0.0;
    double SubstrateIndexAtDWL = 0.0;
    double PhaseThicknessAngle = 0.0; // rad, DesignAOI only
    int EFieldFirstLayer = 0;
    int EFieldLastLayer = 0;
    int EFieldInputMedium = 0;
    int EFieldSubstrate = 0;
    int EFieldComponent = 0; // 0 parallel, 1 normal, 2 total
    double EFieldYMin = 0.0, EFieldYMax = 0.0;
    // The design editor's design wavelength [nm] the media and materials are checked against.
    double DesignWavelengthEdit = 0.0;

    // The plot request of a design's Plot, Plot Over and Calculate commands.
    bool PlotRecalcRequest = false; // the next plot window activation must compute (and clears it)
    bool PlotParamsLoaded = false;  // the plot window has taken its snapshot of the current request

    // Media: entry names in the substrate library.
    std::string IncidentMediumName;
    std::string SubstrateName;
    std::string ExitMediumName;

    // Per-layer arrays [side 1..3][layer 1..1001].
    LayerArray<std::string> LayerMaterial;
    LayerArray<double> LayerPhaseThickness{};    // deg at the design wavelength
    LayerArray<double> LayerPhysicalThickness{}; // nm
    LayerArray<double> LayerOpticalThickness{};  // full-wave, n d / lambda
    LayerArray<double> LayerN{};                 // at the design wavelength
    LayerArray<double> LayerK{};
    LayerArray<int> LayerOptimize{};
};

// What a computation works in: its own copy of the design (the engines convert thicknesses,
// reverse sides and insert medium parts in it), the grid, the media and layer constants per
// point, the results and the kernel's buffers. Each caller (a plot window, a monitor chip, a
// sample model, a design command) owns one, allocates it once and reuses it.
struct EngineState : DesignState
{
    double PointStep = 0.0; // um or THz
    PointArray<double> GridWavelengthUm{};
    PointArray<double> EntryMediumN{};
    PointArray<double> EntryMediumK{};
    PointArray<double> EntryAdmittanceS{};
    PointArray<double> EntryAdmittanceP{};
    NkTable NTable; // [layer row][point]; row LayerCount + 1 = exit medium
    NkTable KTable;
    // [pol 1..3][quantity 1..3][side 1..3][point]: fractions, or degrees for phases.
    std::array<std::array<std::array<PointArray<double>, kSideSlots + 1>, 4>, 4> SpectralResults{};
    // When AllQuantities is set the kernels form R, T, A and both phases at once: the quantities go
    // to SpectralResults, the phases to SpectralPhases[pol 1..3][0 reflection, 1 transmission][side][point].
    bool AllQuantities = false;
    std::array<std::array<std::array<PointArray<double>, kSideSlots + 1>, 2>, 4> SpectralPhases{};
    int PointIndex = 0;
    double PointX = 0.0;
    double PointLambdaNm = 0.0;
    double PointValueS = 0.0, PointValueP = 0.0, PointValueMean = 0.0;
    double PointBothSidesS = 0.0, PointBothSidesP = 0.0, PointBothSidesMean = 0.0;
    int CalcSide = 0;
    double CalcAngle = 0.0;          // rad; S only when exactly 0
    PointArray<double> MediumSine{}; // [0]: sine for the phase-thickness conversion
    PointArray<double> SnellSine{};  // sine of the angle inside the substrate
    double InputAdmittanceReS = 0.0;
    double InputAdmittanceReP = 0.0; // the same for P (S at normal incidence); the P field reads it
    KernelWorkspace kernel;
};

// Back to the program-start values (DesignPointCount 251, PointCount 251, PointIntervals 250,
// MaxLayers 1000, everything else zero or empty).
void resetDesignState(DesignState& state);
// The same for an engine state, its workspace emptied too.
void resetEngineState(EngineState& state);
