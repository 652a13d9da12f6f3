/*
 * Builds the pick lists of plant functions and keeps three channel tables as grid sheets, with the
 * function text in column 1 serving as the record of what a channel carries. Free rows, held
 * functions and row limits are all found by scanning that text, so every change goes through write
 * or empty. A user's pick runs from openList through chooseListItem to commitList, which writes
 * first and then checks the limits. Set-up code instead calls countFreeFor, release and claim.
 * Each table has its own list state, while the limits of outputs and relays are counted over both
 * tables.
 */
#include "monitor/model/config/IoAssignmentTables.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The order matters beyond display: ioRowLimit turns an item's position into its limit, with
// "Reserved" at 0, the six sweep items at 3 to 8 and "IAD Power#" at 9. The blank must stay last,
// because the searches cut off exactly one item at each end.
std::vector<std::string> outputItems()
{
    std::vector<std::string> items = {"Reserved", "Material#", "Layer#"};
    for (int n = 1; n <= 6; ++n)
        items.push_back("SRC " + std::to_string(n) + " Sweep#");
    items.insert(items.end(), {"IAD Power#", "Standby", "Deposit", "Process Running", "Process Stop",
                               "Process End", "Layer End", "Alarm", "Gas 1 On/Off", "Gas 2 On/Off",
                               "Pump Down", "System Standby", "Ion Gauge", "IAD Power"});
    for (int gun = 1; gun <= 3; ++gun) {
        const std::string prefix = "E-Gun " + std::to_string(gun) + " ";
        for (const char* suffix : {"Power", "HV-OFF-E", "HV-ON", "Gun-OFF-E", "Gun-ON", "Sweep"})
            items.push_back(prefix + suffix);
    }
    for (int n = 1; n <= 6; ++n)
        items.push_back("User Output " + std::to_string(n));
    items.push_back(" ");
    return items;
}

std::vector<std::string> inputItems()
{
    std::vector<std::string> items = {"Reserved",  "Remote Start",   "Remote Stop", "Remote Reset",
                                      "Pump Down", "System Standby", "Ion Gauge",   "IAD Power"};
    for (int gun = 1; gun <= 3; ++gun) {
        const std::string prefix = "E-Gun " + std::to_string(gun) + " ";
        for (const char* suffix : {"Power", "HV", "Gun", "Sweep"})
            items.push_back(prefix + suffix);
    }
    for (int n = 1; n <= 6; ++n)
        items.push_back("User Input " + std::to_string(n));
    items.push_back(" ");
    return items;
}

// Item numbers of the output list whose limits are not one: the bit-coded numbers.
constexpr int kMaterialItem = 1;
constexpr int kLayerItem = 2;
// These positions are tied by hand to outputItems. An item inserted before "Standby" there shifts
// the limits unless the constants move with it.
constexpr int kLastPatternItem = 9; // SRC 1..6 Sweep#, IAD Power#

// The tests run in rising order, so the last pattern test only sees items 3 to 9. "SRC 2 Sweep#"
// is item 4 and may stand in 5 rows, "Alarm" is item 17 and may stand in 1.
int outputItemLimit(int item)
{
    if (item == kMaterialItem)
        return 8;
    if (item == kLayerItem)
        return 10;
    if (item <= kLastPatternItem)
        return 5;
    return 1;
}

// The table's functions: the pick list without "Reserved" and the blank.
std::vector<std::string> functionsOf(IoTable table)
{
    const std::vector<std::string>& items = ioPickList(table);
    return {items.begin() + 1, items.end() - 1};
}

} // namespace

const std::vector<std::string>& ioPickList(IoTable table)
{
    // The lists are built on the first call and live until the program ends, so callers may keep
    // the returned reference and its iterators.
    static const std::vector<std::string> outputs = outputItems();
    static const std::vector<std::string> inputs = inputItems();
    static const std::vector<std::string> relays = {"Reserved",  "Gas 1 On/Off", "Gas 2 On/Off",
                                                    "Ion Gauge", "IAD Power",    " "};
    switch (table) {
    case IoTable::Outputs:
        return outputs;
    case IoTable::Inputs:
        return inputs;
    case IoTable::Relays:
        return relays;
    }
    throw std::invalid_argument("unknown I/O table");
}

bool isIoPickFunction(IoTable table, const std::string& text)
{
    const std::vector<std::string>& items = ioPickList(table);
    // The search stops before the trailing blank, so the position of the blank doubles as the "not
    // found" result. "Reserved" and " " therefore never match.
    return std::find(items.begin() + 1, items.end() - 1, text) != items.end() - 1;
}

