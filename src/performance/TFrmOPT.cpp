/*
 * Runs the window that fits a design's layer thicknesses to a list of targets and draws the
 * spectrum as the fit proceeds. Creation and activation take limits and values from a design
 * window. Start and Resume go through beginRun to Optimization, where the fit runs inside the call
 * and reports through the Observer, until endRun leaves a result waiting. Yes or No settles it,
 * and backToIdle unlocks the window. m_state and the enabled buttons together decide which step is
 * open, so they have to change together. Design state, target list and the fit's numeric state are
 * reached through free functions, not owned here.
 */
#include "performance/TFrmOPT.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "common/ScopeExit.h"
#include "common/TableDatabase.h"
#include "core/numerics/NumericState.h"
#include "core/numerics/Regression.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "common/DataFolders.h"
#include "performance/OptimizationReport.h"
#include "performance/OptimizationStatus.h"
#include "performance/TargetGeneratorPanel.h"
#include "performance/TargetGrid.h"
#include "performance/TargetList.h"
#include "ui/ChartZoom.h"
#include "ui/ChildRegistry.h"
#include "ui/DatabaseEngineError.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PlotChartLook.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/ProgressAdapter.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"
#include "ui/HelpViewer.h"
#include "ui/MainMenuItems.h"
#include "ui/RichTextActions.h"
#include "performance/TFrmPLOT.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QFileInfo>
#include <QTimer>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr int kOptWindowWidth = 980;
constexpr int kOptWindowHeight = 644;

const char* kWhileWaiting =
    "You are currently optimizing the design. You need to press under the ' Retain New Thickness ' either "
    "' Yes ' button and accept the new thickness, or ' No ' button and retain the original thickness.";
// The window's own close names its button as captioned; the design window's close says it in
// capitals.
const char* kWhileRunning =
    "You are currently optimizing the design. You need to press the ' Pause ' button in order to "
    "temporarily stop the optimization process, and then press under the ' Retain New Thickness ' either "
    "' Yes ' button and accept the new thickness, or ' No ' button and retain the original thickness.";
const char* kDesignWhileRunning =
    "You are currently optimizing the design. You need to press the ' PAUSE ' button in order to "
    "temporarily stop the optimization process, and then press under the ' Retain New Thickness ' either "
    "' Yes ' button and accept the new thickness, or ' No ' button and retain the original thickness.";

// The window whose session the optimization copy's hooks refer to (cleared when it closes).
TFrmOPT* g_connectedWindow = nullptr;

// The first side's layers as the chart's curves depend on them: material, n, k and the three
// thicknesses of every row up to the last one with a material.
std::string layerStackKey(const DesignWindowInterface& design)
{
    // Without a grid the key is empty, the same as for a stack with no used row.
    const GridSheet* grid = design.firstSideLayerGrid();
    if (grid == nullptr)
        return {};
    // A row becomes its material, five numbers set apart by bars, and a line end. Keys are
    // compared for equality only, so a changed material or number in one row is enough to make the
    // drawn curves count as outdated.
    std::string key;
    const int last = grid->lastUsedRow(2);
    for (int row = 1; row <= last; ++row) {
        key += grid->text(row, 2);
        for (int col = 3; col <= 7; ++col)
            key += '|' + formatNumber(grid->number(row, col), "General");
        key += '\n';
    }
    return key;
}

QString fitCauseText(FitCause cause)
{
    // The switch has no default, so a compiler can warn when a new cause is added. None leaves the
    // switch and gets the general sentence at the end.
    switch (cause) {
    case FitCause::SingularMatrix:
        return QStringLiteral("the normal equations are singular");
    case FitCause::SvdNoConvergence:
        return QStringLiteral("the singular value decomposition did not converge");
    case FitCause::DampingLimit:
        return QStringLiteral("the damping factor exceeded its limit");
    case FitCause::IterationLimit:
        return QStringLiteral("the iteration limit was reached");
    case FitCause::LineSearchExhausted:
        return QStringLiteral("a line search used up its steps");
    case FitCause::NotPositiveDefinite:
        return QStringLiteral("a covariance matrix is not positive definite");
    case FitCause::None:
        break;
    }
    return QStringLiteral("the minimizer did not converge");
}

// The Simplex and BFGS of the optimization copy report success however they end; the iteration
// counter they leave tells whether they stopped at the limit (the rule of each one's own code).
bool reachedIterationLimit(const NumericState& copy, int maxIter)
{
    // With a limit of 1000, method 2 counts as stopped when its counter stands at 1000; the other
    // method must have gone past it, to 1001.
    return GetFitMethod(copy) == 2 ? copy.nextIteration >= maxIter : copy.nextIteration > maxIter;
}

// Draws the new-thickness cells of the variable layers green with a thin black frame.
class VariableLayerMark final : public QStyledItemDelegate
{
public:
    // Keeps a reference to the window's set, not a copy. A change to the set therefore shows at
    // the next paint, and the set has to outlive the delegate.
    VariableLayerMark(const std::set<int>& rows, QObject* parent) : QStyledItemDelegate(parent), m_rows(rows)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Model rows count from 0, the layer numbers in the set from 1.
        if (m_rows.count(index.row() + 1) != 0) {
            painter->fillRect(option.rect, QColor(0x57, 0xD8, 0x00));
            painter->setPen(Qt::black);
            // A one pixel pen draws past the right and bottom edge of its rectangle, so the frame
            // is drawn one pixel smaller to stay within the cell.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        // The base class paints last, so the number lies on top of the green fill.
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    const std::set<int>& m_rows;
};

// Wraps a LibraryMaterials in the MaterialLookup interface, so that materialsFactory can hand out
// one lookup per task. The callers here load an entry before they ask for its n and k or its
// range.
class ProgramLookup final : public MaterialLookup
{
public:
    ProgramLookup() : m_library(materialModel()) {}
    void load(Library library, const std::string& entryName) override { m_library.load(library, entryName); }
    void nkAt(double wavelengthUm, double& n, double& k) override { m_library.nkAt(wavelengthUm, n, k); }
    void validRangeNm(double& minNm, double& maxNm) override { m_library.validRangeNm(minNm, maxNm); }

private:
    LibraryMaterials m_library;
};

} // namespace

// What the fit shows in the window.
class TFrmOPT::Observer final : public OptimizationObserver
{
public:
    explicit Observer(TFrmOPT& w) : m_w(w) {}
    // Without a registry there are no sibling windows, so the window counts as being on top.
    bool windowOnTop() override { return m_w.m_registry == nullptr || m_w.m_registry->topChild() == &m_w; }
    // The change is relative to the start: 100 nm to 110 nm gives 10 %. A start of zero has no
    // such ratio and leaves the cell alone. The view is not refreshed here; the flag gathers the
    // updates of several layers into one refresh in processMessages.
    void layerThickness(int layer, double start, double current) override
    {
        m_w.F1Book1.setNumber(layer, 4, start);
        m_w.F1Book1.setNumber(layer, 5, current);
        if (start != 0.0)
            m_w.F1Book1.setNumber(layer, 6, (current - start) / start * 100.0);
        m_gridChanged = true;
    }
    void iterationDone(int iteration, double merit) override
    {
        m_w.StatusBar1->showMessage(QString::fromStdString(optimizationStatusText(iteration, merit)));
        // Clamped because a progress bar ignores a value outside its range and would stay where it
        // was.
        m_w.ProgressBar1->setValue(std::clamp(iteration, 0, m_w.ProgressBar1->maximum()));
        m_w.StatusBar3->setText(QString::number(iteration));
    }
    void redrawChart() override { m_w.OptimizationPlot(); }
    // The grid shows the new thicknesses before the run's progress repaints the window.
    void processMessages() override
    {
        if (m_gridChanged) {
            m_w.F1Book1View->refresh();
            m_gridChanged = false;
        }
    }

private:
    TFrmOPT& m_w;
    bool m_gridChanged = false;
};

