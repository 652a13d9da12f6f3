/*
 * Turns the operator's inputs on the optical page into layer flags, fit settings and controller
 * writes. The cycle and automatic-termination switches change only flags in the shared
 * MonitorState, while the stop request goes straight to the sequencer. The box handlers return the
 * state the box must show, so the caller has to apply the result. The extrapolation factor is kept
 * here and copied to the fit settings when some are attached.
 */
#include "monitor/model/optical/OpticalMonitorOptions.h"

#include "monitor/model/JobNames.h"
#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalSignalFit.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Indexed by the noise item, so the order must match the choices offered; values are in percent.
constexpr std::array<double, OpticalMonitorOptions::kNoiseChoices> kNoise = {
    0.0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0, 2.0, 3.0, 4.0, 5.0, 10.0};

// An item outside the table takes the nearest end: -1 gives 0 %, 18 gives 10 %.
int noiseIndex(int item)
{
    return std::clamp(item, 0, OpticalMonitorOptions::kNoiseChoices - 1);
}

} // namespace

OpticalMonitorOptions::OpticalMonitorOptions(MonitorState& state, TimerScheduler& scheduler,
                                             CommandSequencer& sequencer, MonitorClients& clients)
    : m_state(state), m_scheduler(scheduler), m_sequencer(sequencer), m_clients(clients)
{
}

// A termination job that exists but is disabled counts as not running, so the press goes through.
bool OpticalMonitorOptions::OM_StopClick()
{
    // Enabling the running sequence again would restart its steps and end the layer twice.
    if (m_scheduler.hasJob(job::kLayerTermination) &&
        m_scheduler.isEnabled(job::kLayerTermination))
        return false;
    m_sequencer.terminateLayer();
    return true;
}

bool OpticalMonitorOptions::Skip_CyclesClick(bool checked, const Question& ask)
{
    if (checked) {
        m_state.Layer.SkipCycles = false;
        return true;
    }
    if (ask && ask(kCyclesQuestion)) {
        m_state.Layer.SkipCycles = true;
        return false;
    }
    // Without a Yes, or with no question to ask, the flag stays as it was and the box is checked
    // again.
    return true;
}

bool OpticalMonitorOptions::Auto_TermClick(bool checked, const Question& ask)
{
    LayerRunState& layer = m_state.Layer;
    if (checked) {
        layer.AutoTerminationOff = false;
        return true;
    }
    // A clear made by code skips the question. The mark is used up here, so the operator's next
    // clear is asked about again.
    if (layer.AutoTermUncheckedByCode) {
        layer.AutoTermUncheckedByCode = false;
        layer.AutoTerminationOff = true;
        return false;
    }
    if (ask && ask(kAutoQuestion)) {
        layer.AutoTerminationOff = true;
        return false;
    }
    return true;
}

void OpticalMonitorOptions::SpinE2Change(double value)
{
    // NaN would pass through the clamp, so a non-finite value becomes 1 first. An input of 2.5
    // rounds to 3 steps: 1500 ms, or 0.025 min.
    m_steps = static_cast<int>(std::lround(std::clamp(std::isfinite(value) ? value : 1.0, 1.0, 6.0)));
    m_minutes = m_steps * kSamplingIntervalMs / 60000.0;
    if (m_fit != nullptr)
        m_fit->extrapolationFactor = m_steps;
}

std::string OpticalMonitorOptions::PolyET() const
{
    return formatNumber(static_cast<double>(m_steps) * kSamplingIntervalMs, "0");
}

double OpticalMonitorOptions::noisePercent(int item)
{
    return kNoise[static_cast<std::size_t>(noiseIndex(item))];
}

std::string OpticalMonitorOptions::noiseCaption(int item)
{
    const double v = noisePercent(item);
    return formatNumber(v, v >= 10.0 ? "0.0" : "0.00");
}

double OpticalMonitorOptions::RadioGClick(int item)
{
    m_state.OMSignalNoise = noisePercent(item);
    return m_state.OMSignalNoise;
}

bool OpticalMonitorOptions::RateDisturbClick(bool checked, bool simulationShown)
{
    if (!simulationShown || !m_clients.isGroupConnected(ControllerGroup::kStatus))
        return false;
    // The write's outcome is not checked: true means it was issued.
    m_clients.WriteGroupItem(ControllerGroup::kStatus, StatusItem::kDisturbance, checked ? "1" : "0");
    return true;
}

AxisScale OpticalMonitorOptions::signalZoomLeft(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kSignal, 10);
}

AxisScale OpticalMonitorOptions::signalZoomBottom(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kTime, 5);
}

// Shares its span with the signal chart's left axis, so changing that constant affects both
// charts.
AxisScale OpticalMonitorOptions::graphZoomLeft(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kSignal, 10);
}

AxisScale OpticalMonitorOptions::graphZoomTop(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kTime, 5);
}

AxisScale OpticalMonitorOptions::graphZoomBottom(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kGraphBottom, 5);
}
