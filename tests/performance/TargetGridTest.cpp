#include "performance/TargetGeneratorPanel.h"
#include "performance/TargetGrid.h"

#include "ui/MessageHelper.h"

#include "support/DesktopClicks.h"
#include "support/RealMessageBoxes.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TargetEntry entry(double lambda, double angle, const char* type, const char* polar, double target,
                  double weight = 1)
{
    return {lambda, angle, type, targetTypeCode(type), polar, targetPolarCode(polar), target, 0.0, weight};
}

// A shown grid over OptData in a table database of its own, holding the given list.
struct GridHost
{
    TempFolder folder{"targetgrid"};
    QWidget window;
    TargetGridView* grid = nullptr;
    QLineEdit* other = nullptr; // somewhere else to put the focus

    explicit GridHost(std::vector<TargetEntry> entries)
    {
        clearTableAliases();
        registerTableAlias(kMaterialTablesAlias, folder.path().string());
        targetList().setEntries(std::move(entries));
        targetList().writeOptData();
        grid = new TargetGridView(&window);
        grid->setGeometry(0, 0, 420, 200);
        other = new QLineEdit(&window);
        other->setGeometry(0, 210, 100, 20);
        grid->reload();
        window.resize(440, 240);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QCoreApplication::processEvents();
    }
    ~GridHost()
    {
        targetList().setEntries({});
        clearTableAliases();
    }

    QModelIndex cell(int row, int column) const { return grid->model()->index(row, column); }
    QString text(int row, int column) const { return cell(row, column).data().toString(); }
    void select(int row, int column) { grid->setCurrentIndex(cell(row, column)); }
    void click(int row, int column)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell(row, column)).center());
        QCoreApplication::processEvents();
    }
    // Keys go where the keyboard focus is: the grid, or its cell editor once typing opened it.
    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), modifiers);
        QCoreApplication::processEvents();
    }
    void type(const QString& keys)
    {
        for (const QChar ch : keys)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QCoreApplication::processEvents();
    }
    // Opens the cell's editor and empties it.
    void empty(int row, int column)
    {
        select(row, column);
        key(Qt::Key_F2);
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
    }
    // The grid's rows are what OptData and the list hold.
    void expectGridEqualsList() const
    {
        EXPECT_EQ(TargetList::readTable(kOptDataTable), targetList().entries());
        ASSERT_EQ(grid->model()->rowCount(), targetList().count());
        for (int r = 0; r < targetList().count(); ++r) {
            EXPECT_EQ(text(r, TargetGridModel::Polar).toStdString(), targetList().entry(r).polarText) << r;
            EXPECT_EQ(text(r, TargetGridModel::Type).toStdString(), targetList().entry(r).typeText) << r;
        }
    }
};

std::vector<TargetEntry> threeAtTen()
{
    return {entry(400, 10, "R [%]", "S", 5), entry(500, 10, "R [%]", "S", 5),
            entry(600, 10, "R [%]", "S", 5)};
}

} // namespace

