/*
 * Fills the reference copy of a design, from the data sheet when the design is new and from its
 * records after a reading or a save. Both ways use the same cells of column 1 for the values they
 * share. Only the record path clears the sheet first and adds the layers, one row per layer with
 * the two sides next to each other.
 */
#include "design/SavedStateSheet.h"

#include "design/DesignDataSheet.h"

#include <algorithm>

namespace {

void writeLayer(GridSheet& sheet, int row, int firstColumn, const DesignLayerFields& layer)
{
    sheet.setNumber(row, firstColumn, layer.number);
    sheet.setText(row, firstColumn + 1, layer.material);
    sheet.setNumber(row, firstColumn + 2, layer.n);
    sheet.setNumber(row, firstColumn + 3, layer.k);
    sheet.setNumber(row, firstColumn + 4, layer.phase);
    sheet.setNumber(row, firstColumn + 5, layer.physical);
    sheet.setNumber(row, firstColumn + 6, layer.fwot);
    sheet.setText(row, firstColumn + 7, layer.optim);
}

} // namespace

SavedStateSheet::SavedStateSheet() : GridSheet(DesignRows::kLastRow, kLastColumn) {}

void SavedStateSheet::fillFromCreation(const DesignDataSheet& data)
{
    const auto copyRows = [&](int first, int last) {
        for (int r = first; r <= last; ++r)
            setNumber(r, 1, data.value(r));
    };
    copyRows(DesignRows::AOI, DesignRows::AttenMAX);
    copyRows(DesignRows::TH, DesignRows::Plott);
    for (int r = DesignRows::RIIMS; r <= DesignRows::RIOMS; ++r)
        setText(r, 1, data.textValue(r));
    copyRows(DesignRows::Counter1, DesignRows::Counter2);
    copyRows(DesignRows::NSU, DesignRows::NSU);
}

void SavedStateSheet::fillFromRecords(const DesignRecords& records)
{
    clear();
    // Record numbers start at 1. A number past the end yields an empty record, so a short design
    // fills the fixed rows with default values instead of reading outside the vector.
    const auto record = [&](int i) -> const TDesignRecord& {
        static const TDesignRecord empty;
        return i >= 1 && i <= static_cast<int>(records.size()) ? records[i - 1] : empty;
    };
    for (int i = 1; i <= 12; ++i)
        setNumber(DesignRows::AOI + i - 1, 1, record(i).designParam);
    for (int i = 1; i <= 5; ++i)
        setNumber(DesignRows::TH + i - 1, 1, record(i).designInt);
    const int firstCount = record(7).designInt;
    const int secondCount = record(8).designInt;
    setNumber(DesignRows::Counter1, 1, firstCount);
    setNumber(DesignRows::Counter2, 1, secondCount);
    setNumber(DesignRows::NSU, 1, designCoatedSides(records));
    setText(DesignRows::Formula_FS, 1, record(1).designText);
    setText(DesignRows::Formula_SS, 1, record(2).designText);
    for (int i = 1; i <= 12; ++i) {
        setText(DesignRows::FormulaFsMaterial1 + i - 1, 1, record(i).formulaFS);
        setText(DesignRows::FormulaSsMaterial1 + i - 1, 1, record(i).formulaSS);
    }
    for (int i = 0; i < 3; ++i)
        setText(DesignRows::RIIMS + i, 1, record(13 + i).formulaFS);
    const int available = static_cast<int>(records.size());
    // The layer count is a stored value and may exceed the records present: with a count of 12 and
    // 10 records, rows 1 to 10 are written. The direct index below relies on this bound.
    for (int i = 1; i <= std::min(firstCount, available); ++i)
        writeLayer(*this, i, kFirstSideColumn, records[i - 1].layerFS);
    for (int i = 1; i <= std::min(secondCount, available); ++i)
        writeLayer(*this, i, kSecondSideColumn, records[i - 1].layerSS);
}
