/*
 * Tests the tables that assign functions to outputs, inputs and relays, from the fixed pick lists
 * to the grid cells that show them. Column 1 of a sheet holds the row's assignment, with a text
 * colour for the kind of entry, and column 2 shows the pick list's text while the list is open
 * over that row. A pick goes through openList, chooseListItem and commitList; the commit checks
 * the row limits, whereas write puts text in place even beyond them, which the tests use to set up
 * their cases. Rows count from 1, and a row number of 0 means none.
 */
#include "monitor/model/config/IoAssignmentTables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr unsigned kRed = IoAssignmentTables::kReservedColor;
constexpr unsigned kNavy = IoAssignmentTables::kPickColor;

unsigned textColor(const IoAssignmentTables& io, IoTable table, int row)
{
    return io.sheet(table).cellStyle(row, 1).textColor;
}

TEST(IoAssignmentTables, PickListsHoldTheirVocabularyInOrder)
{
    const auto& outputs = ioPickList(IoTable::Outputs);
    ASSERT_EQ(outputs.size(), 48u);
    EXPECT_EQ(outputs[0], "Reserved");
    EXPECT_EQ(outputs[3], "SRC 1 Sweep#");
    EXPECT_EQ(outputs[9], "IAD Power#");
    EXPECT_EQ(outputs[16], "Alarm");
    EXPECT_EQ(outputs[24], "E-Gun 1 HV-OFF-E");
    EXPECT_EQ(outputs[40], "E-Gun 3 Sweep");
    EXPECT_EQ(outputs[46], "User Output 6");
    EXPECT_EQ(outputs[47], " ");
    const auto& inputs = ioPickList(IoTable::Inputs);
    ASSERT_EQ(inputs.size(), 27u);
    EXPECT_EQ(inputs[3], "Remote Reset");
    EXPECT_EQ(inputs[9], "E-Gun 1 HV");
    EXPECT_EQ(inputs[25], "User Input 6");
    EXPECT_EQ(ioPickList(IoTable::Relays),
              (std::vector<std::string>{"Reserved", "Gas 1 On/Off", "Gas 2 On/Off", "Ion Gauge", "IAD Power",
                                        " "}));

    EXPECT_EQ(ioRowLimit(IoTable::Outputs, "Material#"), 8);
    EXPECT_EQ(ioRowLimit(IoTable::Outputs, "Layer#"), 10);
    // The trailing # is part of the name: IAD Power# may stand on five rows, IAD Power on one, so
    // the limit depends on the exact text.
    EXPECT_EQ(ioRowLimit(IoTable::Outputs, "IAD Power#"), 5);
    EXPECT_EQ(ioRowLimit(IoTable::Outputs, "IAD Power"), 1);
    // A limit of 0 is no ban: fill puts Reserved on many output rows, and a picked Reserved
    // survives its commit in the cases below.
    EXPECT_EQ(ioRowLimit(IoTable::Outputs, "Reserved"), 0);
    EXPECT_EQ(ioRowLimit(IoTable::Inputs, "Remote Start"), 1);
}

