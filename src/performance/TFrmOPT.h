#pragma once

#include "common/GridSheet.h"
#include "core/vurazo/OptimizerModel.h"
#include "performance/OptimizationChart.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MdiChild.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

class ChildRegistry;
class DesignWindowInterface;
class FormTimer;
class GridSheetView;
class MaterialLookup;
class QAction;
class QChart;
class QComboBox;
class QChartView;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
struct OptimizationReportInput;
class TargetGeneratorPanel;
class TargetGridView;
class TargetNumberEdit;

// What a finished run leaves for the window's report: the window keeps its own copy, so a run in
// another window does not change it.
struct OptimizationRunReport
{
    std::string methodText, meritText, iterationText;
    int variableLayerCount = 0;
    std::string startMeritText;
};

// The optimization window: one design's Target Functions, the parameters of the thickness fit, the
// chart with the trail of computed curves and the target markers, and the results grid. Start
// fits the physical thicknesses of the design's first-side layers marked for optimization; the
// fit runs on the user-interface thread and lets events run after every iteration, so the window
// repaints and Pause stops the fit at the end of the current iteration. "Yes" writes the new
// thicknesses and the targets into the design, "No" leaves the design as it was.
class TFrmOPT : public MdiChild, public ChartCopySource, public MainMenuRules
{
    Q_OBJECT
public:
    enum class RunState
    {
        Idle,
        Running,
        Paused,
        ResultWaiting
    };

    explicit TFrmOPT(QWidget* parent = nullptr);
    ~TFrmOPT() override;

    QChart* chartToCopy() const override { return Chart1; }

    void FormActivate() override;
    void FormDeactivate() override;
    // While the window is on top: Copy Optimization Plot with the Plot page, the header blink while
    // a decision waits, the Summary page and its buttons once a result can be reported.
    void applyMainMenuRules(MainMenuItems& menus) override;

    // --- commands -----------------------------------------------------------------------------
    void ToolButton31Click(); // Design
    void ToolButton18Click(); // Start
    void ToolButton20Click(); // Pause
    void ToolButton22Click(); // Resume
    void JvXPButton6Click();  // Yes
    void JvXPButton1Click();  // No
    void JvXPButton2Click();  // plot mode
    void Timer1Timer();       // "Retain New Thickness" header blink
    void OptAlgoBoxChange();
    void HelpOptClick();
    void Chart1Zoom();
    // Summary page: Save (RTF), Print Preview and Print build the report first unless it is shown.
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton5Click();  // clears the summary (select all, cut)
    void ToolButton12Click(); // selects the table cell at the caret
    void Enable_Tool_Buttons();
    void Disable_Tool_Buttons();
    bool isShowingSummary() const;
    // One run (Start and Resume call it after setting up the display).
    void Optimization();
    // Draws the current thicknesses' spectrum into the next trail slot.
    void OptimizationPlot();

    RunState runState() const { return m_state; }
    int tableNumber() const { return m_tableNumber; }
    double lambdaLimitMin() const { return OptLambdaLimitMin; }
    double lambdaLimitMax() const { return OptLambdaLimitMax; }
    const OptimizationRunReport& runReport() const { return m_report; }
    const OptimizationChartSeries& chartSeries() const { return *m_series; }
    const QString& polarizationText() const { return m_polarizationText; }
    // "0" reflectance, "1" transmittance.
    const QString& RTPlot() const { return m_rtPlot; }
    // The number of points of the computed curve: the edit's value, made odd.
    int plotPointCount() const;
    // The message of the close question ("" when the window may close), for this window's own
    // close or for its design window's.
    enum class CloseAsker
    {
        Optimization,
        Design
    };
    QString closeBlocker(CloseAsker asker = CloseAsker::Optimization) const;

    // Tests replace the material lookup (the program's library folders otherwise).
    std::function<std::unique_ptr<MaterialLookup>()> materialsFactory;