TFrmOPT::TFrmOPT(QWidget* parent)
    : MdiChild(ChildKind::Optimization, parent), F1Book1(16, 6),
      m_observer(std::make_unique<Observer>(*this)), m_session(std::make_unique<OptimizationSession>())
{
    m_registry = ChildRegistry::current();
    // Returns a new lookup at each call, so the limit check and a run do not share a loaded entry.
    materialsFactory = [] { return std::unique_ptr<MaterialLookup>(std::make_unique<ProgramLookup>()); };
    // The session gets a plain pointer; the window keeps ownership of the observer.
    m_session->observer = m_observer.get();
    setWindowTitle(m_registry != nullptr && !m_registry->PendingChildCaption.isEmpty()
                       ? m_registry->PendingChildCaption
                       : QStringLiteral("OPT"));
    setFixedSize(kOptWindowWidth, kOptWindowHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    buildSummaryToolBar();
    root->addWidget(ToolBar1);

    auto* bar = new QToolBar(QStringLiteral("Formatting"), this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolButton31 = bar->addAction(QStringLiteral("Design"));
    ToolButton18 = bar->addAction(QStringLiteral("Start"));
    ToolButton20 = bar->addAction(QStringLiteral("Pause"));
    ToolButton22 = bar->addAction(QStringLiteral("Resume"));
    OptAlgoBox = new QComboBox(bar);
    OptAlgoBox->addItems({QStringLiteral("  Simplex"), QStringLiteral("  BFGS")});
    bar->addWidget(OptAlgoBox);
    HelpOpt = bar->addAction(QStringLiteral("Help"));
    HelpOpt->setToolTip(QStringLiteral("Help on the optimization window"));
    root->addWidget(bar);

    // Parameter area: generator, plot panel, commands, Retain New Thickness.
    auto* params = new QHBoxLayout;
    Panel45 = new TargetGeneratorPanel(this);
    params->addWidget(Panel45);
    // The generator panel owns these buttons; the window merely keeps pointers to them.
    JvXPButton3 = Panel45->JvXPButton3;
    JvXPButton4 = Panel45->JvXPButton4;
    JvXPButton5 = Panel45->JvXPButton5;

    auto* plotBox = new QGroupBox(QStringLiteral("Plot"), this);
    auto* plotGrid = new QGridLayout(plotBox);
    // The wavelength ranges given here are the widest possible. applyLambdaLimits narrows them to
    // what the design's materials cover.
    JvEdit10 = new TargetNumberEdit(2, 99999, 2, 400, plotBox);
    JvEdit11 = new TargetNumberEdit(2, 99999, 2, 700, plotBox);
    JvEdit12 = new TargetNumberEdit(-10, 99.999, 3, 0, plotBox);
    JvEdit13 = new TargetNumberEdit(0.001, 110, 3, 100, plotBox);
    JvEdit10->setFieldName(QStringLiteral("Plot Lambda [nm] Minimum"));
    JvEdit11->setFieldName(QStringLiteral("Plot Lambda [nm] Maximum"));
    JvEdit12->setFieldName(QStringLiteral("Plot Minimum"));
    JvEdit13->setFieldName(QStringLiteral("Plot Maximum"));
    JvXPButton2 = new QPushButton(QStringLiteral("Refle. [%]"), plotBox);
    plotGrid->addWidget(new QLabel(QStringLiteral("Lambda [nm]"), plotBox), 0, 0);
    plotGrid->addWidget(new QLabel(QStringLiteral("Minimum"), plotBox), 1, 0);
    plotGrid->addWidget(new QLabel(QStringLiteral("Maximum"), plotBox), 2, 0);
    plotGrid->addWidget(JvEdit10, 1, 1);
    plotGrid->addWidget(JvEdit11, 2, 1);
    plotGrid->addWidget(JvXPButton2, 0, 2);
    plotGrid->addWidget(JvEdit12, 1, 2);
    plotGrid->addWidget(JvEdit13, 2, 2);
    params->addWidget(plotBox);

    auto* commands = new QGroupBox(this);
    auto* cmd = new QGridLayout(commands);
    JvEdit14 = new TargetNumberEdit(1, 25000, 0, 1000, commands);
    JvEdit14->setFieldName(QStringLiteral("Iteration Count"));
    // Room for six digits plus a margin, one digit more than the largest count of 25000.
    JvEdit14->setMinimumWidth(JvEdit14->fontMetrics().horizontalAdvance(QStringLiteral("250000")) + 16);
    m_countLabel = new QLabel(QStringLiteral("0"), commands);
    ProgressBar1 = new QProgressBar(commands);
    ProgressBar1->setTextVisible(false);
    StatusBar3 = new QLabel(commands);
    StatusBar3->setAutoFillBackground(true);
    StatusBar3->setMinimumWidth(120);
    cmd->addWidget(new QLabel(QStringLiteral("Targets"), commands), 0, 0);
    cmd->addWidget(m_countLabel, 0, 1);
    cmd->addWidget(new QLabel(QStringLiteral("Iteration Count"), commands), 1, 0);
    cmd->addWidget(JvEdit14, 1, 1);
    cmd->addWidget(ProgressBar1, 2, 0, 1, 2);
    cmd->addWidget(StatusBar3, 3, 0, 1, 2);
    params->addWidget(commands);

    auto* retain = new QGroupBox(this);
    auto* retainLayout = new QGridLayout(retain);
    JvGradientHeaderPanel1 = new QLabel(QStringLiteral("Retain New Thickness"), retain);
    JvGradientHeaderPanel1->setAlignment(Qt::AlignCenter);
    JvGradientHeaderPanel1->setAutoFillBackground(true);
    JvXPButton6 = new QPushButton(QStringLiteral("Yes"), retain);
    JvXPButton1 = new QPushButton(QStringLiteral("No"), retain);
    retainLayout->addWidget(JvGradientHeaderPanel1, 0, 0, 1, 2);
    retainLayout->addWidget(JvXPButton6, 1, 0);
    retainLayout->addWidget(JvXPButton1, 1, 1);
    params->addWidget(retain);
    root->addLayout(params);

    // Target grid left, pages right.
    auto* body = new QHBoxLayout;
    DBGrid1 = new TargetGridView(this);
    DBGrid1->setMinimumWidth(420);
    body->addWidget(DBGrid1, 4);
    PageControl1 = new QTabWidget(this);
    Chart1 = new QChart;
    Chart1->legend()->hide();
    auto* xAxis = new QValueAxis;
    xAxis->setTitleText(QStringLiteral("Wavelength (nm)"));
    xAxis->setLabelFormat(QStringLiteral("%.2f"));
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(QStringLiteral("Reflectance (%)"));
    yAxis->setLabelFormat(QStringLiteral("%.3f"));
    Chart1->addAxis(xAxis, Qt::AlignBottom);
    Chart1->addAxis(yAxis, Qt::AlignLeft);
    m_series = std::make_unique<OptimizationChartSeries>(Chart1);
    Chart1View = new QChartView(Chart1, PageControl1);
    Chart1View->setRenderHint(QPainter::Antialiasing);
    // A left drag zooms into a rectangle, a double click undoes the zoom.
    Chart1View->setRubberBand(QChartView::RectangleRubberBand);
    Chart1View->viewport()->installEventFilter(this);
    PageControl1->addTab(Chart1View, QStringLiteral("Plot"));
    // The wavelength in the headings of columns 2 and 3 is a placeholder: takeDesignValues writes
    // the design wavelength there before construction ends.
    static const char* headings[] = {"Material",
                                     "Refractive\r\nIndex @\r\n1064nm",
                                     "Extinction\r\nCoeff. @\r\n1064nm",
                                     "Old\r\nThickness\r\n[nm]",
                                     "New\r\nThickness\r\n[nm]",
                                     "Delta\r\n[%]"};
    for (int c = 1; c <= 6; ++c)
        F1Book1.setColHeading(c, headings[c - 1]);
    // Whole values in narrow columns: n and k to five decimals, thicknesses and changes to two.
    F1Book1.setNumberFormat({1, 2, F1Book1.maxRow(), 3}, "0.00000");
    F1Book1.setNumberFormat({1, 4, F1Book1.maxRow(), 6}, "0.00");
    // The six columns fit the page without scrolling (widths in characters).
    F1Book1.setColWidth(1, 10);
    for (int c = 2; c <= 6; ++c)
        F1Book1.setColWidth(c, 9);
    F1Book1View = new GridSheetView(F1Book1, PageControl1);
    // Qt counts columns from 0, so 4 is sheet column 5, the new thickness. The set is still empty
    // here; fillResultsGrid fills it at the start of a run.
    F1Book1View->setItemDelegateForColumn(4, new VariableLayerMark(m_variableRows, F1Book1View));
    F1Book1View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PageControl1->addTab(F1Book1View, QStringLiteral("Design"));
    RichViewEdit1 = new QTextEdit(PageControl1);
    PageControl1->addTab(RichViewEdit1, QStringLiteral("Summary"));
    RichTextActions::attachEditorHandlers(*RichViewEdit1);
    // Connected after the three pages are in, so adding them triggers nothing. The Design page
    // grows with the published layer count but keeps at least 16 rows. The Summary page is built
    // anew at each visit, and its editor is bound so that the shared text commands act on it.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == F1Book1View) {
            F1Book1.setMaxRow(std::max(16, designState().LayerCount[1]));
            F1Book1View->refresh();
        } else if (PageControl1->widget(index) == RichViewEdit1) {
            showSummaryReport();
            RichTextActions::instance().BindEditorActions(RichViewEdit1);
        }
    });
    // This widget is not added as a tab, yet its edit is live: plotPointCount reads the number of
    // points from it.
    auto* options = new QWidget(PageControl1);
    auto* optionsLayout = new QHBoxLayout(options);
    JvEdit21 = new TargetNumberEdit(25, 250, 0, 100, options);
    JvEdit21->setFieldName(QStringLiteral("Number of Points in Plot"));
    optionsLayout->addWidget(new QLabel(QStringLiteral("Number of Points in Plot"), options));
    optionsLayout->addWidget(JvEdit21);
    optionsLayout->addStretch();
    options->hide(); // the hidden Options page
    body->addWidget(PageControl1, 5);
    root->addLayout(body, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);

    for (TargetNumberEdit* e : {JvEdit10, JvEdit11, JvEdit12, JvEdit13, JvEdit14, JvEdit21})
        e->setAlignment(Qt::AlignCenter);

    Timer1 = new FormTimer(
        100, [this] { Timer1Timer(); }, this);

    connect(ToolButton31, &QAction::triggered, this, [this] { ToolButton31Click(); });
    connect(ToolButton18, &QAction::triggered, this, [this] { ToolButton18Click(); });
    connect(ToolButton20, &QAction::triggered, this, [this] { ToolButton20Click(); });
    connect(ToolButton22, &QAction::triggered, this, [this] { ToolButton22Click(); });
    connect(JvXPButton6, &QPushButton::clicked, this, [this] { JvXPButton6Click(); });
    connect(JvXPButton1, &QPushButton::clicked, this, [this] { JvXPButton1Click(); });
    connect(JvXPButton2, &QPushButton::clicked, this, [this] { JvXPButton2Click(); });
    connect(OptAlgoBox, &QComboBox::activated, this, [this] { OptAlgoBoxChange(); });
    connect(HelpOpt, &QAction::triggered, this, [this] { HelpOptClick(); });
    // The saved value is read when the edit is left, not when the connection is made, so a refused
    // entry returns to the last accepted one.
    connect(JvEdit10, &TargetNumberEdit::left, this, [this] { leavePlotEdit(JvEdit10, m_saved[0]); });
    connect(JvEdit11, &TargetNumberEdit::left, this, [this] { leavePlotEdit(JvEdit11, m_saved[1]); });
    connect(JvEdit12, &TargetNumberEdit::left, this, [this] { leavePlotEdit(JvEdit12, m_saved[2]); });
    connect(JvEdit13, &TargetNumberEdit::left, this, [this] { leavePlotEdit(JvEdit13, m_saved[3]); });
    // The generator changes the list behind the grid's back, so the grid is reloaded before
    // markers and count follow. Changes made in the grid itself, handled below, need no reload.
    connect(Panel45, &TargetGeneratorPanel::targetsChanged, this, [this] {
        DBGrid1->reload();
        DBGrid1->goToFirstRow();
        redrawMarkers();
        showCount();
    });
    connect(DBGrid1, &TargetGridView::listChanged, this, [this] {
        redrawMarkers();
        showCount();
    });

    setUpKeyNavigation();

    // Creation: the limits, values and targets of the creating design (the topmost child).
    auto* design =
        m_registry != nullptr ? dynamic_cast<DesignWindowInterface*>(m_registry->topChild()) : nullptr;
    // The ranges of the wavelength edits are settled before the design's values are put into them.
    // Without a design, default inputs are used.
    if (design != nullptr)
        computeLambdaLimits(*design);
    applyLambdaLimits();
    const DesignWindowInterface::OptimizationInputs in =
        design != nullptr ? design->optimizationInputs() : DesignWindowInterface::OptimizationInputs{};
    // True makes it ask the topmost child for the method instead of searching for the linked
    // design.
    takeDesignValues(in, true);
    Panel45->setLambdaRange(in.lambdaMin, in.lambdaMax);
    JvEdit10->setValue(in.lambdaMin);
    JvEdit11->setValue(in.lambdaMax);
    JvEdit12->setValue(in.magnitudeMin);
    JvEdit13->setValue(in.magnitudeMax);
    // Read back from the edits rather than taken from the inputs, so the saved values are what the
    // edits really hold.
    m_saved[0] = JvEdit10->value();
    m_saved[1] = JvEdit11->value();
    m_saved[2] = JvEdit12->value();
    m_saved[3] = JvEdit13->value();
    setPlotMode(in.transmittance);
    designState().DesignAOI = 0.0;
    ToolButton18->setEnabled(true);
    ToolButton20->setEnabled(false);
    ToolButton22->setEnabled(false);
    setSaveThicknessEnabled(false);

    try {
        // The number stands for this window's own target table, where the shared list is parked
        // while another window is active. At 0 FormDeactivate parks nothing and FormClose has no
        // table to drop.
        m_tableNumber = claimWindowTargetTable();
        std::string warning;
        targetList().loadFromDesign(in.targets, &warning);
        targetList().writeOptData();
        // A warning does not stop the loading: the targets are already in the list and written
        // when it is shown.
        if (!warning.empty())
            showWarning(QString::fromStdString(warning), this);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    DBGrid1->reload();
    DBGrid1->goToFirstRow();
    Panel45->updateButtons();
    Chart1->setTitle(windowTitle());
    applyChartLook();
    axesUpdate();
    Disable_Tool_Buttons();
    redrawMarkers();
    showCount();

    if (design != nullptr) {
        // The design window can outlive this one. The guarded pointer turns null when this window
        // is deleted, and the two hooks then block nothing and close nothing.
        QPointer<TFrmOPT> self(this);
        design->optimizationCloseBlocker = [self] {
            return self ? self->closeBlocker(CloseAsker::Design) : QString();
        };
        design->closeLinkedOptimization = [self] {
            if (self)
                self->closeWindow();
        };
    }
}

