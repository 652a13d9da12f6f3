// The run sheet window's Options pages, the extremes of the OM Signal Analysis results and the
// pre-save test.
#include "common/Progress.h"
#include "common/ScopeExit.h"
#include "plant/RunSheetSignalExtremes.h"
#include "plant/model/MonitorSimulation.h"
#include "plant/RunSheetPageDelegate.h"
#include "plant/model/RunSheetRules.h"
#include "plant/TFrmRUNSH.h"
#include "ui/TFrmTSV.h"
#include "ui/TFrmTestRS.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/ModalDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The row helper creates each button and stores it in the member passed by reference, so the
// connections at the end must come after the four row calls.
QWidget* TFrmRUNSH::buildDefaultSettingsPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Applies to All Layers"), page);
    auto* grid = new QGridLayout(group);
    const auto row = [group, grid](int at, const QString& text, QPushButton*& button) {
        grid->addWidget(new QLabel(text, group), at, 0);
        button = new QPushButton(QStringLiteral("Set"), group);
        grid->addWidget(button, at, 1);
    };
    row(0, QStringLiteral("Set Crystal Change to 'No'"), JvXPB14);
    row(1, QStringLiteral("Set Crucible Position to 1"), JvXPB15);
    row(2, QStringLiteral("Set E-Gun Sweep Pattern to 1"), JvXPB16);
    row(3, QStringLiteral("Set IAD Power to 1"), JvXPB23);
    l->addWidget(group);
    // Off: the charts are drawn once per layer; on: every tenth point as well.
    CheckBox2 = new QCheckBox(QStringLiteral("Enable Continuous Plotting"), page);
    CheckBox2->setChecked(false);
    l->addWidget(CheckBox2);
    l->addStretch(1);
    connect(JvXPB14, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB14Click);
    connect(JvXPB15, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB15Click);
    connect(JvXPB16, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB16Click);
    connect(JvXPB23, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB23Click);
    return page;
}

// The three factors are shown in plain labels, so they can't be typed over here. They read "0.0"
// until showOpenedRunSheet writes the values of the opened sheet into JvGHP1 to JvGHP3.
QWidget* TFrmRUNSH::buildScalingFactorsPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Scaling Factors"), page);
    auto* grid = new QGridLayout(group);
    const auto row = [group, grid](int at, const QString& name, const QString& explanation, QLabel*& value) {
        auto* label = new QLabel(name, group);
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
        grid->addWidget(label, at, 0);
        value = new QLabel(QStringLiteral("0.0"), group);
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(60);
        value->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid gray; }"));
        grid->addWidget(value, at, 1);
        auto* note = new QLabel(explanation, group);
        note->setWordWrap(true);
        grid->addWidget(note, at, 2);
    };
    // For example, a product CWL of 500 and a witness CWL of 490 give 100 * 10 / 500 = 2.0. The
    // formulas are explanatory text; this page calculates nothing.
    row(0, QStringLiteral("Offset [%]"), QStringLiteral("100 * (Product[CWL] - Witness[CWL]) / Product[CWL]"),
        JvGHP1);
    row(1, QStringLiteral("Shift [%]"), QStringLiteral("100 * (MeasWtn[CWL] - Witness[CWL]) / MeasWtn[CWL]"),
        JvGHP2);
    row(2, QStringLiteral("P-Shift [%]"),
        QStringLiteral("Preferred Shift of Witness[CWL] due to Process Uncertainty"), JvGHP3);
    // The explanations take the spare width, so the names and values keep their size when the
    // window grows.
    grid->setColumnStretch(2, 1);
    l->addWidget(group);
    auto* fixed = new QLabel(QStringLiteral("The scaling factors are set when the Run Sheet is opened and "
                                            "are saved with it."),
                             page);
    fixed->setWordWrap(true);
    l->addWidget(fixed);
    l->addStretch(1);
    return page;
}

// Needs the grid behind view(4) to exist already. Header sections count from 0 and sheet columns
// from 1, so a click on section 4 arrives as column 5.
void TFrmRUNSH::connectPageExtras()
{
    GridSheetView* signal = view(4);
    signal->horizontalHeader()->setSectionsClickable(true);
    connect(signal->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { F1Book4HeaderClick(section + 1); });
}