TEST(TargetGrid, TypedEditsPostOnEnterAndLeavingTheRow)
{
    GridHost host(threeAtTen());
    RecordingMessageResponder responder;

    // 0 typed into the angle of an "S" row, then Enter: "Ave" in the grid and the list.
    host.select(1, TargetGridModel::Angle);
    host.type("0");
    EXPECT_TRUE(host.grid->cellEditorOpen());
    host.key(Qt::Key_Return);
    EXPECT_FALSE(host.grid->cellEditorOpen());
    EXPECT_EQ(host.grid->targetModel()->state(), TargetGridModel::State::Browse);
    EXPECT_EQ(targetList().entry(1).angle, 0);
    EXPECT_EQ(targetList().entry(1).polarText, "Ave");
    EXPECT_EQ(targetList().entry(1).polar, 0);
    EXPECT_EQ(host.text(1, TargetGridModel::Polar), "Ave");
    EXPECT_EQ(host.text(1, TargetGridModel::Angle), "0.00");
    EXPECT_TRUE(responder.texts().empty());

    // An emptied target cell takes back its value when the row is left; the row below is not
    // touched (it keeps "S" though the edited row's angle is 0).
    host.empty(0, TargetGridModel::Target);
    host.key(Qt::Key_Down);
    EXPECT_EQ(host.grid->currentIndex().row(), 1);
    EXPECT_EQ(targetList().entry(0).target, 5);
    EXPECT_EQ(host.text(0, TargetGridModel::Target), "5.000");
    EXPECT_EQ(targetList().entry(2).polarText, "S");

    // A weight typed then the focus leaving the grid posts it, rounded to 3 decimals.
    host.select(2, TargetGridModel::Weight);
    host.type("2.0004");
    host.other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(targetList().entry(2).weight, 2.0);
    EXPECT_EQ(host.text(2, TargetGridModel::Weight), "2.000");

    // Escape drops the row edit.
    host.grid->setFocus();
    host.select(2, TargetGridModel::Target);
    host.type("7");
    host.key(Qt::Key_Escape);
    EXPECT_EQ(targetList().entry(2).target, 5);
    EXPECT_EQ(host.grid->targetModel()->state(), TargetGridModel::State::Browse);
    host.expectGridEqualsList();
}

TEST(TargetGrid, WavelengthEditDeletesTheDuplicateAndSorts)
{
    GridHost host(threeAtTen());
    RecordingMessageResponder responder;

    // Row 3 becomes equal to row 2: row 2 is deleted, the message names the wavelength.
    host.select(2, TargetGridModel::Lambda);
    host.type("500");
    host.key(Qt::Key_Return);
    EXPECT_EQ(responder.texts(),
              std::vector<QString>{
                  "One Duplicate Target Function at the wavelength of  500 nm  has been deleted."});
    ASSERT_EQ(targetList().count(), 2);
    EXPECT_EQ(host.text(0, TargetGridModel::Lambda), "400.00");
    EXPECT_EQ(host.text(1, TargetGridModel::Lambda), "500.00");
    EXPECT_EQ(host.grid->currentIndex().row(), 1);

    // A wavelength moved before the others is sorted in; Tab posts it as well.
    responder.clear();
    host.select(1, TargetGridModel::Lambda);
    host.type("300.004");
    host.key(Qt::Key_Tab);
    EXPECT_TRUE(responder.texts().empty());
    EXPECT_EQ(targetList().entry(0).lambda, 300);
    EXPECT_EQ(targetList().entry(1).lambda, 400);
    EXPECT_EQ(host.grid->currentIndex().column(), TargetGridModel::Angle);
    host.expectGridEqualsList();
}

TEST(TargetGrid, ClicksToggleTypeAndPolarization)
{
    GridHost host({entry(400, 0, "R [%]", "Ave", 5), entry(500, 10, "R [%]", "Ave", 5)});
    RecordingMessageResponder responder;

    host.click(0, TargetGridModel::Type);
    EXPECT_EQ(targetList().entry(0).typeText, "T [%]");
    EXPECT_EQ(targetList().entry(0).type, 1);
    host.click(0, TargetGridModel::Type);
    EXPECT_EQ(targetList().entry(0).type, 0);

    // At 0 degrees a polarization click does nothing; at 10 it cycles Ave, S, P, Ave.
    host.click(0, TargetGridModel::Polar);
    EXPECT_EQ(host.text(0, TargetGridModel::Polar), "Ave");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        host.click(1, TargetGridModel::Polar);
        seen.push_back(host.text(1, TargetGridModel::Polar).toStdString() +
                       std::to_string(targetList().entry(1).polar));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"S1", "P2", "Ave0"}));
    EXPECT_FALSE(host.grid->cellEditorOpen());

    // A click that posts a wavelength edit re-sorts the list first; the toggle still goes to the
    // Target Function that was clicked (500 nm), not to the row number it had.
    host.select(0, TargetGridModel::Lambda);
    host.type("700");
    host.click(1, TargetGridModel::Type);
    ASSERT_EQ(targetList().count(), 2);
    EXPECT_EQ(targetList().entry(0).lambda, 500);
    EXPECT_EQ(targetList().entry(0).typeText, "T [%]");
    EXPECT_EQ(targetList().entry(1).lambda, 700);
    EXPECT_EQ(targetList().entry(1).typeText, "R [%]");
    EXPECT_EQ(host.grid->currentIndex(), host.cell(0, TargetGridModel::Type));

    EXPECT_TRUE(responder.texts().empty());
    host.expectGridEqualsList();
}

