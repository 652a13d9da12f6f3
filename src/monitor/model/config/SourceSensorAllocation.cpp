/*
 * Keeps the options for sources, crystal sensors and the optical monitor in step with the output,
 * input and relay tables. A setter that has a handler stores the new state first and runs the
 * handler only on a change; the handler claims or releases rows under a function text, updates the
 * labels and may set further controls, whose handlers then run inside it. That text is the link
 * between an option and its rows, so claiming, releasing and looking up must build it alike. A
 * refused claim warns and sets the control back, and that nested handler run does the tidying up.
 */
#include "monitor/model/config/SourceSensorAllocation.h"

#include <cmath>

namespace {

// Relay times are set in tenths of a second; stepping leaves binary residue that is dropped here.
double toTenths(double seconds)
{
    return std::round(seconds * 10.0) / 10.0;
}

// Crucible position item 0..5 ("1" .. "64"): the number of position bits, 0 for a single position.
int positionBits(int item)
{
    // Item 1 ("4") needs 2 bits and item 5 ("64") needs 6, which just fills the six output and
    // input labels of a source.
    return item <= 0 ? 0 : item + 1;
}

void setLabel(SourceSensorAllocation::Label& label, int row)
{
    label.text = std::to_string(row);
    label.enabled = true;
}

void clearLabel(SourceSensorAllocation::Label& label)
{
    label = SourceSensorAllocation::Label{};
}

template <std::size_t N>
void clearLabels(std::array<SourceSensorAllocation::Label, N>& labels)
{
    for (auto& label : labels)
        clearLabel(label);
}

// Sets a control's state and tells whether it changed, so that the caller runs the control's
// handler only then, as the pages do.
template <class T>
bool changeTo(T& state, T value)
{
    // This test also ends recursion: two dual heads set each other, and the second call back finds
    // the head already at 1 and stops. The state has to be stored before the handler runs, or that
    // would not work.
    if (state == value)
        return false;
    state = value;
    return true;
}

std::string sourceOwner(int n)
{
    return "Source " + std::to_string(n + 1);
}

std::string sensorOwner(int m)
{
    return "Sensor " + std::to_string(m + 1);
}

} // namespace

SourceSensorAllocation::SourceSensorAllocation(IoAssignmentTables& tables) : m_io(tables) {}

std::string SourceSensorAllocation::sourceText(int number, const char* what)
{
    return "SRC " + std::to_string(number) + " " + what;
}

std::string SourceSensorAllocation::sensorText(int number, const char* what)
{
    return "Xtal " + std::to_string(number) + " " + what;
}

std::string SourceSensorAllocation::pairShutterText(int m)
{
    // Takes the sensor index from 0, unlike sourceText and sensorText, which take numbers from 1.
    // Both sensors of a pair get the same text and therefore share one relay row.
    return m < 2 ? "Xtal 1&2 Shutter" : "Xtal 3&4 Shutter";
}

void SourceSensorAllocation::warn(IoTable table, const std::string& owner)
{
    const char* kind = table == IoTable::Outputs ? "outputs" : table == IoTable::Inputs ? "inputs" : "relays";
    if (onWarning)
        onWarning(std::string("There are not enough available ") + kind + " to be assigned to the " + owner +
                  ". Operation Canceled.");
}

std::vector<int> SourceSensorAllocation::rewrite(IoTable table, const std::string& text, int count)
{
    // Giving back the old rows first keeps a changed count from adding to them: going from four
    // outputs to two leaves two rows with this text, not six.
    m_io.release(table, text);
    return m_io.claim(table, text, count);
}

bool SourceSensorAllocation::claim(IoTable table, const std::string& text, int count, const std::string& owner,
                                   std::span<Label> labels)
{
    // The count is checked before anything is released, so a refusal leaves the rows and labels as
    // they were and the caller can decide how to step back.
    if (m_io.countFreeFor(table, text) < count) {
        warn(table, owner);
        return false;
    }
    // Clearing the labels first matters when the count shrinks: from four rows to two, the third
    // and fourth labels must return to "X" and disabled.
    for (Label& label : labels)
        clearLabel(label);
    const std::vector<int> rows = rewrite(table, text, count);
    for (std::size_t i = 0; i < rows.size() && i < labels.size(); ++i)
        setLabel(labels[i], rows[i]);
    return true;
}

