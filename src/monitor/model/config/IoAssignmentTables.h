#pragma once

#include "common/GridSheet.h"
#include "monitor/model/link/IoTable.h"

#include <array>
#include <string>
#include <vector>

// The controller's three channel tables: which plant function each of the 32 outputs, 16 inputs
// and 15 relays carries. Row r of a table is channel r. Column 1 ("Assignment") holds the function
// text (empty: the channel is free; "Reserved": it must not be used); column 2 ("Options") holds
// the pick list's item only while the list is open over that row.
//
// Every function text is written bold at 10 points, and its colour tells who wrote it:
// "Reserved" red, a pick-list function navy, a text of the source and sensor set-up black.
//
// Writers: the user through the pick list (openList / chooseListItem / commitList, or parkList to
// discard) and Fill/Clear; the source and sensor set-up through claim/release; the plant
// configuration loaders through write. Readers take text() of any row.
//
//   IoAssignmentTables io;
//   if (io.countFreeFor(IoTable::Relays, "SRC 1 Shutter") >= 1) {
//       io.release(IoTable::Relays, "SRC 1 Shutter");
//       const std::vector<int> rows = io.claim(IoTable::Relays, "SRC 1 Shutter", 1);
//   }
// Who wrote a function text; it decides the text's colour.
enum class IoTextKind
{
    Reserved, // "Reserved": red
    Pick,     // a function of the pick list: navy
    Setup,    // a text of the source and sensor set-up: black
};

// The pick list of a table, in its order: "Reserved" first, then the table's functions, then the
// single blank " " that frees a channel (outputs 48 items, inputs 27, relays 6).
const std::vector<std::string>& ioPickList(IoTable table);

// How many rows may hold a function of the table's pick list; 0 for "Reserved", " " and any text
// that is not one of its functions (no limit). Outputs and relays are counted together.
int ioRowLimit(IoTable table, const std::string& function);

// True for a pick-list function of the table (not "Reserved", not the blank).
bool isIoPickFunction(IoTable table, const std::string& text);

class IoAssignmentTables;
// The alarm output: the last output row (1-32) whose function reads "Alarm"; 0 when none.
int alarmOutputRow(const IoAssignmentTables& tables);

class IoAssignmentTables
{
public:
    static constexpr const char* kReserved = "Reserved";
    static constexpr const char* kBlankItem = " ";
    // Text colours as 0xRRGGBB.
    static constexpr unsigned kReservedColor = 0xFF0000;
    static constexpr unsigned kPickColor = 0x000080;
    static constexpr unsigned kSetupColor = 0x000000;
    static constexpr int kPointSize = 10;
    static constexpr int kAssignmentCol = 1;
    static constexpr int kOptionsCol = 2;

    // Three empty tables with their headings; every pick list parked.
    IoAssignmentTables();

    // 32, 16 or 15.
    static int rowCount(IoTable table);
    // The grid sheet behind a table (rowCount rows, two columns), as the page shows it.
    GridSheet& sheet(IoTable table);
    const GridSheet& sheet(IoTable table) const;

    // Column 1 of a row ("" when free). Rows are 1-based.
    std::string text(IoTable table, int row) const;
    bool isFree(IoTable table, int row) const { return text(table, row).empty(); }
    // Writes a function text into column 1 in the colour of its kind, keeping the cell's fill.
    void write(IoTable table, int row, const std::string& text, IoTextKind kind);
    // Empties column 1 of a row (the channel is free); the style stays.
    void empty(IoTable table, int row);
    // Empties every row of every table and parks every list.
    void clearAll();

    // --- for the source and sensor set-up ---------------------------------------------------------
    // The first free row, or 0 when the table is full.
    int firstFreeRow(IoTable table) const;
    // Rows that are free or already hold the text ("Reserved" and other texts are not).
    int countFreeFor(IoTable table, const std::string& text) const;
    // The rows holding the text, top down.
    std::vector<int> rowsHolding(IoTable table, const std::string& text) const;
    // Writes the set-up text (black) into the first `count` free rows, top down, and returns them;
    // fewer rows when the table has fewer free ones.
    std::vector<int> claim(IoTable table, const std::string& text, int count);
    // Empties every row holding the text.
    void release(IoTable table, const std::string& text);

    // --- for the page -----------------------------------------------------------------------------
    // "Fill": every free row becomes a red "Reserved". "Clear": every "Reserved" row is emptied.
    // No other text is touched.
    void fill(IoTable table);
    void clear(IoTable table);

    // How many rows hold the function: over outputs and relays for those two tables, over the
    // inputs alone for the input table.
    int countRows(IoTable table, const std::string& function) const;
    // True when any function that a pick in this table checks stands in more rows than its limit:
    // the output list's functions for outputs, the relay list's for relays (both counted over
    // outputs and relays), the input list's for inputs.
    bool anyOverLimit(IoTable table) const;

    // Whether the pick list may open over the row: its column 1 is free, "Reserved" or one of the
    // table's pick functions (never a set-up text).
    bool canPick(IoTable table, int row) const;
    // Opens the list over the Options cell of the row, which shows its own text or, when empty,
    // the parked list's text ("Reserved"). False, and nothing changes, when canPick refuses.
    bool openList(IoTable table, int row);
    bool isListOpen(IoTable table) const { return m_lists[index(table)].open; }
    // The row the list was last opened over (1 before the first opening).
    int listRow(IoTable table) const { return m_lists[index(table)].row; }
    // The item chosen in the open list: it goes into the row's Options cell. Ignored when parked.
    void chooseListItem(IoTable table, const std::string& item);
    // Commits the open list's item into column 1 (red for "Reserved", navy otherwise), then empties
    // the row again when any function is over its limit, parks the list and frees the row when the
    // item was the blank. Returns the committed row, or 0 when the list was parked.
    int commitList(IoTable table);
    // Parks the list without committing: the Options cell of its row is emptied.
    void parkList(IoTable table);
    // The text an empty Options cell is seeded with when the list opens.
    const std::string& parkingText() const { return m_parkingText; }

    // Colour banding: odd rows filled `odd` with an `even` border, even rows filled `even`, and
    // in column 2 the even rows filled `accent`, over rowCount / 2 pairs (relay row 15 stays plain).
    // Colours are 0xRRGGBB.
    void band(IoTable table, unsigned odd, unsigned even, unsigned accent);

private:
    struct ListState
    {
        bool open = false;
        int row = 1;
    };
    static std::size_t index(IoTable table) { return static_cast<std::size_t>(table); }
    static unsigned colorOf(IoTextKind kind);

    std::array<GridSheet, 3> m_sheets;
    std::array<ListState, 3> m_lists;
    std::string m_parkingText = kReserved;
};