int ioRowLimit(IoTable table, const std::string& function)
{
    const std::vector<std::string>& items = ioPickList(table);
    const auto found = std::find(items.begin() + 1, items.end() - 1, function);
    if (found == items.end() - 1)
        return 0;
    // The distance is taken from the start of the whole list, not from the first function
    // searched, to agree with the item constants above.
    if (table == IoTable::Outputs)
        return outputItemLimit(static_cast<int>(found - items.begin()));
    return 1;
}

IoAssignmentTables::IoAssignmentTables()
{
    for (IoTable table : kIoTables) {
        GridSheet& sheet = m_sheets[index(table)];
        sheet = GridSheet(rowCount(table), 2);
        sheet.setColHeading(kAssignmentCol, "Assignment");
        sheet.setColHeading(kOptionsCol, "Options");
    }
}

// A value outside the three tables gives 0, so the row loops simply do not run for it.
int IoAssignmentTables::rowCount(IoTable table)
{
    switch (table) {
    case IoTable::Outputs:
        return 32;
    case IoTable::Inputs:
        return 16;
    case IoTable::Relays:
        return 15;
    }
    return 0;
}

GridSheet& IoAssignmentTables::sheet(IoTable table)
{
    return m_sheets[index(table)];
}

const GridSheet& IoAssignmentTables::sheet(IoTable table) const
{
    return m_sheets[index(table)];
}

std::string IoAssignmentTables::text(IoTable table, int row) const
{
    return sheet(table).text(row, kAssignmentCol);
}

unsigned IoAssignmentTables::colorOf(IoTextKind kind)
{
    switch (kind) {
    case IoTextKind::Reserved:
        return kReservedColor;
    case IoTextKind::Pick:
        return kPickColor;
    case IoTextKind::Setup:
        return kSetupColor;
    }
    return kSetupColor;
}

void IoAssignmentTables::write(IoTable table, int row, const std::string& text, IoTextKind kind)
{
    GridSheet& grid = sheet(table);
    // The present style is read first and only its text attributes are changed; starting from a
    // fresh style would lose the fill and border painted by band.
    GridSheet::CellStyle style = grid.cellStyle(row, kAssignmentCol);
    style.hasTextColor = true;
    style.textColor = colorOf(kind);
    style.bold = true;
    style.pointSize = kPointSize;
    grid.setCellStyle(row, kAssignmentCol, style);
    grid.setText(row, kAssignmentCol, text);
}

void IoAssignmentTables::empty(IoTable table, int row)
{
    sheet(table).clearCell(row, kAssignmentCol);
}

void IoAssignmentTables::clearAll()
{
    for (IoTable table : kIoTables) {
        // Parking comes first so that no open list can later commit an item into a table that has
        // just been emptied.
        parkList(table);
        for (int row = 1; row <= rowCount(table); ++row)
            empty(table, row);
    }
}

int IoAssignmentTables::firstFreeRow(IoTable table) const
{
    for (int row = 1; row <= rowCount(table); ++row)
        if (isFree(table, row))
            return row;
    return 0;
}

// Rows already holding the text count as available because release will free them before claim
// runs. With two free rows and one holding the text, the answer is 3.
int IoAssignmentTables::countFreeFor(IoTable table, const std::string& text) const
{
    int count = 0;
    for (int row = 1; row <= rowCount(table); ++row) {
        const std::string held = this->text(table, row);
        if (held.empty() || held == text)
            ++count;
    }
    return count;
}

std::vector<int> IoAssignmentTables::rowsHolding(IoTable table, const std::string& text) const
{
    std::vector<int> rows;
    for (int row = 1; row <= rowCount(table); ++row)
        if (this->text(table, row) == text)
            rows.push_back(row);
    return rows;
}

int alarmOutputRow(const IoAssignmentTables& tables)
{
    const std::vector<int> rows = tables.rowsHolding(IoTable::Outputs, "Alarm");
    // rowsHolding goes top down, so the last entry is the highest row number.
    return rows.empty() ? 0 : rows.back();
}

// Nothing is undone when the table runs out of free rows: the ones found stay written. Callers
// that need all of them should ask countFreeFor first. A count of 0 or less writes nothing.
std::vector<int> IoAssignmentTables::claim(IoTable table, const std::string& text, int count)
{
    std::vector<int> rows;
    for (int row = 1; row <= rowCount(table) && static_cast<int>(rows.size()) < count; ++row) {
        if (!isFree(table, row))
            continue;
        write(table, row, text, IoTextKind::Setup);
        rows.push_back(row);
    }
    return rows;
}

void IoAssignmentTables::release(IoTable table, const std::string& text)
{
    // The row numbers are collected before the first row is emptied, so the changes cannot disturb
    // the search.
    for (int row : rowsHolding(table, text))
        empty(table, row);
}

void IoAssignmentTables::fill(IoTable table)
{
    for (int row = 1; row <= rowCount(table); ++row)
        if (isFree(table, row))
            write(table, row, kReserved, IoTextKind::Reserved);
}