void SourceSensorAllocation::release(IoTable table, const std::string& text, std::span<Label> labels)
{
    m_io.release(table, text);
    for (Label& label : labels)
        clearLabel(label);
}

bool SourceSensorAllocation::holdRelay(bool checked, const std::string& text, const std::string& owner,
                                       Label& label)
{
    // Only checking the box can fail. Clearing it returns true, so a caller that reacts to a
    // refusal by clearing the box ends after one nested run.
    if (checked)
        return claim(IoTable::Relays, text, 1, owner, {&label, 1});
    release(IoTable::Relays, text, {&label, 1});
    return true;
}

// --- sources --------------------------------------------------------------------------------------

void SourceSensorAllocation::setPositions(int n, int item)
{
    if (changeTo(m_sources.at(std::size_t(n)).positions, item))
        positionsClicked(n);
}

void SourceSensorAllocation::setFeedback(int n, bool checked)
{
    if (changeTo(m_sources.at(std::size_t(n)).feedback.checked, checked))
        feedbackClicked(n);
}

void SourceSensorAllocation::setSingle(int n, bool checked)
{
    if (changeTo(m_sources.at(std::size_t(n)).single.checked, checked))
        singleClicked(n);
}

void SourceSensorAllocation::setShutter(int n, bool checked)
{
    if (changeTo(m_sources.at(std::size_t(n)).shutter.checked, checked))
        shutterClicked(n);
}

void SourceSensorAllocation::setControlVoltage(int n, int item)
{
    m_sources.at(std::size_t(n)).controlVoltage = item;
}

void SourceSensorAllocation::shutterClicked(int n)
{
    Source& s = m_sources.at(std::size_t(n));
    // The refused box is cleared through its setter, so this handler runs once more and takes the
    // release path.
    if (!holdRelay(s.shutter.checked, sourceText(n + 1, "Shutter"), sourceOwner(n), s.shutterLabel))
        setShutter(n, false);
}

// Claims one output per position bit, then lets the feedback handler adjust the inputs. Zero bits
// means a single position, which needs neither outputs nor feedback, so those options are cleared
// and disabled.
void SourceSensorAllocation::positionsClicked(int n)
{
    Source& s = m_sources.at(std::size_t(n));
    const std::string text = sourceText(n + 1, "SET Pos");
    const int bits = positionBits(s.positions);
    if (bits == 0) {
        s.outputsCaption = false;
        s.feedbackCaption = false;
        s.singleCaption = false;
        for (Label& label : s.outputs)
            label.enabled = false;
        // Clearing the feedback box runs its handler, which frees the inputs. The single box is
        // cleared separately in case feedback was already off.
        setFeedback(n, false);
        s.feedback.enabled = false;
        setSingle(n, false);
        s.single.enabled = false;
        release(IoTable::Outputs, text, s.outputs);
    } else {
        if (!claim(IoTable::Outputs, text, bits, sourceOwner(n), s.outputs)) {
            // Going back to item 0 runs this handler again through the zero branch, which also
            // ends in the feedback handler, so nothing is left to do here.
            setPositions(n, 0);
            return;
        }
        s.outputsCaption = true;
        s.feedbackCaption = true;
        s.feedback.enabled = true;
    }
    // The feedback inputs follow the new position count.
    feedbackClicked(n);
}

// Feedback starts with a single input whenever this handler runs with the box checked. As a change
// of positions ends here too, a source with bit-coded feedback falls back to "Single" when its
// position count changes.
void SourceSensorAllocation::feedbackClicked(int n)
{
    Source& s = m_sources.at(std::size_t(n));
    const std::string text = sourceText(n + 1, "READ Pos");
    if (s.feedback.checked) {
        s.inputsCaption = true;
        s.singleCaption = true;
        s.single.enabled = true;
        // If the single box was off, its handler already writes one input row here. The claim
        // below then rewrites that row and is the step that can refuse, with a warning.
        setSingle(n, true);
        if (s.positions == 0)
            release(IoTable::Inputs, text, s.inputs);
        else if (!claim(IoTable::Inputs, text, 1, sourceOwner(n), s.inputs))
            setFeedback(n, false);
    } else {
        // With feedback already off, the single box's handler still takes one input row. The
        // release below must therefore come last, or that row would stay occupied by an option
        // that is off.
        setSingle(n, false);
        s.inputsCaption = false;
        s.singleCaption = false;
        s.single.enabled = false;
        release(IoTable::Inputs, text, s.inputs);
    }
}

