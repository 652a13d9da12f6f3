/*
 * Simulates a thin-film deposition controller and its plant in steps of simulated time. Client
 * writes enter through onWrite(), which passes them to the plant, gathers a layer's parameters as
 * an upload and turns commands into phase changes. advance() moves the clock: first the plant,
 * then the upload's settling, the chip change, the rises and soaks, and last the deposit, with the
 * time one stage leaves over passed on to the next. A settled upload is copied from the items into
 * m_layer, and the layer runs from that copy. Results go out as items of the shared model, which
 * is also given the saved state at phase changes. restore() has to run before keepPhysical(),
 * since it overwrites the chip and crystals that keepPhysical() puts back.
 */
#include "DepositionProcess.h"

#include "ControllerModel.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <sstream>

namespace {

// Names an item of Group 0 by its place in the catalogue; g2() to g6() do the same for their
// groups. The indices used below are tied to the catalogue's order, so an item inserted there
// shifts what this code reads and publishes.
const std::string& g0(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 0)[static_cast<std::size_t>(i)];
}
const std::string& g2(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 2)[static_cast<std::size_t>(i)];
}
const std::string& g3(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 3)[static_cast<std::size_t>(i)];
}
const std::string& g4(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 4)[static_cast<std::size_t>(i)];
}
const std::string& g5(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 5)[static_cast<std::size_t>(i)];
}
const std::string& g6(int i)
{
    return opcGroupItems(OpcClientKind::Controller, 6)[static_cast<std::size_t>(i)];
}

// Tells the writes that belong to a layer's upload: all of Groups 3 to 5, and from Group 6 only
// the four crystal assignments that snapshotLayer() reads for co-deposition. An id not in Group 6
// gives a negative index and so fails the range test.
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
// ADC counts per volt of the controller's analogue inputs and their full scale (12 bits).
constexpr double kCountsPerVolt = 409.5;
// At 409.5 counts per volt this is 10 V.
constexpr double kFullScale = 4095.0;
// "False" while at least one of the three crucible moves is under way, "True" otherwise.
const std::string kCrucibleInPosition = "VCX-20.Input.IN 4";
// A disturbance (item 40) pulls the rate to this share of its set point.
constexpr double kDisturbedRate = 0.8;

// The shortest text that reads back as the same double.
std::string exact(double v)
{
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room here and its error code is not looked at.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Accepts a text only if the whole of it is the number: "12" passes, while "12x", " 12" and an
// empty text give false. After a false the value must not be used, as "12x" has already stored 12.
bool toWhole(const std::string& text, int& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string fixed(double v, int decimals)
{
    return formatFixed(v, decimals);
}

// Moves a non-empty trace file aside to FILE.1 (or the next free number).
void keepEarlierTrace(const std::filesystem::path& file)
{
    // The overloads that take an error code report through it instead of throwing, so trouble with
    // an old trace does not keep the process from starting.
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0)
        return;
    // With FILE.1 and FILE.2 present the trace becomes FILE.3; a gap in the numbers is filled
    // first.
    for (int n = 1;; ++n) {
        std::filesystem::path kept = file;
        kept += "." + std::to_string(n);
        if (std::filesystem::exists(kept, error))
            continue;
        std::filesystem::rename(file, kept, error);
        return;
    }
}

} // namespace

RunTrace::RunTrace(std::filesystem::path file)
{
    // The trace is a test aid: a file that cannot be written leaves the run without one. A trace an
    // earlier start left (a relaunch with the same options) is kept under the next free number.
    if (file.empty())
        return;
    // Has to come before the open, which truncates the file.
    keepEarlierTrace(file);
    // Binary mode keeps each line end a single "\n" on Windows too.
    m_out.open(file, std::ios::out | std::ios::trunc | std::ios::binary);
}

// For events: the line stays in memory as well as going to the file, so a run without a trace file
// still has its events.
void RunTrace::add(const std::string& line)
{
    m_lines.push_back(line);
    write(line);
}

// For the periodic samples: they go to the file only, so a long run does not fill the memory with
// them.
void RunTrace::sample(const std::string& line)
{
    write(line);
}

void RunTrace::write(const std::string& line)
{
    if (!m_out.is_open())
        return;
    // One write per line, flushed at once, so that a reader sees whole lines.
    const std::string text = line + "\n";
    m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
    m_out.flush();
}

// Builds on whatever the model's items already hold: an empty state item means a fresh controller,
// a filled one a controller coming back, whose phase and layer restore() then sets.
DepositionProcess::DepositionProcess(ControllerModel& model, Options options, RunTrace* trace)
    : m_model(model), m_options(options), m_trace(trace)
{
    // A seed in the scenario wins over the one in the options.
    if (m_options.scenario && m_options.scenario->seed)
        m_options.seed = *m_options.scenario->seed;
    m_rateRandom.seed(m_options.seed);
    // The noise of the reading has its own generator, started from a different seed, so switching
    // it on or off leaves the sequence of rate noise unchanged.
    m_noiseRandom.seed(m_options.seed ^ 0x9e3779b97f4a7c15ULL);
    // Goes through the setter so that a scale from the options is held to the same limits as a
    // later one.
    setTimeScale(m_options.timeScale);
    // Every crystal head starts at its first position.
    for (int sensor = 1; sensor <= 4; ++sensor)
        if (numberItem(g0(44 + sensor)) < 1.0)
            m_model.publish(g0(44 + sensor), "1");
    // A crucible move a restart cut short starts again; otherwise the crucibles are in position.
    for (int k = 0; k < 3; ++k)
        if (item(g6(67 + k)) == "True")
            onPlantWrite(g6(67 + k), "True");
    // Comes after the loop above, which may have started moves and so filled m_crucibleLeftMs; a
    // negative time means no move.
    m_model.publish(kCrucibleInPosition,
                    m_crucibleLeftMs[0] < 0 && m_crucibleLeftMs[1] < 0 && m_crucibleLeftMs[2] < 0 ? "True"
                                                                                                  : "False");
    // A fresh controller starts in Standby (after a restart the saved state stands).
    if (item(g0(24)).empty()) {
        m_model.publish(g0(24), "Standby");
        m_startedFresh = true;
        traceState();
    }
    publishAll();
}

// Limits the scale to 1 to 20, so the divisions by it in step() cannot meet zero: 0.5 becomes 1
// and 50 becomes 20.
void DepositionProcess::setTimeScale(double scale)
{
    m_options.timeScale = std::clamp(scale, 1.0, 20.0);
}

std::string DepositionProcess::item(const std::string& id) const
{
    return m_model.item(id).value;
}

// Reads an item as a number. The fallback stands for an empty or unreadable text, which relies on
// parseNumber() leaving its output alone when it fails.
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
    // The half added to u1 keeps it above 0, where the logarithm would be infinite. Each value
    // uses two draws of the generator, so one call more or less shifts the noise that follows.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// The text of the state item for the current phase. Steps count from 0 inside and from 1 in the
