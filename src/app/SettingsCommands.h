#pragma once

class ChildCommandTable;
class TMainForm;

// Wires the settings commands of the Tools menu into the command table: Setup (the Setup window,
// created here once and reused), the two default machine configuration commands and the
// recent-files editor.
void registerSettingsCommands(TMainForm& form, ChildCommandTable& table);

// Setup: SetupPagesShown follows the window on top (false for the deposition monitor); the Setup
// window is shown modally, centred on the desktop.
void SetupClick(TMainForm& form);
