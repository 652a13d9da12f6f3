#pragma once

#include "monitor/model/config/IoAssignmentTables.h"

#include <array>
#include <string>
#include <vector>

// One line of the I/O status page: the function label beside a channel's LED, and whether the
// channel carries a function (its LED is then red while off, otherwise grey).
struct IoStatusLine
{
    std::string label;
    bool assigned = false;
};

// The lines of one table, row 1 first. "Reserved" and free rows give an empty label. Outputs
// named "User Output k" show the k-th user name; inputs named "User Input k" show it only when it
// is not still the default "User_OUT_k"; relays are shown as they are.
std::vector<IoStatusLine> ioStatusLines(const IoAssignmentTables& tables, IoTable table,
                                        const std::array<std::string, 6>& userNames);