    // --- controls -----------------------------------------------------------------------------
    QToolBar* ToolBar1; // the Summary page's tool bar
    QAction *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton8, *ToolButton11,
        *ToolButton12, *ToolButton13, *ToolButton14;
    QToolButton *ToolButton6, *ToolButton7; // drop-downs of the editing and formatting menus
    QMenu *PopupMenu5, *PopupMenu6;
    QAction* HelpOpt;
    QAction *ToolButton31, *ToolButton18, *ToolButton20, *ToolButton22;
    QComboBox* OptAlgoBox;
    TargetGeneratorPanel* Panel45;
    TargetNumberEdit *JvEdit10, *JvEdit11, *JvEdit12, *JvEdit13, *JvEdit14, *JvEdit21;
    QPushButton* JvXPButton2; // plot mode
    QPushButton *JvXPButton3, *JvXPButton4, *JvXPButton5;
    QPushButton *JvXPButton6, *JvXPButton1; // Yes, No
    QLabel* JvGradientHeaderPanel1;         // "Retain New Thickness"
    QProgressBar* ProgressBar1;
    QLabel* StatusBar3;
    QStatusBar* StatusBar1;
    TargetGridView* DBGrid1;
    QTabWidget* PageControl1 = nullptr;
    QTextEdit* RichViewEdit1 = nullptr; // the Summary page: the optimization report of this window's last run
    QChart* Chart1 = nullptr;
    QChartView* Chart1View = nullptr;
    GridSheet F1Book1; // results: material, n, k, old, new, delta
    GridSheetView* F1Book1View;
    FormTimer* Timer1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The caption is the design's name: a renamed design's chart title and shown report follow it.
    void changeEvent(QEvent* event) override;
    bool FormCloseQuery() override;
    void FormClose() override;

private:
    class Observer;

    DesignWindowInterface* linkedDesign() const;
    void computeLambdaLimits(DesignWindowInterface& design);
    OptimizationReportInput summaryReportInput() const;
    void showSummaryReport();
    void applyLambdaLimits();
    void takeDesignValues(const DesignWindowInterface::OptimizationInputs& in, bool first);
    void setPlotMode(bool transmittance);
    void axesUpdate();
    void applyChartLook();
    void buildSummaryToolBar();
    void setUpKeyNavigation();
    void leavePlotEdit(TargetNumberEdit* edit, double saved);
    void redrawMarkers();
    void showCount();
    void setInputPanelsEnabled(bool enabled);
    void setSaveThicknessEnabled(bool enabled);
    void beginRun(bool fresh);
    // The "No" path: windows and menus back, the run's work freed.
    void backToIdle();
    bool checkMaterials(MaterialLookup& lookup, const std::vector<OptimizationTarget>& targets);
    void fillResultsGrid(MaterialLookup* lookup);
    void endRun(int code, bool limitReached);

    ChildRegistry* m_registry = nullptr;
    RunState m_state = RunState::Idle;
    bool m_fresh = true;
    bool m_firstActivationDone = false;
    // The linked design's first-side layers when the chart's curves were drawn for them.
    std::string m_curvesLayerStack;
    bool m_closing = false;
    int m_tableNumber = 0;
    double OptLambdaLimitMin = 0.0, OptLambdaLimitMax = 1e300;
    double m_designWavelength = 0.0;
    QString m_rtPlot = QStringLiteral("0");
    QString m_polarizationText;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<OptimizationSession> m_session;
    std::unique_ptr<OptimizationChartSeries> m_series;
    TVector X, Y, B, Bmin, Bmax, m_savedParams;
    std::vector<double> m_savedStart;
    OptimizationRunReport m_report;
    std::set<int> m_variableRows; // result-grid rows of the variable layers
    bool m_prepared = false;
    QLabel* m_countLabel = nullptr;
    double m_saved[4] = {};
    // Key navigation between the edits: the edit Enter, Down and Up go to from each edit.
    struct KeyRoute
    {
        QWidget *enter = nullptr, *down = nullptr, *up = nullptr;
    };
    std::map<QObject*, KeyRoute> m_keyRoutes;
};

// Registers the window with the registry, so a design's Optimize opens it (after preparing the
// shared target table), and lets the design's close ask it.
void registerOptimizationWindow(ChildRegistry& registry);
