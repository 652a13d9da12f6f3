/*
 * Turns the assignment texts of one table into status lines, one per row in row order, swapping
 * the numbered user functions for the names supplied by the caller.
 */
#include "monitor/model/config/IoStatusLabels.h"

std::vector<IoStatusLine> ioStatusLines(const IoAssignmentTables& tables, IoTable table,
                                        const std::array<std::string, 6>& userNames)
{
    std::vector<IoStatusLine> lines;
    for (int row = 1; row <= IoAssignmentTables::rowCount(table); ++row) {
        const std::string text = tables.text(table, row);
        IoStatusLine line;
        line.assigned = !text.empty() && text != IoAssignmentTables::kReserved;
        if (line.assigned)
            line.label = text;
        // Names are indexed from 0 but functions numbered from 1, so "User Output 3" shows
        // userNames[2]. An unassigned row has an empty label and matches nothing.
        for (std::size_t k = 0; k < userNames.size(); ++k) {
            const std::string number = std::to_string(k + 1);
            if (table == IoTable::Outputs && line.label == "User Output " + number)
                line.label = userNames[k];
            else if (table == IoTable::Inputs && line.label == "User Input " + number &&
                     userNames[k] != "User_OUT_" + number)
                line.label = userNames[k];
        }
        lines.push_back(line);
    }
    return lines;
}
