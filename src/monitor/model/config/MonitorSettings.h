#pragma once

class SettingsFile;
struct MonitorState;

// The monitor's values from the settings file: the calibration, the data-log option, the process
// priority, the PDP count, the optical stability factor and the user output names; and, apart,
// the communication mode with the remote host. The app copies them at its start and after the
// Setup; a run without the app copies them from a settings file of its own.
void copyMonitorSettings(const SettingsFile& settings, MonitorState& monitor);
void copyMonitorCommunicationSettings(const SettingsFile& settings, MonitorState& monitor);
