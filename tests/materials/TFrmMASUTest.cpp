#include "materials/TFrmMASU.h"

#include "common/NumberFormat.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"

#include "MaterialTestSupport.h"
#include "support/MenuItemsStandIn.h"
#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/RealMessageBoxes.h"
#include "support/QtMessageLog.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QApplication>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QMessageBox>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// A file of points of a known function of x [um], one line per wavelength [nm].
std::string pointsFile(const std::vector<double>& lambdaNm, const std::function<double(double)>& n,
                       const std::function<double(double)>& k)
{
    std::string text;
    for (double l : lambdaNm)
        text += formatNumber(l, "General") + " " + formatNumber(n(l / 1000), "General") + " " +
                formatNumber(k(l / 1000), "General") + "\n";
    return text;
}

class TFrmMASUTest : public testing::Test
{
protected:
    TFrmMASUTest() { form.FormActivate(); }

    bool import(const std::string& name, const std::string& content)
    {
        const std::string path = folder.file(name, content);
        return form.importTextFile(QString::fromStdString(path), QString::fromStdString(name));
    }
    bool lime(const QLabel* panel) const { return TFrmMASU::indicatorColour(panel) == TFrmMASU::lime(); }
    bool red(const QLabel* panel) const { return TFrmMASU::indicatorColour(panel) == TFrmMASU::red(); }
    std::vector<double> lambdas()
    {
        std::vector<double> l;
        for (const NKRow& r : form.table().rows())
            l.push_back(r.lambdaNm);
        return l;
    }
    bool tabShown(int page) const { return form.PageControl1->isTabVisible(page); }
    void setCell(int row, int column, const QString& text)
    {
        QAbstractItemModel* model = form.DBGrid1->model();
        model->setData(model->index(row, column), text, Qt::EditRole);
    }
    // Fits the quantity (1 n, 2 k) with the model radio index and settings.
    void fit(int quantity, int model, bool constant = false, int first = 1, int second = 1)
    {
        quantity == 1 ? form.Button9Click() : form.Button10Click();
        form.RadioGroup2Click(model);
        form.CheckBox1->setChecked(constant);
        form.CheckBox1Click();
        form.SpinEdit1->setValue(first);
        form.SpinEdit2->setValue(second);
        form.Button12Click();
    }

    MaterialTablesFolder folder;
    LibraryTree library;
    RecordingMessageResponder messages;
    TFrmMASU form{MaterialManagerHost{}};
};