// Chooses between one input for the whole position and one input per position bit. At item 3
// ("16"), clearing the single box with feedback on asks for four inputs.
void SourceSensorAllocation::singleClicked(int n)
{
    Source& s = m_sources.at(std::size_t(n));
    const std::string text = sourceText(n + 1, "READ Pos");
    clearLabels(s.inputs);
    if (s.single.checked || !s.feedback.checked) {
        const std::vector<int> rows = rewrite(IoTable::Inputs, text, 1);
        // When no row could be claimed the first label keeps its "X", although it is enabled.
        if (!rows.empty())
            s.inputs[0].text = std::to_string(rows.front());
        s.inputs[0].enabled = true;
        return;
    }
    // Bit-coded feedback: one input per position output.
    if (!claim(IoTable::Inputs, text, positionBits(s.positions), sourceOwner(n), s.inputs))
        setSingle(n, true);
}

// --- crystal sensors ------------------------------------------------------------------------------

void SourceSensorAllocation::setHead(int m, int item)
{
    if (changeTo(m_sensors.at(std::size_t(m)).head, item))
        headClicked(m);
}

void SourceSensorAllocation::setSensorPositionOutputs(int m, bool checked)
{
    if (changeTo(m_sensors.at(std::size_t(m)).positionOutputs.checked, checked))
        sensorPositionOutputsClicked(m);
}

void SourceSensorAllocation::setSensorFeedback(int m, bool checked)
{
    if (changeTo(m_sensors.at(std::size_t(m)).feedback.checked, checked))
        sensorFeedbackClicked(m);
}

void SourceSensorAllocation::setSensorShutter(int m, bool checked)
{
    if (changeTo(m_sensors.at(std::size_t(m)).shutter.checked, checked))
        sensorShutterClicked(m);
}

void SourceSensorAllocation::setSensorActuatorTime(int m, bool checked)
{
    if (changeTo(m_sensors.at(std::size_t(m)).actuatorTime.checked, checked))
        sensorActuatorTimeClicked(m);
}

void SourceSensorAllocation::setSensorRelayTime(int m, double seconds)
{
    m_sensors.at(std::size_t(m)).relayTime = toTenths(seconds);
}

void SourceSensorAllocation::sensorShutterClicked(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    if (!holdRelay(s.shutter.checked, sensorText(m + 1, "Shutter"), sensorOwner(m), s.shutterLabel))
        setSensorShutter(m, false);
}

void SourceSensorAllocation::sensorActuatorTimeClicked(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    // Clearing the box puts the time back to 1.0, so a loader has to set the box before the stored
    // time.
    s.relayTimeEnabled = s.actuatorTime.checked;
    if (!s.actuatorTime.checked)
        s.relayTime = kDefaultRelayTime;
}

// Resets the actuator's controls and label but leaves the relay table alone. The callers release
// the "Actuator" row themselves before calling this.
void SourceSensorAllocation::releaseSensorActuator(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    s.actuatorCaption = false;
    setSensorActuatorTime(m, false);
    s.actuatorTime.enabled = false;
    s.relayTime = kDefaultRelayTime;
    s.relayTimeEnabled = false;
    clearLabel(s.actuatorLabel);
}

// The multi-crystal head's actuator relay with its timed relay, on at the default time. The caller
// has made sure a relay is free.
void SourceSensorAllocation::claimSensorActuator(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    s.actuatorCaption = true;
    // The handler runs only if the box was off, so the time and its enabling are set again below
    // to give the same result when it was already on.
    setSensorActuatorTime(m, true);
    s.actuatorTime.enabled = true;
    s.relayTime = kDefaultRelayTime;
    s.relayTimeEnabled = true;
    setLabel(s.actuatorLabel, m_io.claim(IoTable::Relays, sensorText(m + 1, "Actuator"), 1).front());
}

