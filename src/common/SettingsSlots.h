#pragma once

#include "common/SettingsFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Slot numbers of the settings file (0-based: slot n is record n + 1). A slot's text, integer,
// real and flag fields serve different settings; the names say which field.
namespace SettingsSlot {

// Text fields.
inline constexpr std::size_t DefaultAdminName = 0;
inline constexpr std::size_t DefaultAdminPassword = 1;
inline constexpr std::size_t AdminName = 2;
inline constexpr std::size_t AdminPassword = 3;
inline constexpr std::size_t User1Name = 4;
inline constexpr std::size_t User1Password = 5;
inline constexpr std::size_t User2Name = 6;
inline constexpr std::size_t User2Password = 7;
inline constexpr std::size_t DepMonDefaultMachine = 8;
inline constexpr std::size_t DesignDefaultMachine = 9;
inline constexpr std::size_t MinLayerOpticalThickness = 10;
inline constexpr std::size_t ImportDesignSpectrumDir = 11;
inline constexpr std::size_t ImportMaterialSpectrumDir = 12;
inline constexpr std::size_t FirstUserOutputName = 13; // 13..18: user outputs 1..6
inline constexpr std::size_t UserOutputCount = 6;
inline constexpr std::size_t SerialPortName = 19;
inline constexpr std::size_t SerialBaudRate = 20;
inline constexpr std::size_t ImportDesignDir = 21;
inline constexpr std::size_t TitleFont = 22;
inline constexpr std::size_t FirstLegendText = 23;  // 23..31: spectral traces 1..9
inline constexpr std::size_t FirstTraceColour = 32; // 32..40
inline constexpr std::size_t RemoteHost = 41;
// The item link: the key a companion-server client must present before it may write, the
// address the companion server listens on over TCP (empty: loopback only) and the controller's
// network address for the network check (empty: 127.0.0.1).
inline constexpr std::size_t CompanionAccessKey = 42;
inline constexpr std::size_t CompanionListenAddress = 43;
inline constexpr std::size_t ControllerAddress = 44;
inline constexpr std::size_t TraceCount = 9;

// Integer fields.
inline constexpr std::size_t FirstPlotSize = 0;    // 0..19: default and current width/height pairs
inline constexpr std::size_t FirstPlotMargin = 20; // 20..59: default (even) and current (odd) values
inline constexpr std::size_t FirstChartLook = 60;  // 60..75: default (even) and current (odd) values
inline constexpr std::size_t PDPQuarterWaveSegment = 76;
inline constexpr std::size_t PolyExtrapolationFactor = 77;
inline constexpr std::size_t DataLogTimeOption = 78;
inline constexpr std::size_t ProcessPriority = 79;
inline constexpr std::size_t RecentFilesCount = 80;
inline constexpr std::size_t MaxPDPCount = 81;
inline constexpr std::size_t OMSignalStability = 82;
inline constexpr std::size_t SerialDataBits = 83;
inline constexpr std::size_t SerialParity = 84;
inline constexpr std::size_t SerialStopBits = 85;
inline constexpr std::size_t SerialHardwareFlow = 86;
inline constexpr std::size_t SerialSoftwareFlow = 87;
inline constexpr std::size_t SerialDtrControl = 88;
inline constexpr std::size_t SerialDeviceCheck = 89;
inline constexpr std::size_t FirstTraceStyle = 90; // 90..98
inline constexpr std::size_t FirstTraceWidth = 99; // 99..107
inline constexpr std::size_t CommunicationMode = 108;

// Real fields: the deposition monitor's calibration values.
inline constexpr std::size_t FirstCalibrationValue = 0; // 0..6
inline constexpr std::size_t CalibrationValueCount = 7;

// Flag fields.
inline constexpr std::size_t DefaultChartGradient = 0;
inline constexpr std::size_t ChartGradient = 1;
inline constexpr std::size_t DataLogFilesEnabled = 2;
inline constexpr std::size_t FirstDataLogSeriesPlot = 3; // 3..21: data-log series 1..19
inline constexpr std::size_t DataLogSeriesCount = 19;
inline constexpr std::size_t FirstLegendShown = 23; // 23..31
// The monitor's serial port counts as having line signals while open (a pseudo-terminal has no
// modem lines; for a development machine with the simulator on a pty).
inline constexpr std::size_t SerialPtyLineSignals = 45;

} // namespace SettingsSlot

// The minimum layer optical thickness in quarter waves (the text of slot 10 as a number).
// Throws SettingsSlotError when the text is not a number.
double minLayerQuarterWaves(const SettingsFile& settings);

// The controller's baud rate (the text of slot 20 as an integer); -1 when it is not a number.
int serialBaudRate(const SettingsFile& settings);

// The communication mode: the low 16 bits of slot 108's integer.
std::uint16_t communicationMode(const SettingsFile& settings);

// The OM signal stability factor for levels 1 to 5 (0.970 to 0.994); empty for any other level.
std::optional<double> omStabilityFactor(const SettingsFile& settings);
