#pragma once

#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/MonitorChipSignal.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EngineState;

// The optical truth of a simulated run: for each layer number what the monitor chip really is and
// how the controller's analogue input maps its signal. The file is text, one statement a line,
// "#" starting a comment; words are key=value pairs:
//
//   seed=7 noise=1.5                 reading noise: Gaussian, sigma in counts, from the seed
//   layer=1 wavelength=550 chip=new incident=1.0 substrate=1.52 exit=1.0 sides=1 angle=0
//           polarization=S signal=R tooling=100 min=0 max=100 offset=0 nk:L=1.38,0 nk:H=2.3,0.001
//
// A layer line takes every key it leaves out from the layer line before it, except chip (new
// starts a fresh chip at this layer; anything else keeps the chip). nk:NAME gives the true n,k of
// the material NAME at this layer's wavelength; the chip's earlier layers need theirs too.
struct ScenarioLayer
{
    int layer = 0;
    double wavelengthNm = 550.0;
    bool newChip = false;
    double incidentN = 1.0;
    double substrateN = 1.52, substrateK = 0.0;
    double exitN = 1.0;
    int sides = 1;
    double angleDeg = 0.0;
    std::string polarization = "S";
    bool reflection = true;
    double toolingPct = 100.0; // chip thickness = crystal thickness x tooling / 100
    double calibMin = 0.0, calibMax = 100.0, calibOffset = 0.0;
    std::map<std::string, std::pair<double, double>> nk;
};

struct OpticalScenario
{
    std::optional<std::uint64_t> seed;
    double noiseCounts = 0.0;
    std::vector<ScenarioLayer> layers;

    const ScenarioLayer* layer(int number) const;
};

// Reads a scenario; throws std::runtime_error naming the line for text that is not one.
OpticalScenario readOpticalScenario(const std::filesystem::path& file);
OpticalScenario parseOpticalScenario(const std::string& text);

// The controller's 12-bit reading of a signal in percent under the scenario's calibration: the
// inverse of the monitor's rule signal = offset + min + (max - min) x (counts / 409.5) / 10.
int readingCounts(double signalPercent, const ScenarioLayer& layer);

// The chip's signal through the engine's one-layer update: start() at a layer's beginning with the
// chip's finished layers below, then signalAt() for each thickness of the growing layer.
class ChipOptics
{
public:
    ChipOptics();
    ~ChipOptics();

    struct Deposited
    {
        std::string material;
        double thicknessNm = 0.0;
    };
    // Sets up the chip (layers below in deposition order) with the growing layer of the material;
    // throws std::runtime_error when the scenario lacks a material's n,k.
    void start(const ScenarioLayer& layer, const std::vector<Deposited>& below, const std::string& material);
    // The signal in percent with the growing layer at the thickness.
    double signalAt(double thicknessNm);
    bool ready() const { return m_ready; }

private:
    class Lookup;
    std::unique_ptr<EngineState> m_state;
    std::unique_ptr<Lookup> m_lookup;
    std::unique_ptr<MonitorChipSignal> m_signal;
    bool m_ready = false;
    bool m_first = true;
};