TFrmOPT::~TFrmOPT()
{
    // Only the window connected last takes the hooks down. They refer to its session, which ends
    // with it; an older window closing later must leave a newer window's hooks in place.
    if (g_connectedWindow == this) {
        NumericState& copy = optimizationNumerics();
        copy.hooks = IterationHooks{};
        copy.externalModel = ExternalModel{};
        g_connectedWindow = nullptr;
    }
}

int TFrmOPT::plotPointCount() const
{
    // The count is made odd, which gives an even number of intervals: 100 becomes 101, and 101
    // stays.
    const int points = static_cast<int>(JvEdit21->value());
    return points % 2 == 0 ? points + 1 : points;
}

// Finds the design whose Edit3 equals this window's Edit1. The search runs at each call instead of
// keeping a pointer, so a design that has left the registry gives null, and callers have to test
// for it.
DesignWindowInterface* TFrmOPT::linkedDesign() const
{
    if (m_registry == nullptr)
        return nullptr;
    for (MdiChild* child : m_registry->children()) {
        auto* design = dynamic_cast<DesignWindowInterface*>(child);
        if (design != nullptr && child != this && design->Edit3 == Edit1)
            return design;
    }
    return nullptr;
}

// Intersects the valid wavelength ranges of the media and layer materials: 300 to 2000 nm and 400
// to 1800 nm leave 400 to 1800 nm. If no entry can be read, the limits stay as they were.
void TFrmOPT::computeLambdaLimits(DesignWindowInterface& design)
{
    const LibraryEntryUse use = design.libraryEntryUse();
    std::unique_ptr<MaterialLookup> lookup = materialsFactory();
    bool first = true;
    auto narrow = [&](MaterialLookup::Library library, const std::string& name) {
        if (name.empty())
            return;
        double lo = 0.0, hi = 0.0;
        try {
            lookup->load(library, name);
            lookup->validRangeNm(lo, hi);
        } catch (const std::exception&) {
            return; // the design reader has refused designs whose files are missing
        }
        // The first readable entry replaces the limits instead of narrowing them, so nothing of an
        // earlier design's range survives a second call.
        if (first) {
            OptLambdaLimitMin = lo;
            OptLambdaLimitMax = hi;
            first = false;
        } else {
            OptLambdaLimitMin = std::max(OptLambdaLimitMin, lo);
            OptLambdaLimitMax = std::min(OptLambdaLimitMax, hi);
        }
    };
    for (const std::string* medium : {&use.inputMedium, &use.substrate, &use.outputMedium})
        narrow(MaterialLookup::Library::Substrates, *medium);
    // Searches the names before position k and narrows only when the name is not among them. In a
    // stack A, B, A, B the third and fourth layers are skipped, which saves loading the same entry
    // again.
    for (const auto* side : {&use.firstSideLayers, &use.secondSideLayers})
        for (std::size_t k = 0; k < side->size(); ++k)
            if (std::find(side->begin(), side->begin() + static_cast<std::ptrdiff_t>(k), (*side)[k]) ==
                side->begin() + static_cast<std::ptrdiff_t>(k))
                narrow(MaterialLookup::Library::Materials, (*side)[k]);
}

