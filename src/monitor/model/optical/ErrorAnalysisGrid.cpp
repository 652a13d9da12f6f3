/*
 * Works out, layer by layer, what a thickness error does to a run, using the process model's
 * F1Book9 sheet as both input and result store. A checked row gets a random thickness within its
 * error band; an unchecked row gets the error applied exactly. Changes to boxes or errors lead to
 * applyLayerError, which writes the deposited thickness, the optically scaled thickness and the
 * deviation. Results can also be taken out as records, loaded back in place of computed ones, or
 * exported to a workbook.
 */
#include "monitor/model/optical/ErrorAnalysisGrid.h"

#include "common/NumberFormat.h"
#include "core/numerics/RandomGenerator.h"
#include "monitor/model/MonitorProcessModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kFirstResultCol = ErrorAnalysisGrid::kErrorCol;
constexpr int kLastResultCol = ErrorCol::DepositedThickness;

// To the nearest integer, halves to even (the default rounding mode).
std::int64_t roundHalfEven(double value)
{
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::string captionFor(ErrorAnalysisGrid::Rows rows, bool check)
{
    const char* which = rows == ErrorAnalysisGrid::Rows::All    ? "All"
                        : rows == ErrorAnalysisGrid::Rows::Even ? "Even"
                                                                : "Odd";
    return std::string(check ? "Check " : "Uncheck ") + which + " Layers";
}

} // namespace

// One box more than the rows need, so that m_boxes is indexed by the 1-based row and element 0
// stays unused.
ErrorAnalysisGrid::ErrorAnalysisGrid(MonitorProcessModel& process, NumericState& random)
    : m_process(process), m_random(random), m_boxes(kBoxCount + 1, false)
{
}

int ErrorAnalysisGrid::layerCount() const
{
    // The clamp keeps every row loop within the boxes, whatever layer count the run holds.
    return std::clamp(m_process.RunLayerCount, 0, kBoxCount);
}

bool ErrorAnalysisGrid::checked(int row) const
{
    return row >= 1 && row <= kBoxCount && m_boxes[static_cast<std::size_t>(row)];
}

// Returns true only if the box really changed. A repeated check is refused, so it doesn't draw a
// new random thickness for the row; unchecking clears the row's results.
bool ErrorAnalysisGrid::setBox(int row, bool check)
{
    if (!boxShown(row) || locked || checked(row) == check)
        return false;
    m_boxes[static_cast<std::size_t>(row)] = check;
    if (check)
        applyLayerError(row);
    else
        clearRow(row);
    return true;
}

// With five layers, Even gives 2 and 4, Odd gives 1, 3 and 5; with one layer Even is empty.
std::vector<int> ErrorAnalysisGrid::rowsOf(Rows rows) const
{
    std::vector<int> out;
    const int first = rows == Rows::Even ? 2 : 1;
    const int step = rows == Rows::All ? 1 : 2;
    for (int row = first; row <= layerCount(); row += step)
        out.push_back(row);
    return out;
}

std::string ErrorAnalysisGrid::pressCheckButton(Rows rows, const std::string& caption)
{
    // The caption is the button's state: only the exact "Check ... Layers" text of this row group
    // checks, and any other text unchecks.
    const bool check = caption == captionFor(rows, true);
    const std::vector<int> targets = rowsOf(rows);
    for (const int row : targets)
        setBox(row, check);
    // "All" flips its caption in any case; Even and Odd only when they acted on a row.
    if (rows == Rows::All || !targets.empty())
        return captionFor(rows, !check);
    return caption;
}

void ErrorAnalysisGrid::setError(Rows rows, double percent)
{
    GridSheet& grid = m_process.F1Book9;
    for (const int row : rowsOf(rows)) {
        if (percent != 0.0)
            grid.setNumber(row, kErrorCol, percent);
        else
            grid.clearCell(row, kErrorCol);
        // Recomputed even when the error was just removed; an unchecked row then shows its crystal
        // thickness with a deviation of 0.
        applyLayerError(row);
    }
}

void ErrorAnalysisGrid::randomize()
{
    for (int row = 1; row <= layerCount(); ++row) {
        if (checked(row))
            applyLayerError(row);
        else
            clearRow(row);
    }
}