// text, so step 0 of a rise reads "Rise 1".
std::string DepositionProcess::stateText() const
{
    switch (m_phase) {
    case Phase::Standby:
        return "Standby";
    case Phase::Started:
        return "Process Started";
    case Phase::Waiting:
        // A layer waiting for its start by hand shows the same text as a stopped one; only m_phase
        // tells them apart, and onWrite() begins the one and resumes the other.
        return "Process Stopped";
    case Phase::Stopped:
        // A stop the controller made for a failed sensor (item 27 set) says so.
        return item(g0(27)) == "True" ? "Process Stopped - Sensor Fail" : "Process Stopped";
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
    case Phase::ChipChange:
        return "OM Chip Change / SO Idle Time";
    }
    return {};
}

void DepositionProcess::note(const std::string& kind, const std::string& argument)
{
    if (m_trace)
        m_trace->add("fault " + std::to_string(std::llround(m_simMs)) + " " + kind + " " + argument);
}

void DepositionProcess::traceState()
{
    if (m_trace)
        m_trace->add("state " + std::to_string(std::llround(m_simMs)) + " " + std::to_string(m_layer.number) +
                     " " + stateText());
}

// The way into a new phase while running: it restarts the phase's own clock, publishes and traces
// the new text, and hands the model a state to save. The phase and step are set first because
// stateText() and state() read them. Values that belong in the saved state should be set before
// the call.
void DepositionProcess::enterPhase(Phase phase, int step)
{
    m_phase = phase;
    m_step = step;
    m_phaseMs = 0.0;
    m_model.publish(g0(24), stateText());
    traceState();
    m_model.processState = state();
}

// Takes a client's write and acts on it. The conditions below read other items, and in places the
// written one, back from the model, so the model has to hold the new value before this is called.
void DepositionProcess::onWrite(const std::string& id, const std::string& value)
{
    // Only the exact text "True" switches something on; anything else counts as off.
    const bool on = value == "True";
    onPlantWrite(id, value);
    if (id == g3(62) && on) {
        // The layer is not read yet: step() counts the settling down and takes the items once it
        // has run out, so the order of the upload's writes does not matter.
        m_uploading = true;
        m_settleLeftMs = kSettleMs;
        return;
    }
    if (m_uploading && isUploadItem(id)) {
        m_settleLeftMs = kSettleMs; // every write of the upload restarts the settling
        // The return also keeps the upload's values from acting as commands: a Delta of 0 or a
        // "False" for automatic deposition is then a parameter, not an end or a stop.
        return;
    }
    if (id == g0(41)) {
        if (on && (m_phase == Phase::Standby || m_phase == Phase::ProcessEnd)) {
            // A start counts only from Standby or Process End. A layer uploaded before it has been
            // pending and begins now; one uploaded later begins when it has settled.
            enterPhase(Phase::Started);
            if (m_layerPending)
                beginLayer();
        } else if (!on) { // RESET
            // The reset drops the running layer, a waiting one and a half-finished upload alike,
            // so the next start needs a new upload.
            m_layerActive = m_layerPending = m_uploading = false;
            m_settleLeftMs = -1.0;
            m_rate = 0.0;
            m_depositMs = 0.0;
            setShutter(false);
            enterPhase(Phase::Standby);
        }
    } else if (id == g6(60) && on) {
        // A pending layer survives the end of the process, unlike a reset, and begins at the next
        // start.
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
            // Without this, startAfterChipChange() would put the layer back into Waiting.
            m_layer.autoDeposition = true;
            beginLayer();
        } else if (m_phase == Phase::Stopped && m_layerActive) {
            // RESUME: from the thickness the monitor gives, straight into Deposit, the clock from 0.
            // A resume to a new target writes the target, delta and termination first.
            m_thicknessKA = numberItem(g3(4), m_thicknessKA);
            m_layer.targetKA = numberItem(g3(5), m_layer.targetKA);
            if (const std::string termination = item(g3(10)); !termination.empty())
                m_layer.termination = termination;
            // A layer whose end was handed to the crystal keeps it; the item still holds the upload's
            // optical Delta.
            if (!m_layer.handedToCrystal || m_layer.termination != "Crystal")
                m_layer.deltaKA = numberItem(g3(6), m_layer.deltaKA);
            // The power was kept while stopped, so the resumed layer needs no new rise or soak.
            m_depositMs = 0.0;
            setShutter(true);
            enterPhase(Phase::Deposit);
            publishAll();
        }
    } else if (id == g3(6) && m_layerActive && (m_layer.optical() || m_layer.handedToCrystal) &&
               numberItem(id, 1.0) == 0.0 && layerUnderway()) {
        // A Delta of 0 written during the layer is the command to end it now. The fallback of 1 in
        // the condition keeps an unreadable text from counting as 0.
        endLayer();
    } else if (id == g3(10) && value == "Crystal" && m_layerActive && (m_layer.optical() || m_layer.handedToCrystal) &&
               layerUnderway() && !m_options.ignoreCrystalHandOver) {
        // The monitor hands an optical layer's end to the crystal: it ends at the target written
        // before, as a crystal layer does (at once when the crystal is there already). A layer
        // handed before takes the newer target.
        m_layer.termination = value;
        m_layer.targetKA = numberItem(g3(5), m_layer.targetKA);
        // A crystal layer ends at target plus delta, so an optical Delta left in place would move
        // the end away from the target.
        m_layer.deltaKA = 0.0;
        // Lets later commands still find the layer once its termination reads "Crystal": a Delta
        // of 0 ends it and a second hand-over gives it a newer target.
        m_layer.handedToCrystal = true;
        // In a rise, a soak or a stop the layer is not ended here; depositStep() makes the same
        // comparison after the first piece of deposit.
        if (m_phase == Phase::Deposit && m_thicknessKA >= m_layer.targetKA)
            endLayer();
    }
}

// Halts the active layer but leaves it active, with its thickness and power, so that it can be
// resumed. Does nothing without an active layer or when it is stopped already, so a repeated stop
// adds no second state line.
void DepositionProcess::stop()
{
    if (!m_layerActive || m_phase == Phase::Stopped || m_phase == Phase::LayerEnded)
        return;
    m_rate = 0.0;
    setShutter(false);
    enterPhase(Phase::Stopped);
    publishAll();
}