void IoAssignmentTables::clear(IoTable table)
{
    for (int row = 1; row <= rowCount(table); ++row) {
        if (text(table, row) == kReserved) {
            write(table, row, kReserved, IoTextKind::Reserved);
            empty(table, row);
        }
    }
}

// Outputs and relays give the same answer for the same function, since both tables are added
// together. "Ion Gauge" on one output and one relay counts as 2, which is over its limit of 1.
int IoAssignmentTables::countRows(IoTable table, const std::string& function) const
{
    if (table == IoTable::Inputs)
        return static_cast<int>(rowsHolding(IoTable::Inputs, function).size());
    return static_cast<int>(rowsHolding(IoTable::Outputs, function).size() +
                            rowsHolding(IoTable::Relays, function).size());
}

bool IoAssignmentTables::anyOverLimit(IoTable table) const
{
    for (const std::string& function : functionsOf(table))
        if (countRows(table, function) > ioRowLimit(table, function))
            return true;
    return false;
}

bool IoAssignmentTables::canPick(IoTable table, int row) const
{
    // The range is checked before any cell is read, so a row number straight from a click may be
    // passed in.
    if (row < 1 || row > rowCount(table))
        return false;
    const std::string held = text(table, row);
    return held.empty() || held == kReserved || isIoPickFunction(table, held);
}

bool IoAssignmentTables::openList(IoTable table, int row)
{
    if (!canPick(table, row))
        return false;
    ListState& list = m_lists[index(table)];
    // A list still open over another row is parked first, so no Options cell keeps a stale item.
    if (list.open && list.row != row)
        parkList(table);
    GridSheet& grid = sheet(table);
    // An Options cell that still has text, as when the list is opened again over the same row,
    // keeps the item chosen so far.
    if (grid.isEmpty(row, kOptionsCol))
        grid.setText(row, kOptionsCol, m_parkingText);
    list.open = true;
    list.row = row;
    return true;
}

void IoAssignmentTables::chooseListItem(IoTable table, const std::string& item)
{
    const ListState& list = m_lists[index(table)];
    if (!list.open)
        return;
    sheet(table).setText(list.row, kOptionsCol, item);
}

// The pick is written before it is checked, because the limit test counts the texts in the table.
// With "Alarm" on output 4, picking it for output 9 makes the count 2 against a limit of 1, so row
// 9 is emptied and row 4 keeps it. The row's former function is not restored, and the row number
// is returned even when the pick was undone.
int IoAssignmentTables::commitList(IoTable table)
{
    ListState& list = m_lists[index(table)];
    if (!list.open)
        return 0;
    const int row = list.row;
    // The item must be read before parkList, which clears the cell it stands in.
    const std::string item = sheet(table).text(row, kOptionsCol);
    write(table, row, item, item == kReserved ? IoTextKind::Reserved : IoTextKind::Pick);
    // Any function over its limit undoes the pick: within limits before, only the new one can be.
    if (anyOverLimit(table))
        empty(table, row);
    parkList(table);
    // The blank is a real one-character text, so the row would not count as free until it is
    // emptied here.
    if (text(table, row) == kBlankItem)
        empty(table, row);
    return row;
}

void IoAssignmentTables::parkList(IoTable table)
{
    ListState& list = m_lists[index(table)];
    // Only the open flag is reset. The row number stays for listRow, and before any opening it is
    // 1, so parking then clears the Options cell of row 1.
    list.open = false;
    sheet(table).clearCell(list.row, kOptionsCol);
}

void IoAssignmentTables::band(IoTable table, unsigned odd, unsigned even, unsigned accent)
{
    GridSheet& grid = sheet(table);
    grid.setProtected(false);
    // Works on the cell's present style, so text colours survive, and a call without a border
    // leaves an earlier border in place.
    const auto paint = [&grid](int row, int col, unsigned fill, bool border, unsigned borderColor) {
        GridSheet::CellStyle style = grid.cellStyle(row, col);
        style.hasFillColor = true;
        style.fillColor = fill;
        if (border) {
            style.hasBorderColor = true;
            style.borderColor = borderColor;
        }
        grid.setCellStyle(row, col, style);
    };
    // Integer division drops an odd last row: 15 relays give 7 pairs, covering rows 1 to 14.
    const int pairs = rowCount(table) / 2;
    for (int k = 1; k <= pairs; ++k) {
        for (int col : {kAssignmentCol, kOptionsCol}) {
            paint(2 * k - 1, col, odd, true, even);
            paint(2 * k, col, even, false, 0);
        }
    }
    // This pass must follow the first one, as it replaces the fill of the even Options cells with
    // the accent while keeping the borders set on the odd ones.
    for (int k = 1; k <= pairs; ++k) {
        paint(2 * k - 1, kOptionsCol, odd, false, 0);
        paint(2 * k, kOptionsCol, accent, false, 0);
    }
}
