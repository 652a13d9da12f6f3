// The I/O assignment page through real clicks and keys: the pick list, Fill and Clear, the locks
// and the output grid's scroll bar.
#include "monitor/config/IOAssignmentPage.h"

#include "monitor/config/IoPickListDelegate.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Grants the administrator's access to every password dialog and remembers its prompt.
struct AdminAnswers
{
    QStringList prompts;
    ModalRunnerScope scope{[this](QDialog& dialog) {
        auto* password = dynamic_cast<TFrmDMpswd*>(&dialog);
        if (password == nullptr)
            return int(QDialog::Rejected);
        prompts << password->JvgLabel1->text() + " / " + password->JvgLabel2->text();
        hardwareAccess() = {true, true};
        return int(QDialog::Accepted);
    }};
};

class IOAssignmentPageTest : public ::testing::Test
{
protected:
    IOAssignmentPageTest() : page(tables)
    {
        page.resize(1200, 600);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Clicks the drawn cell (1-based) of a table's grid.
    void clickCell(IoTable table, int row, int col)
    {
        GridSheetView* grid = page.grid(table);
        grid->scrollTo(grid->model()->index(row - 1, col - 1));
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, col - 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QComboBox* openList(IoTable table)
    {
        return qobject_cast<QComboBox*>(page.grid(table)->findChild<QComboBox*>(QStringLiteral("PickList")));
    }

    // Opens the Options cell's list and picks the item by typing its name into the drop-down.
    void pick(IoTable table, int row, const QString& item)
    {
        clickCell(table, row, 2);
        QComboBox* list = openList(table);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->view()->isVisible());
        QTest::keyClicks(list->view(), item);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QApplication::processEvents();
    }

    void unlock(IoTable table)
    {
        click(page.lockButton(table));
        ASSERT_FALSE(page.isLocked(table));
    }

    unsigned color(IoTable table, int row) { return tables.sheet(table).cellStyle(row, 1).textColor; }
    QString shown(IoTable table, int row, int col = 1)
    {
        return page.grid(table)->model()->index(row - 1, col - 1).data().toString();
    }

    IoAssignmentTables tables;
    IOAssignmentPage page;
    AdminAnswers answers;
};

TEST_F(IOAssignmentPageTest, PicksCommitOnChoiceInTheirColoursAndKeepTheLimits)
{
    unlock(IoTable::Outputs);
    EXPECT_EQ(page.JvXPButton7->text(), "Lock Output Table");
    EXPECT_EQ(answers.prompts,
              QStringList{"Please type your Administrator name and password to / enable access "
                          "to the VCX-20 Output Configuration Table"});

    pick(IoTable::Outputs, 5, "Deposit");
    pick(IoTable::Outputs, 6, "Alarm");
    pick(IoTable::Outputs, 7, "Reserved");
    EXPECT_EQ(shown(IoTable::Outputs, 5), "Deposit");
    EXPECT_EQ(shown(IoTable::Outputs, 6), "Alarm");
    EXPECT_EQ(color(IoTable::Outputs, 6), IoAssignmentTables::kPickColor);
    EXPECT_EQ(color(IoTable::Outputs, 7), IoAssignmentTables::kReservedColor);
    EXPECT_EQ(shown(IoTable::Outputs, 5, 2), "");
    EXPECT_EQ(openList(IoTable::Outputs), nullptr);

    // A second "Alarm" and "Ion Gauge" on a relay while an output has it are both undone.
    pick(IoTable::Outputs, 8, "Alarm");
    EXPECT_EQ(shown(IoTable::Outputs, 8), "");
    pick(IoTable::Outputs, 9, "Ion Gauge");
    unlock(IoTable::Relays);
    pick(IoTable::Relays, 1, "Ion Gauge");
    EXPECT_EQ(shown(IoTable::Relays, 1), "");
    pick(IoTable::Relays, 1, "Gas 1 On/Off");
    EXPECT_EQ(shown(IoTable::Relays, 1), "Gas 1 On/Off");

    // The blank item frees the row.
    pick(IoTable::Outputs, 6, " ");
    EXPECT_EQ(tables.text(IoTable::Outputs, 6), "");
}

TEST_F(IOAssignmentPageTest, SetupRowsAndAssignmentCellsOpenNothingAndALeftListChangesNothing)
{
    tables.claim(IoTable::Relays, "Xtal 1 Shutter", 1);
    tables.write(IoTable::Relays, 2, "IAD Power", IoTextKind::Pick);
    page.refreshGrids();
    unlock(IoTable::Relays);

    clickCell(IoTable::Relays, 1, 2);
    EXPECT_EQ(openList(IoTable::Relays), nullptr);
    EXPECT_FALSE(tables.isListOpen(IoTable::Relays));
    clickCell(IoTable::Relays, 2, 1);
    EXPECT_EQ(openList(IoTable::Relays), nullptr);

    // The list opens over row 2 showing its parked text; a move in it, closing the drop-down and
    // a click outside the grid discard the pick.
    clickCell(IoTable::Relays, 2, 2);
    QComboBox* list = openList(IoTable::Relays);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), "Reserved");
    EXPECT_EQ(shown(IoTable::Relays, 2, 2), "Reserved");
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Escape);
    ASSERT_TRUE(tables.isListOpen(IoTable::Relays));
    click(page.JvXPButton3);
    QApplication::processEvents();
    EXPECT_EQ(tables.text(IoTable::Relays, 2), "IAD Power");
    EXPECT_EQ(shown(IoTable::Relays, 2, 2), "");
    EXPECT_FALSE(tables.isListOpen(IoTable::Relays));

    // Leaving the grid through the main window's hook parks an open list too.
    clickCell(IoTable::Relays, 3, 2);
    ASSERT_TRUE(tables.isListOpen(IoTable::Relays));
    page.F1B12Exit();
    QApplication::processEvents();
    EXPECT_FALSE(tables.isListOpen(IoTable::Relays));
    EXPECT_EQ(tables.text(IoTable::Relays, 3), "");
    EXPECT_EQ(shown(IoTable::Relays, 3, 2), "");
}

