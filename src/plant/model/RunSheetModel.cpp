/*
 * Sets up the grids of an empty run sheet and answers questions about one that is filled.
 * newRunSheetModel writes the headings and parameter names, then gives the grids their smallest
 * size; setRunSheetRows resizes them together once a layer count is known. Counts and the
 * monitoring switch are not kept in fields of their own here: the accessors read them from
 * parameter rows on each call, so a changed cell takes effect at once. The remaining functions are
 * small shared rules for cell texts, styles and copying.
 */
#include "plant/model/RunSheetModel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Also sets the sheet's last column to the number of headings, so an empty heading still takes up
// a column.
void setHeadings(GridSheet& sheet, std::initializer_list<const char*> headings)
{
    int col = 1;
    for (const char* heading : headings)
        sheet.setColHeading(col++, heading);
    sheet.setMaxCol(static_cast<int>(headings.size()));
}

// Position decides the column: entry i labels column i + 1. Inserting or dropping a text shifts
// the labels after it, and with too few entries the rest would be null pointers handed to
// setColHeading.
const char* const kBasicSetupHeadings[BasicCol::Count] = {
    "Material",
    "LC",
    "Xtal Th\r\n[nm]",
    "Monitor\r\nChip",
    "R",
    "<",
    "Filter\r\n[nm]",
    ">",
    "QWOT",
    "Signal\r\nStart [%]",
    "Signal\r\nEnd [%]",
    "Col 12",
    "Col 13",
    "Design\r\nThickness",
    "Lambda\r\nMIN",
    "Lambda\r\nMAX",
    "Source\r\nCol 17",
    "Layer\r\nMatarial",
    "Line\r\nColor",
    "Crystal\r\nTF",
    "Optical\r\nTF",
    "Chip\r\nCol 22",
    "Substrate\r\nMaterial",
    "Plsh/Grnd\r\nPlsh/Plsh",
    "Reflec\r\nTransm",
    "QW Th. [nm]\r\nat Mon. WL",
    "Optical TF\r\nCol 27",
    "Line Color\r\nCol 28",
    "Scaled OM\r\nThick. [nm]",
    "Col\r\n30",
    "Open File\r\nChips=Col4",
    "Open File\r\nFilter=Col7",
    "F1B3 Col9\r\nCut-Off",
    "F1B4 Col5\r\nGain",
    "F1B5 Col6\r\nXtal Change",
    "F1B6 Col6\r\nCrucible",
    "F1B6 Col10\r\nSweep",
    "2nd Material\r\nCrucible No",
    "2nd Material\r\nXtal Change",
    "2nd Material\r\nSweep No",
    "3rd Material\r\nCrucible No",
    "3rd Material\r\nXtal Change",
    "3rd Material\r\nSweep No",
    "44 Col",
    "F1B6 Col11\r\nIAD Pattern",
};

// Ordered by ParamRow, with entry i naming row i + 1; keep it in step with those row numbers.
const char* const kParameterNames[ParamRow::Count] = {
    "Object 1",    "Object 2",    "Object 3",    "Object x1",    "Object x2", "Object x3", "Object x4",
    "Active Cell", "Crystal Mon", "Optical Mon", "I/O Medium",   "AOI",       "F1B2_MR-1", "F1B3_MR-1",
    "Counter[1]",  "I/O La MIN",  "I/O La MAX",  "Polarization", "Mono_MIN",  "Mono_MAX"};

// "Rate" headings are the window's own; the templates hold other texts there.
constexpr const char* kRateHeading = "Rate\r\n[\xC3\x85/s]";

void setCoDepHeadings(GridSheet& sheet, const char* materialHeading)
{
    // The four empty headings at the end keep the sheet at 15 columns.
    setHeadings(sheet,
                {"Material", "LC", materialHeading, kRateHeading, "Source", "# Po-\r\nckets", "Po-\r\ncket",
                 "Xtal", "Xtal\r\nChange", "SW\r\nPtn", "Source\r\nNumber [1-6]", "", "", "", ""});
}

} // namespace

std::array<GridSheet*, 7> RunSheetModel::pages()
{
    // F1Book2, the chip table, is left out, so code that loops over the pages has to treat it
    // separately.
    return {&F1Book1, &F1Book3, &F1Book4, &F1Book5, &F1Book6, &F1Book7, &F1Book8};
}

std::array<const GridSheet*, 7> RunSheetModel::pages() const
{
    return {&F1Book1, &F1Book3, &F1Book4, &F1Book5, &F1Book6, &F1Book7, &F1Book8};
}

namespace {
int roundedCount(double value)
{
    // NaN and infinity give 0 here, not the upper cap used for large finite values.
    if (!std::isfinite(value) || value < 0.0)
        return 0;
    // The cap is applied before the cast because converting a double beyond the range of int is
    // undefined. 2.5 gives 3, and 250000 gives 100000.
    return static_cast<int>(std::min(std::round(value), 100000.0));
}
} // namespace

int RunSheetModel::layerCount() const
{
    return roundedCount(parameter(ParamRow::LayerCount));
}

bool RunSheetModel::opticalMonitoring() const
{
    // Exact comparison: any text other than "No", an empty one included, counts as optical
    // monitoring being on.
    return F1Book1.text(ParamRow::OpticalMon, BasicCol::ParameterValue) != "No";
}