TEST(TargetGrid, ToggleThatMakesADuplicateDeletesTheOther)
{
    GridHost host(
        {entry(400, 10, "R [%]", "S", 5), entry(400, 10, "T [%]", "S", 5), entry(450, 0, "R [%]", "Ave", 1)});
    RecordingMessageResponder responder;
    host.click(1, TargetGridModel::Type);
    EXPECT_EQ(responder.texts(),
              std::vector<QString>{
                  "One Duplicate Target Function at the wavelength of  400 nm  has been deleted."});
    ASSERT_EQ(targetList().count(), 2);
    EXPECT_EQ(targetList().entry(0), entry(400, 10, "R [%]", "S", 5));
    EXPECT_EQ(host.grid->currentIndex().row(), 0);
    host.expectGridEqualsList();
}

TEST(TargetGrid, KeysAddNoRowAndCtrlDeleteAsks)
{
    GridHost host({entry(400, 0, "R [%]", "Ave", 1), entry(500, 0, "R [%]", "Ave", 2),
                   entry(600, 0, "R [%]", "Ave", 3)});
    RecordingMessageResponder responder;

    // Down on the last row, and Tab on its last cell, post the edit and add no row.
    host.select(2, TargetGridModel::Target);
    host.type("9");
    host.key(Qt::Key_Down);
    EXPECT_EQ(targetList().count(), 3);
    EXPECT_EQ(targetList().entry(2).target, 9);
    host.select(2, TargetGridModel::Weight);
    host.type("4");
    host.key(Qt::Key_Tab);
    EXPECT_EQ(targetList().count(), 3);
    EXPECT_EQ(targetList().entry(2).weight, 4);
    EXPECT_EQ(host.grid->model()->rowCount(), 3);
    host.key(Qt::Key_Insert);
    EXPECT_EQ(host.grid->model()->rowCount(), 3);

    // Left from the target jumps over the polarization and type columns.
    host.select(0, TargetGridModel::Target);
    host.key(Qt::Key_Left);
    EXPECT_EQ(host.grid->currentIndex().column(), TargetGridModel::Angle);
    host.key(Qt::Key_Right);
    EXPECT_EQ(host.grid->currentIndex().column(), TargetGridModel::Target);

    // Ctrl+Delete on a middle row, after "Delete record?": the following targets move up.
    host.select(1, TargetGridModel::Lambda);
    responder.queueAnswer(MessageAnswer::Cancel);
    host.key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(targetList().count(), 3);
    host.key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(responder.texts(), (std::vector<QString>{"Delete record?", "Delete record?"}));
    ASSERT_EQ(targetList().count(), 2);
    EXPECT_EQ(targetList().entry(1).target, 9);
    EXPECT_EQ(host.grid->currentIndex().row(), 1);
    host.key(Qt::Key_Delete); // Delete alone deletes nothing
    EXPECT_EQ(targetList().count(), 2);

    // On the only row Ctrl+Delete does nothing and asks nothing.
    host.key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(targetList().count(), 1);
    responder.clear();
    host.key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(targetList().count(), 1);
    EXPECT_TRUE(responder.texts().empty());
    host.expectGridEqualsList();
}