TEST_F(TFrmMASUTest, FirstActivationShowsAnEmptyEntry)
{
    EXPECT_TRUE(form.JvEdit1->text().isEmpty());
    EXPECT_EQ(form.JvEdit2->value(), 300.0);
    EXPECT_EQ(form.JvEdit3->value(), 3000.0);
    EXPECT_TRUE(form.PageControl1->isHidden());
    EXPECT_EQ(form.table().rowCount(), 0);
    EXPECT_TRUE(probeTable(kMaterialTablesAlias, "MaSuData"));
    EXPECT_TRUE(probeTable(kMaterialTablesAlias, "MaSuPlot"));
    EXPECT_EQ(form.state.MaSuLibraryKind, 1);
    EXPECT_FALSE(form.Button14->isEnabled());
    EXPECT_EQ(form.F1Book5.text(1, 5), "Yes");
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(TFrmMASUTest, ImportShowsTheRowsAscendingWithPlotAndTools)
{
    ASSERT_TRUE(import("three.txt", "800 1.46 0\n400 1.5 0.002\n600 1.48 0.001\n"));
    EXPECT_EQ(lambdas(), (std::vector<double>{400, 600, 800}));
    EXPECT_FALSE(form.PageControl1->isHidden());
    EXPECT_TRUE(tabShown(TFrmMASU::PlotPage));
    EXPECT_TRUE(tabShown(TFrmMASU::ToolsPage));
    for (int page = 1; page <= 7; ++page)
        EXPECT_FALSE(tabShown(page)) << page;
    EXPECT_EQ(form.JvEdit2->value(), 400.0);
    EXPECT_EQ(form.JvEdit3->value(), 800.0);
    EXPECT_EQ(form.JvEdit1->text(), "three.txt");
    EXPECT_EQ(form.Panel16->text(), "3");
    EXPECT_EQ(form.F1Book5.number(3, 1), 800.0); // the hidden sheet's copy
    EXPECT_EQ(form.Panel79->text(), "3");
    EXPECT_EQ(form.Series1->count(), 3);
}

TEST_F(TFrmMASUTest, BadFilesLeaveTheWindowAsItWas)
{
    ASSERT_TRUE(import("good.txt", "800 1.46 0\n400 1.5 0.002\n600 1.48 0.001\n"));
    std::string lines501;
    for (int i = 1; i <= 500; ++i)
        lines501 += std::to_string(300 + i) + " 1.5 0\n";
    lines501 += "\n";
    std::string duplicate = "401 1.5 0\n402 1.5 0\n403 1.5 0\n404 1.5 0\n405 1.5 0\n406 1.5 0\n403 1.6 0\n";
    const struct
    {
        std::string content;
        std::string text;
    } cases[] = {
        {"400  1.5 0\n",
         "Error reading file bad.txt. Certain values from the file can not be converted to real "
         "numbers. Please check the data. Operation Canceled."},
        {"400 1.5 0 \n",
         "Error reading file bad.txt. Certain values from the file can not be converted to real "
         "numbers. Please check the data. Operation Canceled."},
        {"400 1.5\n", "Error reading file bad.txt. Certain values from the file can not be converted to real "
                      "numbers. Please check the data. Operation Canceled."},
        {lines501, "The number of input data points in the file bad.txt for regression function exceeds the "
                   "maximum number of 500 points. Operation Canceled."},
        {"400 101 0\n",
         "Error reading file bad.txt. Numerical values for certain data from the file are out of "
         "range. Please check the data. Operation Canceled."},
        {duplicate,
         "It is not possible to have two or more identical values of the wavelength as an input for "
         "regression function. There are two identical inputs on lines 3 and 7 in the file bad.txt "
         "that could result in the Primary Key violation (wavelength column). Please check the data. "
         "Operation Canceled."},
        {"", "The file bad.txt holds no data lines. Operation Canceled."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(import("bad.txt", c.content));
        ASSERT_FALSE(messages.texts().empty());
        EXPECT_EQ(messages.texts().back().toStdString(), c.text);
        EXPECT_EQ(lambdas(), (std::vector<double>{400, 600, 800}));
        EXPECT_EQ(form.JvEdit1->text(), "good.txt");
        EXPECT_EQ(form.JvEdit2->value(), 400.0);
    }
    // A file that cannot be opened names the file; nothing changes either.
    EXPECT_FALSE(form.importTextFile(folder.dir.path() + "/missing.txt", QStringLiteral("missing.txt")));
    EXPECT_TRUE(messages.texts().back().contains(QStringLiteral("missing.txt")));
    EXPECT_EQ(form.table().rowCount(), 3);
}

TEST_F(TFrmMASUTest, EditsTurnTheIndicatorsRedAndDeletesHideTheTabs)
{
    ASSERT_TRUE(import("four.txt", "400 1.5 0.01\n500 1.45 0.008\n600 1.42 0.006\n700 1.4 0.004\n"));
    fit(1, 2); // linear n
    fit(2, 2); // linear k
    ASSERT_TRUE(lime(form.Panel28) && lime(form.Panel29));
    EXPECT_TRUE(form.Button14->isEnabled());

    form.DBGrid1Enter();
    setCell(1, 1, QStringLiteral("1.47"));
    EXPECT_TRUE(red(form.Panel28) && red(form.Panel30));
    EXPECT_TRUE(lime(form.Panel29) && lime(form.Panel31));
    EXPECT_FALSE(form.Button14->isEnabled());

    fit(1, 2);
    ASSERT_TRUE(lime(form.Panel28));
    setCell(3, 0, QStringLiteral("750"));
    EXPECT_TRUE(red(form.Panel28) && red(form.Panel29) && red(form.Panel30) && red(form.Panel31));
    EXPECT_EQ(form.JvEdit3->value(), 750.0);

    setCell(0, 1, QString());
    EXPECT_EQ(form.table().rows()[0].n, 1.0);
    setCell(0, 2, QString());
    EXPECT_EQ(form.table().rows()[0].k, 0.0);

    // A refused entry keeps the row as it was and says why.
    setCell(0, 1, QStringLiteral("101"));
    EXPECT_EQ(
        messages.texts().back(),
        QStringLiteral("101 is not a valid value for field 'Refr_Index'. The allowed range is 0 to 100"));
    setCell(0, 0, QStringLiteral("500"));
    EXPECT_TRUE(messages.texts().back().contains(QStringLiteral("500")));
    EXPECT_EQ(form.table().rows()[0].lambdaNm, 400.0);

    form.deleteTableRow(0);
    EXPECT_TRUE(tabShown(TFrmMASU::PlotPage));
    form.deleteTableRow(0);
    EXPECT_FALSE(tabShown(TFrmMASU::PlotPage));
    EXPECT_FALSE(tabShown(TFrmMASU::ToolsPage));
}

TEST_F(TFrmMASUTest, RationalFitRecoversItsModelAndFillsThePlotTable)
{
    const auto n = [](double x) { return (2.0 + 0.3 * x) / (1.0 + 0.1 * x); };
    ASSERT_TRUE(import(
        "film.txt", pointsFile({400, 500, 600, 700, 800, 1000, 1200, 1500}, n, [](double) { return 0.0; })));
    fit(1, 0, true, 1, 1);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(form.Panel20->text(), "1.000000");
    EXPECT_EQ(form.Panel17->text(), "R-squared  (n)");
    EXPECT_TRUE(lime(form.Panel28));
    EXPECT_TRUE(tabShown(TFrmMASU::NPage));
    EXPECT_NEAR(form.state.nModel.coef[0], 2.0, 1e-6);
    EXPECT_NEAR(form.state.nModel.coef[1], 0.3, 1e-6);
    EXPECT_NEAR(form.state.nModel.coef[2], 0.1, 1e-6);
    EXPECT_EQ(form.F1Book1.text(1, 1), "p0");

    // MaSuPlot holds the 1001 samples of the model, as the library reader evaluates it.
    const std::vector<NKRow> plot = form.table().readPlot();
    ASSERT_EQ(plot.size(), 1001u);
    EXPECT_DOUBLE_EQ(plot.front().lambdaNm, 400.0);
    EXPECT_NEAR(plot.back().lambdaNm, 1500.0, 1e-9);
    for (const NKRow& r : plot)
        ASSERT_DOUBLE_EQ(r.n, evaluateDispersionModel(form.state.nModel, {}, {}, r.lambdaNm / 1000));
    EXPECT_EQ(form.Series3->count(), 1001);
}

TEST_F(TFrmMASUTest, TooFewPointsKeepTheIndicatorsRed)
{
    ASSERT_TRUE(import("four.txt", "400 1.5 0.01\n500 1.45 0.008\n600 1.42 0.006\n700 1.4 0.004\n"));
    fit(1, 0, true, 3, 2);
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_TRUE(messages.texts().back().endsWith(QStringLiteral("for at least 2.")));
    EXPECT_TRUE(red(form.Panel28));
    EXPECT_FALSE(tabShown(TFrmMASU::NPage));
}

// The model buttons and "Regression" are off until [ n ] or [ k ] chooses the quantity; then the
// model buttons take clicks. Fits through constant n and zero k are exact: R-squared 1 for both,
// and the sampled n is the constant.
TEST_F(TFrmMASUTest, ModelChoiceWaitsForAQuantityAndConstantFitsAreExact)
{
    ASSERT_TRUE(import("flat.txt", "400 1.38 0\n500 1.38 0\n600 1.38 0\n700 1.38 0\n800 1.38 0\n"));
    MenuItemsStandIn menus;
    form.applyMainMenuRules(menus.items);
    EXPECT_FALSE(form.Button12->isEnabled());
    for (QAbstractButton* model : form.RadioGroup2->buttons())
        EXPECT_FALSE(model->isEnabled()) << model->text().toStdString();

    form.Button9Click(); // [ n ]
    form.applyMainMenuRules(menus.items);
    EXPECT_TRUE(form.Button12->isEnabled());
    for (QAbstractButton* model : form.RadioGroup2->buttons())
        EXPECT_TRUE(model->isEnabled()) << model->text().toStdString();
    QAbstractButton* polynomial = form.RadioGroup2->button(1);
    polynomial->click();
    EXPECT_TRUE(polynomial->isChecked());
    form.RadioGroup2->button(0)->click();

    for (const int quantity : {1, 2}) {
        SCOPED_TRACE(quantity);
        fit(quantity, 1, false, 2); // polynomial of degree 2
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_EQ(form.Panel20->text(), "1.000000");
    }
    const std::vector<NKRow> plot = form.table().readPlot();
    ASSERT_FALSE(plot.empty());
    for (const NKRow& r : plot) {
        EXPECT_NEAR(r.n, 1.38, 1e-9) << r.lambdaNm;
        EXPECT_NEAR(r.k, 0.0, 1e-12) << r.lambdaNm;
    }
}

TEST_F(TFrmMASUTest, PolynomialLeavingTheRangeUnderTestRangeDisablesSave)
{
    ASSERT_TRUE(
        import("curve.txt", pointsFile(
                                {400, 600, 800, 1000, 1200}, [](double x) { return 1.5 + 0.5 * x * x; },
                                [](double) { return 0.001; })));
    fit(1, 1, false, 2);
    fit(2, 2);
    ASSERT_TRUE(lime(form.Panel28) && lime(form.Panel29));
    form.JvEdit1->setText(QStringLiteral("CURVE"));
    MenuItemsStandIn menus;
    form.applyMainMenuRules(menus.items);
    EXPECT_TRUE(form.Button14->isEnabled());
    EXPECT_TRUE(form.Button12->isEnabled());

    form.JvEdit3->setValue(100000); // 100 um: 1.5 + 0.5 x^2 leaves [0, 100]
    form.Button14Click();
    EXPECT_TRUE(red(form.Panel28) && red(form.Panel30));
    EXPECT_TRUE(lime(form.Panel29));
    form.applyMainMenuRules(menus.items);
    EXPECT_FALSE(form.Button14->isEnabled());
    EXPECT_FALSE(form.Button17->isEnabled());
    EXPECT_TRUE(menus.items.MASU_Data->isVisible());
    EXPECT_FALSE(menus.items.Export1->isVisible());
}

TEST_F(TFrmMASUTest, TheRulesFollowTheRangeEditsAndTheTableSize)
{
    MenuItemsStandIn menus;
    form.applyMainMenuRules(menus.items);
    EXPECT_FALSE(form.Button12->isEnabled()); // no rows
    ASSERT_TRUE(import("three.txt", "400 1.5 0\n500 1.5 0\n600 1.5 0\n"));
    form.applyMainMenuRules(menus.items);
    EXPECT_FALSE(form.Button12->isEnabled()); // no quantity chosen yet
    form.Button9Click();
    form.applyMainMenuRules(menus.items);
    EXPECT_TRUE(form.Button12->isEnabled());
    // A typed range marks the models for resampling; the rule then keeps Save off.
    form.JvEdit2->setValue(450);
    EXPECT_TRUE(form.state.MaSuReplotNeeded);
}

// The working table typed at a desktop keyboard (on the X server run, through the server).
class MaterialManagerOnDesktop : public TFrmMASUTest
{
protected:
    // Shows the window and clicks "+"; false when the platform gives the window no focus.
    bool startNewRow()
    {
        if (!desktop::showActive(form))
            return false;
        QWidget* insert = form.DBNavigator1->widgetForAction(form.navigatorButtons[4]);
        if (insert == nullptr)
            return false;
        QTest::mouseClick(insert, Qt::LeftButton, {}, insert->rect().center());
        QCoreApplication::processEvents();
        return true;
    }
    // Types a value and leaves its cell with Tab or Enter.
    static void type(const QString& text, bool enter)
    {
        desktop::type(text);
        enter ? desktop::enter() : desktop::tab();
    }
    void dropOpenEditor()
    {
        desktop::escape();
        form.hide();
    }
};

// Ten rows typed into the working table: "+", then the wavelength, n and k, each followed by
// Tab or Enter, which post the value and open the next cell. Every typed value stays.
TEST_F(MaterialManagerOnDesktop, TenRowsTypedWithTabAndEnterKeepEveryValue)
{
    if (!desktop::showActive(form))
        GTEST_SKIP() << "the platform gives the window no focus";
    QtMessageLog warnings;
    QWidget* insert = form.DBNavigator1->widgetForAction(form.navigatorButtons[4]);
    ASSERT_NE(insert, nullptr);
    // Entered from the longest wavelength down, so that each new row sorts to the top.
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(insert, Qt::LeftButton, {}, insert->rect().center());
        QCoreApplication::processEvents();
        const bool enter = i % 2 == 1;
        type(QString::number(900 - 50 * i), enter);
        type(QString::number((140 + i) / 100.0, 'f', 2), enter);
        type(QString::number((i + 1) / 1000.0, 'f', 3), enter);
    }

    EXPECT_TRUE(messages.texts().empty());
    ASSERT_EQ(form.table().rowCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const NKRow& row = form.table().rows()[static_cast<std::size_t>(9 - i)];
        EXPECT_DOUBLE_EQ(row.lambdaNm, 900 - 50 * i);
        EXPECT_EQ(row.n, (140 + i) / 100.0);
        EXPECT_EQ(row.k, (i + 1) / 1000.0);
    }
    // The keyboard stays in the grid, the other windows stay behind.
    EXPECT_TRUE(form.DBGrid1->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == form.DBGrid1);
    // The editor left open on the next cell is dropped before the window goes.
    dropOpenEditor();
    // The platform may note other things; no editor is committed or closed out of turn.
    for (const QString& message : QtMessageLog::messages())
        EXPECT_FALSE(message.contains("editor")) << message.toStdString();
}

// After one "+", rows are typed one after the other: Tab or Enter past a new row's k starts the
// next row, wherever the row sorted to, and no typed row overwrites another.
TEST_F(MaterialManagerOnDesktop, RowsTypedAfterOnePlusFollowEachOther)
{
    if (!startNewRow())
        GTEST_SKIP() << "the platform gives the window no focus";
    const struct
    {
        const char* lambda;
        const char* n;
        const char* k;
        bool enter;
    } rows[] = {{"400", "1.38", "0", true},
                {"450", "1.39", "0.001", false},
                {"350", "1.37", "0", true},
                {"500", "1.4", "0", true}};
    for (const auto& row : rows) {
        type(QString::fromLatin1(row.lambda), false);
        type(QString::fromLatin1(row.n), false);
        type(QString::fromLatin1(row.k), row.enter);
    }
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(lambdas(), (std::vector<double>{350, 400, 450, 500}));
    ASSERT_EQ(form.table().rowCount(), 4);
    EXPECT_EQ(form.table().rows()[0].n, 1.37);
    EXPECT_EQ(form.table().rows()[1].n, 1.38);
    EXPECT_EQ(form.table().rows()[2].n, 1.39);
    EXPECT_EQ(form.table().rows()[2].k, 0.001);
    EXPECT_EQ(form.table().rows()[3].n, 1.4);
    dropOpenEditor();

    // Closing asks before the typed rows are dropped; No keeps the window and its rows.
    messages.queueAnswer(MessageAnswer::No);
    EXPECT_FALSE(form.close());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "The n,k table holds changes that were not saved. Do you want to close "
                                   "the window and discard them?");
    EXPECT_EQ(form.table().rowCount(), 4);
    messages.queueAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(form.FormCloseQuery());
}

