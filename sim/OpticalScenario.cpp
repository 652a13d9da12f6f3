/*
 * Turns scenario text into layer descriptions and works out from them the optical signal and its
 * reading in counts. parseOpticalScenario first joins lines into statements, then builds a
 * ScenarioLayer for each layer statement on top of the one before it; readOpticalScenario hands it
 * the text of a file. ChipOptics owns an engine state, a material lookup and a signal object:
 * start() writes the chip into the state, and signalAt() then changes the top layer's thickness
 * and has the signal computed again. readingCounts keeps no state and turns a percent signal into
 * counts.
 */
#include "OpticalScenario.h"

#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace {

// 10 V x 409.5 gives 4095, the largest 12-bit value, so the two constants must change together.
constexpr double kCountsPerVolt = 409.5;
constexpr int kMaxCounts = 4095;
// These names share one map with the scenario's nk: names; start() writes them after copying the
// scenario's, so they replace an entry of the same name.
constexpr const char* kIncident = "~incident";
constexpr const char* kSubstrate = "~substrate";
constexpr const char* kExit = "~exit";

double number(const std::string& text, int line, const std::string& key)
{
    double v = 0.0;
    if (!parseNumber(text, v))
        throw std::runtime_error("scenario line " + std::to_string(line) + ": " + key +
                                 " needs a number, not \"" + text + "\"");
    return v;
}

// A whole number within [low, high] (layer numbers, sides, the seed): a fraction or a value
// beyond the range is refused, never cut into an integer.
double wholeNumber(const std::string& text, int line, const std::string& key, double low, double high)
{
    const double v = number(text, line, key);
    // 2.5 differs from its floor 2 and is refused. NaN differs even from itself and fails here
    // too, while an infinity equals its floor and is caught by the range.
    if (v != std::floor(v) || v < low || v > high)
        throw std::runtime_error("scenario line " + std::to_string(line) + ": " + key +
                                 " needs a whole number from " + formatNumber(low, "0") + " to " +
                                 formatNumber(high, "0") + ", not \"" + text + "\"");
    return v;
}

} // namespace

// The first entry with the number wins when a number occurs twice. The pointer leads into the
// layers vector, so it lasts only until that vector changes; null means no such layer.
const ScenarioLayer* OpticalScenario::layer(int number) const
{
    for (const ScenarioLayer& l : layers)
        if (l.layer == number)
            return &l;
    return nullptr;
}

