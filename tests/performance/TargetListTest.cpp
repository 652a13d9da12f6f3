/*
 * Exercises the target list through its own calls, with no window: filling it from a generator,
 * sorting, rounding, design exchange, parking in tables and row edits. Two small builders supply
 * the generator settings and the expected entries, and whole entries are compared, so a caption
 * and its numeric code must agree. The tests that look into tables first register an alias to a
 * temporary folder, because Replace also writes OptData through that alias. Within a test most
 * steps build on the list left by the step before, so moving or removing one shifts the counts
 * that follow.
 */
#include "performance/TargetList.h"

#include "design/DesignDataSheet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Takes intervals, not points: n intervals give n + 1 points, so 400 to 700 with 15 gives 16
// wavelengths 20 nm apart. With the default angles there is one angle, 0. Captions and weight keep
// the generator's defaults; a test that needs others sets them on the result.
TargetGenerator grid(double lMin, double lMax, int lInt, double aMin = 0, double aMax = 0, int aInt = 0)
{
    TargetGenerator g;
    g.lambdaMin = lMin;
    g.lambdaMax = lMax;
    g.lambdaIntervals = lInt;
    g.angleMin = aMin;
    g.angleMax = aMax;
    g.angleIntervals = aInt;
    return g;
}

// The codes are derived from the captions here, so comparing a whole entry also catches a list
// that changed the caption but left its code behind.
TargetEntry entry(double lambda, double angle, const char* type, const char* polar, double target,
                  double weight = 1)
{
    return {lambda, angle, type, targetTypeCode(type), polar, targetPolarCode(polar), target, 0.0, weight};
}

// A registered MaSuPADir alias in a temporary folder for the table tests.
struct TableFolder
{
    // Members are destroyed after the destructor's body has run, so the alias is cleared before
    // the temporary folder is deleted.
    QTemporaryDir dir;
    TableFolder()
    {
        // Aliases are global to the process; clearing first keeps one registered elsewhere from
        // leaking into the test.
        clearTableAliases();
        registerTableAlias(kMaterialTablesAlias, dir.path().toStdString());
    }
    ~TableFolder() { clearTableAliases(); }
};

} // namespace

