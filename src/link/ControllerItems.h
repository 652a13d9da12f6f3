#pragma once

// The controller's items by name: the group numbers of the controller client ("Client") and the
// positions of the items the monitor reads or writes in them (OpcCatalogue.cpp holds the lists).
// A name that starts with kFirst is the first of a numbered run: the n-th item of the run is the
// name + n - 1.

namespace ControllerGroup {
inline constexpr int kStatus = 0;         // the run status, mirrored by the companion's group 0
inline constexpr int kIoNames = 1;        // the names of the outputs, inputs and relays
inline constexpr int kMachine = 2;        // the machine's sources and sensors
inline constexpr int kLayer = 3;          // the layer parameter set
inline constexpr int kSecondMaterial = 4; // the second co-deposition material
inline constexpr int kThirdMaterial = 5;  // the third co-deposition material
inline constexpr int kManual = 6;         // the manual and process flags
} // namespace ControllerGroup

// Group 0; the companion's group 0 holds the same items at the same positions.
namespace StatusItem {
inline constexpr int kFirmwareVersion = 0;
inline constexpr int kCoatingPlantName = 1;
inline constexpr int kLastRunSheet = 2;
inline constexpr int kLastIoAssignment = 3;
inline constexpr int kLastSourceSensorConfig = 4;
inline constexpr int kHeartbeat = 5;
inline constexpr int kFirstXtalRawFreq = 7; // crystals 1-4, as text
inline constexpr int kRateMeasured = 11;
inline constexpr int kThicknessMeasured = 12;
inline constexpr int kSelectManual = 13;
inline constexpr int kChamberPressure = 14;
inline constexpr int kGas1FlowMeasured = 15;
inline constexpr int kGas2FlowMeasured = 16;
inline constexpr int kFirstSourceRate = 17;  // sources X, Y, Z
inline constexpr int kFirstSourcePower = 20; // sources X, Y, Z
inline constexpr int kOmSignal = 23;
inline constexpr int kDmState = 24;
inline constexpr int kDepositTimer = 25;
inline constexpr int kMonitorProcessStopped = 26;    // the monitor stopped the run
inline constexpr int kControllerProcessStopped = 27; // the controller stopped the run
inline constexpr int kRemoteStart = 28;
inline constexpr int kRemoteReset = 29;
inline constexpr int kRemoteStop = 30;
inline constexpr int kFirstLastLayer = 31; // the most recent layer's nine data items
inline constexpr int kDisturbance = 40;
inline constexpr int kProcessRunning = 41;
inline constexpr int kSimulation = 42;
inline constexpr int kSpareFlag = 43;
inline constexpr int kLayerEnd = 44;
inline constexpr int kFirstXtalPosition = 45;   // crystals 1-4
inline constexpr int kFirstSourcePosition = 49; // sources X, Y, Z
inline constexpr int kFirstGasControl = 52;     // gas 1 and 2 control voltage
inline constexpr int kFirstOutput = 54;         // OUT 1-32
inline constexpr int kFirstInput = 86;          // IN 1-16
inline constexpr int kFirstRelay = 102;         // REL 1-15
} // namespace StatusItem

// Group 2.
namespace MachineItem {
inline constexpr int kFirstSensorType = 36; // sensors 1-4: "0" fixed, "1" two positions, "2" six
} // namespace MachineItem

// Group 3.
namespace LayerItem {
inline constexpr int kLayerMaterial = 0; // the first item of the set
inline constexpr int kLayerNumber = 1;
inline constexpr int kLayerEnd = 3;
inline constexpr int kInitialThickness = 4;
inline constexpr int kThicknessTarget = 5;
inline constexpr int kDeltaThickness = 6;
inline constexpr int kThicknessMeasured = 7;
inline constexpr int kOMChipChange = 9;
inline constexpr int kTermination = 10;
inline constexpr int kXtalChange = 12;
inline constexpr int kAutoDeposition = 59;
inline constexpr int kFirstMaterial = 61;
inline constexpr int kUploadMaterialData = 62; // the last item of the group
} // namespace LayerItem

// Groups 4 and 5: the same 17 items for the second and the third material.
namespace CoMaterialItem {
inline constexpr int kLayerMaterial = 0;
inline constexpr int kIdlePower = 15;
inline constexpr int kMaterialNumber = 16; // the last item of the group
} // namespace CoMaterialItem

// Group 6.
namespace ManualItem {
inline constexpr int kSelectManual = 0;
inline constexpr int kPowerOnOff = 1;
inline constexpr int kEnableGas = 5;
inline constexpr int kZeroThickness = 6;
inline constexpr int kInitialThickness = 9;
inline constexpr int kPowerRequest = 10;
inline constexpr int kFirstGoToSensor = 11; // sensors 1-4
inline constexpr int kResetAlarm = 15;
inline constexpr int kFirstSourceShutter = 44; // sources 1-6
inline constexpr int kProcessStart = 59;
inline constexpr int kProcessEnd = 60;
inline constexpr int kSystem1 = 61;
inline constexpr int kThicknessXtal = 62; // the co-deposition's thickness crystal
inline constexpr int kFirstRateXtal = 63; // the rate crystals of materials 1-3
} // namespace ManualItem

// The texts a flag item reads as.
namespace FlagText {
inline constexpr const char* kTrue = "True";
inline constexpr const char* kFalse = "False";
} // namespace FlagText
