/*
 * Answers whether a design still matches its saved state by comparing cells and stopping at the
 * first difference. Design values are read from column 1 of the same row in both sheets, while the
 * layers of both sides lie in the one saved sheet, in two blocks of columns. The cheap row
 * comparisons run first, and the layer comparison relies on them because it takes its layer counts
 * from the current design alone.
 */
#include "design/DesignChanges.h"

#include "design/DesignDataSheet.h"
#include "design/LayerGrid.h"
#include "design/SavedStateSheet.h"

#include <cmath>

namespace {

// Integer rows compare by value; a cell that holds no number counts as 0 so that the question can
// always be asked.
long integerOf(const GridSheet& sheet, int row)
{
    return std::lround(sheet.number(row, 1));
}

double roundedTo5(double v)
{
    // Both operands pass through this same rounding, so values that agree to five places become
    // identical doubles and can be compared with !=: 1.234567 and 1.234571 both give 1.23457.
    return std::round(v * 1e5) / 1e5;
}

bool sideDiffers(const GridSheet& grid, const GridSheet& saved, int savedFirstColumn, int count)
{
    for (int i = 1; i <= count; ++i) {
        // The saved block holds the material one column after its start, and the numeric columns
        // keep the same distance from the material as in the grid.
        const int materialColumn = savedFirstColumn + 1;
        if (saved.text(i, materialColumn) != grid.text(i, LayerColumns::Material))
            return true;
        for (int c = LayerColumns::N; c <= LayerColumns::FWOT; ++c)
            if (roundedTo5(saved.number(i, materialColumn + c - LayerColumns::Material)) !=
                roundedTo5(grid.number(i, c)))
                return true;
        if (saved.text(i, savedFirstColumn + 7) != grid.text(i, LayerColumns::Optim))
            return true;
    }
    return false;
}

} // namespace

bool designDiffersFromSaved(const DesignDataSheet& data, const GridSheet& firstSide,
                            const GridSheet& secondSide, const GridSheet& savedState)
{
    for (int r = DesignRows::AOI; r <= DesignRows::AttenMAX; ++r)
        if (data.number(r, 1) != savedState.number(r, 1))
            return true;
    // Counter1 and Counter2 must be settled here: past this point the counts agree, so an added or
    // removed layer can't be missed below.
    for (int r : {DesignRows::TH, DesignRows::RTA, DesignRows::WF, DesignRows::IA, DesignRows::Plott,
                  DesignRows::Counter1, DesignRows::Counter2, DesignRows::NSU})
        if (integerOf(data, r) != integerOf(savedState, r))
            return true;
    for (int r : {DesignRows::Formula_FS, DesignRows::Formula_SS})
        if (data.text(r, 1) != savedState.text(r, 1))
            return true;
    const auto textsDiffer = [&](int first, int last) {
        for (int r = first; r <= last; ++r)
            if (data.text(r, 1) != savedState.text(r, 1))
                return true;
        return false;
    };
    if (textsDiffer(DesignRows::FormulaFsMaterial1, DesignRows::FormulaFsChar1 + 5) ||
        textsDiffer(DesignRows::RIIMS, DesignRows::RIOMS) ||
        textsDiffer(DesignRows::FormulaSsMaterial1, DesignRows::FormulaSsChar1 + 5))
        return true;
    return sideDiffers(firstSide, savedState, SavedStateSheet::kFirstSideColumn,
                       integerOf(data, DesignRows::Counter1)) ||
           sideDiffers(secondSide, savedState, SavedStateSheet::kSecondSideColumn,
                       integerOf(data, DesignRows::Counter2));
}

std::string saveChangesQuestion(const std::string& caption)
{
    return "Do you want to save the changes you made to the Design ' " + caption + " ' ?";
}