// Copies the settled upload from the items into m_layer and marks it pending. Values are brought
// into range here, so the code that runs the layer can use them as divisors, indices and durations
// without checks of its own.
void DepositionProcess::snapshotLayer()
{
    Layer l;
    l.material = item(g3(0));
    l.number = static_cast<int>(numberItem(g3(1)));
    l.targetKA = numberItem(g3(5));
    l.deltaKA = numberItem(g3(6));
    l.termination = item(g3(10));
    l.density = numberItem(g3(16), 1.0);
    // A density of 0 or less would let the film grow without the crystal losing frequency, or even
    // gaining some.
    if (l.density <= 0.0)
        l.density = 1.0;
    l.rateSetPoint = numberItem(g3(17));
    l.source = std::clamp(static_cast<int>(numberItem(g3(19), 1.0)), 1, 6);
    // Three items per step, in the order power, rise time, soak time: step 1 is at 28 to 30, step
    // 2 at 31 to 33, step 3 at 34 to 36.
    for (int n = 0; n < 3; ++n) {
        l.soakPower[n] = numberItem(g3(28 + 3 * n));
        l.rampS[n] = std::max(0.0, numberItem(g3(29 + 3 * n)));
        l.soakS[n] = std::max(0.0, numberItem(g3(30 + 3 * n)));
    }
    l.idlePower = numberItem(g3(37));
    // The lowest-numbered sensor switched on weighs the layer; with none switched on it is sensor
    // 1.
    l.crystal = 1;
    for (int s = 1; s <= 4; ++s)
        if (item(g3(40 + 4 * (s - 1))) == "True") {
            l.crystal = s;
            break;
        }
    l.autoDeposition = item(g3(59)) == "True";
    // A chip change waits the chip's switch-over idle time (G2[46] reflection, G2[47] transmission);
    // with no idle time the layer goes on at once.
    if (item(g3(9)) == "True")
        l.chipChangeS = std::max(0.0, numberItem(g2(item(g3(60)) == "T" ? 47 : 46)));
    l.chipChange = l.chipChangeS > 0.0;
    // Stopping is the default: an empty or unknown action counts as a stop, only "T&P" lets the
    // layer go on.
    l.stopOnSensorFail = item(g3(39)) != "T&P";
    // A second material named in Group 4 (a third in Group 5) makes a co-deposition layer.
    if (!item(g4(0)).empty()) {
        // Groups 4 and 5 hold the same fields at the same indices, so one reader serves both. A
        // group without a material leaves its source at 0, which means unused.
        const auto co = [&](int k, const std::string& (*g)(int)) {
            if (item(g(0)).empty())
                return;
            l.coSource[k] = std::clamp(static_cast<int>(numberItem(g(6), 1.0)), 1, 6);
            l.coRate[k] = std::max(0.0, numberItem(g(4)));
            l.coDensity[k] = numberItem(g(3), 1.0) > 0.0 ? numberItem(g(3), 1.0) : 1.0;
            for (int n = 0; n < 3; ++n)
                l.coSoakPower[k][n] = numberItem(g(12 + n));
        };
        co(0, g4);
        co(1, g5);
        // 0 means that no crystal is assigned.
        const auto sensor = [&](int i) { return std::clamp(static_cast<int>(numberItem(g6(i))), 0, 4); };
        l.thicknessCrystal = sensor(62);
        for (int k = 0; k < 3; ++k)
            l.rateCrystal[k] = sensor(63 + k);
        if (l.thicknessCrystal > 0)
            l.crystal = l.thicknessCrystal;
    }
    // A new upload replaces a layer still in progress. Its film is remembered by layer number, so
    // that the same layer sent again grows on: layer 7 replaced at 42 nm starts at 42 nm when it
    // returns as layer 7, while layer 8 starts at 0. This must happen before m_layer is
    // overwritten.
    if (m_layerActive) {
        m_openLayer = m_layer.number;
        m_openNm = m_chipNm;
    }
    m_layer = l;
    m_layerPending = true;
    m_layerActive = false;
}

// Makes the pending layer the active one and resets what belongs to a single layer. It runs a
// second time when a layer in Waiting is started by hand.
void DepositionProcess::beginLayer()
{
    m_layerPending = false;
    m_layerActive = true;
    // The starting thickness comes from the upload, so a layer can begin part grown.
    m_thicknessKA = numberItem(g3(4));
    // Uses the remembered film before the two lines below clear it; a remembered film serves one
    // layer start only.
    m_chipNm = m_openLayer == m_layer.number ? m_openNm : 0.0;
    m_openLayer = 0;
    m_openNm = 0.0;
    m_depositMs = 0.0;
    m_rate = 0.0;
    m_timeAndPowerFallback = false;
    m_scene = nullptr;
    if (m_options.scenario && item(g0(42)) != "True") {
        m_scene = m_options.scenario->layer(m_layer.number);
        if (m_scene) {
            // A layer on a new chip starts with no films below it; otherwise the optics are
            // computed on the layers finished before.
            if (m_scene->newChip)
                m_chip.clear();
            try {
                m_optics.start(*m_scene, m_chip, m_layer.material);
                m_signal = m_optics.signalAt(m_chipNm);
            } catch (const std::exception& e) {
                // A failure of the optics costs the layer its reading, not its run: without a
                // scene publishReading() does nothing.
                m_scene = nullptr;
                note("optics", e.what());
            }
        }
    }
    if (m_layer.chipChange) {
        // step() counts the idle time down and then calls startAfterChipChange() itself.
        enterPhase(Phase::ChipChange);
        publishAll();
        return;
    }
    startAfterChipChange();
}

void DepositionProcess::startAfterChipChange()
{
    if (!m_layer.autoDeposition) {
        enterPhase(Phase::Waiting);
        publishAll();
        return;
    }
    nextStage(0);
    publishAll();
}

// The phases in which the monitor's end and hand-over commands count. Waiting and the chip change
// are left out, since the layer has not begun its rise there.
bool DepositionProcess::layerUnderway() const
{
    return m_phase == Phase::Rise || m_phase == Phase::Soak || m_phase == Phase::Deposit || m_phase == Phase::Stopped;
}

// Closes the layer and publishes its results for the client.
void DepositionProcess::endLayer()
{
    m_layerActive = false;
    const double depositS = m_depositMs / 1000.0;
    // 0.5 kA in 100 s gives 5.00 A/s. The thickness includes what the layer started with; a layer
    // with no deposit time reports 0 instead of dividing by it.
    const double meanRate = depositS > 0.0 ? m_thicknessKA * 1000.0 / depositS : 0.0;
    m_rate = 0.0;
    std::fill(std::begin(m_sourceRate), std::end(m_sourceRate), 0.0);
    setShutter(false);
    // The film joins the chip before enterPhase() saves the state, so a controller restored from
    // that state has it under the next layer.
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
    m_model.publish(g0(39), fixed(crystalHz(m_layer.crystal), 1));
    if (m_trace) {
        std::ostringstream line;
        line << "layer " << m_layer.number << " material=" << m_layer.material
             << " crystal-kA=" << fixed(m_thicknessKA, 6) << " chip-nm=" << fixed(m_chipNm, 4)
             << " deposit-ms=" << std::llround(m_depositMs);
        m_trace->add(line.str());
    }
    enterPhase(Phase::LayerEnded);
    // Published after the result items and the new state, so whoever reacts to this flag finds
    // them already in place.
    m_model.publish(g0(44), "True");
    publishAll();
}