void ErrorAnalysisGrid::clearResults()
{
    GridSheet& grid = m_process.F1Book9;
    // The extent comes from the cells in use rather than the layer count, so rows left over from a
    // longer run are cleared too.
    int last = 0;
    for (int col = kFirstResultCol; col <= kLastResultCol; ++col)
        last = std::max(last, grid.lastUsedRow(col));
    for (int row = 1; row <= last; ++row)
        clearRow(row);
}

void ErrorAnalysisGrid::errorEntered(int row)
{
    if (row >= 1 && row <= layerCount())
        applyLayerError(row);
}

void ErrorAnalysisGrid::clearRowsFrom(int firstRow)
{
    GridSheet& grid = m_process.F1Book9;
    int last = 0;
    for (int col = kFirstResultCol; col <= kLastResultCol; ++col)
        last = std::max(last, grid.lastUsedRow(col));
    for (int row = std::max(firstRow, 1); row <= last; ++row)
        clearRow(row);
}

void ErrorAnalysisGrid::resetBoxes()
{
    std::fill(m_boxes.begin(), m_boxes.end(), false);
}

// The range starts at the error column, so the entered percentage goes together with the results.
void ErrorAnalysisGrid::clearRow(int row)
{
    m_process.F1Book9.clearRange({row, kFirstResultCol, row, kLastResultCol});
}

// Draws in whole steps of 0.0001. For t = 100 and e = 2 the bounds are 980000 and 1020000, giving
// 98.0000 up to 101.9999, as the upper bound is left out. A negative e only swaps the bounds, and
// e = 0 returns t rounded to four decimals.
double ErrorAnalysisGrid::drawThickness(double t, double e)
{
    const std::int64_t a = roundHalfEven((t - t * e / 100.0) * 10000.0);
    const std::int64_t b = roundHalfEven((t + t * e / 100.0) * 10000.0);
    const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
    std::int64_t drawn = lo;
    if (hi > lo) {
        drawn = lo +
                static_cast<std::int64_t>(std::floor(RandomUniform(m_random) * static_cast<double>(hi - lo)));
        // Keeps the upper bound excluded even if the scaled random number should reach it.
        drawn = std::min(drawn, hi - 1);
    }
    return static_cast<double>(drawn) / 10000.0;
}

void ErrorAnalysisGrid::applyLayerError(int row)
{
    GridSheet& grid = m_process.F1Book9;
    // Row rules read numbers only; an empty (or text) cell counts as 0.
    double t = 0.0, e = 0.0;
    grid.tryNumber(row, ErrorCol::CrystalThickness, t);
    grid.tryNumber(row, kErrorCol, e);
    // Unchecked, a thickness of 100 with an error of 2 gives 102 and a deviation of 2.
    const double deposited = checked(row) ? drawThickness(t, e) : (e / 100.0 + 1.0) * t;
    grid.setNumber(row, ErrorCol::DepositedThickness, deposited);
    // Has to follow the write of the deposited thickness, which it reads back from the sheet.
    recomputeFromDeposited(row);
    grid.setNumber(row, ErrorCol::DeltaThickness, deposited - t);
}

// With crystal tooling 1.25, optical tooling 1.5 and 102 deposited, the scaled thickness is 1.5 /
// 1.25 * 102 = 122.4.
void ErrorAnalysisGrid::recomputeFromDeposited(int row)
{
    GridSheet& grid = m_process.F1Book9;
    double crystalTooling = 0.0, opticalTooling = 0.0;
    grid.tryNumber(row, ErrorCol::CrystalTooling, crystalTooling);
    grid.tryNumber(row, ErrorCol::OpticalTooling, opticalTooling);
    // Without a crystal tooling factor the scaled thickness has no value.
    if (crystalTooling != 0.0)
        grid.setNumber(row, ErrorCol::ScaledOMThickness,
                       opticalTooling / crystalTooling * grid.number(row, ErrorCol::DepositedThickness));
    else
        grid.clearCell(row, ErrorCol::ScaledOMThickness);
}

std::vector<TErrorAnalysisRecord> ErrorAnalysisGrid::results() const
{
    const GridSheet& grid = m_process.F1Book9;
    std::vector<TErrorAnalysisRecord> records(static_cast<std::size_t>(layerCount()));
    for (int row = 1; row <= layerCount(); ++row) {
        TErrorAnalysisRecord& r = records[static_cast<std::size_t>(row - 1)];
        grid.tryNumber(row, ErrorCol::DeltaThickness, r.DeltaThickness);
        grid.tryNumber(row, ErrorCol::SignalToNoise, r.SignalToNoise);
    }
    return records;
}

