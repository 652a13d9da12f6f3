/*
 * Moves stored settings from numbered slots of the settings file into the monitor's state. The two
 * functions write separate fields, so neither depends on the other having run.
 */
#include "monitor/model/config/MonitorSettings.h"

#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/MonitorState.h"

void copyMonitorSettings(const SettingsFile& s, MonitorState& monitor)
{
    MonitorState::Calibration& c = monitor.MonitorCalibration;
    // The loop pairs entry i with slot FirstCalibrationValue + i, so this order has to match the
    // slot order: MFC1Size takes the first slot, OMOffset the seventh.
    double* calibration[] = {&c.MFC1Size,    &c.MFC2Size, &c.MFC1Adj, &c.MFC2Adj,
                             &c.PressureAdj, &c.OMGain,   &c.OMOffset};
    for (std::size_t i = 0; i < SettingsSlot::CalibrationValueCount; ++i)
        *calibration[i] = s.real(SettingsSlot::FirstCalibrationValue + i);
    monitor.DataLogMode = s.integer(SettingsSlot::DataLogTimeOption);
    monitor.MonitorProcessPriority = s.integer(SettingsSlot::ProcessPriority);
    monitor.MaxPDP = s.integer(SettingsSlot::MaxPDPCount);
    monitor.PDPQuarterWaveSegment = s.integer(SettingsSlot::PDPQuarterWaveSegment);
    monitor.MonitorMachine = s.text(SettingsSlot::DepMonDefaultMachine);
    // Without a factor from the file, the monitor keeps the one it already has.
    if (const auto factor = omStabilityFactor(s))
        monitor.OMStabilityFactor = *factor;
    for (std::size_t i = 0; i < SettingsSlot::UserOutputCount; ++i)
        monitor.UserIONames[i] = s.text(SettingsSlot::FirstUserOutputName + i);
}

void copyMonitorCommunicationSettings(const SettingsFile& s, MonitorState& monitor)
{
    monitor.CommMode = communicationMode(s);
    monitor.RemoteHostName = s.text(SettingsSlot::RemoteHost);
}
