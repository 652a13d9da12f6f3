#pragma once

#include "plant/model/MonitorSimulation.h"
#include "plant/NewRunSheetCommand.h"
#include "plant/model/SignalPlotNavigation.h"
#include "plant/model/RunSheetModel.h"
#include "plant/RunSheetReport.h"
#include "plant/RunSheetWindowHost.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MdiChild.h"
#include "ui/SaveTargets.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChartLayerLabels;
class ChildRegistry;
class FormTimer;
struct OpenedRunSheet;
class GridSheetView;
class MaterialLookup;
class QAction;
class QAreaSeries;
class QCheckBox;
class QScrollBar;
class QSpinBox;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;

// The run sheet window: the layer pages of a run sheet on the left (one grid at a time, moved
// through with Previous / Next or the page list), the Plot, Wide Plot, OM Setup, Options and
// Summary tabs on the right. Edits go through the run-sheet rules and show their messages.
class TFrmRUNSH : public MdiChild,
                  public RunSheetModelReceiver,
                  public RunSheetSaveSource,
                  public MainMenuRules,
                  public ChartCopySource
{
    Q_OBJECT
public:
    explicit TFrmRUNSH(RunSheetWindowHost host = {}, QWidget* parent = nullptr);
    ~TFrmRUNSH() override;

    QSize sizeHint() const override { return host.windowSize; }

    // What the program handed the window: size, materials, plot layout, minimum layer thickness.
    RunSheetWindowHost host;

    // RunSheetModelReceiver
    void showBuiltRunSheet(RunSheetModel model) override;

    // A run sheet opened from its file: the rebuilt model with the stored choices, the TSC windows
    // and the scaling factors the user accepted.
    void showOpenedRunSheet(OpenedRunSheet opened);

    // RunSheetSaveSource
    std::string caption() const override;
    void setCaption(const std::string& name) override;
    bool usesOpticalMonitor() const override;
    RunSheetTestResult runPreSaveTest() override;
    // True while the pre-save test computes: the window takes no edits and does not close.
    bool PreSaveTestRunning = false;
    void showTestRefusal(const std::string& message) override;
    RunSheetData runSheetData() const override;
    void keepSavedValues(const RunSheetData& saved) override;
    int checkFileChanges() override;

    // MainMenuRules
    void applyMainMenuRules(MainMenuItems& menus) override;

    // Pages.
    QString Panel8Caption() const; // the visible page
    void showPage(const QString& page);
    void JvSB2Click(); // previous page
    void JvSB3Click(); // next page
    QStringList pageList() const;
    bool previousEnabled() const;
    bool nextEnabled() const;
    void PageControl1Change();

    // Grid handlers (1-based cells).
    void F1Book1Click(int row, int col);
    void F1Book3DblClick(int row, int col);
    void F1Book5DblClick(int row, int col);
    void F1Book7DblClick(int page, int row, int col);
    // Typed entries as the in-cell editor hands them over; false when refused.
    bool enterCell(int grid, int row, int col, const QString& text);

    // "<" and ">": one step of JvEdit4's increment; held, repeated until released or refused.
    bool stepWavelength(int row, int direction);
    void startHeldStep(int row, int direction);
    void stopHeldStep();
    bool heldStepRunning() const;

    // OM Setup.
    void JvXPButton1Click(); // wavelength for all layers
    void JvXPB6Click();      // wavelength for the layers of ComboBox1's material
    void JvXPButton2Click(); // Restore Empty Cells
    void JvxSlider1Change();
    void JvXPButton3Click(); // increment reset
    void ComboBox2Change(int index);
    void JvXPB13Click();             // gain for all layers
    void tscSliderChange(int which); // 1..3
    void tscReset(int which);
    // A click on the heading of an OM Signal Analysis column: the extremes of columns 6 to 9.
    void F1Book4HeaderClick(int col);
    // Options, "Default Settings": crystal changes "No", pockets, sweep and IAD patterns 1.
    void JvXPB14Click();
    void JvXPB15Click();
    void JvXPB16Click();
    void JvXPB23Click();

    // Closing: the save-changes check; the answer 0, 6, 7 or 2.
    bool FrmRUNSH_Check_File_Changes();
    int RunSheetSaveAnswer = 0;
    bool FormCloseQuery() override;

    // Charts (TFrmRUNSHChart.cpp): layout values and chart look come from the host.
    QChart *Chart1 = nullptr, *Chart2 = nullptr; // Plot, Wide Plot
    QChartView *ChartView1 = nullptr, *ChartView2 = nullptr;
    QValueAxis *Chart1Bottom = nullptr, *Chart1Left = nullptr, *Chart2Bottom = nullptr, *Chart2Left = nullptr;
    // Per layer: entry row - 1 belongs to layer row. Lines on both charts, turning points, and the
    // layer marker shapes (created hidden; placed by the marker code).
    std::vector<QLineSeries*> RunSheetLayerLines, RunSheetWideLines;
    std::vector<QScatterSeries*> RunSheetLayerPoints, RunSheetWidePoints;
    std::vector<QAreaSeries*> RunSheetLayerShapes, RunSheetWideShapes;
    QScatterSeries* RunSheetPointSeries = nullptr;            // scratch for minimum and maximum searches
    QToolBar* ToolBar2 = nullptr;                             // formatting toolbar: disabled while busy
    QPushButton* JvXPB22 = nullptr;                           // Cancel, shown during a long computation
    QAction *ToolButton10 = nullptr, *ToolButton15 = nullptr; // Cancel's separator, Edit Plot Layout
    QLabel* StatusText = nullptr;
    void createChartSeries();  // one set of series per layer, the old ones released
    void releaseChartSeries(); // every per-layer series removed and freed
    void applyChartLayout();   // chart look, margins, titles and axis formats of both charts
    void Default_Chart_1();
    void Default_Chart_2();
    // Empties a layer's curves and turning points on both charts and hides its labels.
    void clearLayerCurves(int row);
    // The default axes of each chart on which no layer has points any more.
    void resetEmptyCharts();
    void JvXPB4Click();       // Plot
    void JvXPB8Click();       // Calculate
    void JvXPB22Click();      // Cancel
    void ToolButton15Click(); // Edit Plot Layout
    void DisableRunSheetControls();
    void EnableRunSheetControls();
    bool runSheetBusy() const; // a computation runs (the formatting toolbar is disabled)
    MonitorSimulation& simulation();
    // ChartCopySource: the chart of the Plot or Wide Plot tab on show.
    QChart* chartToCopy() const override;

    // Plot navigation (TFrmRUNSHNavigation.cpp): the layer range, the Plot's scroll bar, zoom,
    // the layer labels on both charts, "Show All Points on Wide Plot" and the layer details.
    QSpinBox *JvSE1 = nullptr, *JvSE2 = nullptr;      // Start, End
    QPushButton *JvXPB5 = nullptr, *JvXPB7 = nullptr; // labels on/off, Show All Points on Wide Plot
    QWidget* Panel9 = nullptr;                        // holds the scroll bar
    QScrollBar* JvSB1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "Enable Labeling for Individual Layers" (hidden)
    QCheckBox* CheckBox2 = nullptr; // "Enable Continuous Plotting" on the Options tab
    QString SKIP_PartOf_JvSB1Enter = QStringLiteral("Y");
    QString SKIP_OM_Series_SH_Update_PLOT = QStringLiteral("Y");
    MarkerRect ActiveMarkerRect;
    KeptMarkerSize MarkerSizeKept;
    int ClickedSeriesIndex = -1;
    bool RangeMarking = false;
    ChartLayerLabels *plotLabels = nullptr, *wideLabels = nullptr;
    void buildNavigationControls();
    void loadRangeSpins();
    void JvSE1Change();
    void JvSE2Change();
    void JvSB1Scroll(int position);
    void JvSB1Change();
    void JvSB1Enter();
    void Panel9MouseMove(const QPoint& at);
    // Whether the Plot chart shows less than the whole thickness range (a zoom or one layer).
    bool plotShowsPart() const;
    // The Plot's signal axis over the shown curves and labels after a single-layer recompute.
    void fitPlotSignalAxis();
    void Chart1Zoom();
    void Chart2Zoom();
    void JvXPB5Click();
    void JvXPB7Click();
    void RescaleWidePlotMarkers();
    void Chart1ClickSeries(int row);
    void Chart2ClickSeries(int row);
    void ShowLayerPointInfo();
    void PositionLayerMarkers();
    void RescaleLayerMarkers();
    // A mouse-down on a layer's material cell of a page: the layer is recomputed alone.
    void materialCellClick(int row);
    void openChipList(int row);
    // Recomputes a layer alone on the Plot chart when it has a monitor wavelength, a chip and a
    // thickness (a material click, a "<"/">" step; `firstStep` redraws its curve from scratch).
    void recomputeLayer(int row, bool firstStep);
    // The layers' curves as the label placement sees them (entry row - 1).
    std::vector<LayerCurveInfo> wideCurves() const;

    void ToolButton2Click(); // Print Preview of the summary
    void ToolButton3Click(); // Print of the summary
    void HelpClick();

    // Summary report and chart printing (TFrmRUNSHReport.cpp).
    // Copy All Tables to Summary: the report, merged and read off the window's thread and shown
    // when in (a failed merge shows why and leaves the summary as it was); false when it is refused
    // at once (a template missing, the tables not written).
    bool JvXPB17Click();
    void JvXPB9Click();       // Append Plot to Summary
    void JvXPB18Click();      // Plot chart: print
    void JvXPB19Click();      // Plot chart: preview (also SpeedButton1)
    void JvXPB20Click();      // Wide Plot chart: print
    void JvXPB21Click();      // Wide Plot chart: preview
    void ToolButton1Click();  // Save Summary
    void ToolButton16Click(); // Delete Summary
    void ToolButton17Click(); // Select Cell
    void ToolButton30Click(); // Fill Color
    void FormActivate() override;
    void FormDeactivate() override;
    RunSheetReportHeader reportHeader() const;
    // Draws the picture of the Plot (wide false) or Wide Plot chart at a size in place of the
    // window's own chart; tests set it to see what is asked for.
    std::function<QImage(bool wide, QSize size)> chartPictureSource;
    QTextEdit* RichViewEdit2 = nullptr; // hidden: chart printing
    QAction *ToolButton1 = nullptr, *ToolButton16 = nullptr, *ToolButton9 = nullptr, *ToolButton11 = nullptr,
            *ToolButton17 = nullptr, *ToolButton30 = nullptr, *JvXPB17 = nullptr, *JvXPB9 = nullptr;
    QPushButton *JvXPB18 = nullptr, *JvXPB19 = nullptr, *JvXPB20 = nullptr, *JvXPB21 = nullptr;
    QToolButton* SpeedButton1 = nullptr;

    RunSheetModel m;
    std::array<GridSheetView*, 7> pageViews{}; // F1Book1, F1Book3 .. F1Book8
    GridSheetView* view(int grid) const;       // 1, 3..8

    QWidget* Panel1 = nullptr;
    QToolButton *JvSB2 = nullptr, *JvSB3 = nullptr;
    QPushButton* Panel8 = nullptr;
    QComboBox* CB3 = nullptr;
    QStackedWidget* pageStack = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet5 = nullptr,
            *TabSheet6 = nullptr;
    QPushButton *JvXPB4 = nullptr, *JvXPB8 = nullptr; // Plot, Calculate (need the signal simulation)
    QDoubleSpinBox *JvEdit3 = nullptr, *JvEdit1 = nullptr, *JvEdit43 = nullptr;
    QLineEdit* JvEdit4 = nullptr;
    QSlider *JvxSlider1 = nullptr, *JvxSlider2 = nullptr, *JvxSlider3 = nullptr, *JvxSlider4 = nullptr;
    QLineEdit *JvEdit40 = nullptr, *JvEdit41 = nullptr, *JvEdit42 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QPushButton *JvXPButton1 = nullptr, *JvXPB6 = nullptr, *JvXPButton2 = nullptr, *JvXPButton3 = nullptr,
                *JvXPB13 = nullptr;
    QTabWidget* PageControl2 = nullptr; // the Options pages
    QWidget *OptionsOmPage = nullptr, *DefaultSettingsPage = nullptr, *ScalingFactorsPage = nullptr;
    QPushButton *JvXPB14 = nullptr, *JvXPB15 = nullptr, *JvXPB16 = nullptr, *JvXPB23 = nullptr;
    QLabel *JvGHP1 = nullptr, *JvGHP2 = nullptr, *JvGHP3 = nullptr; // Offset, Shift, P-Shift "0.0"
    QTextEdit* RichViewEdit1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QAction *ToolButton2 = nullptr, *ToolButton3 = nullptr, *HelpRS = nullptr;
    QLabel* Panel14 = nullptr; // machine name
    FormTimer* Timer1 = nullptr;

protected:
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildSummaryTools();
    void updateSummaryTools();
    QImage chartPicture(bool wide);
    void printChart(bool wide, bool preview);
    QWidget* buildOmSetupTab();
    QWidget* buildOptionsTab();
    QWidget* buildDefaultSettingsPage();
    QWidget* buildScalingFactorsPage();
    void connectPageExtras();
    // Column widths in pixels and the number formats the page grids show their numbers in.
    void applyPageColumns();
    // Fills a page cell green while its layer is recomputed or its "<"/">" is held, or gives it
    // its band colour back.
    void markBusyCell(int grid, int row, int col, bool busy);
    void loadModel();
    void refreshAll();
    void setWavelengthForLayers(double wavelengthNm, const QString& onlyMaterial);
    void onHeldStepTimer();
    MaterialLookup& materials();
    QWidget* buildPlotTab(bool wide);
    void buildFormattingToolbar();
    void autoScaleSignalAxis(QChart* chart, QValueAxis* axis);
    void setCancelShown(bool shown);

    std::unique_ptr<MaterialLookup> m_materials;
    class QTimer* m_heldTimer = nullptr;
    int m_heldRow = 0;
    int m_heldDirection = 0;
    int m_heldColumn = 0; // the "<" or ">" column shown pressed, 0 when none
    std::unique_ptr<MonitorChartSink> m_chartSink;
    std::unique_ptr<MonitorSimulation> m_simulation;
};

// Registers the run sheet window as the registry's factory for run sheets; each new window gets
// the host made then (the defaults when there is no function).
void registerRunSheetWindow(ChildRegistry& registry, std::function<RunSheetWindowHost()> host);