// Cuts the material limits to the edits' own bounds: 0 to 120000 nm becomes 2 to 99999 nm. The
// plot edits and the target generator get the same range.
void TFrmOPT::applyLambdaLimits()
{
    const double lo = std::max(2.0, OptLambdaLimitMin);
    const double hi = std::min(99999.0, OptLambdaLimitMax);
    for (TargetNumberEdit* e : {JvEdit10, JvEdit11})
        e->setRange(lo, hi);
    Panel45->setLambdaLimits(lo, hi);
}

void TFrmOPT::takeDesignValues(const DesignWindowInterface::OptimizationInputs& in, bool first)
{
    // Rounded once and kept, so that the headings and the n and k that fillResultsGrid looks up
    // belong to the same wavelength: 1064.4 nm is both shown and evaluated as 1064 nm.
    m_designWavelength = std::round(in.designWavelengthNm);
    const std::string wl = formatFixed(m_designWavelength, 0);
    F1Book1.setColHeading(2, "Refractive\r\nIndex @\r\n" + wl + "nm");
    F1Book1.setColHeading(3, "Extinction\r\nCoeff. @\r\n" + wl + "nm");
    PageControl1->setTabText(
        0, QStringLiteral("Plot @ %1 deg").arg(QString::fromStdString(formatFixed(in.aoiDeg, 1))));
    if (DesignWindowInterface* design =
            first ? dynamic_cast<DesignWindowInterface*>(m_registry ? m_registry->topChild() : nullptr)
                  : linkedDesign()) {
        // An unknown method name leaves the box unchanged. Setting the index from code does not
        // emit activated, so nothing is written back to the design.
        const QString method = design->optimizationMethod();
        if (method == QStringLiteral("Simplex"))
            OptAlgoBox->setCurrentIndex(0);
        else if (method == QStringLiteral("BFGS"))
            OptAlgoBox->setCurrentIndex(1);
    }
    F1Book1View->refresh();
}

// m_rtPlot is the flag the target markers and the next curve go by. Curves already drawn are not
// redrawn here.
void TFrmOPT::setPlotMode(bool transmittance)
{
    m_rtPlot = transmittance ? QStringLiteral("1") : QStringLiteral("0");
    JvXPButton2->setText(transmittance ? QStringLiteral("Trans. [%]") : QStringLiteral("Refle. [%]"));
    for (QAbstractAxis* axis : Chart1->axes(Qt::Vertical))
        axis->setTitleText(transmittance ? QStringLiteral("Transmittance (%)")
                                         : QStringLiteral("Reflectance (%)"));
}

void TFrmOPT::JvXPButton2Click()
{
    // The caption serves as the current state: when it reads Trans. the click goes to reflectance.
    // The text must therefore match the one in setPlotMode exactly.
    setPlotMode(JvXPButton2->text() != QStringLiteral("Trans. [%]"));
    redrawMarkers();
}

void TFrmOPT::axesUpdate()
{
    for (QAbstractAxis* axis : Chart1->axes(Qt::Horizontal))
        if (auto* v = qobject_cast<QValueAxis*>(axis)) {
            v->setRange(JvEdit10->value(), JvEdit11->value());
            v->setTickType(QValueAxis::TicksFixed);
            // Eleven ticks make ten equal steps: 400 to 700 nm is labelled every 30 nm.
            v->setTickCount(11);
        }
    for (QAbstractAxis* axis : Chart1->axes(Qt::Vertical))
        if (auto* v = qobject_cast<QValueAxis*>(axis)) {
            v->setRange(JvEdit12->value(), JvEdit13->value());
            v->setTickType(QValueAxis::TicksFixed);
            v->setTickCount(11);
        }
}

void TFrmOPT::leavePlotEdit(TargetNumberEdit* edit, double saved)
{
    // The pairs stay strictly ordered; an edit that breaks the order takes back its value.
    if (JvEdit10->value() < JvEdit11->value() && JvEdit12->value() < JvEdit13->value()) {
        // The accepted set is saved as a whole, so each saved value fits the other three. With 400
        // to 700 nm, a minimum of 800 is refused and goes back to 400, which restores a valid
        // order without touching the other edits.
        m_saved[0] = JvEdit10->value();
        m_saved[1] = JvEdit11->value();
        m_saved[2] = JvEdit12->value();
        m_saved[3] = JvEdit13->value();
        axesUpdate();
    } else {
        edit->setValue(saved);
    }
}

void TFrmOPT::redrawMarkers()
{
    m_series->drawMarkers(targetList().markers(m_rtPlot == QStringLiteral("1")));
}

void TFrmOPT::showCount()
{
    m_countLabel->setText(QString::fromStdString(targetList().countText()));
    Panel45->updateButtons();
}

QString TFrmOPT::closeBlocker(CloseAsker asker) const
{
    // Pause enables these buttons at once, so this text can appear while the last iteration is
    // still running. An empty result means that the window may close.
    if (ToolButton22->isEnabled() || JvXPButton1->isEnabled())
        return QString::fromUtf8(kWhileWaiting);
    if (m_state == RunState::Running && targetList().count() > 0)
        return QString::fromUtf8(asker == CloseAsker::Design ? kDesignWhileRunning : kWhileRunning);
    return {};
}

bool TFrmOPT::FormCloseQuery()
{
    const QString blocked = closeBlocker();
    if (!blocked.isEmpty()) {
        showInformation(blocked, this);
        return false;
    }
    return true;
}

void TFrmOPT::FormClose()
{
    // Set before anything else, so that activation changes during the closing do no more work on
    // the target list.
    m_closing = true;
    Timer1->setEnabled(false);
    // Takes the hooks off the design while the link can still be found.
    if (DesignWindowInterface* design = linkedDesign()) {
        design->optimizationCloseBlocker = nullptr;
        design->closeLinkedOptimization = nullptr;
    }
    if (m_tableNumber > 0) {
        try {
            dropTable(kMaterialTablesAlias, windowTargetTableName(m_tableNumber));
        } catch (const StratavueError&) {
            // An own table that cannot be dropped is left for the next claim to skip.
        }
    }
}