int RunSheetModel::sourceRowCount() const
{
    return roundedCount(parameter(ParamRow::SourceRows));
}

int RunSheetModel::chipRowCount() const
{
    return roundedCount(parameter(ParamRow::ChipRows));
}

RunSheetModel newRunSheetModel()
{
    RunSheetModel model;
    for (int col = 1; col <= BasicCol::Count; ++col)
        model.F1Book1.setColHeading(col, kBasicSetupHeadings[col - 1]);
    model.F1Book1.setMaxCol(BasicCol::Count);
    for (int row = 1; row <= ParamRow::Count; ++row)
        model.F1Book1.setText(row, BasicCol::ParameterName, kParameterNames[row - 1]);

    setHeadings(model.F1Book2,
                {"Layer", "Optical\r\nChip", "Substrate", "NSU", "Number\r\nof Layers\r\nper Chip",
                 "Refl.\r\nOR\r\nTrans.", "Lambda\r\nMIN", "Lambda\r\nMAX"});
    setHeadings(model.F1Book3, {"Material", "LC", "Cycles", "Signal\r\nStart [%]", "Signal\r\nEnd [%]",
                                "Last Min\r\n[%]", "Last Max\r\n[%]", "Relative\r\n[%]", "Cut-off\r\nType"});
    setHeadings(model.F1Book4, {"Material", "LC", "Xtal Th\r\n[nm]", kRateHeading, "Gain", "TSV [%]",
                                "TSC [%]\r\n5 sec", "TSC [%]\r\n10 sec", "TSC [%]\r\n15 sec"});
    setHeadings(model.F1Book5,
                {"Material", "LC", kRateHeading, "Xtal", "Cumulative\r\nThick. [nm]", "Xtal\r\nChange",
                 "Xtal 1\r\n[nm]", "Xtal 2\r\n[nm]", "Xtal 3\r\n[nm]", "Xtal 4\r\n[nm]", "", "Sensor\r\n1",
                 "Sensor\r\n2", "Sensor\r\n3", "Sensor\r\n4"});
    setHeadings(model.F1Book6, {"Material", "LC", "Xtal Th\r\n[nm]", "Source", "# Po-\r\nckets",
                                "Po-\r\ncket", "Gas 1\r\n[sccm]", "Gas 1\r\n[mbar]", "Gas 2\r\n[sccm]",
                                "SW\r\nPtn", "IAD\r\nPwr", "Source\r\nNumber [1-6]"});
    setCoDepHeadings(model.F1Book7, "Second\r\nMaterial");
    setCoDepHeadings(model.F1Book8, "Third\r\nMaterial");
    // With 0 layers the minimum applies, so a new model starts with kRunSheetMinRows rows in each
    // grid.
    setRunSheetRows(model, 0);
    return model;
}

void setRunSheetRows(RunSheetModel& model, int layerCount)
{
    // A short design still gets kRunSheetMinRows rows, so a grid's row count can exceed the layer
    // count and must not be used in its place.
    const int rows = std::max(layerCount, kRunSheetMinRows);
    for (GridSheet* sheet : model.pages())
        sheet->setMaxRow(rows);
    model.F1Book2.setMaxRow(rows);
}

bool chipCellEmpty(const std::string& text)
{
    // One single space counts as empty too; two spaces do not. RunSheetChipSignal relies on this
    // to tell where a chip starts.
    return text.empty() || text == " ";
}

bool crystalCutoff(const std::string& cutoff)
{
    return cutoff == "Crystal" || cutoff == "T&P";
}

std::string crystalCountText(int headChoice)
{
    // The choice is an index, not a count: 0, 1 and 2 give 1, 2 and 6 crystals, and any other
    // index gives an empty text.
    switch (headChoice) {
    case 0:
        return "1";
    case 1:
        return "2";
    case 2:
        return "6";
    default:
        return {};
    }
}

GridSheet::CellStyle lineSampleStyle(int lineColorBgr)
{
    const unsigned bgr = static_cast<unsigned>(lineColorBgr) & 0xFFFFFFu;
    // Swaps the outer two bytes and leaves the green one in place: 0x112233 becomes 0x332211. The
    // mask above drops bits beyond the 24 colour bits, and working in unsigned keeps the shifts
    // well defined for a negative input.
    const unsigned rgb = ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
    return {true, rgb, true, 48};
}

GridSheet::CellStyle boldRedStyle()
{
    return {true, 0xFF0000u, true, 9};
}

GridSheet::CellStyle boldBlackStyle()
{
    return {true, 0x000000u, true, 9};
}

void copyCell(const GridSheet& from, int fromRow, int fromCol, GridSheet& to, int toRow, int toCol)
{
    // The kind of cell is kept: an empty source clears the target instead of leaving its old
    // value, and a number is stored as a number, not as its text.
    if (from.isEmpty(fromRow, fromCol))
        to.clearCell(toRow, toCol);
    else if (from.isNumber(fromRow, fromCol))
        to.setNumber(toRow, toCol, from.number(fromRow, fromCol));
    else
        to.setText(toRow, toCol, from.text(fromRow, fromCol));
    // Runs for all three cases, so an empty source cell passes on its style as well.
    to.setCellStyle(toRow, toCol, from.cellStyle(fromRow, fromCol));
}