// A multi-crystal head is moved either by three position outputs or by one actuator relay, and
// this box switches between them. Checking it claims the outputs before the relay is given up, so
// a refusal never leaves the head without its old means.
void SourceSensorAllocation::sensorPositionOutputsClicked(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    const std::string outputs = sensorText(m + 1, "SET Pos");
    const std::string actuator = sensorText(m + 1, "Actuator");
    if (s.positionOutputs.checked) {
        if (!claim(IoTable::Outputs, outputs, 3, sensorOwner(m), s.outputs)) {
            // The nested run with the box cleared releases the relay row and claims it again,
            // which restores the actuator.
            setSensorPositionOutputs(m, false);
            return;
        }
        m_io.release(IoTable::Relays, actuator);
        releaseSensorActuator(m);
        return;
    }
    release(IoTable::Outputs, outputs, s.outputs);
    m_io.release(IoTable::Relays, actuator);
    // Only a multi-crystal head steps by an actuator. A head type change clears this box on its way
    // to a single or dual head and then frees the actuator itself, so claiming (or warning about) a
    // relay there would be spurious and could take the row the dual head's shutter needs.
    if (s.head != 2)
        return;
    // Rows count from 1, so 0 stands for no free relay. Without this test, claimSensorActuator
    // could call front() on an empty result.
    if (m_io.firstFreeRow(IoTable::Relays) == 0) {
        warn(IoTable::Relays, sensorOwner(m));
        setHead(m, 0);
        return;
    }
    claimSensorActuator(m);
}

void SourceSensorAllocation::sensorFeedbackClicked(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    const std::string text = sensorText(m + 1, "READ Pos");
    if (s.feedback.checked) {
        if (!claim(IoTable::Inputs, text, 3, sensorOwner(m), s.inputs)) {
            setSensorFeedback(m, false);
            return;
        }
        s.inputsCaption = true;
    } else {
        release(IoTable::Inputs, text, s.inputs);
        s.inputsCaption = false;
    }
}

// Applies a head type in a fixed order: check for a relay, bring the partner sensor along, clear
// what the old head held, then claim for the new one. The shutter box is cleared on each head
// change, so a loader must set it after the head.
void SourceSensorAllocation::headClicked(int m)
{
    Sensor& s = m_sensors.at(std::size_t(m));
    const int h = s.head;
    // Flipping the lowest bit pairs index 0 with 1 and 2 with 3.
    const int partner = m ^ 1;
    const std::string actuator = sensorText(m + 1, "Actuator");
    const std::string pairShutter = pairShutterText(m);
    if (h == 1 || h == 2) {
        // Refusing here, before the partner or any option is touched, keeps the other sensor out
        // of a change that cannot be completed. Head 0 needs no relay, so the nested call cannot
        // be refused in the same way.
        if (m_io.countFreeFor(IoTable::Relays, h == 1 ? pairShutter : actuator) < 1) {
            warn(IoTable::Relays, sensorOwner(m));
            setHead(m, 0);
            return;
        }
    }
    // A dual head is a pair: both sensors become one, or neither stays one.
    if (h == 1)
        setHead(partner, 1);
    else if (m_sensors[std::size_t(partner)].head == 1)
        setHead(partner, 0);

    s.shutterCaption = true;
    s.shutter.enabled = true;
    setSensorShutter(m, false);

    s.dualShutterCaption = false;
    clearLabel(s.dualShutterLabel);
    if (h != 2) {
        // Position outputs and feedback off; each box's handler frees what it held.
        s.outputsCaption = false;
        s.feedbackCaption = false;
        s.inputsCaption = false;
        for (Label& label : s.outputs)
            label.enabled = false;
        for (Label& label : s.inputs)
            label.enabled = false;
        // The feedback box goes through its handler so that its three input rows are freed; just
        // resetting the flag would leave them claimed.
        setSensorFeedback(m, false);
        s.feedback.enabled = false;
        setSensorPositionOutputs(m, false);
        s.positionOutputs.enabled = false;
    }
    // Both texts are released whatever the old head was, so the claims below start with no row
    // left under either name.
    m_io.release(IoTable::Relays, actuator);
    m_io.release(IoTable::Relays, pairShutter);

    switch (h) {
    case 0:
        releaseSensorActuator(m);
        break;
    case 1: {
        s.dualShutterCaption = true;
        s.shutterCaption = false;
        clearLabel(s.shutterLabel);
        s.shutter.enabled = false;
        releaseSensorActuator(m);
        // For a new pair, the partner's nested run has already claimed a row under this text. The
        // release above gave it back, so one relay is claimed for both, and its number goes to
        // both labels in case the row differs.
        const int row = m_io.claim(IoTable::Relays, pairShutter, 1).front();
        setLabel(s.dualShutterLabel, row);
        setLabel(m_sensors[std::size_t(partner)].dualShutterLabel, row);
        break;
    }
    default:
        s.outputsCaption = true;
        s.feedbackCaption = true;
        s.feedback.enabled = true;
        s.positionOutputs.enabled = true;
        // A multi-crystal head starts with the actuator relay. Position outputs are off when
        // coming from another head type, and checking them later swaps the relay for outputs.
        claimSensorActuator(m);
        break;
    }
}

