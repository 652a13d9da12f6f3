/*
 * Pins the behaviour of the sheet that holds a design's data: the values a new design starts with,
 * the strict reading of integer rows, and the replacement of the target table. The first test also
 * checks what a saved sheet takes over from a new design.
 */
#include "design/DesignDataSheet.h"

#include "design/SavedStateSheet.h"

#include <gtest/gtest.h>

namespace {

TEST(DesignDataSheetTest, CreationDefaults)
{
    DesignDataSheet data;
    data.applyCreationDefaults("New Design");
    const double expected[12] = {0, 0, 520, 576.5239576923077, 700, 400, 749.481145, 428.27494, 100,
                                 0, 0, 80};
    for (int r = 1; r <= 12; ++r)
        EXPECT_EQ(data.value(r), expected[r - 1]) << "row " << r;
    EXPECT_EQ(data.value(DesignRows::CalcTblStep), 20);
    EXPECT_EQ(data.integer(DesignRows::NSU), 1);
    EXPECT_EQ(data.integer(DesignRows::Response), 100);
    // Response is held as a number, while the target count NoOfOP is held as text, so it is read
    // with textValue.
    EXPECT_TRUE(data.isNumber(DesignRows::Response, 1));
    EXPECT_FALSE(data.isNumber(DesignRows::NoOfOP, 1));
    EXPECT_EQ(data.textValue(DesignRows::NoOfOP), "0");
    EXPECT_EQ(data.textValue(DesignRows::DesignName), "New Design");
    EXPECT_EQ(data.textValue(DesignRows::RIIMS), "AIR");
    EXPECT_EQ(data.textValue(DesignRows::RISS), "Glass");
    EXPECT_EQ(data.textValue(DesignRows::F1Book_A_P), "Reset");
    EXPECT_EQ(data.integer(DesignRows::F1Book2_acC), 1);
    EXPECT_EQ(data.rowHeading(DesignRows::Counter1), "Counter[1]");
    EXPECT_EQ(data.rowHeading(DesignRows::FormulaSsChar1 + 5), "Char[6]");
    EXPECT_EQ(data.colHeading(10), "Weight 10");
    // A row without a description yields a null pointer, so a caller has to test the result before
    // using it.
    EXPECT_EQ(DesignDataSheet::rowInfo(49), nullptr);
    EXPECT_EQ(DesignDataSheet::rowInfo(DesignRows::Plott)->type, DesignRowType::Integer);

    SavedStateSheet saved;
    saved.fillFromCreation(data);
    EXPECT_EQ(saved.number(DesignRows::DWL, 1), 520);
    EXPECT_EQ(saved.text(DesignRows::RIOMS, 1), "AIR");
    EXPECT_EQ(saved.number(DesignRows::Counter2, 1), 0);
    // The step is not carried into the saved copy; its cell stays empty.
    EXPECT_TRUE(saved.isEmpty(DesignRows::CalcTblStep, 1));
}

TEST(DesignDataSheetTest, IntegerRowsConvertStrictly)
{
    DesignDataSheet data;
    // A leading blank is accepted, but the trailing one in "2 " below is refused. "99999999999"
    // has only digits and fails because it is too large for a 32-bit integer.
    data.setTextValue(DesignRows::TH, " 2");
    EXPECT_EQ(data.integer(DesignRows::TH), 2);
    data.setTextValue(DesignRows::TH, "-1");
    EXPECT_EQ(data.integer(DesignRows::TH), -1);
    for (const char* bad : {"", "1.5", "2 ", "x", "99999999999"}) {
        data.setTextValue(DesignRows::TH, bad);
        EXPECT_THROW(data.integer(DesignRows::TH), DesignValueError) << bad;
    }
    // A fraction in a number cell is refused as well, not rounded.
    data.setValue(DesignRows::TH, 1.5);
    EXPECT_THROW(data.integer(DesignRows::TH), DesignValueError);
    try {
        strictInteger("abc");
    } catch (const DesignValueError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(DesignDataSheetTest, TargetTableReplacesTheOldRows)
{
    DesignDataSheet data;
    data.applyCreationDefaults("T");
    // Three rows are written first so that the single row set later has old rows to clear.
    data.setTargets({{500, 0, "R [%]", "Ave", 1, 2, 3},
                     {600, 5, "T [%]", "S", 4, 5, 6},
                     {700, 0, "R [%]", "P", 0, 0, 1}});
    data.setValue(DesignRows::AOI, 12); // column 1 of the same rows is untouched by the table
    data.setTargets({{550, 0, "T [%]", "P", 9, 8, 7}});
    EXPECT_EQ(data.textValue(DesignRows::NoOfOP), "1");
    EXPECT_EQ(data.targets(), (std::vector<TargetFunction>{{550, 0, "T [%]", "P", 9, 8, 7}}));
    // Rows 2 and 3 belonged to the longer table; left in place, they would be stale targets beyond
    // the new count of 1.
    EXPECT_TRUE(data.isEmpty(2, TargetColumns::Lambda));
    EXPECT_TRUE(data.isEmpty(3, TargetColumns::Polar));
    EXPECT_EQ(data.value(DesignRows::AOI), 12);
}

} // namespace