// Switches the shutters of all the layer's sources together; a co-deposition source of 0 is unused
// and skipped.
void DepositionProcess::setShutter(bool open)
{
    m_model.publish("VCX-20.Flag.Source " + std::to_string(m_layer.source) + " Shutter",
                    open ? "True" : "False");
    for (int k = 0; k < 2; ++k)
        if (m_layer.coSource[k] > 0)
            m_model.publish("VCX-20.Flag.Source " + std::to_string(m_layer.coSource[k]) + " Shutter",
                            open ? "True" : "False");
}

// Finds the next stage that takes time and enters it, or opens the shutter and starts the deposit.
// A step without a rise time jumps to its power: with 30 % and no times in step 1 and a 10 s rise
// in step 2, the power goes to 30 at once and Rise 2 starts from there.
void DepositionProcess::nextStage(int from)
{
    // The first of Rise n, Soak n (n from `from`) with a time; none left: Deposit.
    for (int n = from; n < 3; ++n) {
        if (m_layer.rampS[n] > 0.0) {
            // The ramps start from the powers as they are now, which step() needs unchanged for
            // the whole rise.
            m_rampFrom = m_power;
            std::copy(std::begin(m_coPower), std::end(m_coPower), std::begin(m_coRampFrom));
            enterPhase(Phase::Rise, n);
            return;
        }
        // A soak power of 0 without a rise leaves the power as it was; it does not switch the
        // source off.
        if (m_layer.soakPower[n] > 0.0)
            m_power = m_layer.soakPower[n];
        for (int k = 0; k < 2; ++k)
            if (m_layer.coSoakPower[k][n] > 0.0)
                m_coPower[k] = m_layer.coSoakPower[k][n];
        if (m_layer.soakS[n] > 0.0) {
            enterPhase(Phase::Soak, n);
            return;
        }
    }
    setShutter(true);
    m_depositMs = 0.0;
    enterPhase(Phase::Deposit);
}

// Samples after the step, so a line shows the values the step published.
void DepositionProcess::advance(double simMs)
{
    step(simMs);
    if (m_trace && m_trace->writesFile())
        traceSample();
}

void DepositionProcess::traceSample()
{
    // The values as published, stamped with the simulated time and the machine's monotonic clock
    // (shared by the processes of one machine), so a client's records can be placed against them.
    const double monotonicMs =
        m_options.monotonicMs
            ? m_options.monotonicMs()
            : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::string line = "sample " + std::to_string(std::llround(m_simMs)) + " " + fixed(monotonicMs, 1) + " " +
                       std::to_string(m_layer.number);
    // Appends one key with its items joined by commas; an empty item appears as "-", so the number
    // of fields stays the same.
    const auto put = [&](const char* key, std::initializer_list<int> items) {
        line += std::string(" ") + key + "=";
        bool first = true;
        for (int i : items) {
            const std::string v = item(g0(i));
            line += (first ? "" : ",") + (v.empty() ? std::string("-") : v);
            first = false;
        }
    };
    put("thickness", {12});
    put("rate", {11});
    put("source-rates", {17, 18, 19});
    put("powers", {20, 21, 22});
    put("xtal-hz", {7, 8, 9, 10});
    put("pressure", {14});
    put("gas", {15, 16});
    put("reading", {23});
    put("deposit-ms", {25});
    line += std::string(" link=") + (m_linkUp ? "1" : "0") + " state=" + item(g0(24));
    m_trace->sample(line);
}

// Runs one interval. dt is the part of it not yet used: each stage takes what it needs and leaves
// the rest, so a layer's timing does not depend on where the intervals begin and end.
void DepositionProcess::step(double simMs)
{
    double dt = simMs;
    m_simMs += dt;
    // The plant gets the whole interval, whatever the layer does with it.
    advancePlant(dt);
    if (m_settleLeftMs >= 0.0) {
        // The settling runs in real time, hence the division by the scale. The cap keeps one long,
        // late interval from ending an upload whose next writes may still be on their way.
        const double realMs = std::min(simMs / m_options.timeScale, kSettleCreditMs);
        m_settleLeftMs -= realMs;
        // Strictly below 0. With 30 ms left, a scale of 10 and an interval of 1000 simulated ms
        // worth 100 real ms, the remainder is -70, so the layer gets 70 * 10 = 700 ms of this
        // interval.
        if (m_settleLeftMs < 0.0) {
            // The layer runs from the moment the upload settled within this interval.
            dt = std::min(realMs, -m_settleLeftMs) * m_options.timeScale;
            m_settleLeftMs = -1.0;
            m_uploading = false;
            snapshotLayer();
            // Otherwise the layer stays pending, and the next start in onWrite() begins it.
            if (item(g0(41)) == "True" && m_phase != Phase::ProcessEnd && m_phase != Phase::Standby)
                beginLayer();
        }
    }
    if (m_phase == Phase::ChipChange) {
        const double durationMs = m_layer.chipChangeS * 1000.0;
        // A chip change of 3 s that is 2900 ms in takes 100 ms of a 500 ms interval; the other 400
        // ms go to the first rise.
        const double used = std::min(dt, std::max(0.0, durationMs - m_phaseMs));
        m_phaseMs += used;
        dt -= used;
        if (m_phaseMs >= durationMs) {
            // Cleared so that a later start from Waiting, which runs beginLayer() again, does not
            // wait for the chip a second time.
            m_layer.chipChange = false;
            startAfterChipChange();
        }
    }
    // A loop, because one interval may span several short stages.
    while (dt > 0.0 && (m_phase == Phase::Rise || m_phase == Phase::Soak)) {
        const double durationMs = (m_phase == Phase::Rise ? m_layer.rampS : m_layer.soakS)[m_step] * 1000.0;
        const double used = std::min(dt, std::max(0.0, durationMs - m_phaseMs));
        m_phaseMs += used;
        dt -= used;
        if (m_phase == Phase::Rise) {
            const double target = m_layer.soakPower[m_step];
            // The division holds because a rise is entered only with a time above 0. From 10 % to
            // 30 % over 20 s, 5 s in give a share of 0.25 and a power of 15 %.
            const double share = std::min(1.0, m_phaseMs / durationMs);
            m_power = m_rampFrom + (target - m_rampFrom) * share;
            for (int k = 0; k < 2; ++k)
                m_coPower[k] = m_coRampFrom[k] + (m_layer.coSoakPower[k][m_step] - m_coRampFrom[k]) * share;
        }
        if (m_phaseMs < durationMs)
            break;
        // The soak of the same step is entered directly, since nextStage(m_step) would find the
        // rise just finished and start it over.
        if (m_phase == Phase::Rise && m_layer.soakS[m_step] > 0.0)
            enterPhase(Phase::Soak, m_step);
        else
            nextStage(m_step + 1);
    }
    if (m_phase == Phase::Deposit && dt > 0.0) {
        // A sensor failure asked for earlier takes effect here, in the deposit. It is used up even
        // if the layer does not use that sensor; unassigned rate crystals are 0 and cannot match.
        if (m_failedSensor > 0) {
            const int failed = m_failedSensor;
            m_failedSensor = 0;
            if (failed == m_layer.crystal || failed == m_layer.rateCrystal[1] ||
                failed == m_layer.rateCrystal[2] || failed == m_layer.rateCrystal[0]) {
                sensorFailed(failed);
                // With the action "Stop" the layer is no longer in Deposit, so nothing may grow in
                // this interval.
                if (m_phase != Phase::Deposit) {
                    publishAll();
                    return;
                }
            }
        }
        // A step that comes late (a busy machine) deposits in pieces of the process step's length,
        // so a layer grows and ends as it would on time: a crystal layer at most one rate step over.
        const double pieceMs = m_options.stepMs > 0.0 ? m_options.stepMs * m_options.timeScale : dt;
        // With 100 ms steps at a scale of 10 a piece is 1000 ms, and a late interval of 3500 ms
        // becomes three such pieces and one of 500. The loop leaves early when a piece ends or
        // stops the layer.
        while (dt > 0.0 && m_phase == Phase::Deposit) {
            const double piece = std::min(dt, pieceMs);
            dt -= piece;
            depositStep(piece);
        }
        // depositStep() has already published everything.
        return;
    }
    publishAll();
}