TEST(IoAssignmentTables, FillAndClearTouchOnlyFreeAndReservedRows)
{
    IoAssignmentTables io;
    // One row of each kind that fill and clear must spare: the claim lands on row 1, the first
    // free row, and the pick sits on row 7. Of the 32 outputs that leaves 30 for fill.
    io.claim(IoTable::Outputs, "SRC 1 SET Pos", 1);
    io.write(IoTable::Outputs, 7, "Deposit", IoTextKind::Pick);

    io.fill(IoTable::Outputs);
    int reserved = 0;
    for (int row = 1; row <= 32; ++row) {
        if (io.text(IoTable::Outputs, row) != "Reserved")
            continue;
        ++reserved;
        EXPECT_EQ(textColor(io, IoTable::Outputs, row), kRed) << row;
        EXPECT_TRUE(io.sheet(IoTable::Outputs).cellStyle(row, 1).bold);
    }
    EXPECT_EQ(reserved, 30);
    EXPECT_EQ(io.text(IoTable::Outputs, 1), "SRC 1 SET Pos");
    EXPECT_EQ(textColor(io, IoTable::Outputs, 1), IoAssignmentTables::kSetupColor);
    EXPECT_EQ(io.text(IoTable::Outputs, 7), "Deposit");

    io.clear(IoTable::Outputs);
    EXPECT_EQ(io.rowsHolding(IoTable::Outputs, "Reserved").size(), 0u);
    EXPECT_EQ(io.text(IoTable::Outputs, 1), "SRC 1 SET Pos");
    EXPECT_EQ(io.text(IoTable::Outputs, 7), "Deposit");
    EXPECT_EQ(io.firstFreeRow(IoTable::Outputs), 2);

    // An empty table fills all its rows.
    io.fill(IoTable::Relays);
    EXPECT_EQ(io.rowsHolding(IoTable::Relays, "Reserved").size(), 15u);
    EXPECT_EQ(io.firstFreeRow(IoTable::Relays), 0);
}

struct PickCase
{
    const char* name;
    std::function<void(IoAssignmentTables&)> before;
    IoTable table;
    int row;
    const char* item;
    const char* expected; // column 1 of the row after the commit
    // Navy is expected of emptied rows too: undoing a pick removes the text but leaves the row in
    // the pick colour.
    unsigned color;
};

