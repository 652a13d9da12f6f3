/*
 * Builds the tab-separated text of a range row by row from GridSheet::text, so cells without
 * storage give empty fields.
 */
#include "common/GridText.h"

std::string gridRangeText(const GridSheet& sheet, const GridSheet::Range& range)
{
    std::string out;
    for (int row = range.row1; row <= range.row2; ++row) {
        for (int col = range.col1; col <= range.col2; ++col) {
            if (col > range.col1)
                out += '\t';
            out += sheet.text(row, col);
        }
        out += "\r\n";
    }
    return out;
}