// Grows the layer by one piece, publishes, and ends it if the piece reached its end.
void DepositionProcess::depositStep(double dt)
{
    // Constant power: the set-point rates, ended after target / rate (a T&P layer, or a crystal
    // layer whose sensor failed with the action "T&P").
    const bool timeAndPower = m_layer.termination == "T&P" || m_timeAndPowerFallback;
    // The rates of the layer's source and the two co-deposition sources, in A/s.
    double rates[3] = {m_layer.rateSetPoint, m_layer.coRate[0], m_layer.coRate[1]};
    const double setTotal = rates[0] + rates[1] + rates[2];
    double step = dt;
    if (timeAndPower) {
        double leftMs = 0.0;
        // 0.5 kA at 5 A/s take 0.5 * 1e6 / 5 = 100000 ms, less what has run. A layer that lost its
        // crystal instead gets the time for the thickness still missing. With no set rate the time
        // left is 0 and the layer ends at once.
        if (setTotal > 0.0)
            leftMs = m_layer.termination == "T&P"
                         ? m_layer.targetKA * 1.0e6 / setTotal - m_depositMs
                         : (m_layer.targetKA + m_layer.deltaKA - m_thicknessKA) * 1.0e6 / setTotal;
        // The last piece is cut short, so the layer ends on its time and not on the step's grid.
        step = std::min(dt, std::max(0.0, leftMs));
    } else {
        for (double& r : rates) {
            r *= m_disturbance ? kDisturbedRate : 1.0;
            // No noise is drawn for an unused source or with the noise off, so those cases do not
            // advance the generator.
            if (m_options.rateNoisePct > 0.0 && r > 0.0)
                r *= 1.0 + m_options.rateNoisePct / 100.0 * gaussian(m_rateRandom);
            // Large noise could turn a rate negative and make the film shrink.
            r = std::max(0.0, r);
        }
    }
    // Applied after the time was worked out and to constant power as well: with a factor of 1.1 a
    // T&P layer set to 0.5 kA from 0 keeps its time and grows 0.55 kA.
    for (double& r : rates)
        r *= m_options.rateFactor;
    m_rate = rates[0] + rates[1] + rates[2];
    std::copy(std::begin(rates), std::end(rates), std::begin(m_sourceRate));
    // A/s times ms over 1e6 gives kA: 5 A/s for 1000 ms are 0.005 kA.
    const double grownKA = m_rate * step / 1.0e6;
    double grown[3];
    for (int k = 0; k < 3; ++k)
        grown[k] = rates[k] * step / 1.0e6;
    // May fail a crystal. If that stops the layer, the phase check below catches it; if it
    // switches to constant power, timeAndPower above keeps its value and the change counts from
    // the next piece.
    deposit(grownKA, grown);
    const double tooling = m_scene ? m_scene->toolingPct : 100.0;
    // 1 kA on the crystal is 100 nm, and tooling gives the share that reaches the chip: 0.01 kA at
    // 90 % is 0.9 nm.
    m_chipNm += grownKA * 100.0 * tooling / 100.0;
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
    if (m_phase != Phase::Deposit)
        return; // a crystal failed with the action "Stop"
    // Constant power ends when its piece was cut short, or when nothing grows. An optical layer is
    // not ended by thickness but by the monitor's writes in onWrite().
    const bool ended = timeAndPower
                           ? step < dt || m_rate <= 0.0
                           : !m_layer.optical() && m_thicknessKA >= m_layer.targetKA + m_layer.deltaKA;
    if (ended)
        endLayer();
}

// Publishes the optical reading in ADC counts. Without a scene the item keeps its last value.
void DepositionProcess::publishReading()
{
    if (!m_scene)
        return;
    double noisy = m_signal;
    int counts = readingCounts(noisy, *m_scene);
    // The scenario is set whenever m_scene is. Each publish with noise draws a new value, so an
    // added or removed publishAll() call changes the readings a seed gives.
    if (m_options.scenario->noiseCounts > 0.0)
        counts = std::clamp(
            static_cast<int>(std::lround(counts + m_options.scenario->noiseCounts * gaussian(m_noiseRandom))),
            0, 4095);
    m_model.publish(g0(23), std::to_string(counts));
}

// Brings the measured items up to date with the process. Outside a deposit the rates are those of
// the source run by hand, shown on the first source.
void DepositionProcess::publishAll()
{
    const bool depositing = m_phase == Phase::Deposit;
    m_model.publish(g0(11), fixed(depositing ? m_rate : m_manualRate, 2));
    m_model.publish(g0(12), fixed(m_thicknessKA, 4));
    for (int k = 0; k < 3; ++k)
        m_model.publish(g0(17 + k), fixed(depositing ? m_sourceRate[k] : k == 0 ? m_manualRate : 0.0, 2));
    m_model.publish(g0(20), fixed(m_power, 1));
    m_model.publish(g0(21), fixed(m_coPower[0], 1));
    m_model.publish(g0(22), fixed(m_coPower[1], 1));
    m_model.publish(g0(25), std::to_string(std::llround(m_depositMs)));
    for (int c = 1; c <= 4; ++c)
        m_model.publish(g0(6 + c), fixed(crystalHz(c), 1));
    publishPlant();
    // In this mode the optical reading is left to others; publishPlant() then gives the pressure
    // in Torr instead of counts.
    const bool simulation = item(g0(42)) == "True";
    if (!simulation && m_layerActive)
        publishReading();
}

