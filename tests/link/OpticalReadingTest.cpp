// The controller's optical-monitor reading: the engine's chip signal under the scenario's truth,
// through the inverse of the monitor's calibration rule.
#include "ControllerModel.h"
#include "DepositionProcess.h"
#include "LayerUpload.h"
#include "OpticalScenario.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::string& id(int group, int index)
{
    return opcGroupItems(OpcClientKind::Controller, group).at(static_cast<std::size_t>(index));
}

// The monitor's rule: signal [%] = offset + min + (max - min) x (counts / 409.5) / 10.
double monitorSignal(int counts, const ScenarioLayer& l)
{
    return l.calibOffset + l.calibMin + (l.calibMax - l.calibMin) * (counts / 409.5) / 10.0;
}

// One optical layer of L (n = 1.38) on a one-sided n = 1.52 chip; 552 nm puts the quarter wave at
// 100 nm, which 0.05 nm steps (5 A/s, 100 ms) meet exactly.
const char* kScenario = R"(# quarter-wave check
seed=7 noise=NOISE
layer=1 wavelength=552 chip=new incident=1.0 substrate=1.52 exit=1.0 sides=1 angle=0 polarization=S
        signal=R tooling=100 min=0 max=10 offset=0 nk:L=1.38,0
)";

OpticalScenario scenario(const std::string& noise)
{
    std::string text = kScenario;
    text.replace(text.find("NOISE"), 5, noise);
    return parseOpticalScenario(text);
}

// Runs the layer to the quarter wave; the readings of item 23 at every tick and the trace.
struct Deposition
{
    std::vector<std::string> readings;
    std::vector<std::string> trace;
    std::string atQuarterWave;
};

Deposition depositQuarterWave(const OpticalScenario& s, std::uint64_t seed = 1)
{
    ControllerModel model;
    RunTrace trace;
    DepositionProcess::Options o;
    o.scenario = &s;
    o.seed = seed;
    DepositionProcess process(model, o, &trace);
    model.onWrite = [&](const std::string& i, const std::string& v) { process.onWrite(i, v); };
    model.write(id(0, 41), "1");
    for (const auto& [g, i, text] : layerUploadWrites({1, "L", "Auto", 2.0, 5.0, 0, 0}))
        model.write(id(g, i), text);
    Deposition run;
    for (int t = 0; t < 2010 && run.atQuarterWave.empty(); ++t) {
        process.advance(100.0);
        run.readings.push_back(model.item(id(0, 23)).value);
        if (process.chipThicknessNm() >= 100.0 - 1e-9)
            run.atQuarterWave = run.readings.back();
    }
    model.write(id(3, 6), "0");
    run.trace = trace.lines();
    return run;
}

TEST(OpticalReading, AQuarterWaveReadsTheClosedFormReflectance)
{
    const OpticalScenario s = scenario("0");
    const ScenarioLayer& layer = s.layers.at(0);
    const double closed = 100.0 * std::pow((1.52 - 1.38 * 1.38) / (1.52 + 1.38 * 1.38), 2);
    const double stepPct = (layer.calibMax - layer.calibMin) / 4095.0;

    ChipOptics optics;
    optics.start(layer, {}, "L");
    EXPECT_NEAR(optics.signalAt(100.0), closed, 1e-10);
    EXPECT_NEAR(optics.signalAt(0.0), 100.0 * std::pow(0.52 / 2.52, 2), 1e-10);

    const Deposition run = depositQuarterWave(s);
    ASSERT_FALSE(run.atQuarterWave.empty());
    EXPECT_NEAR(monitorSignal(std::stoi(run.atQuarterWave), layer), closed, stepPct);
    // The reading is 12 bits: a signal beyond the calibration's range is held at its ends.
    EXPECT_EQ(readingCounts(50.0, layer), 4095);
    EXPECT_EQ(readingCounts(-1.0, layer), 0);
}

TEST(OpticalReading, RunsRepeatWithoutNoiseAndNoiseRepeatsWithItsSeed)
{
    const Deposition a = depositQuarterWave(scenario("0"));
    const Deposition b = depositQuarterWave(scenario("0"));
    EXPECT_EQ(a.readings, b.readings);
    EXPECT_EQ(a.trace, b.trace);
    ASSERT_FALSE(a.trace.empty());

    const Deposition noisy1 = depositQuarterWave(scenario("3"));
    const Deposition noisy2 = depositQuarterWave(scenario("3"));
    EXPECT_EQ(noisy1.readings, noisy2.readings);
    EXPECT_NE(noisy1.readings, a.readings);
    OpticalScenario otherSeed = scenario("3");
    otherSeed.seed = 8;
    EXPECT_NE(depositQuarterWave(otherSeed).readings, noisy1.readings);
}

TEST(OpticalReading, SimulationModeReportsTorrAndNoReading)
{
    const OpticalScenario s = scenario("0");
    for (const bool simulation : {false, true}) {
        ControllerModel model;
        DepositionProcess::Options o;
        o.scenario = &s;
        DepositionProcess process(model, o);
        model.onWrite = [&](const std::string& i, const std::string& v) { process.onWrite(i, v); };
        model.write(id(0, 42), simulation ? "1" : "0");
        model.write(id(0, 41), "1");
        for (const auto& [g, i, text] : layerUploadWrites({1, "L", "Auto", 2.0, 5.0, 0, 0}))
            model.write(id(g, i), text);
        for (int t = 0; t < 20; ++t)
            process.advance(100.0);
        EXPECT_EQ(model.item(id(0, 24)).value, "Deposit");
        // Pumped down: 2e-6 Torr, in production as gauge counts (log10 + 11 volts at 409.5 a volt).
        double pressure = 0.0;
        ASSERT_TRUE(parseNumber(model.item(id(0, 14)).value, pressure));
        EXPECT_NEAR(pressure, simulation ? 2e-6 : (std::log10(2e-6) + 11.0) * 409.5, simulation ? 1e-12 : 0.05);
        EXPECT_EQ(model.item(id(0, 23)).value == "0", simulation) << model.item(id(0, 23)).value;
    }
}

TEST(OpticalReading, ScenarioTextIsCheckedAndLayersCarryTheirKeys)
{
    const OpticalScenario s =
        parseOpticalScenario("layer=1 wavelength=600 chip=new nk:H=2.3,0.01 tooling=95\n"
                             "layer=2 nk:L=1.45\n");
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_TRUE(s.layers[0].newChip);
    EXPECT_FALSE(s.layers[1].newChip);
    EXPECT_EQ(s.layers[1].wavelengthNm, 600.0);
    EXPECT_EQ(s.layers[1].toolingPct, 95.0);
    EXPECT_EQ(s.layers[1].nk.at("H").second, 0.01);
    EXPECT_EQ(s.layers[1].nk.at("L").first, 1.45);
    for (const char* bad : {"layer=1 wavelength=abc", "layer=1 bogus=1", "layer=1 min=5 max=5",
                            "layer=1 sides=3", "layer=1 polarization=X", "seed", "colour=red",
                            "layer=7.7e23", "layer=1.5", "seed=-1", "layer=1 sides=1e300",
                            "layer=1 min=-1e308 max=1e308"})
        EXPECT_THROW(parseOpticalScenario(bad), std::runtime_error) << bad;
    // A chip layer whose material the scenario does not give cannot be computed.
    ChipOptics optics;
    EXPECT_THROW(optics.start(s.layers[1], {{"X", 10.0}}, "L"), std::runtime_error);
}

} // namespace
