#pragma once

#include "ui/ChildWindowInterfaces.h"

#include <filesystem>
#include <string>
#include <vector>

// Who uses a library entry: the open design and plot windows (the in-use check before Save and
// Delete) and the design files and machine configurations on disk (the scan before Delete).

// The two libraries: 1 coating materials (DATA/MATDAT), 2 substrates and media (DATA/SUBDAT).
inline constexpr int kMaterialLibrary = 1;
inline constexpr int kSubstrateLibrary = 2;

// What an open window reports, and whether it is a plot window (else a design window).
struct OpenWindowUse
{
    bool plot = false;
    LibraryEntryUse use;
};

enum class EntryAction
{
    Modify, // Save over an existing entry
    Delete
};

// The message of the first open window that uses the entry, empty when none does. Design windows
// are searched first (material library: first side, then second side; substrate library: input
// medium, substrate, output medium), then plot windows, then the substrate box of the measured
// curve page (substrate library only; empty when there is none). Comparisons are exact.
std::string openWindowUseMessage(int library, EntryAction action, const std::string& name,
                                 const std::vector<OpenWindowUse>& windows,
                                 const std::string& measuredCurveSubstrate = {});

struct MaterialScanResult
{
    std::vector<std::string> designs;    // design files using the entry, without extension
    std::vector<std::string> machines;   // machine configurations, once per using source row
    std::vector<std::string> unreadable; // files that could not be read (the scan is incomplete)
};

// Scans the design files (*.svu) of designFolder and the machine configurations of machineFolder,
// each in name order. Material library: designs whose layers (records 1 to the counts of records
// 7 and 8) name the entry, and a machine once per source row naming it; substrate library: designs
// whose records 13 to 15 name it as a medium, and a machine once when a chip row names it. Each
// design file is read-only after the scan. Walks stay within the records a file holds; a file too
// short for its own counts, or not of its format, uses nothing.
MaterialScanResult scanMaterialUsers(int library, const std::string& name,
                                     const std::filesystem::path& designFolder,
                                     const std::filesystem::path& machineFolder);