// The process as text for the state file, the counterpart of restore(): a key added or renamed
// here has to be matched there. Numbers are written so that they read back as the same double.
// Crucible moves are not included, as the constructor starts them again from their items.
std::map<std::string, std::string> DepositionProcess::state() const
{
    std::map<std::string, std::string> s;
    const auto put = [&s](const std::string& key, double v) { s[key] = exact(v); };
    // Saved as the enumerator's number, so reordering Phase would change the meaning of existing
    // state files.
    put("phase", static_cast<int>(m_phase));
    put("step", m_step);
    put("phase-ms", m_phaseMs);
    put("sim-ms", m_simMs);
    put("active", m_layerActive);
    put("pending", m_layerPending);
    // Settling counts as uploading, so a restart in the middle of it settles again.
    put("uploading", m_uploading || m_settleLeftMs >= 0.0);
    put("thickness-ka", m_thicknessKA);
    put("chip-nm", m_chipNm);
    put("open-layer", m_openLayer);
    put("open-nm", m_openNm);
    put("deposit-ms", m_depositMs);
    put("rate", m_rate);
    for (int k = 0; k < 3; ++k)
        put("source-rate-" + std::to_string(k + 1), m_sourceRate[k]);
    put("power", m_power);
    put("ramp-from", m_rampFrom);
    for (const auto& [key, hz] : m_headHz)
        put("head-hz-" + std::to_string(key), hz);
    put("time-and-power", m_timeAndPowerFallback);
    put("pump-ms", m_pumpMs);
    put("gas-1", m_gasCounts[0]);
    put("gas-2", m_gasCounts[1]);
    put("co-power-1", m_coPower[0]);
    put("co-power-2", m_coPower[1]);
    put("layer-stop-on-fail", m_layer.stopOnSensorFail);
    put("layer-thickness-crystal", m_layer.thicknessCrystal);
    for (int k = 0; k < 3; ++k)
        put("layer-rate-crystal-" + std::to_string(k + 1), m_layer.rateCrystal[k]);
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k + 2);
        put("layer-co-source-" + n, m_layer.coSource[k]);
        put("layer-co-rate-" + n, m_layer.coRate[k]);
        put("layer-co-density-" + n, m_layer.coDensity[k]);
        for (int j = 0; j < 3; ++j)
            put("layer-co-soak-" + n + "-" + std::to_string(j + 1), m_layer.coSoakPower[k][j]);
    }
    s["layer-material"] = m_layer.material;
    s["layer-termination"] = m_layer.termination;
    put("layer-number", m_layer.number);
    put("layer-target", m_layer.targetKA);
    put("layer-delta", m_layer.deltaKA);
    put("layer-handed-to-crystal", m_layer.handedToCrystal);
    put("layer-rate", m_layer.rateSetPoint);
    put("layer-density", m_layer.density);
    put("layer-idle", m_layer.idlePower);
    put("layer-source", m_layer.source);
    put("layer-crystal", m_layer.crystal);
    put("layer-auto", m_layer.autoDeposition);
    put("layer-chip-change", m_layer.chipChange);
    put("layer-chip-change-s", m_layer.chipChangeS);
    for (int n = 0; n < 3; ++n) {
        put("layer-soak-power-" + std::to_string(n + 1), m_layer.soakPower[n]);
        put("layer-ramp-s-" + std::to_string(n + 1), m_layer.rampS[n]);
        put("layer-soak-s-" + std::to_string(n + 1), m_layer.soakS[n]);
    }
    // Each film is its material, a unit separator, its thickness and a record separator, so names
    // may contain spaces and commas.
    std::string chip;
    for (const auto& d : m_chip)
        chip += d.material + "\x1f" + exact(d.thicknessNm) + "\x1e";
    s["chip"] = chip;
    return s;
}

// Sets the process from a saved state. A missing key takes its default, so a state without the
// newer keys still loads.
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
    // Checked before anything is changed: a state with an unknown phase leaves the process as
    // constructed.
    if (phase < 0 || phase > static_cast<int>(Phase::ChipChange))
        return;
    m_phase = static_cast<Phase>(phase);
    // Held to 0 to 2 because it indexes the layer's arrays of three.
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
    m_openLayer = static_cast<int>(get("open-layer"));
    m_openNm = get("open-nm");
    m_depositMs = get("deposit-ms");
    // The last step's rates: a restored Deposit publishes them until its next step, not 0.
    m_rate = get("rate");
    for (int k = 0; k < 3; ++k)
        m_sourceRate[k] = get("source-rate-" + std::to_string(k + 1));
    m_power = get("power");
    m_rampFrom = get("ramp-from");
    m_headHz.clear();
    for (const auto& [key, value] : saved)
        if (key.rfind("head-hz-", 0) == 0) {
            // The key's end after "head-hz-" is the sensor and position as crystalHz() numbers
            // them; an entry that does not parse is left out.
            int k = 0;
            double hz = 0.0;
            if (toWhole(key.substr(8), k) && parseNumber(value, hz))
                m_headHz[k] = hz;
        }
    m_timeAndPowerFallback = get("time-and-power") != 0.0;
    m_pumpMs = get("pump-ms");
    m_gasCounts[0] = get("gas-1");
    m_gasCounts[1] = get("gas-2");
    m_coPower[0] = get("co-power-1");
    m_coPower[1] = get("co-power-2");
    // Without the key the layer stops on a failed sensor, as snapshotLayer() does by default.
    m_layer.stopOnSensorFail = get("layer-stop-on-fail", 1.0) != 0.0;
    m_layer.thicknessCrystal = static_cast<int>(get("layer-thickness-crystal"));
    for (int k = 0; k < 3; ++k)
        m_layer.rateCrystal[k] = static_cast<int>(get("layer-rate-crystal-" + std::to_string(k + 1)));
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k + 2);
        m_layer.coSource[k] = std::clamp(static_cast<int>(get("layer-co-source-" + n)), 0, 6);
        m_layer.coRate[k] = get("layer-co-rate-" + n);
        m_layer.coDensity[k] = get("layer-co-density-" + n, 1.0);
        for (int j = 0; j < 3; ++j)
            m_layer.coSoakPower[k][j] = get("layer-co-soak-" + n + "-" + std::to_string(j + 1));
    }
    m_layer.material = text("layer-material");
    m_layer.termination = text("layer-termination");
    m_layer.number = static_cast<int>(get("layer-number"));
    m_layer.targetKA = get("layer-target");
    m_layer.deltaKA = get("layer-delta");
    m_layer.handedToCrystal = get("layer-handed-to-crystal") != 0.0;
    m_layer.rateSetPoint = get("layer-rate");
    m_layer.density = get("layer-density", 1.0);
    m_layer.idlePower = get("layer-idle");
    m_layer.source = std::clamp(static_cast<int>(get("layer-source", 1.0)), 1, 6);
    m_layer.crystal = std::clamp(static_cast<int>(get("layer-crystal", 1.0)), 1, 4);
    m_layer.autoDeposition = get("layer-auto", 1.0) != 0.0;
    m_layer.chipChange = get("layer-chip-change") != 0.0;
    m_layer.chipChangeS = std::max(0.0, get("layer-chip-change-s"));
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
        // Moves past the separator, or to the end when the last one is missing, so the loop
        // finishes on a cut-off text too.
        at = end == std::string::npos ? chip.size() : end + 1;
    }
    // Not through enterPhase(), which would set the restored phase clock back to 0 and trace a
    // change that did not happen.
    m_model.publish(g0(24), stateText());
    // Needs the layer, the chip and m_chipNm, so it comes after all of them.
    startOpticsOnChip();
    publishAll();
}

