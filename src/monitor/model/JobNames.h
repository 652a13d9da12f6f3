#pragma once

// The scheduler's jobs that more than one part of the monitor starts, stops or looks at, each
// named once here by what it does; a part's own jobs are named in its class. The values are the
// timer names the message log and the diagnostics page show.
namespace job {

// The steps between two layers (NextLayerSequence): armed by START, a layer's end, the manual
// layer, the optical-monitor test and a run recovered after a lost link.
inline constexpr const char* kNextLayer = "NextLayer";
// The optical layer's set-up once its prediction is ready (OpticalLayerSetup).
inline constexpr const char* kOpticalLayerSetup = "OpticalLayerSetup";
// The optical signal's fit and extrapolation (OpticalMonitorJobs).
inline constexpr const char* kOpticalFit = "OpticalFit";
// The layer's termination sequence to the controller (OpticalMonitorJobs, the sequencer).
inline constexpr const char* kLayerTermination = "LayerTermination";
// The controller's process stop seen through (StatusDecoder, the sequencer).
inline constexpr const char* kProcessStop = "ProcessStop";
// The layer panels' refresh after an upload (LayerPanelRefresh).
inline constexpr const char* kLayerPanelRefresh = "LayerPanelRefresh";
// The controller's item lists read again after a configuration change.
inline constexpr const char* kReloadLists = "TIL1IL2";
// The optical monitor's automatic calibration at a layer's start (OpticalMonitorCalibration).
inline constexpr const char* kAutoCalibration = "OM_AutoC";
// The optical-monitor test: its simulated signal, and the hand-over of a prepared layer to the
// set-up (OMTestControl).
inline constexpr const char* kOMTestSignal = "OMTestSignal";
inline constexpr const char* kOMTestLayerHandOver = "OMTestLayerHandOver";
// The manual panels' lockout after a command (ManualSourceControl, ManualHardwareControl).
inline constexpr const char* kManualLockout = "ManualLockout";
// The run written into the companion server's mirror (RemoteMirror).
inline constexpr const char* kCompanionMirror = "CompanionMirror";
// Remote mode: the remote server's values plotted on the data chart (DataLogging).
inline constexpr const char* kRemoteDataChart = "RemoteDataChart";

} // namespace job