TEST(TargetGrid, OutOfRangeValueIsRefusedAndStaysInEdit)
{
    GridHost host({entry(400, 0, "R [%]", "Ave", 1), entry(500, 0, "R [%]", "Ave", 2)});
    RecordingMessageResponder responder;

    struct Case
    {
        int column;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {TargetGridModel::Target, "120",
         "120 is not a valid value for field 'Target'. The allowed range is 0 to 100"},
        {TargetGridModel::Angle, "90",
         "90 is not a valid value for field 'AOI'. The allowed range is 0 to 89.99"},
        {TargetGridModel::Lambda, "1",
         "1 is not a valid value for field 'Lambda [nm]'. The allowed range is 2 to 99999"},
        {TargetGridModel::Weight, "x", "Invalid numeric entry. Try again."},
    };
    for (const Case& c : cases) {
        responder.clear();
        host.grid->setFocus();
        host.select(0, c.column);
        host.type(c.typed);
        for (int k : {int(Qt::Key_Return), int(Qt::Key_Down), int(Qt::Key_Tab)}) {
            host.key(k);
            EXPECT_TRUE(host.grid->cellEditorOpen()) << c.typed << " " << k;
        }
        EXPECT_EQ(responder.texts(), (std::vector<QString>(3, QString::fromLatin1(c.message)))) << c.typed;
        EXPECT_EQ(host.grid->currentIndex(), host.cell(0, c.column));
        host.key(Qt::Key_Escape);
        EXPECT_FALSE(host.grid->cellEditorOpen());
    }
    EXPECT_EQ(targetList().entry(0), entry(400, 0, "R [%]", "Ave", 1));
    host.expectGridEqualsList();
}

TEST(TargetGrid, TableFailureIsShownAndTheGridFollowsTheList)
{
    GridHost host({entry(400, 10, "R [%]", "S", 5), entry(500, 10, "R [%]", "S", 5)});
    RecordingMessageResponder responder;
    // The database file turns into a folder: OptData can be neither written nor read.
    const std::filesystem::path database = tableDatabasePath(kMaterialTablesAlias);
    std::filesystem::remove(database);
    std::filesystem::create_directory(database);

    host.select(1, TargetGridModel::Target);
    host.type("7");
    host.key(Qt::Key_Return);
    ASSERT_FALSE(responder.texts().empty());
    EXPECT_TRUE(responder.texts().front().startsWith("The table 'OptData' cannot be"))
        << responder.texts().front().toStdString();
    EXPECT_EQ(responder.messages().front().icon, MessageIcon::Error);
    EXPECT_EQ(targetList().entry(1).target, 7);
    EXPECT_EQ(host.text(1, TargetGridModel::Target), "7.000");

    responder.clear();
    TargetGeneratorPanel panel;
    panel.JvXPButton5->click(); // Clear All: the list empties, the failure is shown
    EXPECT_EQ(targetList().count(), 0);
    EXPECT_FALSE(responder.texts().empty());
}

