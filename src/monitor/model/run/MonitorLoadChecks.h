#pragma once

#include "plant/model/RunSheetModel.h"

#include <string>

class MaterialLookup;

// The checks a run sheet of an optical-monitor machine passes while it is loaded into the
// monitor: the monitor chip of a layer that starts a chip and the monitoring wavelength of a
// layer. A failed check writes nothing and returns the message to show (information box, OK),
// which announces that the monitor closes the run sheet. All range tests include their limits.
// No Qt.

struct MonitorCheckResult
{
    bool passed = true;
    std::string message; // set when the check failed
};

// The message of a layer whose chip is not one of the machine's chips.
std::string monitorChipUnknownMessage(const std::string& chip, const std::string& machine);
// The message of an optically cut-off layer ("Auto" or "Manual", named `cutoff`) the monitor
// cannot watch: row `row` of material `material` has no monitoring wavelength or no chip.
std::string opticalCutoffUnwatchedMessage(int row, const std::string& material, const std::string& cutoff);

// Checks the monitor chip named in the chip cell of `row` (neither empty nor " "): the chip must
// be one of the machine's chip rows, its substrate (from `materials`) must cover the monitoring
// wavelength of every layer of its group (the row and the chipless rows after it). On success
// fills the chip table: name, substrate, faces, layer count of the group, "R"/"T" on the row,
// the substrate's range on every row of the group, the group's layer count on the chip row above,
// and empties the prediction cells (QWOT, signal start and end) of the group's rows.
// A library entry that cannot be read fails the check with the library's message.
MonitorCheckResult CheckMonitorChip(RunSheetModel& model, int row, MaterialLookup& materials);

// Checks the monitoring wavelength of `row` (its wavelength cell; not above 0: nothing to check)
// against the I/O medium's and the monochromator's range, the layer material's range and the
// range of its chip group. On success writes the quarter-wave thickness wavelength / (4 n) with
// n of the layer material at the wavelength, and empties the row's prediction cells.
MonitorCheckResult CheckMonitorWavelength(RunSheetModel& model, int row, MaterialLookup& materials);