TEST_F(IOAssignmentPageTest, FillAndClearWorkOnlyWhileUnlockedAndTheScrollBarAlwaysScrolls)
{
    tables.claim(IoTable::Outputs, "SRC 1 SET Pos", 1);
    tables.write(IoTable::Outputs, 2, "Deposit", IoTextKind::Pick);
    page.refreshGrids();

    // Locked: Fill, Clear and the grid do not react.
    ASSERT_TRUE(page.isLocked(IoTable::Outputs));
    click(page.JvXPButton4);
    clickCell(IoTable::Outputs, 3, 2);
    EXPECT_EQ(tables.firstFreeRow(IoTable::Outputs), 3);
    EXPECT_FALSE(tables.isListOpen(IoTable::Outputs));
    // The scroll bar still moves the top row.
    EXPECT_EQ(page.F1B10->rowAt(0), 0);
    page.JvScrollBar1->setFocus();
    QTest::keyClick(page.JvScrollBar1, Qt::Key_End);
    EXPECT_EQ(page.JvScrollBar1->value(), 15);
    EXPECT_EQ(page.F1B10->rowAt(0), 14);
    QTest::keyClick(page.JvScrollBar1, Qt::Key_Home);
    EXPECT_EQ(page.F1B10->rowAt(0), 0);

    unlock(IoTable::Outputs);
    click(page.JvXPButton4);
    EXPECT_EQ(tables.rowsHolding(IoTable::Outputs, "Reserved").size(), 30u);
    EXPECT_EQ(shown(IoTable::Outputs, 32), "Reserved");
    EXPECT_EQ(color(IoTable::Outputs, 32), IoAssignmentTables::kReservedColor);
    click(page.JvXPButton5);
    EXPECT_EQ(tables.rowsHolding(IoTable::Outputs, "Reserved").size(), 0u);
    EXPECT_EQ(shown(IoTable::Outputs, 1), "SRC 1 SET Pos");
    EXPECT_EQ(shown(IoTable::Outputs, 2), "Deposit");

    // Pressing the lock button again locks the table without a password.
    click(page.JvXPButton7);
    EXPECT_TRUE(page.isLocked(IoTable::Outputs));
    EXPECT_EQ(page.JvXPButton7->text(), "Unlock Output Table");
    EXPECT_EQ(answers.prompts.size(), 1);
    // A refused log-in leaves the table locked.
    ModalRunnerScope refuse([](QDialog&) {
        hardwareAccess() = {true, false};
        return int(QDialog::Accepted);
    });
    click(page.JvXPButton9);
    EXPECT_TRUE(page.isLocked(IoTable::Relays));
    EXPECT_EQ(page.JvXPButton9->text(), "Unlock Relay Table");
}

} // namespace
