#include "ui/GridSheetView.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "ui/GridSheetModel.h"
#include "ui/MessageHelper.h"

#include "support/QtMessageLog.h"
#include "support/RealMessageBoxes.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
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

// Types into whatever has the keyboard focus, as a user at the keyboard does; pending queued
// work (the delegate commits an Enter later) runs after each key.
void typeKeys(const QString& keys)
{
    for (const QChar ch : keys) {
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QCoreApplication::processEvents();
    }
}

void pressEnter()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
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
    // Rounding noise of a computed value is not offered for editing, yet confirming keeps it.
    struct Case
    {
        double value;
        const char* offered;
    };
    for (const Case c : {Case{100.00000000000001, "100"}, Case{0.1 + 0.2, "0.3"}, Case{123.456789, "123.456789"},
                         Case{1e-7 / 3, "3.33333333333333e-08"}}) {
        sheet.setNumber(1, 1, c.value);
        EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), c.offered);
        ASSERT_TRUE(model.setData(model.index(0, 0), QString::fromLatin1(c.offered)));
        EXPECT_EQ(sheet.number(1, 1), c.value);
    }
    // A typed change is taken as typed.
    ASSERT_TRUE(model.setData(model.index(0, 0), QStringLiteral("100.5")));
    EXPECT_EQ(sheet.number(1, 1), 100.5);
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

// A window's entry handler writes the sheet itself and refreshes the view while the editor that
// produced the entry is still open: the editor must close normally, Enter must land in the next
// row of the same column and the grid must keep the keyboard focus.
TEST(GridSheetView, KeyboardEntriesWithEnterLandInConsecutiveRows)
{
    GridSheet sheet(4, 2);
    sheet.setProtected(true);
    sheet.setColLocked(1, true);
    sheet.setColLocked(2, false);
    sheet.setActiveCell(1, 2);
    GridSheetView view(sheet);
    view.setEnterMovesDown(true);
    view.setEditTriggers(QAbstractItemView::AnyKeyPressed);
    view.model()->setHandlerWritesSheet(true);
    bool refuse = false;
    view.model()->setEntryHandler([&](int row, int col, const QString& text) {
        if (refuse)
            return false;
        double value = 0.0;
        if (!parseNumber(text.toStdString(), value))
            return false;
        sheet.setNumber(row, col, 10 * value);
        sheet.setText(row, 1, "layer");
        view.refresh();
        return true;
    });
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    QtMessageLog warnings;
    typeKeys("12");
    pressEnter();
    typeKeys("3");
    pressEnter();

    EXPECT_DOUBLE_EQ(sheet.number(1, 2), 120.0);
    EXPECT_DOUBLE_EQ(sheet.number(2, 2), 30.0);
    EXPECT_EQ(view.currentIndex(), view.model()->index(2, 1));
    EXPECT_EQ(sheet.activeRow(), 3);
    EXPECT_EQ(sheet.activeCol(), 2);
    EXPECT_TRUE(view.hasFocus());
    EXPECT_EQ(view.indexWidget(view.model()->index(1, 1)), nullptr); // the editor closed

    // A refused entry keeps the cell; Enter on a cell that is not edited moves down, never past
    // the last row.
    refuse = true;
    typeKeys("7");
    pressEnter();
    EXPECT_TRUE(sheet.isEmpty(3, 2));
    EXPECT_EQ(view.currentIndex(), view.model()->index(2, 1));
    EXPECT_TRUE(view.hasFocus());
    pressEnter();
    pressEnter();
    EXPECT_EQ(view.currentIndex(), view.model()->index(3, 1));
    EXPECT_TRUE(QtMessageLog::messages().empty()) << QtMessageLog::text();
}

// A refused entry, typed with the program's own message boxes (which take the focus from the cell
// editor): one message for each refusal, for a text that is no number and for a number out of the
// rule's range alike; the cell keeps its value, and the next entry is taken.
TEST(GridSheetView, ARefusedEntryIsOneMessageAndTheCellTakesTheNext)
{
    GridSheet sheet(3, 2);
    sheet.addValidationRule({{1, 2, 3, 2}, 0.0, 10.0, "Between 0 and 10"});
    sheet.setNumber(1, 2, 4.0);
    sheet.setActiveCell(1, 2);
    GridSheetView view(sheet);
    view.setEditTriggers(QAbstractItemView::AnyKeyPressed);
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    if (!QTest::qWaitForWindowActive(&view))
        GTEST_SKIP() << "the platform gives the window no focus";

    RealMessageBoxes boxes;
    struct Case
    {
        const char* typed;
        const char* message;
    };
    for (const Case& c : {Case{"abc", "Invalid numeric entry. Try again."}, Case{"11", "Between 0 and 10"}}) {
        SCOPED_TRACE(c.typed);
        view.setCurrentIndex(view.model()->index(0, 1));
        const std::size_t before = boxes.texts().size();
        typeKeys(QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.texts().size(), before + 1);
        EXPECT_EQ(boxes.texts().back(), c.message);
        EXPECT_EQ(sheet.number(1, 2), 4.0);
    }
    view.setCurrentIndex(view.model()->index(0, 1));
    typeKeys("7");
    pressEnter();
    EXPECT_EQ(sheet.number(1, 2), 7.0);
    EXPECT_EQ(boxes.texts().size(), 2u);
}