// The count is checked before any cell is touched, so a mismatch returns its message and leaves
// the sheet as it was. An empty string means success.
std::string ErrorAnalysisGrid::loadResults(const std::vector<TErrorAnalysisRecord>& records)
{
    const auto n = static_cast<std::size_t>(layerCount());
    if (records.size() != n)
        return errorAnalysisCountMismatchMessage(records.size(), n);
    GridSheet& grid = m_process.F1Book9;
    for (int row = 1; row <= layerCount(); ++row) {
        const TErrorAnalysisRecord& r = records[static_cast<std::size_t>(row - 1)];
        if (r.holdsNoResult()) {
            // A layer the test did not reach stays empty rather than showing a perfect layer.
            clearRow(row);
            continue;
        }
        // The error cell is emptied because the loaded deviation, not a percentage, now determines
        // the deposited thickness.
        grid.clearCell(row, kErrorCol);
        grid.setNumber(row, ErrorCol::DeltaThickness, r.DeltaThickness);
        grid.setNumber(row, ErrorCol::SignalToNoise, r.SignalToNoise);
        double t = 0.0;
        grid.tryNumber(row, ErrorCol::CrystalThickness, t);
        grid.setNumber(row, ErrorCol::DepositedThickness, t + r.DeltaThickness);
        recomputeFromDeposited(row);
    }
    return {};
}

// Also fills the two design columns of the live sheet, from which the export then reads. Dividing
// by the crystal tooling turns 102 deposited and a deviation of 2 into 81.6 and 1.6 at a factor of
// 1.25.
Workbook ErrorAnalysisGrid::exportWorkbook(const std::string& runSheetName)
{
    GridSheet& grid = m_process.F1Book9;
    const int n = layerCount();
    for (int row = 1; row <= n; ++row) {
        double crystalTooling = 0.0;
        grid.tryNumber(row, ErrorCol::CrystalTooling, crystalTooling);
        double delta = 0.0;
        // A row without results gets no design thickness either: blank, not 0.
        if (crystalTooling == 0.0 || !grid.tryNumber(row, ErrorCol::DeltaThickness, delta)) {
            grid.clearCell(row, kDesignThicknessCol);
            grid.clearCell(row, kDeltaDesignCol);
            continue;
        }
        grid.setNumber(row, kDesignThicknessCol,
                       grid.number(row, ErrorCol::DepositedThickness) / crystalTooling);
        grid.setNumber(row, kDeltaDesignCol, grid.number(row, ErrorCol::DeltaThickness) / crystalTooling);
    }

    Workbook book;
    WorkbookSheet& sheet = book.addSheet("Sheet1");
    sheet.setText(0, 0, runSheetName, {true, CellAlign::General, {}, true});
    const CellStyle heading{true, CellAlign::Center, {}, true};
    const char* headings[] = {"Material", "Thickness [nm]", "Delta Th [nm]", "S/N [dB]"};
    for (int col = 0; col < 4; ++col)
        sheet.setText(2, col, headings[col], heading);
    const CellStyle centred{false, CellAlign::Center, {}, true};
    // A value the row does not hold is left blank rather than shown as 0.
    const auto shown = [&](int row, int col, const char* pattern) {
        double value = 0.0;
        return grid.tryNumber(row, col, value) ? formatNumber(value, pattern) : std::string();
    };
    for (int i = 1; i <= n; ++i) {
        // Layers are listed last first: with three layers, layer 3 comes directly under the
        // headings and layer 1 at the bottom.
        const int layer = n + 1 - i;
        const int sheetRow = 2 + i; // sheet row 3 + i, counted from 0
        sheet.setText(sheetRow, 0, grid.text(layer, ErrorCol::Material), centred);
        sheet.setShownText(sheetRow, 1, shown(layer, kDesignThicknessCol, "0.000"), centred);
        sheet.setShownText(sheetRow, 2, shown(layer, kDeltaDesignCol, "0.000"), centred);
        sheet.setShownText(sheetRow, 3, shown(layer, ErrorCol::SignalToNoise, "0.00"), centred);
    }
    return book;
}
