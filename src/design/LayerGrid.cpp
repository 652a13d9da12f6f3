/*
 * Chooses the number format of thickness cells from the size of their values, applies it to a row,
 * and counts the layers of a grid together with their total physical thickness.
 */
#include "design/LayerGrid.h"

std::string thicknessNumberFormat(int column, double value)
{
    // The limits are exclusive: a phase of 99999 keeps "0.000", while 100000 turns scientific.
    switch (column) {
    case LayerColumns::Phase:
        return value > 99999 ? kScientificFormat : "0.000";
    case LayerColumns::Physical:
        return value > 999999 ? kScientificFormat : "0.00";
    case LayerColumns::FWOT:
        return value > 999 ? kScientificFormat : "0.00000";
    default:
        return {};
    }
}

void formatThicknessCells(GridSheet& grid, int row)
{
    for (int c = LayerColumns::Phase; c <= LayerColumns::FWOT; ++c)
        grid.setNumberFormat({row, c, row, c}, thicknessNumberFormat(c, grid.number(row, c)));
}

LayerRecount RecountLayers(const GridSheet& grid, int scanRows)
{
    LayerRecount result;
    for (int r = 1; r <= scanRows; ++r) {
        // A gap does not end the scan, so layers below it still count.
        if (grid.isEmpty(r, LayerColumns::Optim))
            continue;
        ++result.count;
        result.totalPhysicalNm += grid.number(r, LayerColumns::Physical);
    }
    return result;
}
