#pragma once

#include <string>
#include <vector>

struct DataFolders;

// What the run-sheet picker of the monitor lists for one machine configuration.
struct RunSheetPickerLists
{
    // The run sheets made for the machine: file names without ".rst", sorted.
    std::vector<std::string> runSheets;
    // The materials of the machine's source rows, sorted.
    std::vector<std::string> machineMaterials;
    // Those of them that have a monitor-material file, sorted.
    std::vector<std::string> monitorMaterials;
    // Set when the machine configuration could not be read; the lists are then empty.
    std::string problem;
};

// Reads the machine configuration and every run sheet of the designs folder without tally checks
// (the picker only lists; the loader checks the chosen file). The read-only attribute of each file
// read is cleared first. A run sheet that cannot be read is not listed.
RunSheetPickerLists listRunSheetPicker(const DataFolders& folders, const std::string& machine);