namespace {

// One grid's layout. The widths are listed by position, while the formats name their column by its
// number from 1, so a format can skip columns: {3, "0.00"} touches the third column alone.
struct PageColumns
{
    int grid;
    std::vector<int> widths;                        // pixels of columns 1, 2, ...
    std::vector<std::pair<int, const char*>> formats; // column, number pattern
};

// The pages' fixed column widths: a 32-pixel row heading, then the columns side by side so that
// the "<" and ">" cells and the typed columns lie where the grids' click ranges expect them.
const PageColumns kPageColumns[] = {
    {1, {85, 24, 62, 80, 30, 17, 54, 17, 55, 67, 67}, {{3, "0.00"}, {7, "0.0"}, {9, "0.0000"}}},
    {3, {85, 24, 45, 67, 67, 66, 66, 66, 69}, {{3, "0"}, {6, "0.00"}, {7, "0.00"}, {8, "0.00"}}},
    {4,
     {85, 24, 75, 74, 61, 49, 63, 63, 63},
     {{3, "0.00"}, {4, "0.0"}, {6, "0.00"}, {7, "0.00"}, {8, "0.00"}, {9, "0.00"}}},
    {5, {85, 24, 50, 59, 90, 59, 47, 47, 47, 47}, {{3, "0.0"}, {5, "0.00"}, {7, "0"}, {8, "0"}, {9, "0"}, {10, "0"}}},
    {6, {85, 24, 62, 80, 44, 42, 50, 51, 50, 34, 33}, {{3, "0.00"}, {7, "0.0"}, {8, "0.0E-0"}, {9, "0.0"}}},
    {7, {85, 24, 85, 45, 80, 46, 41, 44, 54, 51}, {{4, "0.0"}}},
    {8, {85, 24, 85, 45, 80, 46, 41, 44, 54, 51}, {{4, "0.0"}}},
};

} // namespace

// Gives each listed grid its row heading, column widths, number patterns and border colour. The
// colour is padded to six hexadecimal digits, because a shorter one would not be a valid style
// sheet colour: 0x00FF00 is written as 00ff00.
void TFrmRUNSH::applyPageColumns()
{
    for (const PageColumns& page : kPageColumns) {
        GridSheetView* v = view(page.grid);
        v->verticalHeader()->setFixedWidth(32);
        // The widths are copied into the lambda because it runs again on later refreshes. Widths
        // beyond the grid's present column count are skipped: with 9 columns, a list of 11 widths
        // sets the first 9. List position 0 goes to view column 0, which is sheet column 1.
        const auto setWidths = [v, widths = page.widths] {
            for (std::size_t c = 0; c < widths.size() && static_cast<int>(c) < v->model()->columnCount(); ++c)
                v->setColumnWidth(static_cast<int>(c), widths[c]);
        };
        setWidths();
        // A grid that changes size starts its columns over: the widths follow.
        connect(v->model(), &GridSheetModel::refreshed, v, setWidths);
        // A view with some other delegate still gets its widths and borders, but no number
        // patterns.
        if (auto* delegate = dynamic_cast<RunSheetPageDelegate*>(v->itemDelegate()))
            for (const auto& [col, pattern] : page.formats)
                delegate->setColumnFormat(col, pattern);
        // Cell borders in the even rows' band colour.
        v->setStyleSheet(QStringLiteral("QTableView { gridline-color: #%1; }")
                             .arg(kRunSheetBandEvenFill, 6, 16, QLatin1Char('0')));
    }
}

// Rows and columns count from 1; a smaller number means there is no cell to mark and is ignored,
// as is a grid without a view.
void TFrmRUNSH::markBusyCell(int grid, int row, int col, bool busy)
{
    GridSheetView* v = view(grid);
    if (v == nullptr || row < 1 || col < 1)
        return;
    // Green while busy; without a fill of its own the cell shows its band again.
    GridSheet::CellStyle style = v->sheet().cellStyle(row, col);
    // The present style is read, changed in its fill and written back, so the cell's other style
    // settings survive both marking and unmarking. Only this one cell is then refreshed.
    style.hasFillColor = busy;
    style.fillColor = busy ? kRunSheetBusyCellFill : 0;
    v->sheet().setCellStyle(row, col, style);
    v->model()->refreshCells(row, col, row, col);
}