TEST(TargetList, GenerationInsertReplaceAndTheirMessages)
{
    TargetList list;
    const TargetEditOutcome replaced = list.replace(grid(400, 700, 15));
    ASSERT_TRUE(replaced.accepted);
    EXPECT_TRUE(replaced.warning.empty());
    EXPECT_TRUE(replaced.information.empty());
    ASSERT_EQ(list.count(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(list.entry(i), entry(400 + 20 * i, 0, "R [%]", "Ave", 0)) << i;
    }

    // The same grid again: all 16 are duplicates.
    const TargetEditOutcome again = list.insert(grid(400, 700, 15));
    // Duplicates do not make the insert fail: it is accepted, adds nothing and reports what it
    // dropped.
    EXPECT_TRUE(again.accepted);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(list.count(), 16);
    EXPECT_EQ(again.information, "16 Duplicate Target Functions have been deleted from the Table.");

    // One duplicate (400) and one new point (410), sorted in.
    const TargetEditOutcome one = list.insert(grid(400, 410, 1));
    // For a single duplicate the message switches to the singular "Function has"; for 16 it reads
    // "Functions have".
    EXPECT_EQ(one.information, "1 Duplicate Target Function has been deleted from the Table.");
    ASSERT_EQ(list.count(), 17);
    EXPECT_EQ(list.entry(1).lambda, 410);

    // Rows that differ only in weight are not duplicates.
    TargetGenerator heavier = grid(400, 400, 0);
    heavier.weight = 2;
    EXPECT_EQ(list.insert(heavier).duplicates, 0);
    EXPECT_EQ(list.count(), 18);

    // Capacity: 1111 refused even by Replace, 1002 in total accepted, 1003 refused.
    const std::string tooMany = "The number of Trget Functions exceeds the maximum number of 1002 points.";
    // 101 wavelengths times 11 angles make 1111 points. The refusal must come before the old list
    // is dropped, which the unchanged count of 18 shows.
    const TargetEditOutcome big = list.replace(grid(400, 700, 100, 0, 50, 10));
    EXPECT_FALSE(big.accepted);
    EXPECT_EQ(big.warning, tooMany);
    EXPECT_EQ(list.count(), 18);
    // 999 intervals give 1000 points, and the insert at 2 and 3 nm then reaches exactly 1002, so
    // the limit itself is allowed.
    ASSERT_TRUE(list.replace(grid(400, 1400, 999)).accepted);
    EXPECT_TRUE(list.insert(grid(2, 3, 1)).accepted);
    EXPECT_EQ(list.count(), 1002);
    // Back to 1000 points, so that the three new ones at 2, 3 and 4 nm would make 1003. A refused
    // insert adds none of them, not even the two that would fit.
    list.replace(grid(400, 1400, 999));
    const TargetEditOutcome over = list.insert(grid(2, 4, 2));
    EXPECT_FALSE(over.accepted);
    EXPECT_EQ(over.warning, tooMany);
    EXPECT_EQ(list.count(), 1000);

    // S polarization: "Ave" at normal incidence.
    TargetGenerator s = grid(500, 500, 0, 0, 30, 3);
    // The angles are 0, 10, 20 and 30. The caption applies to the last three; the entry at 0
    // becomes "Ave" whatever the generator asks for.
    s.polarCaption = "S - Pol";
    list.replace(s);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.entry(0), entry(500, 0, "R [%]", "Ave", 0));
    for (int j = 1; j < 4; ++j)
        EXPECT_EQ(list.entry(j), entry(500, 10.0 * j, "R [%]", "S", 0)) << j;

    list.clearAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.countText(), "0");
}

