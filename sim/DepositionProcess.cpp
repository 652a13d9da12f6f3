#include "DepositionProcess.h"

#include "ControllerModel.h"

#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

const std::string& g0(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 0)[static_cast<std::size_t>(i)];
}
const std::string& g3(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 3)[static_cast<std::size_t>(i)];
}
const std::string& g6(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 6)[static_cast<std::size_t>(i)];
}

bool isUploadItem(const std::string& id)
{
    for (int group : {3, 4, 5})
        if (opcItemIndex(OpcClientKind::Controller, group, id) >= 0)
            return true;
    const int i = opcItemIndex(OpcClientKind::Controller, 6, id);
    return i >= 62 && i <= 65;
}

// Frequency fall of the crystal per kA of film of density 1 g/cm3 (Sauerbrey, 6 MHz crystal).
constexpr double kHzPerKAPerDensity = 815.0;
// The gauge's reading in production (ADC counts, 5.3 V) and the pressure in simulation mode.
constexpr const char* kGaugeCounts = "2170";
constexpr const char* kPressureTorr = "0.000002";
// A disturbance (item 40) pulls the rate to this share of its set point.
constexpr double kDisturbedRate = 0.8;

// The shortest text that reads back as the same double.
std::string exact(double v)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string fixed(double v, int decimals)
{
    return formatFixed(v, decimals);
}

} // namespace