// The new row that the last Enter opened is left empty with a click elsewhere in the window: no
// complaint of a row without a wavelength, and the typed rows stay.
TEST_F(MaterialManagerOnDesktop, EmptyNewRowLeftWithAClickIsNoFault)
{
    if (!startNewRow())
        GTEST_SKIP() << "the platform gives the window no focus";
    for (const char* lambda : {"400", "550", "700"}) {
        type(QString::fromLatin1(lambda), false);
        type(QStringLiteral("1.38"), false);
        type(QStringLiteral("0"), true);
    }
    ASSERT_EQ(form.table().rowCount(), 3);
    QTest::mouseClick(form.JvEdit1, Qt::LeftButton, {}, form.JvEdit1->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(lambdas(), (std::vector<double>{400, 550, 700}));
    form.hide();
}

// A typo in the n,k table, typed at the keyboard with the program's own message boxes (which take the
// focus from the cell editor): `abc` and Tab in a new row's wavelength gives one message naming the
// cell and what it takes; the entry is corrected in place; in an existing cell Escape puts the old
// value back; and the window closes with a refused entry still in its editor.
namespace {

// F2 opens the current cell's editor; its text is then replaced by what is typed.
void editCurrentCell()
{
    desktop::press("F2", Qt::Key_F2);
    desktop::press("ctrl+a", Qt::Key_A, Qt::ControlModifier);
}

void typoInTheTableIsOneMessageAndNeverATrap(TFrmMASU& form)
{
    RealMessageBoxes boxes;
    QTableView* grid = form.DBGrid1;
    const auto editing = [grid] {
        const QList<QLineEdit*> editors = grid->findChildren<QLineEdit*>();
        return std::any_of(editors.begin(), editors.end(), [](const QLineEdit* e) { return e->isVisible(); });
    };
    desktop::click(form.DBNavigator1->widgetForAction(form.navigatorButtons[4]));
    ASSERT_TRUE(editing());

    desktop::type(QStringLiteral("abc"));
    desktop::tab();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0],
              "Lambda [nm], row 1: \"abc\" is not a number. It takes a number from 1 to 100000.");
    EXPECT_TRUE(editing()); // the entry waits to be corrected
    desktop::type(QStringLiteral("500"));
    desktop::tab();
    desktop::type(QStringLiteral("1.5"));
    desktop::tab();
    desktop::type(QStringLiteral("0.01"));
    desktop::tab();
    EXPECT_EQ(boxes.texts().size(), 1u);
    ASSERT_EQ(form.table().rowCount(), 1);
    EXPECT_EQ(form.table().rows()[0], (NKRow{500, 1.5, 0.01}));
    // The next row came open; a typo there is dropped with Escape.
    desktop::type(QStringLiteral("abc"));
    desktop::tab();
    EXPECT_EQ(boxes.texts().size(), 2u);
    desktop::escape();
    EXPECT_FALSE(editing());

    // An existing cell: a value out of range, then Escape gives the old value back.
    const QModelIndex n = grid->model()->index(0, 1);
    desktop::click(grid->viewport(), grid->visualRect(n).center());
    editCurrentCell();
    desktop::type(QStringLiteral("120"));
    desktop::tab();
    ASSERT_EQ(boxes.texts().size(), 3u);
    EXPECT_EQ(boxes.texts()[2],
              "Refr. Index, row 1: 120 is outside the allowed range. It takes a number from 0 to 100.");
    desktop::escape();
    EXPECT_FALSE(editing());
    EXPECT_EQ(form.table().rows()[0], (NKRow{500, 1.5, 0.01}));
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "1.50000");

    // A refused entry left in its editor keeps nobody: the window asks about the unsaved table
    // once and closes.
    desktop::click(grid->viewport(), grid->visualRect(grid->model()->index(0, 2)).center());
    editCurrentCell();
    desktop::type(QStringLiteral("x"));
    boxes.queueAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(form.close());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.texts().size(), 4u);
    EXPECT_TRUE(boxes.texts()[3].startsWith("The n,k table holds changes that were not saved."));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.table().rows()[0], (NKRow{500, 1.5, 0.01}));
}

} // namespace