TEST(TargetList, SortRoundingMarkersAndGeneratorRules)
{
    TargetList list;
    // The target values 1 to 4 record the starting order, which shows whether rows of equal
    // wavelength keep their relative order.
    list.setEntries({entry(600, 0, "R [%]", "Ave", 1), entry(500, 0, "R [%]", "Ave", 2),
                     entry(600, 0, "R [%]", "Ave", 3), entry(500, 0, "R [%]", "Ave", 4)});
    list.sortByWavelength();
    std::vector<double> targets;
    for (const TargetEntry& e : list.entries())
        targets.push_back(e.target);
    // Both 500 nm rows come first, still as 2 then 4, followed by the 600 nm rows as 1 then 3: the
    // sort is stable.
    EXPECT_EQ(targets, (std::vector<double>{2, 4, 1, 3}));

    struct Case
    {
        double value;
        int decimals;
        double expected;
    };
    // 0.125, 0.375 and 2.5 are exact in binary and so are true ties, which go to the even digit:
    // 0.12, 0.38 and 2. 1.23456 is no tie and rounds to the nearest, 1.235.
    for (const Case& c : {Case{0.125, 2, 0.12}, Case{0.375, 2, 0.38}, Case{2.5, 0, 2}, Case{-0.125, 2, -0.12},
                          Case{1.23456, 3, 1.235}})
        EXPECT_DOUBLE_EQ(roundTiesToEven(c.value, c.decimals), c.expected) << c.value;

    list.setEntries({entry(500, 0, "R [%]", "Ave", 20), entry(510, 10, "T [%]", "S", 30),
                     entry(520, 10, "R [%]", "P", 40)});
    // The flag chooses the scale, and a target of the other type is drawn as 100 minus its value.
    // With false the "T [%]" target 30 is placed at 70 and the "R [%]" ones stay; with true 30
    // stays and 20 moves to 80.
    EXPECT_EQ(list.markers(false),
              (std::vector<TargetMarker>{{33, 500, 20, 0}, {31, 510, 70, 255}, {32, 520, 40, 0xFF0000}}));
    EXPECT_EQ(list.markers(true),
              (std::vector<TargetMarker>{{33, 500, 80, 0}, {31, 510, 30, 255}, {32, 520, 60, 0xFF0000}}));

    // Generator edit rules.
    double lo = 500, hi = 400;
    int n = 15;
    // lo, hi and n are changed in place and carried from call to call. The bound just left wins:
    // the minimum 500 pulls the maximum up from 400, and a range of zero width needs 0 intervals.
    leaveGeneratorMinimum(lo, hi, n);
    EXPECT_EQ(hi, 500);
    EXPECT_EQ(n, 0);
    hi = 600;
    // The range is now 500 to 600, so the 0 intervals left from before are raised to 1; otherwise
    // the two ends could not both be generated.
    leaveGeneratorMaximum(lo, hi, n);
    EXPECT_EQ(n, 1);
    hi = 300;
    leaveGeneratorMaximum(lo, hi, n);
    EXPECT_EQ(lo, 300);
    EXPECT_EQ(n, 0);
    n = 4;
    // The same rule holds when the interval count itself is edited: 4 becomes 0 on an empty range,
    // and that 0 becomes 1 once the range is 300 to 400.
    leaveGeneratorIntervals(300, 300, n);
    EXPECT_EQ(n, 0);
    leaveGeneratorIntervals(300, 400, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(nextPolarCaption("Average", 0, 10), "S - Pol");
    EXPECT_EQ(nextPolarCaption("S - Pol", 0, 10), "P - Pol");
    EXPECT_EQ(nextPolarCaption("P - Pol", 0, 10), "Average");
    // With both angles at 0 the caption does not advance, as polarization makes no difference at
    // normal incidence.
    EXPECT_EQ(nextPolarCaption("Average", 0, 0), "Average");
    EXPECT_EQ(nextTypeCaption("Refle. [%]"), "Trans. [%]");
    EXPECT_EQ(nextTypeCaption("Trans. [%]"), "Refle. [%]");

    EXPECT_EQ(oneDuplicateDeletedMessage(512.5),
              "One Duplicate Target Function at the wavelength of  512.5 nm  has been deleted.");
}

TEST(TargetList, DesignLoadWriteBackAndOptimizerView)
{
    // The rows are out of order, hold a repeated pair and carry more decimals than the grid shows,
    // so any tidying on load would be visible.
    std::vector<TargetFunction> design = {{450.123, 0, "R [%]", "Ave", 12.3456, 1, 2},
                                          {400, 20, "T [%]", "P", 90, 0, 1},
                                          {400, 20, "T [%]", "P", 90, 0, 1}};
    TargetList list;
    std::string warning;
    list.loadFromDesign(design, &warning);
    EXPECT_TRUE(warning.empty());
    ASSERT_EQ(list.count(), 3); // taken as stored: no rounding, sorting or duplicate test
    EXPECT_EQ(list.entry(0).lambda, 450.123);
    // The design row holds only captions; the codes 1 for "T [%]" and 2 for "P" are worked out on
    // loading.
    EXPECT_EQ(list.entry(1).type, 1);
    EXPECT_EQ(list.entry(1).polar, 2);
    EXPECT_EQ(list.toDesign(), design);

    DesignDataSheet sheet;
    sheet.setTargets(design);
    TargetList fromSheet;
    fromSheet.loadFromDesign(sheet.targets());
    DesignDataSheet back;
    back.setTargets(fromSheet.toDesign());
    // Compared with what the first sheet returns, not with the design vector, so only the trip
    // through the list is under test.
    EXPECT_EQ(back.targets(), sheet.targets());

    const std::vector<OptimizationTarget> opt = list.optimizationTargets();
    ASSERT_EQ(opt.size(), 3u);
    EXPECT_EQ(opt[1].lambdaNm, 400);
    EXPECT_EQ(opt[1].angleDeg, 20);
    EXPECT_EQ(opt[1].type, 1);
    EXPECT_EQ(opt[1].polar, 2);
    EXPECT_EQ(opt[1].valuePercent, 90);
    EXPECT_EQ(opt[0].weight, 2);

    // A sheet edited in memory beyond the capacity is cut at 1002 with the warning.
    std::vector<TargetFunction> many(1005, design[0]);
    // The same string was empty after the first load, so the text found in it comes from this
    // call.
    list.loadFromDesign(many, &warning);
    EXPECT_EQ(list.count(), 1002);
    EXPECT_EQ(warning, "The number of Trget Functions exceeds the maximum number of 1002 points.");
}

TEST(TargetList, ParkAndRestoreThroughTheTables)
{
    TableFolder tables;
    TargetList list;
    TargetGenerator s = grid(400, 500, 1, 0, 20, 2);
    s.polarCaption = "P - Pol";
    s.typeCaption = "Trans. [%]";
    list.replace(s);
    // Two wavelengths times three angles. Replace has already written OptData by itself, with no
    // separate save.
    EXPECT_EQ(recordCount(kMaterialTablesAlias, kOptDataTable), 6);
    const std::vector<TargetEntry> first = list.entries();
    list.park(1);

    list.replace(grid(600, 700, 2));
    const std::vector<TargetEntry> second = list.entries();
    list.park(2);

    // OptData holds the second list at this point. Restoring must replace both the list in memory
    // and OptData with the parked rows.
    list.restore(1);
    EXPECT_EQ(list.entries(), first);
    EXPECT_EQ(TargetList::readTable(kOptDataTable), first);
    list.restore(2);
    EXPECT_EQ(list.entries(), second);
    // A restore leaves the parked table intact, so the same number can be restored again.
    list.restore(1);
    EXPECT_EQ(list.entries(), first);
    EXPECT_EQ(readRecords(kMaterialTablesAlias, windowTargetTableName(1)).front().front(), TableValue{1LL});

    list.clearAll();
    // Parking an empty list must overwrite the six rows parked under 1 earlier. The restore then
    // has to empty the list and OptData, not keep the three rows just generated.
    list.park(1);
    list.replace(grid(600, 700, 2));
    list.restore(1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(recordCount(kMaterialTablesAlias, kOptDataTable), 0);
}

TEST(TargetList, GridEditsKeepTheInvariants)
{
    TargetList list;
    list.setEntries(
        {entry(400, 10, "R [%]", "S", 5), entry(500, 10, "R [%]", "S", 5), entry(600, 10, "R [%]", "S", 5)});

    // Angle 0 forces "Ave"; an emptied target keeps its value; values are rounded.
    TargetRowEdit toNormal;
    // Fields left unset in the edit keep the row's value, which is how the target stays 5. The
    // weight 1.99951 is rounded to three decimals and becomes 2.
    toNormal.angle = 0.0;
    toNormal.weight = 1.99951;
    TargetGridOutcome out = list.commitRow(0, toNormal);
    EXPECT_EQ(list.entry(0), entry(400, 0, "R [%]", "Ave", 5, 2.0));
    EXPECT_FALSE(out.duplicateDeleted);

    // A wavelength that makes row 2 equal to row 1: row 1 is deleted, the message names it, sorted.
    TargetRowEdit toFiveHundred;
    // Row 2 now matches row 1 in every field. The edited row survives and the other goes, so its
    // index drops from 2 to 1 and callers must use the returned row.
    toFiveHundred.lambda = 500.0;
    out = list.commitRow(2, toFiveHundred);
    EXPECT_TRUE(out.duplicateDeleted);
    EXPECT_EQ(out.information,
              "One Duplicate Target Function at the wavelength of  500 nm  has been deleted.");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.entry(1).lambda, 500);
    EXPECT_EQ(out.row, 1);

    // A wavelength edit that moves the row re-sorts it and reports where it went.
    TargetRowEdit toThreeHundred;
    toThreeHundred.lambda = 300.0;
    out = list.commitRow(1, toThreeHundred);
    EXPECT_EQ(out.row, 0);
    EXPECT_EQ(list.entry(0).lambda, 300);
    EXPECT_EQ(list.entry(1).lambda, 400);

    // Clicks: type toggles; polarization cycles at 10 degrees and does nothing at 0.
    list.clickType(0);
    EXPECT_EQ(list.entry(0).typeText, "T [%]");
    EXPECT_EQ(list.entry(0).type, 1);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        list.clickPolar(0);
        seen.push_back(list.entry(0).polarText + std::to_string(list.entry(0).polar));
    }
    // The row moved to the top still has angle 10 and starts at "S", so three clicks give P, Ave
    // and S again. Row 1 is the 400 nm one whose angle was set to 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"P2", "Ave0", "S1"}));
    list.clickPolar(1);
    EXPECT_EQ(list.entry(1).polarText, "Ave");

    // Ctrl+Delete: a middle row moves the following up; the only row stays.
    list.setEntries({entry(400, 0, "R [%]", "Ave", 1), entry(500, 0, "R [%]", "Ave", 2),
                     entry(600, 0, "R [%]", "Ave", 3)});
    EXPECT_TRUE(list.deleteRow(1));
    EXPECT_EQ(list.entry(1).target, 3);
    EXPECT_TRUE(list.deleteRow(1));
    // The return value tells whether a row was removed; the last remaining one is refused.
    EXPECT_FALSE(list.deleteRow(0));
    EXPECT_EQ(list.count(), 1);

    // Field ranges.
    EXPECT_EQ(targetFieldRangeMessage(4, 120),
              "120 is not a valid value for field 'Target'. The allowed range is 0 to 100");
    EXPECT_EQ(targetFieldRangeMessage(1, 90),
              "90 is not a valid value for field 'AOI'. The allowed range is 0 to 89.99");
    EXPECT_EQ(targetFieldRangeMessage(0, 1),
              "1 is not a valid value for field 'Lambda [nm]'. The allowed range is 2 to 99999");
    // No message means the value is accepted. The first argument is the field's number: 0 for the
    // wavelength, 1 for the angle, 4 for the target, 5 for the tolerance.
    EXPECT_EQ(targetFieldRangeMessage(6, 999.999), "");
    EXPECT_EQ(targetFieldRangeMessage(5, -0.5),
              "-0.5 is not a valid value for field 'Toler.'. The allowed range is 0 to 100");
}

TEST(TargetList, WindowTablesAreClaimedFirstFreeAndOptDataPrepared)
{
    TableFolder tables;
    EXPECT_TRUE(ensureOptDataTable());
    EXPECT_EQ(recordCount(kMaterialTablesAlias, kOptDataTable), 0);
    TargetList list;
    list.replace(grid(400, 500, 1));
    EXPECT_TRUE(ensureOptDataTable()); // an existing OptData is kept
    EXPECT_EQ(recordCount(kMaterialTablesAlias, kOptDataTable), 2);

    // Each claim takes the first free number at once, so two windows never share a table.
    EXPECT_EQ(claimWindowTargetTable(), 1);
    EXPECT_EQ(claimWindowTargetTable(), 2);
    dropTable(kMaterialTablesAlias, windowTargetTableName(1));
    // Number 1 is free again while 2 is still taken, so this claim fills the gap and the next one
    // skips to 3.
    EXPECT_EQ(claimWindowTargetTable(), 1);
    EXPECT_EQ(claimWindowTargetTable(), 3);

    clearTableAliases();
    // Without a registered alias there is nowhere to create the table, and the call reports that
    // by returning false.
    EXPECT_FALSE(ensureOptDataTable());
}