void TFrmOPT::FormActivate()
{
    // Coming back to the window reads the design again, since its materials and values may have
    // changed meanwhile. The limits come first, as in the constructor.
    if (m_closing)
        return;
    if (DesignWindowInterface* design = linkedDesign())
        computeLambdaLimits(*design);
    applyLambdaLimits();
    if (m_firstActivationDone) {
        // Curves of a layer stack the design no longer has (a layer added, a thickness typed)
        // would pass for its spectrum: they go.
        if (DesignWindowInterface* design = linkedDesign();
            design != nullptr && m_state == RunState::Idle && layerStackKey(*design) != m_curvesLayerStack)
            m_series->clearCurves();
        // The first activation skips this because the constructor has just loaded the targets.
        // Later ones fetch back what FormDeactivate parked, for the list is shared and may hold
        // another window's targets by now.
        try {
            targetList().restore(m_tableNumber);
        } catch (const StratavueError& e) {
            showError(QString::fromStdString(e.what()), this);
        }
        if (DesignWindowInterface* design = linkedDesign()) {
            const DesignWindowInterface::OptimizationInputs in = design->optimizationInputs();
            designState().DesignWavelength = in.designWavelengthNm;
            takeDesignValues(in, false);
        } else {
            takeDesignValues({}, false);
        }
        DBGrid1->reload();
        redrawMarkers();
        showCount();
    }
    m_firstActivationDone = true;
    // The text commands are shared between windows and act on the editor bound last, which may
    // have changed while this window was inactive.
    if (isShowingSummary())
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

void TFrmOPT::FormDeactivate()
{
    if (m_closing || m_tableNumber == 0)
        return;
    // Takes a cell still being edited into the list before the list is parked; otherwise that
    // entry would be missing.
    DBGrid1->postEdit();
    try {
        targetList().park(m_tableNumber);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
}

void TFrmOPT::ToolButton31Click()
{
    // The interface is cast across to the window class because bringToFront needs the window's own
    // number. A null pointer stays null through the cast, and the button is then switched off.
    auto* design = dynamic_cast<MdiChild*>(linkedDesign());
    if (design == nullptr || m_registry == nullptr) {
        ToolButton31->setEnabled(false);
        return;
    }
    m_registry->bringToFront(design->Edit1);
}

void TFrmOPT::OptAlgoBoxChange()
{
    // The choice is stored in the design, and Optimization reads it from there, not from the box.
    if (DesignWindowInterface* design = linkedDesign())
        design->setOptimizationMethod(OptAlgoBox->currentIndex() == 1 ? QStringLiteral("BFGS")
                                                                      : QStringLiteral("Simplex"));
}

void TFrmOPT::buildSummaryToolBar()
{
    ToolBar1 = new QToolBar(QStringLiteral("Main"), this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolButton1 = ToolBar1->addAction(QStringLiteral("&Save"));
    ToolButton1->setToolTip(QStringLiteral("Saves the optimization summary"));
    ToolButton2 = ToolBar1->addAction(RichTextActions::printPreviewIcon(), QStringLiteral("Print Preview"));
    ToolButton3 = ToolBar1->addAction(RichTextActions::printIcon(), QStringLiteral("Print"));
    ToolButton4 = ToolBar1->addAction(QString());
    ToolBar1->addSeparator();
    ToolButton5 = ToolBar1->addAction(QStringLiteral("Delete Summary"));
    ToolButton5->setToolTip(QStringLiteral("Removes the whole summary text"));

    // The drop-downs of the editing and formatting commands; the shared actions act on the
    // editor bound last, so opening a menu binds the summary editor first.
    using A = RichTextActions;
    A& actions = A::instance();
    const auto dropDown = [this, &actions](const QString& caption, std::initializer_list<A::Command> commands,
                                           QMenu*& menu) {
        // The menu goes out through the reference parameter, so PopupMenu5 and PopupMenu6 are set
        // as a side effect of building their buttons.
        menu = actions.createCommandMenu(
            this, commands, [this] { RichTextActions::instance().BindEditorActions(RichViewEdit1); });
        auto* button = new QToolButton(ToolBar1);
        // Like the bar's own buttons they never take the focus (a disabled focus widget would
        // hand the focus, and the top place, to another window).
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(caption);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(menu);
        ToolBar1->addWidget(button);
        return button;
    };
    ToolButton6 =
        dropDown(QStringLiteral("Edit"),
                 {A::Undo, A::Redo, A::Cut, A::Copy, A::Paste, A::PastePlainText, A::Find, A::FindNext,
                  A::Replace, A::CharacterCase, A::InsertPageBreak, A::RemovePageBreak, A::SelectAll},
                 PopupMenu5);
    ToolButton7 = dropDown(QStringLiteral("Format"),
                           {A::Font, A::Paragraph, A::BulletsNumbering, A::InsertPicture, A::InsertTable,
                            A::SelectTable, A::DeleteTable, A::InsertHyperlink},
                           PopupMenu6);
    ToolButton8 = ToolBar1->addAction(QString());
    ToolButton11 = ToolBar1->addAction(QString());
    ToolButton12 = ToolBar1->addAction(QStringLiteral("Select Cell"));
    ToolButton13 = ToolBar1->addAction(QStringLiteral("Fill Color"));
    ToolButton14 = ToolBar1->addAction(QString());
    // Places kept for commands this window does not offer.
    for (QAction* unused : {ToolButton4, ToolButton8, ToolButton11, ToolButton14}) {
        unused->setEnabled(false);
        unused->setVisible(false);
    }
    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });
    connect(ToolButton5, &QAction::triggered, this, [this] { ToolButton5Click(); });
    connect(ToolButton12, &QAction::triggered, this, [this] { ToolButton12Click(); });
    // Binding comes first here as well: the shared action would otherwise colour a cell in
    // whichever editor was bound last.
    connect(ToolButton13, &QAction::triggered, this, [this] {
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
    });
}

bool TFrmOPT::isShowingSummary() const
{
    return PageControl1->currentWidget() == RichViewEdit1;
}

void TFrmOPT::ToolButton1Click()
{
    // On the Summary page the text is saved as it stands, with the user's edits. From another page
    // a new report is built first.
    if (!isShowingSummary())
        showSummaryReport();
    // Once a report being read is in.
    RichTextActions::whenReadIn(*RichViewEdit1, [this] {
        // Until the summary is saved somewhere it is proposed under the design's name.
        if (!QFileInfo(RichTextActions::documentName(*RichViewEdit1)).isAbsolute())
            RichTextActions::setDocumentName(*RichViewEdit1, windowTitle() + QStringLiteral(".rtf"));
        RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save Optimization Data Summary As"),
                                           QString::fromStdString(dataFolders().SummaryFolder), true);
    });
}

void TFrmOPT::ToolButton2Click()
{
    if (!isShowingSummary())
        showSummaryReport();
    RichTextActions::whenReadIn(*RichViewEdit1, [this] {
        RichTextActions& actions = RichTextActions::instance();
        // Bound inside the callback, right before use, since the wait for the report leaves time
        // for another editor to be bound. ToolButton3Click follows the same order.
        actions.BindEditorActions(RichViewEdit1);
        actions.printPreview(this);
    });
}

void TFrmOPT::ToolButton3Click()
{
    if (!isShowingSummary())
        showSummaryReport();
    RichTextActions::whenReadIn(*RichViewEdit1, [this] {
        RichTextActions& actions = RichTextActions::instance();
        actions.BindEditorActions(RichViewEdit1);
        actions.print(this);
    });
}

void TFrmOPT::ToolButton5Click()
{
    RichViewEdit1->selectAll();
    // Cutting instead of clearing keeps the text on the clipboard and the step in the editor's
    // undo history.
    RichViewEdit1->cut();
}

void TFrmOPT::ToolButton12Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

// The editing commands make sense only with the Summary page in front; applyMainMenuRules chooses
// between this method and its counterpart by the current page.
void TFrmOPT::Enable_Tool_Buttons()
{
    for (QAction* a : {ToolButton5, ToolButton12, ToolButton13})
        a->setEnabled(true);
    ToolButton6->setEnabled(true);
    ToolButton7->setEnabled(true);
}

void TFrmOPT::Disable_Tool_Buttons()
{
    for (QAction* a : {ToolButton5, ToolButton12, ToolButton13})
        a->setEnabled(false);
    ToolButton6->setEnabled(false);
    ToolButton7->setEnabled(false);
}

// Derives everything from the present state of the buttons and pages and keeps nothing of its own,
// so it can be called again at any time with the same result.
void TFrmOPT::applyMainMenuRules(MainMenuItems& menus)
{
    if (menus.CopyOptPlot_ != nullptr)
        menus.CopyOptPlot_->setEnabled(PageControl1->currentIndex() == 0);
    // The header blinks while a decision waits.
    if (JvXPButton1->isEnabled()) {
        Timer1->setEnabled(true);
    } else {
        Timer1->setEnabled(false);
        QPalette palette = JvGradientHeaderPanel1->palette();
        // The blinking may stop on yellow, so the resting colour is set explicitly.
        palette.setColor(QPalette::Window, QColor(0, 255, 0));
        JvGradientHeaderPanel1->setPalette(palette);
    }
    // The Summary page and its Save, Print Preview and Print once a run's result can be reported.
    const bool reportable = ToolButton18->isEnabled() && JvXPButton6->isEnabled();
    PageControl1->setTabVisible(PageControl1->indexOf(RichViewEdit1), reportable);
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
        a->setEnabled(reportable);
    isShowingSummary() ? Enable_Tool_Buttons() : Disable_Tool_Buttons();
}

void TFrmOPT::HelpOptClick()
{
    showHelpTopic(450);
}

