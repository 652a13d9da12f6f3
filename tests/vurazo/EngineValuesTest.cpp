// The engine computed from values alone: each computation gets its own design and workspace, and
// none reads the program's shared design.
#include "core/vurazo/ElectricField.h"
#include "core/vurazo/MonitorChipSignal.h"
#include "core/vurazo/SpectralSweep.h"

#include "EngineTestSupport.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// One quarter-wave layer of index 2.35 at 550 nm on glass (1.52) in air, at normal incidence.
constexpr double kH = 2.35, kGlass = 1.52, kQuarterNm = 550.0 / (4.0 * kH);

FakeMaterials library()
{
    FakeMaterials m;
    m.add("AIR", 1.0);
    m.add("GLASS", kGlass);
    m.add("H", kH);
    return m;
}

// Each call returns a fresh state holding only what the three computations share; the caller adds
// its own grid, layer range or plot quantity.
std::unique_ptr<EngineState> quarterWaveDesign()
{
    auto st = std::make_unique<EngineState>();
    st->IncidentMediumName = "AIR";
    st->SubstrateName = "GLASS";
    st->ExitMediumName = "AIR";
    st->SideCount = 1;
    st->PolarizationText = "S";
    st->ThicknessUnit = 1;
    st->DesignWavelength = 550.0;
    st->DesignWavelengthUm = 0.55;
    st->IncidentIndexAtDWL = 1.0;
    st->SubstrateIndexAtDWL = kGlass;
    st->LayerCount[1] = 1;
    st->LayerMaterial[1][1] = "H";
    st->LayerPhysicalThickness[1][1] = kQuarterNm;
    return st;
}

// Closed form at 550 nm only: the quarter-wave layer turns the glass admittance 1.52 into 2.35^2 /
// 1.52 = 3.633, so r = (1 - 3.633) / (1 + 3.633) = -0.568 and R is about 0.323.
double quarterWaveR()
{
    const double r = (kGlass - kH * kH) / (kGlass + kH * kH);
    return r * r;
}

} // namespace

TEST(EngineValues, SpectrumFieldAndMonitorSignalFromTheirOwnDesigns)
{
    FakeMaterials mats = library();

    auto sweep = quarterWaveDesign();
    // Three points from 0.45 to 0.65 um put the middle one on 0.55 um, where the closed form
    // holds.
    sweep->PointCount = 3;
    sweep->LambdaMinUm = 0.45;
    sweep->LambdaMaxUm = 0.65;
    const SpectrumResult spectrum = computeSpectrum(*sweep, mats);
    ASSERT_EQ(spectrum.pointCount, 3);
    EXPECT_NEAR(spectrum.wavelengthUm[2], 0.55, 1e-15);
    // At normal incidence S and P coincide, so their mean has the same value too.
    for (int q = 0; q < 3; ++q)
        EXPECT_NEAR(spectrum.side1[q][2], quarterWaveR(), 1e-12) << "polarization " << q;
    EXPECT_TRUE(spectrum.side2[0].empty()); // one coated side

    auto field = quarterWaveDesign();
    field->PointCount = 501;
    field->EFieldFirstLayer = 1;
    field->EFieldLastLayer = 1;
    const FieldProfile profile = computeFieldProfile(*field, mats, {{"H", kQuarterNm}});
    ASSERT_EQ(profile.points.size(), 501u);
    // Nothing absorbs here, so the transmittance is what reflection leaves, about 0.677.
    EXPECT_NEAR(profile.tS, 1.0 - quarterWaveR(), 1e-12);
    // At the substrate the field is that of the transmitted wave in glass.
    EXPECT_NEAR(profile.points.back().x, kQuarterNm, 1e-9);
    EXPECT_NEAR(profile.points.back().fieldS, kFieldAmplitude * std::sqrt(profile.tS / kGlass), 1e-9);
    // Across a quarter wave the field amplitude changes by the factor kGlass / kH, which turns tS
    // / kGlass into tS * kGlass / kH^2. Relative to the incident wave that is 0.432, the same as 1
    // + r at the front face.
    EXPECT_NEAR(profile.points.front().fieldS, kFieldAmplitude * std::sqrt(profile.tS * kGlass / (kH * kH)),
                1e-9);

    auto chip = quarterWaveDesign();
    chip->PlotQuantity = 0;
    chip->GridWavelengthUm[1] = 0.55;
    MonitorChipSignal monitor(*chip, mats);
    monitor.AllocMonitorNKTables();
    // Cleared so that this first point is formed by the full product, as no earlier point exists
    // to update from.
    monitor.MonitorTablesReady = false;
    monitor.ComputeMonitorSignal(1, 0);
    // The signal is in percent, about 32.3, hence the factor 100 and a tolerance wider than the
    // one for fractions.
    EXPECT_NEAR(monitor.MonitorSignal, 100.0 * quarterWaveR(), 1e-10);
}
