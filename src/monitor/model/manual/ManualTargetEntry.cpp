/*
 * Keeps the operator's typed thickness target as text in the monitor state, next to the flags that
 * open the entry box and Confirm. SetTTChange is the one place that writes value and caption, so
 * the resets go through it with 0. The caption toggles are separate from the target.
 */
#include "monitor/model/manual/ManualTargetEntry.h"

#include "common/NumberFormat.h"
#include "monitor/model/MonitorState.h"

#include <algorithm>
#include <cmath>
#include <utility>

ManualTargetEntry::ManualTargetEntry(MonitorState& state, std::function<void()> stop)
    : m_state(state), m_stop(std::move(stop))
{
}

const std::string& ManualTargetEntry::NewTT() const
{
    return m_state.ManualTarget;
}

void ManualTargetEntry::Enable_MEClick()
{
    m_boxEnabled = true;
}

void ManualTargetEntry::SetTTChange(double valueKA)
{
    if (!std::isfinite(valueKA))
        valueKA = 0.0;
    // Rounding comes before the zero test, so 12.3456 gives the caption "12.346", while 0.0004
    // rounds to 0 and means no target.
    m_value = std::round(std::clamp(valueKA, 0.0, kMaximumKA) * 1000.0) / 1000.0;
    m_state.ManualTarget = m_value == 0.0 ? std::string(kNoTarget) : formatNumber(m_value, "0.000");
}

void ManualTargetEntry::ConfirmClick()
{
    m_boxEnabled = false;
    m_confirmEnabled = false;
}

void ManualTargetEntry::StartLayerChange()
{
    SetTTChange(0.0);
    m_boxEnabled = false;
}

void ManualTargetEntry::clearTarget()
{
    SetTTChange(0.0);
}

void ManualTargetEntry::startPressed()
{
    if (!m_confirmEnabled)
        return;
    SetTTChange(0.0);
    ConfirmClick();
}

void ManualTargetEntry::PrS_CXtalClick()
{
    m_crystalCaption = m_crystalCaption != kKeepXtal ? kKeepXtal : kChangeXtal;
}

void ManualTargetEntry::PrS_COMCClick()
{
    m_chipCaption = m_chipCaption != kKeepChip ? kKeepChip : kChangeChip;
}

bool ManualTargetEntry::Res_AlarmClick(bool stopEnabled)
{
    if (stopEnabled)
        return false;
    m_state.ResetAlarmRequest = true;
    if (m_stop)
        m_stop();
    return true;
}