// Unlike beginLayer(), this does not clear the chip for a layer on a new one: that was done when
// the layer began, and its film is already growing.
void DepositionProcess::startOpticsOnChip()
{
    // The growing layer's optics from the chip as it stands.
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
}

// What stays on the plant when the controller is killed: the finished films, the film in progress
// with its layer number, and the crystals' frequencies. Without an active layer it passes on a
// film remembered from a replaced one.
DepositionProcess::Physical DepositionProcess::physical() const
{
    Physical p;
    p.chip = m_chip;
    p.openLayer = m_layerActive ? m_layer.number : m_openLayer;
    p.openNm = m_layerActive ? m_chipNm : m_openNm;
    p.headHz = m_headHz;
    return p;
}

// Puts the plant's real films and crystals over a state that may be older. If the state has layer
// 7 at 40 nm and the plant reached 55 nm, the layer goes on from 55. A film of another layer is
// kept for beginLayer(), should that layer be sent again.
void DepositionProcess::keepPhysical(const Physical& physical)
{
    m_chip = physical.chip;
    m_headHz = physical.headHz;
    // The layer the older state runs is the one in progress: it grows on its film.
    if (m_layerActive && m_layer.number == physical.openLayer) {
        m_chipNm = physical.openNm;
        m_openLayer = 0;
        m_openNm = 0.0;
    } else {
        m_openLayer = physical.openLayer;
        m_openNm = physical.openNm;
    }
    startOpticsOnChip();
    publishAll();
}

// The number of crystals in a sensor's head: six for type 2, two for type 1, and one for any other
// or missing type.
int DepositionProcess::headPositions(int sensor) const
{
    const double type = numberItem("VCX-20.Number.Sensor " + std::to_string(sensor) + " Type");
    return type == 2.0 ? 6 : type == 1.0 ? 2 : 1;
}

// The frequency of the crystal now in position, kept per sensor and position: sensor 2 at position
// 3 has key 23. A crystal first asked for starts at the options' frequency, and one switched away
// from keeps its wear until the head returns to it.
double& DepositionProcess::crystalHz(int sensor)
{
    const int position = std::max(1, static_cast<int>(numberItem(g0(44 + sensor), 1.0)));
    const auto [it, fresh] = m_headHz.try_emplace(sensor * 10 + position, m_options.crystalStartHz);
    return it->second;
}

// Adds a piece of film to the thickness and to the crystals that weigh it.
void DepositionProcess::deposit(double grownKA, const double (&grown)[3])
{
    // The layer's thickness crystal weighs the whole film, each rate crystal its own material.
    const double densities[3] = {m_layer.density, m_layer.coDensity[0], m_layer.coDensity[1]};
    const bool coDeposition = m_layer.coSource[0] > 0;
    m_thicknessKA += grownKA;
    double mass = 0.0;
    for (int k = 0; k < 3; ++k)
        mass += grown[k] * densities[k];
    std::set<int> used{m_layer.crystal};
    // 0.005 kA at density 2 lower the frequency by 815 * 0.01 = 8.15 Hz.
    crystalHz(m_layer.crystal) -= kHzPerKAPerDensity * mass;
    if (coDeposition)
        for (int k = 0; k < 3; ++k) {
            // The layer's own crystal is passed over, since it has already weighed the whole film.
            const int c = m_layer.rateCrystal[k];
            if (c > 0 && c != m_layer.crystal) {
                crystalHz(c) -= kHzPerKAPerDensity * grown[k] * densities[k];
                used.insert(c);
            }
        }
    // A used crystal that falls below the alive limit fails; the layer's action decides.
    if (!m_timeAndPowerFallback)
        for (int c : used)
            if (crystalHz(c) < m_options.crystalAliveHz) {
                // One failure is enough: it has stopped the layer or switched it to constant
                // power, where the crystals are no longer checked.
                sensorFailed(c);
                break;
            }
}

// Only notes the failure; step() carries it out during a deposit. A second request before then
// replaces the first, and a number outside 1 to 4 is refused.
bool DepositionProcess::failSensor(int sensor)
{
    if (sensor < 1 || sensor > 4)
        return false;
    m_failedSensor = sensor;
    return true;
}

void DepositionProcess::sensorFailed(int sensor)
{
    note("sensor-fail", std::to_string(sensor));
    if (m_layer.stopOnSensorFail) {
        // Set before stop(), because stateText() reads this item to name the sensor failure as the
        // cause.
        m_model.publish(g0(27), "True");
        stop();
    } else {
        m_timeAndPowerFallback = true;
    }
    // Going on at constant power does not change the phase, so no enterPhase() saves the new
    // state; it is done here.
    m_model.processState = state();
}

