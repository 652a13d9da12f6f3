/*
 * Keeps an optical monitor's percent scale consistent and converts the last raw reading with it.
 * Maximum and minimum live in the shared monitor state, while the reference and the two display
 * texts stay in this object. Each edit handler forces the typed value into line with the other two
 * values, stores it, notifies the listener and returns what was stored. The timer job feeds a
 * start-signal value through the same reference handler and then recalculates the signal.
 */
#include "monitor/model/optical/OpticalMonitorCalibration.h"

#include "monitor/model/JobNames.h"
#include "common/NumberFormat.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

constexpr double kEditMinimum = 0.0;
constexpr double kEditMaximum = 100.0;
constexpr double kReferenceMinimum = 0.01;

// NaN and infinities become the low bound, since std::clamp would let a NaN through.
double limited(double value, double low, double high)
{
    return std::clamp(std::isfinite(value) ? value : low, low, high);
}

} // namespace

OpticalMonitorCalibration::OpticalMonitorCalibration(MonitorState& state, TimerScheduler& scheduler,
                                                     std::function<std::string()> startSignalCell)
    : m_state(state), m_scheduler(scheduler), m_startSignalCell(std::move(startSignalCell))
{
    // The state outlives the window; a new window starts from the edits' design values, so that
    // maximum, minimum and reference come back together and the reference lies inside the range.
    m_state.OMCalibMax = kDesignMaximum;
    m_state.OMCalibMin = kDesignMinimum;
    using namespace std::chrono_literals;
    if (!m_scheduler.hasJob(job::kAutoCalibration))
        m_scheduler.addJob(job::kAutoCalibration, 500ms, [this] { OM_AutoCTimer(); });
}

double OpticalMonitorCalibration::maximum() const
{
    return m_state.OMCalibMax;
}

double OpticalMonitorCalibration::minimum() const
{
    return m_state.OMCalibMin;
}

// The reference is not moved to make room; the maximum gives way. With minimum 50 and reference
// 92, a typed 60 passes the range check (52) but is raised to 92.1.
double OpticalMonitorCalibration::OM_MaxSChange(double typed)
{
    double v = limited(typed, kEditMinimum, kEditMaximum);
    if (v < m_state.OMCalibMin + kLeastRange)
        v = m_state.OMCalibMin + kLeastRange;
    if (v < m_reference + kReferenceMargin)
        v = m_reference + kReferenceMargin;
    v = limited(v, kEditMinimum, kEditMaximum);
    m_state.OMCalibMax = v;
    changed();
    return v;
}

double OpticalMonitorCalibration::OM_MinSChange(double typed)
{
    double v = limited(typed, kEditMinimum, kEditMaximum);
    // With maximum 100 and reference 92, a typed 95 passes the 98 cap, then drops to 91.9.
    if (v > m_state.OMCalibMax - kLeastRange)
        v = m_state.OMCalibMax - kLeastRange;
    if (v > m_reference - kReferenceMargin)
        v = m_reference - kReferenceMargin;
    v = limited(v, kEditMinimum, kEditMaximum);
    m_state.OMCalibMin = v;
    changed();
    return v;
}

double OpticalMonitorCalibration::OM_SetSChange(double typed)
{
    double v = limited(typed, kReferenceMinimum, kEditMaximum);
    if (v > m_state.OMCalibMax - kReferenceMargin)
        v = m_state.OMCalibMax - kReferenceMargin;
    if (v < m_state.OMCalibMin + kReferenceMargin)
        v = m_state.OMCalibMin + kReferenceMargin;
    m_reference = limited(v, kReferenceMinimum, kEditMaximum);
    changed();
    return m_reference;
}

void OpticalMonitorCalibration::OM_CalibClick()
{
    MonitorState& s = m_state;
    const double span = s.OMCalibMax - s.OMCalibMin;
    // The raw signal spans 0 to 10: with limits 50 and 100 and no offset, 8.4 gives 50 + 50 * 0.84
    // = 92 %.
    s.Status.OMSignal = s.MonitorCalibration.OMOffset + s.OMCalibMin + span * s.Status.OMRawSignal / 10.0;
    m_resolution = formatNumber(span / kConverterSteps, "0.000");
    m_signal = formatNumber(s.Status.OMSignal, "0.00");
    changed();
}

void OpticalMonitorCalibration::OM_AutoCTimer()
{
    // One attempt per arming, whatever the cell holds.
    m_scheduler.setEnabled(job::kAutoCalibration, false);
    const std::string cell = m_startSignalCell ? m_startSignalCell() : std::string();
    double value = 0.0;
    // The size test keeps substr(2) off short cells; "R=92.00" leaves "92.00" to parse.
    if (cell.size() <= 2 || !parseNumber(std::string_view(cell).substr(2), value)) {
        m_state.Messages.note("Automatic calibration skipped: layer " +
                                     std::to_string(m_state.Layer.CurrentLayer) + " has no start signal.");
        return;
    }
    OM_SetSChange(value);
    // Reads the limits, not the reference, so the listener runs twice here.
    OM_CalibClick();
}

void OpticalMonitorCalibration::changed()
{
    // Calling an empty std::function would throw.
    if (onChanged)
        onChanged();
}