TEST_F(TFrmMASUTest, ATypoInTheTableIsOneMessageAndNeverATrap)
{
    if (!desktop::showActive(form))
        GTEST_SKIP() << "the platform gives the window no focus";
    typoInTheTableIsOneMessageAndNeverATrap(form);
}

TEST_F(MaterialManagerOnDesktop, ATypoInTheTableIsOneMessageAndNeverATrap)
{
    if (!desktop::showActive(form))
        GTEST_SKIP() << "the platform gives the window no focus";
    typoInTheTableIsOneMessageAndNeverATrap(form);
}

TEST_F(TFrmMASUTest, AnEditedSummaryIsNotDiscardedWithoutAQuestion)
{
    RichTextActions& actions = RichTextActions::instance();
    const auto previous = actions.askSave;
    std::vector<QString> asked;
    int answer = QMessageBox::Cancel;
    actions.askSave = [&](QWidget*, const QString& name) {
        asked.push_back(name);
        return answer;
    };
    EXPECT_TRUE(form.FormCloseQuery()); // an empty summary closes without a question
    QTest::keyClicks(form.RichViewEdit1, "Notes on the fit");
    EXPECT_FALSE(form.FormCloseQuery()); // Cancel keeps the window
    answer = QMessageBox::Discard;
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(form.RichViewEdit1->toPlainText(), "Notes on the fit");
    actions.askSave = previous;
}