// Handles writes that act on the plant whatever phase the process is in. The constructor also
// calls it, to start a crucible move again.
void DepositionProcess::onPlantWrite(const std::string& id, const std::string& value)
{
    const bool on = value == "True";
    for (int s = 1; s <= 4; ++s)
        if (id == g6(10 + s) && on) {
            // The head moves to its next crystal; a carousel on sensor 1 reports it on IN 1-3.
            m_model.publish(id, "False");
            const int positions = headPositions(s);
            int position = std::max(1, static_cast<int>(numberItem(g0(44 + s), 1.0)));
            // Moves to the next position and wraps round: of six, 1 goes to 2 and 6 back to 1.
            position = position % positions + 1;
            m_model.publish(g0(44 + s), std::to_string(position));
            // The position less one in binary, IN 1 the highest bit: position 6 is 5, or 101,
            // giving True, False, True.
            if (s == 1 && positions == 6)
                for (int bit = 0; bit < 3; ++bit)
                    m_model.publish("VCX-20.Input.IN " + std::to_string(bit + 1),
                                    (position - 1) & (4 >> bit) ? "True" : "False");
            // Only the state text changes during the switch; the phase runs on, and advancePlant()
            // puts its text back afterwards.
            m_switchLeftMs = m_options.sensorSwitchMs;
            m_model.publish(g0(24), "Sensor Switching");
            if (m_trace)
                m_trace->add("state " + std::to_string(std::llround(m_simMs)) + " " +
                             std::to_string(m_layer.number) + " Sensor Switching");
            publishAll();
            return;
        }
    if (id == g6(1)) {
        m_manualPower = on;
    } else if (id == g6(10)) {
        m_manualRequest = std::clamp(numberItem(id), 0.0, 100.0);
    } else if (id == g6(6) && on) {
        // The request is taken back as its acknowledgement, then the thickness is set to the value
        // given in Group 6.
        m_model.publish(id, "False");
        m_thicknessKA = numberItem(g6(9));
        publishAll();
    } else {
        for (int k = 0; k < 3; ++k)
            if (id == g6(67 + k) && on) {
                const std::string& position = k == 0 ? g6(7) : k == 1 ? g4(1) : g5(1);
                // Read when the move starts, so a position written during the move does not change
                // where it ends.
                m_crucibleTarget[k] = static_cast<int>(numberItem(position));
                m_crucibleLeftMs[k] = m_options.crucibleMoveMs;
                m_model.publish(kCrucibleInPosition, "False");
            }
    }
}

// The pressure falls from its start towards the base exponentially: after one pumpDownS about 37 %
// of the difference is left.
double DepositionProcess::pressureTorr() const
{
    const double b = m_options.basePressureTorr;
    return b + (m_options.startPressureTorr - b) * std::exp(-m_pumpMs / 1000.0 / m_options.pumpDownS);
}

// Moves on what runs beside the layer: pumping, sensor switch, crucibles, gas and the source by
// hand. It comes before the layer's part of step(), so it sees the phase as the last interval left
// it.
void DepositionProcess::advancePlant(double simMs)
{
    m_pumpMs += simMs;
    // Below 0 means that no switch is under way; the crucible times use the same mark.
    if (m_switchLeftMs >= 0.0) {
        m_switchLeftMs -= simMs;
        if (m_switchLeftMs < 0.0)
            m_model.publish(g0(24), stateText());
    }
    bool moving = false;
    for (int k = 0; k < 3; ++k) {
        if (m_crucibleLeftMs[k] < 0.0)
            continue;
        m_crucibleLeftMs[k] -= simMs;
        if (m_crucibleLeftMs[k] < 0.0) {
            // The position reached is published before the move's flag goes off, so a client
            // waiting for the flag reads the new position.
            m_model.publish(g0(49 + k), std::to_string(m_crucibleTarget[k]));
            m_model.publish(g6(67 + k), "False");
        } else {
            moving = true;
        }
    }
    m_model.publish(kCrucibleInPosition, moving ? "False" : "True");
    // Gas flows while the layer runs or the flow is switched on by hand; the flow controllers
    // follow their set points (counts of full scale) with a first-order lag.
    const bool layerGas =
        m_layerActive && (m_phase == Phase::Rise || m_phase == Phase::Soak || m_phase == Phase::Deposit);
    // The exponential makes the lag independent of the step: two steps of 50 ms bring the flow as
    // far as one of 100 ms. After one gasLagS it has covered about 63 % of the way.
    const double lag = 1.0 - std::exp(-simMs / 1000.0 / m_options.gasLagS);
    for (int gas = 1; gas <= 2; ++gas) {
        const bool flowing = layerGas || item(g6(5)) == "True" ||
                             item("VCX-20.Flag.Gas " + std::to_string(gas) + " On/Off") == "True";
        // Gas 1 under pressure control has its set point in mbar, not as a flow.
        const bool pressureControl = gas == 1 && item(g3(56)) == "True";
        // A flow switched off gets the set point 0, so its counts fade away with the same lag
        // instead of dropping.
        const double setPoint =
            flowing && !pressureControl ? std::clamp(numberItem(g3(56 + gas)), 0.0, kFullScale) : 0.0;
        m_gasCounts[gas - 1] += (setPoint - m_gasCounts[gas - 1]) * lag;
        // The set point in volts: 2047.5 counts read 5.000.
        m_model.publish(g0(51 + gas), fixed(setPoint / kCountsPerVolt, 3));
    }
    // The source by hand, outside a layer: power on drives the rate; the crystal sees it while
    // the source's shutter is open.
    const bool layerOwnsSource =
        m_layerActive && (m_phase == Phase::Rise || m_phase == Phase::Soak || m_phase == Phase::Deposit);
    // A stopped layer is spared here and below, because its resume goes straight into Deposit and
    // needs the powers it had.
    if (!layerOwnsSource && m_phase != Phase::Stopped)
        m_coPower[0] = m_coPower[1] = 0.0; // the second and third source idle between layers
    if (!layerOwnsSource && (m_manualPower || m_power > 0.0) && m_phase != Phase::Stopped) {
        // The power left from a finished layer also leads in here and drops to 0 without manual
        // power, so a rise that follows later starts from 0.
        m_power = m_manualPower ? m_manualRequest : 0.0;
        const double rate = m_power * m_options.manualRatePerPct;
        const bool open = item("VCX-20.Flag.Source " + std::to_string(m_layer.source) + " Shutter") == "True";
        const double seen = open ? rate : 0.0;
        const double grownKA = seen * simMs / 1.0e6;
        // Film made by hand counts on the thickness and the crystal, but not on the chip's optical
        // stack.
        m_thicknessKA += grownKA;
        crystalHz(m_layer.crystal) -= kHzPerKAPerDensity * m_layer.density * grownKA;
        m_manualRate = seen;
    } else {
        m_manualRate = 0.0;
    }
}

// Publishes the pressure and the gas flows as a client would read them from the gauge and the flow
// controllers.
void DepositionProcess::publishPlant()
{
    const double torr = pressureTorr();
    if (item(g0(42)) == "True") {
        m_model.publish(g0(14), exact(torr));
    } else {
        // The gauge's volts are log10(Torr) + the pressure adjustment, as counts of 12 bits.
        const double counts =
            std::clamp((std::log10(torr) + m_options.pressureAdj) * kCountsPerVolt, 0.0, kFullScale);
        // With an adjustment of 10, a pressure of 1e-6 Torr gives (-6 + 10) * 409.5 = 1638.0
        // counts.
        m_model.publish(g0(14), fixed(counts, 1));
    }
    for (int gas = 1; gas <= 2; ++gas)
        m_model.publish(g0(14 + gas), fixed(m_gasCounts[gas - 1], 1));
}