void TFrmOPT::setUpKeyNavigation()
{
    // The position equals the number in the edit's name; the null at 0 keeps it that way, and the
    // loops start at 1.
    QWidget* e[15] = {nullptr,          Panel45->JvEdit1, Panel45->JvEdit2, Panel45->JvEdit3,
                      Panel45->JvEdit4, Panel45->JvEdit5, Panel45->JvEdit6, Panel45->JvEdit7,
                      Panel45->JvEdit8, Panel45->JvEdit9, JvEdit10,         JvEdit11,
                      JvEdit12,         JvEdit13,         JvEdit14};
    // Enter goes to the next edit (the last back to the first); Down and Up move between the rows of
    // the wavelength/angle block of the generator and of the Plot panel.
    for (int i = 1; i <= 14; ++i)
        m_keyRoutes[e[i]].enter = e[i == 14 ? 1 : i + 1];
    // Down in JvEdit1 leads to JvEdit4, and Up in JvEdit4 leads back. Edits without a partner keep
    // a null target, which eventFilter treats as no route.
    for (const auto& [from, to] : {std::pair{1, 4}, {2, 5}, {3, 6}, {10, 12}, {11, 13}}) {
        m_keyRoutes[e[from]].down = e[to];
        m_keyRoutes[e[to]].up = e[from];
    }
    for (int i = 1; i <= 14; ++i)
        e[i]->installEventFilter(this);
}

bool TFrmOPT::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the key. A key with a target moves the focus and is consumed; one
    // without goes on to the base class.
    if (event->type() == QEvent::KeyRelease) {
        const auto route = m_keyRoutes.find(watched);
        if (route != m_keyRoutes.end()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            QWidget* next = key == Qt::Key_Return || key == Qt::Key_Enter ? route->second.enter
                            : key == Qt::Key_Down                         ? route->second.down
                            : key == Qt::Key_Up                           ? route->second.up
                                                                          : nullptr;
            if (next != nullptr) {
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    if (watched == Chart1View->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Resetting the zoom is not enough, as Chart1Zoom has changed the ticks; axesUpdate brings
        // back the edits' ranges and the eleven ticks.
        Chart1->zoomReset();
        axesUpdate();
        return true;
    }
    if (watched == Chart1View->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The view zooms on this release; the ticks follow once it has.
        QTimer::singleShot(0, this, [this] {
            // A plain click also ends in a release, so the ticks are touched only if the chart is
            // really zoomed.
            if (Chart1->isZoomed())
                Chart1Zoom();
        });
    }
    return MdiChild::eventFilter(watched, event);
}

void TFrmOPT::Chart1Zoom()
{
    // After a zoom the ticks are no longer the tenth of the edits' range: each axis takes round
    // steps that fit its new range.
    for (QAbstractAxis* axis : Chart1->axes())
        if (auto* v = qobject_cast<QValueAxis*>(axis))
            applyRoundTicks(*v, 0.001, Chart1);
}

void TFrmOPT::applyChartLook()
{
    ensurePlotLayoutLoaded();
    // Without a loaded layout the chart keeps its present colours, and just the margins and fonts
    // below apply.
    if (plotLayoutSettings().loaded)
        applyChartLookTo(Chart1, plotLayoutSettings().current);
    // The margins are percentages of the view: 500 by 400 pixels gives 5 left, 8 top, 25 right and
    // 16 bottom. The floor of 100 keeps them above zero while the view has no real size yet.
    const int w = std::max(Chart1View->width(), 100), h = std::max(Chart1View->height(), 100);
    Chart1->setMargins(QMargins(w / 100, 2 * h / 100, 5 * w / 100, 4 * h / 100));
    QFont title = Chart1->titleFont();
    title.setPointSize(10);
    title.setBold(true);
    Chart1->setTitleFont(title);
    Chart1->setTitleBrush(QBrush(Qt::black));
    for (QAbstractAxis* axis : Chart1->axes()) {
        QFont font = axis->titleFont();
        font.setPointSize(10);
        axis->setTitleFont(font);
        axis->setGridLineVisible(true);
    }
    // Eleven labels of up to "99999.00" share the bottom axis: a smaller font keeps them whole.
    for (QAbstractAxis* axis : Chart1->axes(Qt::Horizontal)) {
        QFont font = axis->labelsFont();
        font.setPointSize(7);
        axis->setLabelsFont(font);
    }
}

void TFrmOPT::Timer1Timer()
{
    QPalette palette = JvGradientHeaderPanel1->palette();
    const QColor lime(0, 255, 0), yellow(255, 255, 0);
    // The colour shown is the only memory of the blinking: lime turns yellow, and anything else
    // turns lime.
    palette.setColor(QPalette::Window, palette.color(QPalette::Window) == lime ? yellow : lime);
    JvGradientHeaderPanel1->setPalette(palette);
}

// Locks what a run reads, so targets, plot range, iteration count and method cannot change under
// the fit. Unlocking also reloads the grid from the list.
void TFrmOPT::setInputPanelsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{Panel45, JvEdit10, JvEdit11, JvEdit12, JvEdit13,
                                                      JvEdit14, JvXPButton2, DBGrid1, OptAlgoBox})
        w->setEnabled(enabled);
    if (enabled)
        DBGrid1->reload();
}

void TFrmOPT::setSaveThicknessEnabled(bool enabled)
{
    JvXPButton6->setEnabled(enabled);
    JvXPButton1->setEnabled(enabled);
}

// Locks the window, its menus and the other child windows, then runs the fit to its end or pause
// before returning. fresh tells Optimization whether to start from the design's thicknesses or
// from the saved ones.
void TFrmOPT::beginRun(bool fresh)
{
    m_fresh = fresh;
    // Remembers which stack the coming curves belong to; FormActivate compares this key with the
    // design's to decide whether they are outdated.
    if (DesignWindowInterface* design = linkedDesign())
        m_curvesLayerStack = layerStackKey(*design);
    setInputPanelsEnabled(false);
    if (m_registry != nullptr) {
        m_registry->setMainMenusEnabled(false);
        m_registry->Disable_ALL_MDIChildren();
    }
    m_state = RunState::Running;
    ToolButton18->setEnabled(false);
    ToolButton20->setEnabled(true);
    ToolButton22->setEnabled(false);
    // The window repaints and takes Pause at every iteration through the run's progress; Pause
    // stops the fit at the end of the iteration.
    Progress run;
    ProgressAdapter shown(run);
    shown.cancelWith(ToolButton20);
    // The progress object lives on this stack frame, so the session's pointer to it must be put
    // back on every way out, exceptions included. The old pointer is captured here, before the
    // next line overwrites it. endRun still sees this run's progress because it is called within
    // Optimization.
    const ScopeExit detach([this, outer = m_session->progress] { m_session->progress = outer; });
    m_session->progress = &run;
    run.poll();
    Optimization();
}

void TFrmOPT::ToolButton18Click()
{
    // A second fit cannot start while one is active, and without targets there is nothing to fit.
    if (optimizationNumerics().fitActive || targetList().count() == 0)
        return;
    DBGrid1->postEdit();
    if (DesignWindowInterface* design = linkedDesign()) {
        design->prepareOptimizationRun();
        const DesignState& st = designState();
        // At least one layer of the first side must be variable, marked by 1. Otherwise the click
        // ends here, before anything is locked.
        bool anyVariable = false;
        for (int i = 1; i <= st.LayerCount[1]; ++i)
            anyVariable = anyVariable || st.LayerOptimize[1][i] == 1;
        if (!anyVariable)
            return;
    }
    beginRun(true);
}

// Changes the buttons at once, although the fit stops only when its iteration is done. m_state
// stays Running until endRun, and Yes and No do nothing as long as it does, so a quick click
// cannot take over unfinished thicknesses.
void TFrmOPT::ToolButton20Click()
{
    // The running fit's progress takes the trigger as its cancel request.
    ToolButton18->setEnabled(true);
    ToolButton20->setEnabled(false);
    ToolButton22->setEnabled(true);
    setSaveThicknessEnabled(true);
}

void TFrmOPT::ToolButton22Click()
{
    // The saved parameters exist from endRun until backToIdle empties them, so Resume works only
    // between a paused run and the decision on it.
    if (optimizationNumerics().fitActive || m_savedParams.size() == 0)
        return;
    beginRun(false);
}