OpticalScenario parseOpticalScenario(const std::string& text)
{
    OpticalScenario scenario;
    // Starts with the struct's defaults, which is where the first layer line gets the keys it
    // leaves out.
    ScenarioLayer carried;
    // Statements: a line that begins with a blank continues the statement before it.
    std::vector<std::pair<int, std::string>> statements;
    std::istringstream lines(text);
    std::string raw;
    // n counts blank and comment lines too, so a message gives the line's place in the file; for a
    // continued statement that is its first line.
    for (int n = 1; std::getline(lines, raw); ++n) {
        raw = raw.substr(0, raw.find('#'));
        // A blank or comment line does not end a statement: an indented line after it still
        // continues the one before.
        if (raw.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if ((raw[0] == ' ' || raw[0] == '\t') && !statements.empty())
            statements.back().second += " " + raw;
        else
            statements.emplace_back(n, raw);
    }
    for (const auto& [lineNo, statement] : statements) {
        std::istringstream words(statement);
        std::string word;
        std::vector<std::pair<std::string, std::string>> pairs;
        while (words >> word) {
            const auto eq = word.find('=');
            // The first "=" splits the word, so a value may hold more of them. "=5" is refused,
            // while "key=" passes with an empty value.
            if (eq == std::string::npos || eq == 0)
                throw std::runtime_error("scenario line " + std::to_string(lineNo) + ": \"" + word +
                                         "\" is not key=value");
            pairs.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
        if (pairs.empty())
            continue;
        // The first key decides the kind of the whole statement: "wavelength=550 layer=2" is
        // refused as an unknown key, because layer must come first.
        const bool layerLine = pairs.front().first == "layer";
        ScenarioLayer l = carried;
        // chip is not inherited; otherwise one chip=new would start a fresh chip at every later
        // layer as well.
        l.newChip = false;
        for (const auto& [key, value] : pairs) {
            // Named captures: clang 14 (the fuzz build) cannot capture structured bindings.
            const auto num = [&v = value, &n = lineNo, &k = key] { return number(v, n, k); };
            const auto whole = [&v = value, &n = lineNo, &k = key](double low, double high) {
                return wholeNumber(v, n, k, low, high);
            };
            if (!layerLine) {
                if (key == "seed")
                    scenario.seed = static_cast<std::uint64_t>(whole(0.0, 9007199254740992.0));
                else if (key == "noise")
                    scenario.noiseCounts = num();
                else
                    throw std::runtime_error("scenario line " + std::to_string(lineNo) + ": unknown key " +
                                             key);
                continue;
            }
            if (key == "layer")
                l.layer = static_cast<int>(whole(-1e9, 1e9));
            else if (key == "wavelength")
                l.wavelengthNm = num();
            else if (key == "chip")
                l.newChip = value == "new";
            else if (key == "incident")
                l.incidentN = num();
            else if (key == "substrate")
                l.substrateN = num();
            else if (key == "substrate-k")
                l.substrateK = num();
            else if (key == "exit")
                l.exitN = num();
            else if (key == "sides")
                l.sides = static_cast<int>(whole(-1e9, 1e9));
            else if (key == "angle")
                l.angleDeg = num();
            else if (key == "polarization")
                l.polarization = value;
            else if (key == "signal")
                l.reflection = value != "T";
            else if (key == "tooling")
                l.toolingPct = num();
            else if (key == "min")
                l.calibMin = num();
            else if (key == "max")
                l.calibMax = num();
            else if (key == "offset")
                l.calibOffset = num();
            else if (key.rfind("nk:", 0) == 0) {
                // "nk:H=2.3,0.001" stores n 2.3 and k 0.001 under "H"; "nk:H=2.3" has no comma, so
                // the whole value is n and k is 0. Materials inherited from the layer before stay
                // unless named again.
                const auto comma = value.find(',');
                const double n = number(value.substr(0, comma), lineNo, key);
                const double k =
                    comma == std::string::npos ? 0.0 : number(value.substr(comma + 1), lineNo, key);
                l.nk[key.substr(3)] = {n, k};
            } else
                throw std::runtime_error("scenario line " + std::to_string(lineNo) + ": unknown key " + key);
        }
        if (!layerLine)
            continue;
        // The check runs on the merged layer, inherited values included. Equal calibration ends
        // would make readingCounts divide by zero; a minimum above the maximum is allowed.
        if (l.wavelengthNm <= 0.0 || l.calibMax == l.calibMin || !std::isfinite(l.calibMax - l.calibMin) ||
            (l.sides != 1 && l.sides != 2) ||
            (l.polarization != "S" && l.polarization != "P" && l.polarization != "Ave"))
            throw std::runtime_error("scenario line " + std::to_string(lineNo) +
                                     ": wavelength, calibration range, sides or polarization out of range");
        scenario.layers.push_back(l);
        carried = l;
    }
    return scenario;
}

OpticalScenario readOpticalScenario(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("scenario " + file.string() + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parseOpticalScenario(text.str());
}

int readingCounts(double signalPercent, const ScenarioLayer& layer)
{
    // With min 50, max 100 and offset 0, a signal of 75 % gives 25 x 10 / 50 = 5 V, then 2047.5
    // counts, rounded to 2048.
    const double volts =
        (signalPercent - layer.calibOffset - layer.calibMin) * 10.0 / (layer.calibMax - layer.calibMin);
    const double counts = std::round(volts * kCountsPerVolt);
    // NaN would pass through the clamp unchanged, and casting it to int is undefined. The clamp
    // likewise comes before the cast, so huge or infinite counts end at 0 or 4095.
    if (std::isnan(counts))
        return 0;
    return static_cast<int>(std::clamp(counts, 0.0, static_cast<double>(kMaxCounts)));
}

// The scenario's n,k by name, the same at every wavelength (the scenario gives them at the
// monitoring wavelength of the layer).
class ChipOptics::Lookup final : public MaterialLookup
{
public:
    std::map<std::string, std::pair<double, double>> entries;
    void load(Library, const std::string& entryName) override
    {
        // An exact name wins; failing that, names that agree in their first 12 characters match,
        // as "Magnesium fluoride" does with "Magnesium fl". If several agree, the last in map
        // order is taken.
        auto it = entries.find(entryName);
        if (it == entries.end())
            for (auto e = entries.begin(); e != entries.end(); ++e)
                if (e->first.substr(0, 12) == entryName.substr(0, 12))
                    it = e;
        if (it == entries.end())
            throw std::runtime_error("the scenario gives no n,k for " + entryName);
        m_current = it->second;
    }
    // Answers for the entry of the latest load(), whatever the wavelength; before a load it gives
    // n 1 and k 0.
    void nkAt(double, double& n, double& k) override
    {
        n = m_current.first;
        k = m_current.second;
    }

private:
    std::pair<double, double> m_current{1.0, 0.0};
};

// The signal object is built from the state and the lookup, so the members' order in the class
// matters: both exist before it and are destroyed after it.
ChipOptics::ChipOptics()
    : m_state(std::make_unique<EngineState>()), m_lookup(std::make_unique<Lookup>()),
      m_signal(std::make_unique<MonitorChipSignal>(*m_state, *m_lookup))
{
}

ChipOptics::~ChipOptics() = default;

void ChipOptics::start(const ScenarioLayer& layer, const std::vector<Deposited>& below,
                       const std::string& material)
{
    // Cleared first, so that after a throw signalAt() returns 0 instead of computing on a
    // half-described chip.
    m_ready = false;
    if (static_cast<int>(below.size()) + 1 > kMaxDesignLayers)
        throw std::runtime_error("the chip holds more layers than the engine takes");
    auto& entries = m_lookup->entries;
    entries = layer.nk;
    entries[kIncident] = {layer.incidentN, 0.0};
    entries[kSubstrate] = {layer.substrateN, layer.substrateK};
    entries[kExit] = {layer.exitN, 0.0};
    // Missing materials are reported here by layer number, before the engine state is touched.
    for (const Deposited& d : below)
        if (!entries.count(d.material))
            throw std::runtime_error("the scenario's layer " + std::to_string(layer.layer) +
                                     " gives no n,k for " + d.material);
    if (!entries.count(material))
        throw std::runtime_error("the scenario's layer " + std::to_string(layer.layer) +
                                 " gives no n,k for " + material);
    EngineState& st = *m_state;
    st.IncidentMediumName = kIncident;
    st.SubstrateName = kSubstrate;
    st.ExitMediumName = kExit;
    st.IncidenceAngleRad = layer.angleDeg * std::numbers::pi / 180.0;
    st.SideCount = layer.sides;
    st.PlotQuantity = layer.reflection ? 0 : 1;
    // The engine state takes micrometres: 550 nm becomes 0.55.
    st.GridWavelengthUm[1] = layer.wavelengthNm / 1000.0;
    m_signal->Polarization = layer.polarization;
    const int count = static_cast<int>(below.size()) + 1;
    st.LayerCount[1] = count;
    m_signal->AllocMonitorNKTables();
    // Engine rows count from 1 and the vector from 0. With two finished layers count is 3: rows 1
    // and 2 take below[0] and below[1], and row 3 is the growing layer, starting at thickness 0.
    for (int j = 1; j < count; ++j) {
        st.LayerMaterial[1][j] = below[static_cast<std::size_t>(j - 1)].material;
        st.LayerPhysicalThickness[1][j] = below[static_cast<std::size_t>(j - 1)].thicknessNm;
    }
    st.LayerMaterial[1][count] = material;
    st.LayerPhysicalThickness[1][count] = 0.0;
    m_signal->SubstrateNKStale = true;
    m_first = true;
    m_ready = true;
}

double ChipOptics::signalAt(double thicknessNm)
{
    if (!m_ready)
        return 0.0;
    EngineState& st = *m_state;
    st.LayerPhysicalThickness[1][st.LayerCount[1]] = thicknessNm;
    if (m_first)
        m_signal->MonitorTablesReady = false;
    // The layer's first point reloads every row (the wavelength may differ from the layer before);
    // the further points multiply only the growing layer's matrix.
    m_signal->ComputeMonitorSignal(m_first ? 1 : 0, 0);
    // Cleared after the computation, so if that throws, the next call loads every row again.
    m_first = false;
    return m_signal->MonitorSignal;
}
