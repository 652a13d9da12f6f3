#pragma once

class ChildCommandTable;
class MdiChild;
class TMainForm;

// Wires Tools > VCX-20 Serial Port Configuration: with the deposition monitor on top, an open
// serial port is closed after the user confirms, then the settings dialog edits the port.
void registerSerialPortCommand(TMainForm& form, ChildCommandTable& table);

void RS232_MainClick(TMainForm& form, MdiChild* monitor);
