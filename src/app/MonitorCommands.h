#pragma once

class ChildCommandTable;
class TMainForm;

// Registers the deposition monitor window and wires the Tools menu's monitor commands (Connect to
// Server, crystal AUTO/MANUAL, simulation mode and the seventeen lock and unlock items) to the
// monitor on top. The serial port item stays unwired until its dialog exists.
void registerMonitorCommands(TMainForm& form, ChildCommandTable& table);