// --- optical monitor ------------------------------------------------------------------------------

void SourceSensorAllocation::setOmActuator(bool checked)
{
    if (changeTo(m_om.actuator.checked, checked))
        omActuatorClicked();
}

void SourceSensorAllocation::setOmActuatorTime(bool checked)
{
    if (changeTo(m_om.actuatorTime.checked, checked))
        omActuatorTimeClicked();
}

void SourceSensorAllocation::setOmRelayTime(double seconds)
{
    m_om.relayTime = toTenths(seconds);
}

void SourceSensorAllocation::omActuatorClicked()
{
    if (!holdRelay(m_om.actuator.checked, kOmActuatorText, "Optical Monitor Actuator", m_om.label)) {
        // The nested run clears the captions, the timed box and the time, so the rest is skipped
        // after a refusal.
        setOmActuator(false);
        return;
    }
    m_om.captions = m_om.actuator.checked;
    m_om.actuatorTime.enabled = m_om.actuator.checked;
    // Both checking and clearing the actuator switch its timed relay off and reset the time, so a
    // loader must set the actuator first, then the timed box, then the time.
    setOmActuatorTime(false);
    m_om.relayTime = kDefaultRelayTime;
    m_om.relayTimeEnabled = false;
}

void SourceSensorAllocation::omActuatorTimeClicked()
{
    m_om.relayTimeEnabled = m_om.actuatorTime.checked;
    if (!m_om.actuatorTime.checked)
        m_om.relayTime = kDefaultRelayTime;
}

void SourceSensorAllocation::showRowNumbers()
{
    const auto show = [this](IoTable table, const std::string& text, Label* labels, std::size_t count) {
        const std::vector<int> rows = m_io.rowsHolding(table, text);
        // Just the text changes; whether a label is enabled stays as the handlers left it. With
        // "SRC 1 SET Pos" in rows 3 and 7, the first two output labels read "3" and "7".
        for (std::size_t k = 0; k < count && k < rows.size(); ++k)
            labels[k].text = std::to_string(rows[k]);
    };
    for (int n = 0; n < kSources; ++n) {
        Source& s = m_sources[std::size_t(n)];
        show(IoTable::Outputs, sourceText(n + 1, "SET Pos"), s.outputs.data(), s.outputs.size());
        show(IoTable::Inputs, sourceText(n + 1, "READ Pos"), s.inputs.data(), s.inputs.size());
        show(IoTable::Relays, sourceText(n + 1, "Shutter"), &s.shutterLabel, 1);
    }
    for (int m = 0; m < kSensors; ++m) {
        Sensor& s = m_sensors[std::size_t(m)];
        show(IoTable::Outputs, sensorText(m + 1, "SET Pos"), s.outputs.data(), s.outputs.size());
        show(IoTable::Inputs, sensorText(m + 1, "READ Pos"), s.inputs.data(), s.inputs.size());
        show(IoTable::Relays, sensorText(m + 1, "Shutter"), &s.shutterLabel, 1);
        show(IoTable::Relays, sensorText(m + 1, "Actuator"), &s.actuatorLabel, 1);
        // Both sensors of a pair look up the same text and so show the same row.
        show(IoTable::Relays, pairShutterText(m), &s.dualShutterLabel, 1);
    }
    show(IoTable::Relays, kOmActuatorText, &m_om.label, 1);
}