void RunTrace::add(const std::string& line)
{
    m_lines.push_back(line);
    if (m_file.empty())
        return;
    std::string text;
    for (const std::string& l : m_lines)
        text += l + "\n";
    try {
        writeFileAtomically(m_file, std::span<const std::uint8_t>(
                                        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const std::exception&) {
        // The trace is a test aid; the run goes on without it.
    }
}

DepositionProcess::DepositionProcess(ControllerModel& model, Options options, RunTrace* trace)
    : m_model(model), m_options(options), m_trace(trace)
{
    if (m_options.scenario && m_options.scenario->seed)
        m_options.seed = *m_options.scenario->seed;
    m_rateRandom.seed(m_options.seed);
    m_noiseRandom.seed(m_options.seed ^ 0x9e3779b97f4a7c15ULL);
    setTimeScale(m_options.timeScale);
    std::fill(std::begin(m_crystalHz), std::end(m_crystalHz), m_options.crystalStartHz);
    if (item(g0(24)).empty())
        m_model.publish(g0(24), "Standby");
    publishAll();
}

void DepositionProcess::setTimeScale(double scale)
{
    m_options.timeScale = std::clamp(scale, 1.0, 20.0);
}

std::string DepositionProcess::item(const std::string& id) const
{
    return m_model.item(id).value;
}

double DepositionProcess::numberItem(const std::string& id, double fallback) const
{
    double v = fallback;
    parseNumber(item(id), v);
    return v;
}

double DepositionProcess::gaussian(std::mt19937_64& random)
{
    // Box-Muller on the generator's own bits, so a seed gives the same noise with any library.
    const double u1 = (static_cast<double>(random() >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = static_cast<double>(random() >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::string DepositionProcess::stateText() const
{
    switch (m_phase) {
    case Phase::Standby:
        return "Standby";
    case Phase::Started:
        return "Process Started";
    case Phase::Waiting:
    case Phase::Stopped:
        return "Process Stopped";
    case Phase::Rise:
        return "Rise " + std::to_string(m_step + 1);
    case Phase::Soak:
        return "Soak " + std::to_string(m_step + 1);
    case Phase::Deposit:
        return "Deposit";
    case Phase::LayerEnded:
        return "End of Layer";
    case Phase::ProcessEnd:
        return "Process End";
    }
    return {};
}

void DepositionProcess::note(const std::string& kind, const std::string& argument)
{
    if (m_trace)
        m_trace->add("fault " + std::to_string(std::llround(m_simMs)) + " " + kind + " " + argument);
}

void DepositionProcess::enterPhase(Phase phase, int step)
{
    m_phase = phase;
    m_step = step;
    m_phaseMs = 0.0;
    const std::string text = stateText();
    m_model.publish(g0(24), text);
    if (m_trace)
        m_trace->add("state " + std::to_string(std::llround(m_simMs)) + " " + std::to_string(m_layer.number) +
                     " " + text);
    m_model.processState = state();
}

void DepositionProcess::onWrite(const std::string& id, const std::string& value)
{
    const bool on = value == "True";
    if (id == g3(62) && on) {
        m_uploading = true;
        m_settleLeftMs = kSettleMs;
        return;
    }
    if (m_uploading && isUploadItem(id)) {
        m_settleLeftMs = kSettleMs; // every write of the upload restarts the settling
        return;
    }
    if (id == g0(41)) {
        if (on && (m_phase == Phase::Standby || m_phase == Phase::ProcessEnd)) {
            enterPhase(Phase::Started);
            if (m_layerPending)
                beginLayer();
        } else if (!on) { // RESET
            m_layerActive = m_layerPending = m_uploading = false;
            m_settleLeftMs = -1.0;
            m_rate = 0.0;
            m_depositMs = 0.0;
            setShutter(false);
            enterPhase(Phase::Standby);
        }
    } else if (id == g6(60) && on) {
        if (m_layerActive)
            setShutter(false);
        m_layerActive = false;
        m_rate = 0.0;
        enterPhase(Phase::ProcessEnd);
    } else if (id == g0(40)) {
        m_disturbance = on;
    } else if (id == g0(26) && on) {
        stop();
    } else if (id == g3(59)) {
        if (!on) {
            stop();
        } else if (m_phase == Phase::Waiting) {
            m_layer.autoDeposition = true;
            beginLayer();
        } else if (m_phase == Phase::Stopped && m_layerActive) {
            // RESUME: from the thickness the monitor gives, straight into Deposit, the clock from 0.
            m_thicknessKA = numberItem(g3(4), m_thicknessKA);
            m_depositMs = 0.0;
            setShutter(true);
            enterPhase(Phase::Deposit);
            publishAll();
        }
    } else if (id == g3(6) && m_layerActive && m_layer.optical() && numberItem(id, 1.0) == 0.0 &&
               (m_phase == Phase::Rise || m_phase == Phase::Soak || m_phase == Phase::Deposit ||
                m_phase == Phase::Stopped)) {
        endLayer();
    }
}

void DepositionProcess::stop()
{
    if (!m_layerActive || m_phase == Phase::Stopped || m_phase == Phase::LayerEnded)
        return;
    m_rate = 0.0;
    setShutter(false);
    enterPhase(Phase::Stopped);
    publishAll();
}

void DepositionProcess::snapshotLayer()
{
    Layer l;
    l.material = item(g3(0));
    l.number = static_cast<int>(numberItem(g3(1)));
    l.targetKA = numberItem(g3(5));
    l.deltaKA = numberItem(g3(6));
    l.termination = item(g3(10));
    l.density = numberItem(g3(16), 1.0);
    if (l.density <= 0.0)
        l.density = 1.0;
    l.rateSetPoint = numberItem(g3(17));
    l.source = std::clamp(static_cast<int>(numberItem(g3(19), 1.0)), 1, 6);
    for (int n = 0; n < 3; ++n) {
        l.soakPower[n] = numberItem(g3(28 + 3 * n));
        l.rampS[n] = std::max(0.0, numberItem(g3(29 + 3 * n)));
        l.soakS[n] = std::max(0.0, numberItem(g3(30 + 3 * n)));
    }
    l.idlePower = numberItem(g3(37));
    l.crystal = 1;
    for (int s = 1; s <= 4; ++s)
        if (item(g3(40 + 4 * (s - 1))) == "True") {
            l.crystal = s;
            break;
        }
    l.autoDeposition = item(g3(59)) == "True";
    m_layer = l;
    m_layerPending = true;
    m_layerActive = false;
}

void DepositionProcess::beginLayer()
{
    m_layerPending = false;
    m_layerActive = true;
    m_thicknessKA = numberItem(g3(4));
    m_chipNm = 0.0;
    m_depositMs = 0.0;
    m_rate = 0.0;
    m_scene = nullptr;
    if (m_options.scenario && item(g0(42)) != "True") {
        m_scene = m_options.scenario->layer(m_layer.number);
        if (m_scene) {
            if (m_scene->newChip)
                m_chip.clear();
            try {
                m_optics.start(*m_scene, m_chip, m_layer.material);
                m_signal = m_optics.signalAt(0.0);
            } catch (const std::exception& e) {
                m_scene = nullptr;
                note("optics", e.what());
            }
        }
    }
    if (!m_layer.autoDeposition) {
        enterPhase(Phase::Waiting);
        publishAll();
        return;
    }
    nextStage(0);
    publishAll();
}

void DepositionProcess::endLayer()
{
    m_layerActive = false;
    const double depositS = m_depositMs / 1000.0;
    const double meanRate = depositS > 0.0 ? m_thicknessKA * 1000.0 / depositS : 0.0;
    m_rate = 0.0;
    setShutter(false);
    if (m_scene)
        m_chip.push_back({m_layer.material, m_chipNm});
    m_model.publish(g0(31), m_layer.material);
    m_model.publish(g0(32), std::to_string(m_layer.number));
    m_model.publish(g0(33), "Deposit");
    m_model.publish(g0(34), std::to_string(std::llround(m_depositMs)));
    m_model.publish(g0(35), fixed(m_layer.targetKA, 3));
    m_model.publish(g0(36), fixed(m_thicknessKA, 4));
    m_model.publish(g0(37), fixed(meanRate, 2));
    m_model.publish(g0(38), fixed(m_power, 1));
    m_model.publish(g0(39), fixed(m_crystalHz[m_layer.crystal - 1], 1));
    if (m_trace) {
        std::ostringstream line;
        line << "layer " << m_layer.number << " material=" << m_layer.material
             << " crystal-kA=" << fixed(m_thicknessKA, 6) << " chip-nm=" << fixed(m_chipNm, 4)
             << " deposit-ms=" << std::llround(m_depositMs);
        m_trace->add(line.str());
    }
    enterPhase(Phase::LayerEnded);
    m_model.publish(g0(44), "True");
    publishAll();
}

void DepositionProcess::setShutter(bool open)
{
    m_model.publish("VCX-20.Flag.Source " + std::to_string(m_layer.source) + " Shutter",
                    open ? "True" : "False");
}

void DepositionProcess::nextStage(int from)
{
    // The first of Rise n, Soak n (n from `from`) with a time; none left: Deposit.
    for (int n = from; n < 3; ++n) {
        if (m_layer.rampS[n] > 0.0) {
            m_rampFrom = m_power;
            enterPhase(Phase::Rise, n);
            return;
        }
        if (m_layer.soakPower[n] > 0.0)
            m_power = m_layer.soakPower[n];
        if (m_layer.soakS[n] > 0.0) {
            enterPhase(Phase::Soak, n);
            return;
        }
    }
    setShutter(true);
    m_depositMs = 0.0;
    enterPhase(Phase::Deposit);
}

void DepositionProcess::advance(double realMs)
{
    double dt = realMs * m_options.timeScale;
    m_simMs += dt;
    if (m_settleLeftMs >= 0.0) {
        m_settleLeftMs -= realMs;
        if (m_settleLeftMs < 0.0) {
            // The layer runs from the moment the upload settled within this interval.
            dt = std::min(realMs, -m_settleLeftMs) * m_options.timeScale;
            m_settleLeftMs = -1.0;
            m_uploading = false;
            snapshotLayer();
            if (item(g0(41)) == "True" && m_phase != Phase::ProcessEnd && m_phase != Phase::Standby)
                beginLayer();
        }
    }
    while (dt > 0.0 && (m_phase == Phase::Rise || m_phase == Phase::Soak)) {
        const double durationMs = (m_phase == Phase::Rise ? m_layer.rampS : m_layer.soakS)[m_step] * 1000.0;
        const double used = std::min(dt, std::max(0.0, durationMs - m_phaseMs));
        m_phaseMs += used;
        dt -= used;
        if (m_phase == Phase::Rise) {
            const double target = m_layer.soakPower[m_step];
            m_power = m_rampFrom + (target - m_rampFrom) * std::min(1.0, m_phaseMs / durationMs);
        }
        if (m_phaseMs < durationMs)
            break;
        if (m_phase == Phase::Rise && m_layer.soakS[m_step] > 0.0)
            enterPhase(Phase::Soak, m_step);
        else
            nextStage(m_step + 1);
    }
    if (m_phase == Phase::Deposit && dt > 0.0) {
        const bool timeAndPower = m_layer.termination == "T&P";
        double step = dt;
        if (timeAndPower) {
            // Constant power: the set-point rate, ended after target / rate.
            const double endMs =
                m_layer.rateSetPoint > 0.0 ? m_layer.targetKA * 1000.0 / m_layer.rateSetPoint * 1000.0 : 0.0;
            step = std::min(dt, std::max(0.0, endMs - m_depositMs));
            m_rate = m_layer.rateSetPoint;
        } else {
            m_rate = m_layer.rateSetPoint * (m_disturbance ? kDisturbedRate : 1.0);
            if (m_options.rateNoisePct > 0.0)
                m_rate *= 1.0 + m_options.rateNoisePct / 100.0 * gaussian(m_rateRandom);
            m_rate = std::max(0.0, m_rate);
        }
        const double grownKA = m_rate * step / 1000.0 / 1000.0;
        m_thicknessKA += grownKA;
        const double tooling = m_scene ? m_scene->toolingPct : 100.0;
        m_chipNm += grownKA * 100.0 * tooling / 100.0;
        m_crystalHz[m_layer.crystal - 1] -= kHzPerKAPerDensity * m_layer.density * grownKA;
        m_depositMs += step;
        if (m_scene) {
            try {
                m_signal = m_optics.signalAt(m_chipNm);
            } catch (const std::exception& e) {
                m_scene = nullptr; // the layer goes on without a reading
                note("optics", e.what());
            }
        }
        publishAll();
        const bool ended = timeAndPower
                               ? step < dt || m_rate <= 0.0
                               : !m_layer.optical() && m_thicknessKA >= m_layer.targetKA + m_layer.deltaKA;
        if (ended)
            endLayer();
        return;
    }
    publishAll();
}

void DepositionProcess::publishReading()
{
    if (!m_scene)
        return;
    double noisy = m_signal;
    int counts = readingCounts(noisy, *m_scene);
    if (m_options.scenario->noiseCounts > 0.0)
        counts = std::clamp(
            static_cast<int>(std::lround(counts + m_options.scenario->noiseCounts * gaussian(m_noiseRandom))),
            0, 4095);
    m_model.publish(g0(23), std::to_string(counts));
}

void DepositionProcess::publishAll()
{
    const bool depositing = m_phase == Phase::Deposit;
    m_model.publish(g0(11), fixed(depositing ? m_rate : 0.0, 2));
    m_model.publish(g0(12), fixed(m_thicknessKA, 4));
    m_model.publish(g0(17), fixed(depositing ? m_rate : 0.0, 2));
    m_model.publish(g0(18), "0.00");
    m_model.publish(g0(19), "0.00");
    m_model.publish(g0(20), fixed(m_power, 1));
    m_model.publish(g0(21), "0.0");
    m_model.publish(g0(22), "0.0");
    m_model.publish(g0(25), std::to_string(std::llround(m_depositMs)));
    for (int c = 0; c < 4; ++c)
        m_model.publish(g0(7 + c), fixed(m_crystalHz[c], 1));
    const bool simulation = item(g0(42)) == "True";
    m_model.publish(g0(14), simulation ? kPressureTorr : kGaugeCounts);
    if (!simulation && m_layerActive)
        publishReading();
}

std::map<std::string, std::string> DepositionProcess::state() const
{
    std::map<std::string, std::string> s;
    const auto put = [&s](const std::string& key, double v) { s[key] = exact(v); };
    put("phase", static_cast<int>(m_phase));
    put("step", m_step);
    put("phase-ms", m_phaseMs);
    put("sim-ms", m_simMs);
    put("active", m_layerActive);
    put("pending", m_layerPending);
    put("uploading", m_uploading || m_settleLeftMs >= 0.0);
    put("thickness-ka", m_thicknessKA);
    put("chip-nm", m_chipNm);
    put("deposit-ms", m_depositMs);
    put("power", m_power);
    put("ramp-from", m_rampFrom);
    for (int c = 0; c < 4; ++c)
        put("crystal-hz-" + std::to_string(c + 1), m_crystalHz[c]);
    s["layer-material"] = m_layer.material;
    s["layer-termination"] = m_layer.termination;
    put("layer-number", m_layer.number);
    put("layer-target", m_layer.targetKA);
    put("layer-delta", m_layer.deltaKA);
    put("layer-rate", m_layer.rateSetPoint);
    put("layer-density", m_layer.density);
    put("layer-idle", m_layer.idlePower);
    put("layer-source", m_layer.source);
    put("layer-crystal", m_layer.crystal);
    put("layer-auto", m_layer.autoDeposition);
    for (int n = 0; n < 3; ++n) {
        put("layer-soak-power-" + std::to_string(n + 1), m_layer.soakPower[n]);
        put("layer-ramp-s-" + std::to_string(n + 1), m_layer.rampS[n]);
        put("layer-soak-s-" + std::to_string(n + 1), m_layer.soakS[n]);
    }
    std::string chip;
    for (const auto& d : m_chip)
        chip += d.material + "\x1f" + exact(d.thicknessNm) + "\x1e";
    s["chip"] = chip;
    return s;
}

void DepositionProcess::restore(const std::map<std::string, std::string>& saved)
{
    if (saved.empty())
        return;
    const auto get = [&saved](const std::string& key, double fallback = 0.0) {
        double v = fallback;
        const auto it = saved.find(key);
        if (it != saved.end())
            parseNumber(it->second, v);
        return v;
    };
    const auto text = [&saved](const std::string& key) {
        const auto it = saved.find(key);
        return it == saved.end() ? std::string() : it->second;
    };
    const int phase = static_cast<int>(get("phase"));
    if (phase < 0 || phase > static_cast<int>(Phase::ProcessEnd))
        return;
    m_phase = static_cast<Phase>(phase);
    m_step = std::clamp(static_cast<int>(get("step")), 0, 2);
    m_phaseMs = get("phase-ms");
    m_simMs = get("sim-ms");
    m_layerActive = get("active") != 0.0;
    m_layerPending = get("pending") != 0.0;
    // An upload the restart cut short settles again; its values are in the items.
    m_uploading = get("uploading") != 0.0;
    m_settleLeftMs = m_uploading ? kSettleMs : -1.0;
    m_thicknessKA = get("thickness-ka");
    m_chipNm = get("chip-nm");
    m_depositMs = get("deposit-ms");
    m_power = get("power");
    m_rampFrom = get("ramp-from");
    for (int c = 0; c < 4; ++c)
        m_crystalHz[c] = get("crystal-hz-" + std::to_string(c + 1), m_options.crystalStartHz);
    m_layer.material = text("layer-material");
    m_layer.termination = text("layer-termination");
    m_layer.number = static_cast<int>(get("layer-number"));
    m_layer.targetKA = get("layer-target");
    m_layer.deltaKA = get("layer-delta");
    m_layer.rateSetPoint = get("layer-rate");
    m_layer.density = get("layer-density", 1.0);
    m_layer.idlePower = get("layer-idle");
    m_layer.source = std::clamp(static_cast<int>(get("layer-source", 1.0)), 1, 6);
    m_layer.crystal = std::clamp(static_cast<int>(get("layer-crystal", 1.0)), 1, 4);
    m_layer.autoDeposition = get("layer-auto", 1.0) != 0.0;
    for (int n = 0; n < 3; ++n) {
        m_layer.soakPower[n] = get("layer-soak-power-" + std::to_string(n + 1));
        m_layer.rampS[n] = get("layer-ramp-s-" + std::to_string(n + 1));
        m_layer.soakS[n] = get("layer-soak-s-" + std::to_string(n + 1));
    }
    m_chip.clear();
    const std::string chip = text("chip");
    for (std::size_t at = 0; at < chip.size();) {
        const auto end = chip.find('\x1e', at);
        const std::string entry = chip.substr(at, end - at);
        const auto sep = entry.find('\x1f');
        double nm = 0.0;
        if (sep != std::string::npos && parseNumber(entry.substr(sep + 1), nm))
            m_chip.push_back({entry.substr(0, sep), nm});
        at = end == std::string::npos ? chip.size() : end + 1;
    }
    m_model.publish(g0(24), stateText());
    // The growing layer's optics from the restored chip.
    m_scene = nullptr;
    if (m_layerActive && m_options.scenario && item(g0(42)) != "True") {
        m_scene = m_options.scenario->layer(m_layer.number);
        if (m_scene) {
            try {
                m_optics.start(*m_scene, m_chip, m_layer.material);
                m_signal = m_optics.signalAt(m_chipNm);
            } catch (const std::exception&) {
                m_scene = nullptr;
            }
        }
    }
    publishAll();
}
