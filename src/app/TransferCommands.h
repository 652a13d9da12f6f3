#pragma once

class ChildCommandTable;
class TMainForm;

// Wires Upload and Download of the Tools menu into the command table. Each dialog is created on
// first use as a child of the main window and kept for the run.
void registerTransferCommands(TMainForm& form, ChildCommandTable& table);
