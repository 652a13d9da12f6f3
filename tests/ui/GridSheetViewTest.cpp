#include "ui/GridSheetView.h"

#include "common/GridSheet.h"
#include "ui/GridSheetModel.h"
#include "ui/MessageHelper.h"

#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace {

GridSheet sampleSheet()
{
    GridSheet sheet(3, 3);
    sheet.setColHeading(1, "Layer");
    sheet.setNumber(1, 2, 1234.5);
    sheet.setNumberFormat({1, 2, 3, 2}, "#,##0.00");
    sheet.setText(2, 1, "SiO2");
    return sheet;
}

} // namespace

TEST(GridSheetModel, ShowsFormattedCellsAndHeadings)
{
    GridSheet sheet = sampleSheet();
    GridSheetModel model(sheet);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1,234.50");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toString(), "1234.5");
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "SiO2");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Layer");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "B");
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), "3");
    EXPECT_EQ(GridSheetModel::columnLetters(28), "AB");
}

TEST(GridSheetModel, EntryPassesRuleAndHandlerBeforeReachingTheSheet)
{
    GridSheet sheet = sampleSheet();
    sheet.addValidationRule({{1, 3, 3, 3}, 0.0, 10.0, "Between 0 and 10"});
    GridSheetModel model(sheet);
    std::vector<std::pair<int, int>> edited;
    QObject::connect(&model, &GridSheetModel::cellEdited, [&](int r, int c) { edited.emplace_back(r, c); });
    bool handlerRefuses = false;
    model.setEntryHandler([&](int, int, const QString&) { return !handlerRefuses; });

    RecordingMessageResponder responder;
    EXPECT_FALSE(model.setData(model.index(0, 2), "11"));
    EXPECT_EQ(responder.texts(), std::vector<QString>{"Between 0 and 10"});
    EXPECT_TRUE(sheet.isEmpty(1, 3));

    handlerRefuses = true;
    EXPECT_FALSE(model.setData(model.index(0, 2), "5"));
    EXPECT_TRUE(sheet.isEmpty(1, 3));

    handlerRefuses = false;
    EXPECT_TRUE(model.setData(model.index(0, 2), "5"));
    EXPECT_TRUE(sheet.isNumber(1, 3));
    EXPECT_DOUBLE_EQ(sheet.number(1, 3), 5.0);
    EXPECT_EQ(edited, (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST(GridSheetModel, ConfirmingAnUnchangedNumberKeepsItExactly)
{
    GridSheet sheet(1, 2);
    for (const double value : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, -2.5e-17}) {
        sheet.setNumber(1, 1, value);
        GridSheetModel model(sheet);
        const QModelIndex cell = model.index(0, 0);
        ASSERT_TRUE(model.setData(cell, model.data(cell, Qt::EditRole)));
        EXPECT_EQ(sheet.number(1, 1), value);
    }
    sheet.setNumber(1, 1, 0.1);
    GridSheetModel model(sheet);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), "0.1");
}

TEST(GridSheetModel, ProtectedLockedColumnsAndReadOnlyRefuseEdits)
{
    GridSheet sheet = sampleSheet();
    sheet.setProtected(true);
    sheet.setColLocked(2, false);
    GridSheetModel model(sheet);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.enterText(1, 1, "x"));
    model.setReadOnly(true);
    EXPECT_FALSE(model.enterText(1, 2, "7"));
    EXPECT_DOUBLE_EQ(sheet.number(1, 2), 1234.5);
}

TEST(GridSheetView, SelectionAndHiddenColumnsFollowTheSheet)
{
    GridSheet sheet = sampleSheet();
    sheet.setColHidden(3, true);
    sheet.setSelection({2, 1, 3, 2});
    GridSheetView view(sheet);
    EXPECT_TRUE(view.isColumnHidden(2));
    EXPECT_FALSE(view.isColumnHidden(0));
    EXPECT_TRUE(view.selectionModel()->isSelected(view.model()->index(2, 1)));
    EXPECT_FALSE(view.selectionModel()->isSelected(view.model()->index(0, 0)));

    int announced = 0;
    QObject::connect(&view, &GridSheetView::sheetSelectionChanged, [&] { ++announced; });
    view.selectionModel()->select(view.model()->index(0, 1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(sheet.activeRow(), 1);
    EXPECT_EQ(sheet.activeCol(), 2);
    EXPECT_GT(announced, 0);

    sheet.setColHidden(3, false);
    sheet.setMaxRow(5);
    view.refresh();
    EXPECT_FALSE(view.isColumnHidden(2));
    EXPECT_EQ(view.model()->rowCount(), 5);
}