TEST(TargetGeneratorPanel, ButtonsFillAndEmptyTheListAndEditsFollowTheRules)
{
    GridHost host({});
    RecordingMessageResponder responder;
    TargetGeneratorPanel panel;
    QObject::connect(&panel, &TargetGeneratorPanel::targetsChanged, host.grid, [&] {
        host.grid->reload();
        host.grid->goToFirstRow();
    });
    EXPECT_FALSE(panel.JvXPButton3->isEnabled());
    EXPECT_FALSE(host.grid->isEnabled());

    // Replace with the defaults: 16 targets at 20 nm steps.
    panel.JvXPButton4->click();
    ASSERT_EQ(host.grid->model()->rowCount(), 16);
    EXPECT_EQ(host.text(15, TargetGridModel::Lambda), "700.00");
    EXPECT_EQ(host.text(0, TargetGridModel::Type), "R [%]");
    EXPECT_TRUE(panel.JvXPButton3->isEnabled());
    EXPECT_TRUE(host.grid->isEnabled());
    panel.JvXPButton3->click();
    EXPECT_EQ(responder.texts(),
              std::vector<QString>{"16 Duplicate Target Functions have been deleted from the Table."});

    // Leaving a minimum above the maximum moves the maximum and sets the intervals to 0.
    panel.JvEdit1->setText("800");
    emit panel.JvEdit1->returnPressed();
    EXPECT_EQ(panel.JvEdit2->value(), 800);
    EXPECT_EQ(panel.JvEdit3->value(), 0);
    panel.JvEdit1->setText("500");
    emit panel.JvEdit1->returnPressed();
    EXPECT_EQ(panel.JvEdit3->value(), 1);

    // The polarization button stays "Average" while both angles are 0.
    panel.JvXPButton9->click();
    EXPECT_EQ(panel.JvXPButton9->text(), "Average");
    panel.JvEdit5->setText("30");
    emit panel.JvEdit5->returnPressed();
    EXPECT_EQ(panel.JvEdit6->value(), 1);
    panel.JvXPButton9->click();
    EXPECT_EQ(panel.JvXPButton9->text(), "S - Pol");
    panel.JvEdit6->setText("3");
    emit panel.JvEdit6->returnPressed();
    panel.JvXPButton8->click();
    EXPECT_EQ(panel.JvXPButton8->text(), "Trans. [%]");
    panel.JvEdit4->setText("abc"); // not a number: the last value stays
    emit panel.JvEdit4->returnPressed();
    EXPECT_EQ(panel.JvEdit4->text(), "0.00");
    const TargetGenerator g = panel.generator();
    EXPECT_EQ(g.lambdaMin, 500);
    EXPECT_EQ(g.lambdaMax, 800);
    EXPECT_EQ(g.angleIntervals, 3);
    EXPECT_EQ(g.polarCaption, "S - Pol");
    EXPECT_EQ(g.typeCaption, "Trans. [%]");

    // Too many points: refused with the warning, the list unchanged.
    panel.JvEdit3->setText("100");
    emit panel.JvEdit3->returnPressed();
    panel.JvEdit6->setText("10");
    emit panel.JvEdit6->returnPressed();
    responder.clear();
    panel.JvXPButton4->click();
    EXPECT_EQ(
        responder.texts(),
        std::vector<QString>{"The number of Trget Functions exceeds the maximum number of 1002 points."});
    EXPECT_EQ(host.grid->model()->rowCount(), 16);

    // Clear All empties the grid and disables it and Insert.
    panel.JvXPButton5->click();
    EXPECT_EQ(host.grid->model()->rowCount(), 0);
    EXPECT_FALSE(host.grid->isEnabled());
    EXPECT_FALSE(panel.JvXPButton3->isEnabled());
    EXPECT_EQ(recordCount(kMaterialTablesAlias, kOptDataTable), 0);
}

TEST(TargetGeneratorPanel, SitsBesideTheGridInAWindow)
{
    GridHost host({});
    RecordingMessageResponder responder;
    auto* panel = new TargetGeneratorPanel(&host.window);
    QObject::connect(panel, &TargetGeneratorPanel::targetsChanged, host.grid, [&] {
        host.grid->reload();
        host.grid->goToFirstRow();
    });
    panel->JvEdit5->setText("20");
    emit panel->JvEdit5->returnPressed();
    panel->JvXPButton9->click();
    panel->JvXPButton4->click();
    host.window.resize(800, 360);
    host.grid->setGeometry(0, 0, 460, 360);
    panel->setGeometry(470, 0, 320, 300);
    panel->show();
    host.other->hide();
    host.click(1, TargetGridModel::Polar);
    host.select(2, TargetGridModel::Target);
    host.type("12.5");
    const QPixmap shot = host.window.grab();
    EXPECT_EQ(host.grid->model()->rowCount(), 32);
    EXPECT_EQ(host.text(1, TargetGridModel::Polar), "P");
    // SV_SCREENSHOT_DIR keeps a picture of the grid with an open cell editor beside the generator.
    if (const char* dir = std::getenv("SV_SCREENSHOT_DIR"))
        shot.save(QString::fromLocal8Bit(dir) + "/target-grid.png");
    host.key(Qt::Key_Escape);
}

