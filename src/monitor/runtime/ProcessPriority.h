#pragma once

// Raises this process's scheduling priority to the Setup's choice (0 "Realtime", 1 "High",
// 2 "Normal") with setpriority. False when the system refuses (raising needs a privilege).
bool raiseProcessPriority(int choice);

// The nice value a choice stands for.
int niceValueForPriority(int choice);