TEST_F(TFrmMASUTest, InsertIsRefusedAtFiveHundredRows)
{
    std::string text;
    for (int i = 1; i <= 500; ++i)
        text += std::to_string(300 + i) + " 1.5 0\n";
    ASSERT_TRUE(import("full.txt", text));
    form.navigatorButtons[4]->trigger();
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_TRUE(messages.texts().back().contains(QStringLiteral("500")));
    EXPECT_EQ(form.DBGrid1->model()->rowCount(), 500);
}

TEST_F(TFrmMASUTest, LinearModelShowsNoSheetsAndTargetRightsFollowTheQuantity)
{
    ASSERT_TRUE(import("three.txt", "400 1.5 0.01\n500 1.45 0.008\n600 1.42 0.006\n"));
    fit(1, 2);
    EXPECT_EQ(form.Panel20->text(), "1.000000");
    EXPECT_TRUE(form.F1Book1View->isHidden());
    EXPECT_TRUE(tabShown(TFrmMASU::NPage));
    const std::vector<NKRow> plot = form.table().readPlot();
    ASSERT_EQ(plot.size(), 1001u);
    EXPECT_NEAR(plot[500].n, 1.45, 1e-12); // the table point at 500 nm
    // k target: wavelengths and n read-only, no insert or delete.
    form.Button10Click();
    const QAbstractItemModel* model = form.DBGrid1->model();
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(form.navigatorButtons[4]->isVisible());
    // Pressing [ k ] again changes nothing.
    form.Button10Click();
    EXPECT_EQ(form.state.RegressionTarget, 2);
}

} // namespace