// Stops at the first medium or material that does not cover what the run needs, tells the user and
// returns false. The media must cover the plot range and all targets, the layer materials the
// targets only.
bool TFrmOPT::checkMaterials(MaterialLookup& lookup, const std::vector<OptimizationTarget>& targets)
{
    const DesignState& st = designState();
    const double plotMin = JvEdit10->value(), plotMax = JvEdit11->value();
    // The media over the plot range and, as the fit evaluates them there, at every target.
    const std::pair<const char*, std::string> media[] = {{"INPUT MEDIUM  ' ", st.IncidentMediumName},
                                                         {"SUBSTRATE  ' ", st.SubstrateName}};
    for (const auto& [label, name] : media) {
        double lo = 0.0, hi = 0.0;
        lookup.load(MaterialLookup::Library::Substrates, name);
        lookup.validRangeNm(lo, hi);
        // A medium known from 400 to 1000 nm fails for a plot up to 1100 nm, even if all targets
        // lie below 1000 nm.
        bool outside = plotMin < lo || plotMax > hi;
        for (const OptimizationTarget& t : targets)
            outside = outside || t.lambdaNm < lo || t.lambdaNm > hi;
        if (outside) {
            showWarning(
                QString::fromLatin1(label) + QString::fromStdString(name) +
                    QStringLiteral(" '  is not defined within the wavelength range specified in the Plot "
                                   "options or at a Target Function. Try a different medium or change "
                                   "the Plot data."),
                this);
            return false;
        }
    }
    for (const OptimizationTarget& t : targets)
        for (int k = 1; k <= st.LayerCount[1]; ++k) {
            const std::string& name = st.LayerMaterial[1][k];
            // A repeated material is checked at its first layer only, once per target, which
            // spares a stack of many alternating layers the repeated loading.
            bool earlier = false;
            for (int j = 1; j < k && !earlier; ++j)
                earlier = st.LayerMaterial[1][j] == name;
            if (earlier)
                continue;
            double lo = 0.0, hi = 0.0;
            lookup.load(MaterialLookup::Library::Materials, name);
            lookup.validRangeNm(lo, hi);
            if (t.lambdaNm < lo || t.lambdaNm > hi) {
                showWarning(
                    QStringLiteral("The Material  ' %1 '  is not defined for the Target Function at  %2 nm. "
                                   "Change the wavelength value or delete the Target Function.")
                        .arg(QString::fromStdString(name),
                             QString::fromStdString(formatNumber(t.lambdaNm, "General"))),
                    this);
                return false;
            }
        }
    return true;
}

void TFrmOPT::fillResultsGrid(MaterialLookup* lookup)
{
    const DesignState& st = designState();
    const int layers = st.LayerCount[1];
    F1Book1.setMaxRow(std::max(16, layers));
    // Cleared before filling, so a shorter stack does not leave rows of a longer one behind.
    F1Book1.clearRange({1, 1, F1Book1.maxRow(), 6});
    F1Book1.setNumberFormat({1, 2, F1Book1.maxRow(), 3}, "0.00000");
    F1Book1.setNumberFormat({1, 4, F1Book1.maxRow(), 6}, "0.00");
    // The new thickness of a variable layer is marked green.
    m_variableRows.clear();
    for (int r = 1; r <= layers; ++r)
        if (st.LayerOptimize[1][r] == 1)
            m_variableRows.insert(r);
    for (int r = 1; r <= layers; ++r) {
        F1Book1.setText(r, 1, st.LayerMaterial[1][r]);
        if (lookup != nullptr) {
            double n = 0.0, k = 0.0;
            // A material that cannot be loaded leaves its n and k cells blank and the filling goes
            // on. The wavelength is kept in nm and looked up in um: 1064 becomes 1.064.
            try {
                lookup->load(MaterialLookup::Library::Materials, st.LayerMaterial[1][r]);
                lookup->nkAt(m_designWavelength / 1000.0, n, k);
                F1Book1.setNumber(r, 2, n);
                F1Book1.setNumber(r, 3, k);
            } catch (const std::exception&) {
            }
        }
        // Start thicknesses are indexed by layer number from 1; the size check covers a vector
        // that holds fewer layers.
        const std::size_t idx = static_cast<std::size_t>(r);
        if (idx < m_session->startThickness.size())
            F1Book1.setNumber(r, 4, m_session->startThickness[idx]);
    }
    F1Book1View->refresh();
}

// Prepares the fit, runs it and passes the outcome to endRun. beginRun has already locked
// everything, so each way out before the fit must go through backToIdle, or the window would stay
// locked.
void TFrmOPT::Optimization()
{
    DesignWindowInterface* design = linkedDesign();
    if (design == nullptr) {
        backToIdle();
        return;
    }
    NumericState& copy = optimizationNumerics();
    // The design's method counts, not the box. A name that is neither of the two leaves the method
    // set before.
    const QString method = design->optimizationMethod();
    if (method == QStringLiteral("Simplex"))
        SetFitMethod(copy, 1);
    else if (method == QStringLiteral("BFGS"))
        SetFitMethod(copy, 2);
    DesignState& st = designState();
    st.PlotOverSlot = 1;
    st.PlotOver = 1;
    m_series->setPenWidth(1);
    st.ThicknessUnit = 1;
    design->prepareOptimizationRun();
    const std::vector<OptimizationTarget> targets = targetList().optimizationTargets();
    if (targets.empty()) {
        backToIdle();
        return;
    }
    std::unique_ptr<MaterialLookup> lookup = materialsFactory();
    // Kept aside because the preparation below works on the session again, while a resumed run has
    // to go on with its first start values.
    const std::vector<double> keptStart = m_session->startThickness;
    try {
        if (!checkMaterials(*lookup, targets)) {
            backToIdle();
            return;
        }
        int variables = 0;
        for (int i = 1; i <= st.LayerCount[1]; ++i)
            variables += st.LayerOptimize[1][i] == 1 ? 1 : 0;
        if (variables == 0) {
            backToIdle();
            return;
        }
        // Hooks and owner are set one after the other, so that the destructor finds the window
        // responsible even if the preparation then throws.
        connectOptimizationCopy(*m_session, copy);
        g_connectedWindow = this;
        prepareOptimization(*m_session, st, targets, JvEdit10->value(), JvEdit11->value(), plotPointCount(),
                            *lookup, X, Y, B, Bmin, Bmax);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        backToIdle();
        return;
    }
    if (!m_fresh) {
        // A resumed run goes on from the thicknesses reached, yet still measures changes from the
        // first start: from 100 nm, paused at 110 and resumed to 120, the grid shows 20 %, not
        // 9.09 %.
        B = m_savedParams;
        m_session->startThickness = keptStart;
    } else {
        // A layer thinner than 1 nm gives the fit nothing to work with: it starts at 50 nm.
        for (int k = 1; k < static_cast<int>(B.size()); ++k)
            if (B[k] < 1.0)
                B[k] = 50.0;
    }
    m_polarizationText =
        QString::fromStdString(polarizationTextFor(targets, m_polarizationText.toStdString()));
    // From here on OptimizationPlot may draw: the session holds a prepared spectrum range and the
    // materials have been checked.
    m_prepared = true;

    const int maxIter = static_cast<int>(JvEdit14->value());
    ProgressBar1->setRange(0, maxIter);
    const std::uint8_t code = GetFitMethod(copy);
    // The tolerance depends on the method: 0.01 for Simplex (1), 1e-8 for BFGS (2).
    const double tol = code == 1 ? 0.01 : code == 2 ? 1e-8 : 0.001;
    // Comes after the start thicknesses are final, in a resumed run after they have been put back,
    // since column 4 shows them.
    fillResultsGrid(lookup.get());
    setSaveThicknessEnabled(false);
    StatusBar3->setPalette(QApplication::palette());

    OptimizationFitResult out;
    int result = 0;
    try {
        result = runOptimizationFit(*m_session, X, Y, maxIter, tol, !m_fresh, B, Bmin, Bmax, out);
    } catch (const FitAlreadyRunning&) {
        return; // the run in progress goes on; nothing of it changed
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        // An error still goes through endRun, so the thicknesses reached are shown and the user
        // decides about them as after any other run.
        result = -1;
    }
    endRun(result, reachedIterationLimit(copy, maxIter));
}