namespace {

// The grid typed at a desktop keyboard with the program's real message boxes, which take the focus
// from the cell editor (on the X server run, keys and clicks go through the server).
class TargetGridOnDesktop : public testing::Test
{
};

bool editorShown(const TargetGridView& grid)
{
    const QList<QLineEdit*> editors = grid.findChildren<QLineEdit*>();
    return std::any_of(editors.begin(), editors.end(), [](const QLineEdit* e) { return e->isVisible(); });
}

void clickCell(GridHost& host, int row, int column)
{
    desktop::clickCell(*host.grid, host.cell(row, column));
}

} // namespace

// A typo is one message; the entry waits selected, to be typed over or dropped with Escape; a
// refused entry left open keeps nobody from closing the window.
TEST_F(TargetGridOnDesktop, ATypoIsOneMessageThenCorrectedOrCancelledAndTheWindowCloses)
{
    GridHost host(threeAtTen());
    RealMessageBoxes boxes;
    const QString invalid = QStringLiteral("Invalid numeric entry. Try again.");

    clickCell(host, 0, TargetGridModel::Weight);
    desktop::type(QStringLiteral("abc"));
    desktop::tab();
    ASSERT_EQ(boxes.texts(), std::vector<QString>{invalid});
    EXPECT_TRUE(host.grid->cellEditorOpen());
    desktop::type(QStringLiteral("2"));
    desktop::tab();
    EXPECT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(targetList().entry(0).weight, 2);
    EXPECT_FALSE(host.grid->cellEditorOpen());

    clickCell(host, 1, TargetGridModel::Target);
    desktop::type(QStringLiteral("abc"));
    desktop::tab();
    EXPECT_EQ(boxes.texts().size(), 2u);
    desktop::escape();
    EXPECT_FALSE(host.grid->cellEditorOpen());
    EXPECT_EQ(targetList().entry(1).target, 5);
    EXPECT_EQ(host.text(1, TargetGridModel::Target), "5.000");

    clickCell(host, 2, TargetGridModel::Target);
    desktop::type(QStringLiteral("x"));
    EXPECT_TRUE(host.window.close());
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.window.isVisible());
    EXPECT_EQ(boxes.texts().size(), 2u);
    EXPECT_EQ(targetList().entry(2), entry(600, 10, "R [%]", "S", 5));
}

// A wavelength typed equal to another row's deletes that row: while its message is up the closed
// cell editor is gone from the grid, whichever way the entry was ended.
TEST_F(TargetGridOnDesktop, TheDuplicatesMessageShowsNoClosedEditorOverTheRows)
{
    struct Way
    {
        const char* name;
        std::function<void(GridHost&)> end;
    };
    const Way ways[] = {
        {"Return", [](GridHost&) { desktop::enter(); }},
        {"Tab", [](GridHost&) { desktop::tab(); }},
        {"Down", [](GridHost&) { desktop::press("Down", Qt::Key_Down); }},
        {"a click", [](GridHost& host) { clickCell(host, 0, TargetGridModel::Target); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        GridHost host(threeAtTen());
        RealMessageBoxes boxes;
        std::vector<bool> shownUnderTheBox;
        boxes.whileShown = [&] { shownUnderTheBox.push_back(editorShown(*host.grid)); };
        clickCell(host, 2, TargetGridModel::Lambda);
        desktop::type(QStringLiteral("500"));
        way.end(host);
        EXPECT_EQ(boxes.texts(), std::vector<QString>{
                                     "One Duplicate Target Function at the wavelength of  500 nm  has been deleted."});
        EXPECT_EQ(shownUnderTheBox, std::vector<bool>{false});
        EXPECT_EQ(targetList().count(), 2);
        EXPECT_FALSE(editorShown(*host.grid));
        host.expectGridEqualsList();
    }
}
