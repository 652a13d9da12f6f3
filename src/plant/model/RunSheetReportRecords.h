#pragma once

#include "common/ReportTable.h"
#include "plant/model/RunSheetModel.h"

#include <array>
#include <string>
#include <vector>

// The records of a run sheet's summary report tables, read from its pages: RSdata1 (names and
// captions), RSdata2 (one record per layer) and RSdata3 (the co-deposited materials). The run-sheet
// window's report and the monitor's process summary both fill their tables with them; their
// templates differ only as the options below say.
struct RunSheetRecordOptions
{
    // Each source's pocket count stands before its pocket (the run-sheet templates' "NoCruc").
    bool pocketCounts = true;
    // An empty or non-numeric number cell reads 0 rather than empty.
    bool emptyNumberIsZero = false;
};

// RSdata1's record: the run sheet, machine and design names, "TSC [%] <seconds> sec" for the three
// TSC windows and the three scaling-factor captions.
ReportRecord runSheetNamesRecord(const std::string& runSheetName, const std::string& machineName,
                                 const std::string& designName, const std::array<std::string, 3>& tscSeconds,
                                 const std::array<std::string, 3>& scalingCaptions);

// RSdata2's records, one per layer; without optical monitoring the optical fields are empty and
// the material and crystal thickness come from the crystal and source pages.
std::vector<ReportRecord> runSheetLayerRecords(const RunSheetModel& model, bool opticalMonitoring,
                                               const RunSheetRecordOptions& options);

// RSdata3's records, one per layer: the layer's material and the second and third material's
// fields (empty texts for a third material that is not used); none unless a second one is used.
std::vector<ReportRecord> runSheetCoDepositionRecords(const RunSheetModel& model,
                                                      const RunSheetRecordOptions& options);
