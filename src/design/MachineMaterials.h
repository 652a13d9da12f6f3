#pragma once

#include <string>
#include <vector>

struct DataFolders;

// The layer materials a design may use, as the design window learns them at each activation: the
// source materials of the design default machine (settings slot DesignDefaultMachine), or every
// material file when no default machine is set.
struct MachineMaterials
{
    // The settings file failed its check: the activation ends after showing `message`.
    bool settingsRefused = false;
    // True when `materials` limits the lists (a default machine was read).
    bool restricted = false;
    std::string machineName;
    // Source materials of the machine, sorted without regard to case; duplicates stay.
    std::vector<std::string> materials;
    // A message to show once (settings refused, or the machine file missing or unreadable).
    std::string message;
};

// Reads the settings file and, when a default design machine is named, the source materials of its
// machine configuration file (read without the tally check). A machine file that is missing or unreadable
// gives a message and no restriction, so the user can go on with every material; so does a settings file that
// cannot be read at all (without a message: the start-up checks report it).
MachineMaterials readDefaultMachineMaterials(const DataFolders& folders);

// The source materials of a machine configuration file's bytes, in record order. Throws
// FileFormatError for a file without records, of more than 260 records or whose length is not a
// whole number of records.
std::vector<std::string> machineSourceMaterials(const std::vector<unsigned char>& bytes);