// Shows the extremes of one result column. Clicks on headers outside the result range do nothing,
// and neither does a column that has no text in any layer row, since there would be nothing to
// compare.
void TFrmRUNSH::F1Book4HeaderClick(int col)
{
    if (col < SignalCol::FirstResult || col > SignalCol::LastResult)
        return;
    bool any = false;
    // Rows count from 1 up to and including the layer count, and the search stops at the first
    // filled cell. With no layers the loop doesn't run and the click is ignored.
    for (int r = 1; r <= m.layerCount() && !any; ++r)
        any = !m.F1Book4.text(r, col).empty();
    if (!any)
        return;
    // The window lengths are taken as text from the edit fields, so the dialog works with what
    // they show at the moment of the click.
    const std::array<std::string, 3> windows{JvEdit40->text().toStdString(), JvEdit41->text().toStdString(),
                                             JvEdit42->text().toStdString()};
    TFrmTSV& dialog = TFrmTSV::instance();
    dialog.ShowSignalVariationExtremes(showSignalVariationExtremes(m, col, windows));
    runModalCentred(dialog);
}

// Like the three handlers after it, this changes the model first and then redraws from it; without
// refreshAll the pages would go on showing the old settings.
void TFrmRUNSH::JvXPB14Click()
{
    setAllCrystalChangesNo(m);
    refreshAll();
}

void TFrmRUNSH::JvXPB15Click()
{
    setAllPocketsToOne(m);
    refreshAll();
}

void TFrmRUNSH::JvXPB16Click()
{
    setAllSweepPatternsToOne(m);
    refreshAll();
}

void TFrmRUNSH::JvXPB23Click()
{
    setAllIADPowersToOne(m);
    refreshAll();
}

// Simulates the layers against the minimum quarter-wave count and returns the outcome to the
// caller, which has to decide about the saving itself. The window is disabled meanwhile, so the
// user can't edit the model that the simulation is reading.
RunSheetTestResult TFrmRUNSH::runPreSaveTest()
{
    // The test computes every layer on the Basic Setup page with the Plot tab in front.
    showPage(QStringLiteral("Basic Setup"));
    // QTabWidget signals only a real change of tab, so the page handler is called directly in case
    // the Plot tab was already in front.
    PageControl1->setCurrentWidget(TabSheet1);
    PageControl1Change();
    // The grids stay untouched while the test turns the event loop.
    PreSaveTestRunning = true;
    setEnabled(false);
    // Restores the flag and the window on leaving the function, also when the test throws;
    // otherwise the window would stay locked.
    const ScopeExit done([this] {
        PreSaveTestRunning = false;
        setEnabled(true);
    });
    // The host may supply its own limit; without one, 0.4 quarter waves applies.
    const double minimumQuarterWaves = host.minimumQuarterWaves ? host.minimumQuarterWaves() : 0.4;
    TFrmTestRS& dialog = TFrmTestRS::instance();
    // The lambda captures locals by reference, which works because runTest hands back the finished
    // result before they go out of scope.
    const auto test = [&](Progress& run) {
        MonitorSimulation simulation(m, materials());
        simulation.progress = [&](const MonitorProgress& p) {
            // Other stages are passed over completely: they neither update the dialog nor poll the
            // run.
            if (p.stage != MonitorProgress::Stage::Sample)
                return;
            dialog.showSample(p.row, p.qwot, p.signal, p.turningPoints);
            run.poll();
        };
        return simulation.runQuarterWaveTest(minimumQuarterWaves, &run);
    };
    const RunSheetTestResult result =
        dialog.runTest(QStringLiteral("Test the Run Sheet Before Saving the File"), test, this);
    refreshAll();
    return result;
}

// Uses the same shared dialog as runPreSaveTest.
void TFrmRUNSH::showTestRefusal(const std::string& message)
{
    TFrmTestRS::instance().showRefusal(QString::fromStdString(message));
}
