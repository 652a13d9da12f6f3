#include "design/LayerGrid.h"

std::string layerColumnHeading(int column)
{
    switch (column) {
    case LayerColumns::Layer:
        return "Layer";
    case LayerColumns::Material:
        return "Material";
    case LayerColumns::N:
        return "Refractive\r\nIndex";
    case LayerColumns::K:
        return "Extinction\r\nCoefficient";
    case LayerColumns::Phase:
        return "Phase\r\nThickness\r\n[deg]";
    case LayerColumns::Physical:
        return "Physical\r\nThickness\r\n[nm]";
    case LayerColumns::FWOT:
        return "FW Optical\r\nThickness";
    case LayerColumns::Optim:
        return "Optim.";
    default:
        return {};
    }
}

std::string thicknessNumberFormat(int column, double value)
{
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
        if (grid.isEmpty(r, LayerColumns::Optim))
            continue;
        ++result.count;
        result.totalPhysicalNm += grid.number(r, LayerColumns::Physical);
    }
    return result;
}