// Shows the result and leaves the decision to the user. Menus and other windows are not unlocked
// here; that waits for backToIdle, after Yes or No.
void TFrmOPT::endRun(int code, bool limitReached)
{
    const DesignState& st = designState();
    // B holds the variable layers only, packed from 1, so k counts them while r counts all layers.
    // With layers 1 and 3 variable, B[1] goes to row 1 and B[2] to row 3.
    int k = 0;
    for (int r = 1; r <= st.LayerCount[1]; ++r) {
        if (st.LayerOptimize[1][r] != 1)
            continue;
        ++k;
        const double start = m_session->startThickness[static_cast<std::size_t>(r)];
        F1Book1.setNumber(r, 5, B[k]);
        if (start != 0.0)
            F1Book1.setNumber(r, 6, (B[k] - start) / start * 100.0);
    }
    F1Book1View->refresh();
    designState().PlotOverSlot = 1;
    designState().PlotOver = 1;
    // The final curve is drawn with a wider pen than the curves of the running fit.
    m_series->setPenWidth(2);
    OptimizationPlot();
    // Used by both follow-ups: Resume starts from these values, and Yes hands them to the design.
    m_savedParams = B;
    const OptimizationSession& run = *m_session;
    // Until the first iteration reports its own merit, the last merit is the start merit.
    const std::string startMeritText = run.started ? optimizationMeritText(run.startMerit) : std::string();
    // Texts are fixed now, because the session changes with the next run while the summary may be
    // built at any later time. A run that never started leaves them empty.
    m_report = {run.started ? optimizationMethodName(run.fitMethod) : std::string(),
                run.reported ? optimizationMeritText(run.lastMerit) : startMeritText,
                run.reported ? std::to_string(run.lastIteration) : std::string(), run.variableCount,
                startMeritText};

    // A pause and a finished fit both end here; the cancel request tells them apart and decides
    // whether Resume is offered.
    const bool paused = m_session->progress != nullptr && m_session->progress->cancelRequested();
    m_state = paused ? RunState::Paused : RunState::ResultWaiting;
    QPalette white = StatusBar3->palette();
    white.setColor(QPalette::Window, Qt::white);
    StatusBar3->setPalette(white);
    setSaveThicknessEnabled(true);
    ToolButton18->setEnabled(true);
    ToolButton20->setEnabled(false);
    ToolButton22->setEnabled(paused);
    // After a pause there is no warning, as the user asked for the stop. A result code other than
    // 0 names the cause left by the fit; otherwise the iteration limit is the reason given.
    if ((code != 0 || limitReached) && !paused)
        showWarning(
            QStringLiteral("The optimization ended before it converged: %1. The thicknesses reached are "
                           "shown.")
                .arg(code != 0 ? fitCauseText(optimizationNumerics().lastFitCause)
                               : fitCauseText(FitCause::IterationLimit)),
            this);
}

void TFrmOPT::OptimizationPlot()
{
    // Before the preparation the session has no spectrum to compute.
    if (!m_prepared)
        return;
    DesignState& st = designState();
    const TrailStep step = nextTrailStep(st.PlotOverSlot, st.PlotOver, m_polarizationText.toStdString());
    // The flag is passed on before the spectrum is computed, and the same flag then selects
    // transmittance or reflectance from the results.
    m_session->rtPlot = m_rtPlot == QStringLiteral("1") ? 1 : 0;
    optimizationSpectrum(*m_session);
    const int points = m_session->plot.points;
    const int q = m_session->rtPlot == 1 ? kQtyT : kQtyR;
    std::vector<double> x, s, p, mean;
    // The spectrum arrays count from 1. Wavelengths go from um to nm and fractions to percent:
    // 0.55 and 0.04 are drawn at 550 nm and 4 %.
    for (int i = 1; i <= points; ++i) {
        x.push_back(m_session->plot.lambdaUm[static_cast<std::size_t>(i)] * 1000.0);
        s.push_back(100.0 * m_session->spectralResults[kPolS][q][static_cast<std::size_t>(i)]);
        p.push_back(100.0 * m_session->spectralResults[kPolP][q][static_cast<std::size_t>(i)]);
        mean.push_back(100.0 * m_session->spectralResults[kPolMean][q][static_cast<std::size_t>(i)]);
    }
    m_series->drawCurve(step, x, s, p, mean);
}

// Undoes every lock of beginRun and drops the waiting result. It serves refused starts as well as
// Yes and No, so it must not rely on a run having taken place. The drawn curves are left alone;
// the callers decide about them.
void TFrmOPT::backToIdle()
{
    if (m_registry != nullptr) {
        m_registry->setMainMenusEnabled(true);
        m_registry->Enable_ALL_MDIChildren();
    }
    m_state = RunState::Idle;
    ToolButton18->setEnabled(true);
    ToolButton20->setEnabled(false);
    ToolButton22->setEnabled(false);
    setSaveThicknessEnabled(false);
    setInputPanelsEnabled(true);
    StatusBar1->clearMessage();
    StatusBar3->clear();
    ProgressBar1->setValue(0);
    StatusBar3->setPalette(QApplication::palette());
    // Back to the plot, since the Summary page is hidden when no result waits.
    PageControl1->setCurrentIndex(0);
    Timer1->setEnabled(false);
    QPalette palette = JvGradientHeaderPanel1->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    JvGradientHeaderPanel1->setPalette(palette);
    m_prepared = false;
    // An empty vector keeps Resume from continuing a run that has been settled.
    m_savedParams = TVector();
}

void TFrmOPT::JvXPButton6Click()
{
    // Yes is already enabled between Pause and the real end of the fit; the click has no effect
    // until endRun has stored the result.
    if (m_state == RunState::Running)
        return;
    if (DesignWindowInterface* design = linkedDesign()) {
        std::vector<double> thickness;
        // Moves from the 1-based parameters to a list counted from 0, which holds the variable
        // layers only, in layer order. The targets go to the design along with it.
        for (int k = 1; k < static_cast<int>(m_savedParams.size()); ++k)
            thickness.push_back(m_savedParams[k]);
        design->retainOptimizedThicknesses(thickness, targetList().toDesign());
        m_curvesLayerStack = layerStackKey(*design); // the final curve is the design's now
    }
    backToIdle();
}

void TFrmOPT::JvXPButton1Click()
{
    if (m_state == RunState::Running)
        return;
    // The design keeps its thicknesses: the curves of the rejected run go with it.
    if (m_state != RunState::Idle)
        m_series->clearCurves();
    backToIdle();
}

void registerOptimizationWindow(ChildRegistry& registry)
{
    // The factory gives null, after a message, when the target data table cannot be provided; no
    // window is created then, as its constructor writes to the database.
    registry.setFactory(ChildKind::Optimization, []() -> MdiChild* {
        if (!ensureOptDataTable()) {
            showDatabaseEngineError();
            return nullptr;
        }
        return new TFrmOPT;
    });
}

// Collects the report from the texts endRun kept and from the result grid, not from the session,
// so the summary shows what the user sees on the Design page.
OptimizationReportInput TFrmOPT::summaryReportInput() const
{
    OptimizationReportInput input;
    input.caption = windowTitle();
    input.methodText = QString::fromStdString(m_report.methodText);
    input.meritText = QString::fromStdString(m_report.meritText);
    input.iterationText = QString::fromStdString(m_report.iterationText);
    input.variableLayerCount = m_report.variableLayerCount;
    input.indexHeading = QString::fromStdString(F1Book1.colHeading(2));
    input.extinctionHeading = QString::fromStdString(F1Book1.colHeading(3));
    // Counts the rows up to the last one with a material, which leaves out the blank rows that
    // fill the grid up to 16.
    input.layerCount = F1Book1.lastUsedRow(1);
    input.targetFunctionCount = targetList().count();
    for (int row = 1; row <= input.layerCount; ++row) {
        std::array<QString, 6> cells;
        // Numbers go over in full: the report rounds them to its own formats.
        for (int col = 1; col <= 6; ++col)
            cells[col - 1] = QString::fromStdString(F1Book1.isNumber(row, col)
                                                        ? formatNumber(F1Book1.number(row, col), "General")
                                                        : F1Book1.text(row, col));
        input.resultRows.push_back(cells);
    }
    return input;
}

void TFrmOPT::changeEvent(QEvent* event)
{
    MdiChild::changeEvent(event);
    // The title is first set early in the constructor, before the chart exists, so this event
    // arrives with Chart1 still null.
    if (event->type() != QEvent::WindowTitleChange || Chart1 == nullptr)
        return;
    Chart1->setTitle(windowTitle());
    // The report carries the caption, so a visible one is rebuilt under the new name; a hidden one
    // is rebuilt when its page is opened.
    if (PageControl1 != nullptr && isShowingSummary())
        showSummaryReport();
}

void TFrmOPT::showSummaryReport()
{
    // Records this window, not a design window, as the source of the current summary before the
    // report is built.
    SummaryOwnerCaption = windowTitle();
    SummaryFromDesign = false;
    buildOptimizationReport(summaryReportInput(), QString::fromStdString(dataFolders().TemplateFolder),
                            *RichViewEdit1, this);
}