TEST(IoAssignmentTables, CommittedPicksKeepTheRowLimits)
{
    const auto materials = [](IoAssignmentTables& io) {
        for (int row = 1; row <= 8; ++row)
            io.write(IoTable::Outputs, row, "Material#", IoTextKind::Pick);
    };
    // Limits count within a table, with one link across tables: Ion Gauge may stand on an output
    // or on a relay but not on both, whichever came first. An Ion Gauge input is not counted
    // against them.
    const PickCase cases[] = {
        {"navy pick", nullptr, IoTable::Outputs, 5, "Deposit", "Deposit", kNavy},
        {"red reserved", nullptr, IoTable::Inputs, 2, "Reserved", "Reserved", kRed},
        {"eighth material",
         [](IoAssignmentTables& io) { io.write(IoTable::Outputs, 1, "Material#", IoTextKind::Pick); },
         IoTable::Outputs, 8, "Material#", "Material#", kNavy},
        {"ninth material", materials, IoTable::Outputs, 9, "Material#", "", kNavy},
        {"ion gauge on a relay while an output has it",
         [](IoAssignmentTables& io) { io.write(IoTable::Outputs, 3, "Ion Gauge", IoTextKind::Pick); },
         IoTable::Relays, 2, "Ion Gauge", "", kNavy},
        {"ion gauge on an output while a relay has it",
         [](IoAssignmentTables& io) { io.write(IoTable::Relays, 4, "Ion Gauge", IoTextKind::Pick); },
         IoTable::Outputs, 1, "Ion Gauge", "", kNavy},
        {"second remote start",
         [](IoAssignmentTables& io) { io.write(IoTable::Inputs, 1, "Remote Start", IoTextKind::Pick); },
         IoTable::Inputs, 2, "Remote Start", "", kNavy},
        {"ion gauge input beside an ion gauge output",
         [](IoAssignmentTables& io) { io.write(IoTable::Outputs, 1, "Ion Gauge", IoTextKind::Pick); },
         IoTable::Inputs, 1, "Ion Gauge", "Ion Gauge", kNavy},
        {"blank item frees the row",
         [](IoAssignmentTables& io) { io.write(IoTable::Outputs, 6, "Alarm", IoTextKind::Pick); },
         IoTable::Outputs, 6, " ", "", kNavy},
        {"any function over its limit undoes the pick",
         [](IoAssignmentTables& io) {
             // The refused Alarm is the first of its name; the two Deposit rows are what exceeds a
             // limit. The commit looks beyond the function just picked, and it is the new pick
             // that gives way.
             io.write(IoTable::Outputs, 1, "Deposit", IoTextKind::Pick);
             io.write(IoTable::Outputs, 2, "Deposit", IoTextKind::Pick);
         },
         IoTable::Outputs, 3, "Alarm", "", kNavy},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        IoAssignmentTables io;
        if (c.before)
            c.before(io);
        ASSERT_TRUE(io.openList(c.table, c.row));
        EXPECT_EQ(io.sheet(c.table).text(c.row, 2), "Reserved"); // seeded from the parked list
        io.chooseListItem(c.table, c.item);
        // The row comes back even when the pick is undone, so the return value tells which row was
        // handled, not whether the pick held; column 1 tells that.
        EXPECT_EQ(io.commitList(c.table), c.row);
        EXPECT_EQ(io.text(c.table, c.row), c.expected);
        EXPECT_EQ(textColor(io, c.table, c.row), c.color);
        EXPECT_FALSE(io.isListOpen(c.table));
        EXPECT_EQ(io.sheet(c.table).text(c.row, 2), "");
    }

    // The loop looks at the picked row only. Here the ninth pick is repeated to see that undoing
    // it leaves the eight earlier rows assigned.
    IoAssignmentTables io;
    materials(io);
    io.openList(IoTable::Outputs, 9);
    io.chooseListItem(IoTable::Outputs, "Material#");
    io.commitList(IoTable::Outputs);
    EXPECT_EQ(io.rowsHolding(IoTable::Outputs, "Material#"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(IoAssignmentTables, ListOpensOnlyOverPickableRowsAndParksWithoutCommitting)
{
    IoAssignmentTables io;
    io.claim(IoTable::Relays, "Xtal 1 Shutter", 1);
    io.write(IoTable::Relays, 2, "Gas 1 On/Off", IoTextKind::Pick);
    io.write(IoTable::Relays, 3, "Reserved", IoTextKind::Reserved);
    io.write(IoTable::Relays, 4, "Deposit", IoTextKind::Pick); // not a relay function

    // Row 1 holds a setup claim and row 4 a text missing from the relay list, so neither can be
    // changed by picking. A refused open leaves no list open and column 2 empty.
    EXPECT_FALSE(io.openList(IoTable::Relays, 1));
    EXPECT_FALSE(io.openList(IoTable::Relays, 4));
    EXPECT_FALSE(io.isListOpen(IoTable::Relays));
    EXPECT_EQ(io.sheet(IoTable::Relays).text(1, 2), "");
    EXPECT_FALSE(io.openList(IoTable::Relays, 16));

    // An assigned row shows nothing in its Options cell until opened: then the parked text.
    ASSERT_TRUE(io.openList(IoTable::Relays, 2));
    EXPECT_EQ(io.listRow(IoTable::Relays), 2);
    io.chooseListItem(IoTable::Relays, "IAD Power");
    EXPECT_EQ(io.sheet(IoTable::Relays).text(2, 2), "IAD Power");
    // Parking drops the choice: column 1 keeps its old function, the Options cell empties, and a
    // later commit has no row to act on and returns 0.
    io.parkList(IoTable::Relays);
    EXPECT_EQ(io.text(IoTable::Relays, 2), "Gas 1 On/Off");
    EXPECT_EQ(io.sheet(IoTable::Relays).text(2, 2), "");
    EXPECT_EQ(io.commitList(IoTable::Relays), 0);
    EXPECT_EQ(io.text(IoTable::Relays, 2), "Gas 1 On/Off");

    // Opening over another row parks the first list's cell.
    ASSERT_TRUE(io.openList(IoTable::Relays, 3));
    ASSERT_TRUE(io.openList(IoTable::Relays, 5));
    EXPECT_EQ(io.sheet(IoTable::Relays).text(3, 2), "");
    EXPECT_EQ(io.listRow(IoTable::Relays), 5);
}

TEST(IoAssignmentTables, ClaimTakesFreeRowsTopDownAndReleaseGivesThemBack)
{
    IoAssignmentTables io;
    io.write(IoTable::Outputs, 1, "Reserved", IoTextKind::Reserved);
    io.write(IoTable::Outputs, 3, "Deposit", IoTextKind::Pick);
    EXPECT_EQ(io.firstFreeRow(IoTable::Outputs), 2);
    EXPECT_EQ(io.claim(IoTable::Outputs, "SRC 2 SET Pos", 3), (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(textColor(io, IoTable::Outputs, 4), IoAssignmentTables::kSetupColor);
    // Rows a function already holds count as available to it. Of 32 outputs, Reserved and Deposit
    // take 2, which leaves 30 for SRC 2; for SRC 3 the 3 rows claimed by SRC 2 are gone as well,
    // which leaves 27.
    EXPECT_EQ(io.countFreeFor(IoTable::Outputs, "SRC 2 SET Pos"), 30);
    EXPECT_EQ(io.countFreeFor(IoTable::Outputs, "SRC 3 SET Pos"), 27);

    io.release(IoTable::Outputs, "SRC 2 SET Pos");
    EXPECT_TRUE(io.rowsHolding(IoTable::Outputs, "SRC 2 SET Pos").empty());
    EXPECT_EQ(io.text(IoTable::Outputs, 3), "Deposit");

    io.fill(IoTable::Relays);
    // With a single row free, a claim for two returns just that row instead of nothing, so a
    // caller must compare the size of the result with what it asked for.
    io.empty(IoTable::Relays, 7);
    EXPECT_EQ(io.claim(IoTable::Relays, "OM Actuator", 2), (std::vector<int>{7}));

    io.clearAll();
    for (IoTable table : kIoTables)
        EXPECT_EQ(io.firstFreeRow(table), 1);
    EXPECT_EQ(io.text(IoTable::Relays, 7), "");
}

TEST(IoAssignmentTables, BandingLeavesTheLastRowOfAnOddTablePlain)
{
    IoAssignmentTables io;
    io.write(IoTable::Relays, 2, "Ion Gauge", IoTextKind::Pick);
    // Rows are coloured in pairs: the odd row gets the first colour, the even row the second in
    // column 1 and the third in column 2. The 15 relays make seven pairs up to row 14, and row 15
    // gets no fill.
    io.band(IoTable::Relays, 0xFFFFFF, 0xA3D0C4, 0xDCDCFF);
    const GridSheet& relays = io.sheet(IoTable::Relays);
    EXPECT_EQ(relays.cellStyle(1, 1).fillColor, 0xFFFFFFu);
    EXPECT_EQ(relays.cellStyle(1, 1).borderColor, 0xA3D0C4u);
    EXPECT_EQ(relays.cellStyle(2, 1).fillColor, 0xA3D0C4u);
    EXPECT_EQ(relays.cellStyle(2, 2).fillColor, 0xDCDCFFu);
    EXPECT_EQ(relays.cellStyle(13, 2).fillColor, 0xFFFFFFu);
    EXPECT_EQ(relays.cellStyle(14, 1).fillColor, 0xA3D0C4u);
    EXPECT_FALSE(relays.cellStyle(15, 1).hasFillColor);
    EXPECT_FALSE(relays.cellStyle(15, 2).hasFillColor);
    // Banding keeps the text's colour, and writing keeps the fill.
    EXPECT_EQ(relays.cellStyle(2, 1).textColor, kNavy);
    io.write(IoTable::Relays, 2, "Reserved", IoTextKind::Reserved);
    EXPECT_EQ(relays.cellStyle(2, 1).fillColor, 0xA3D0C4u);
    EXPECT_FALSE(relays.isProtected());
}

} // namespace
