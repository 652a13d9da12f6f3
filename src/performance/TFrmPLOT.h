#pragma once

#include "common/GridSheet.h"
#include "core/vurazo/DesignState.h"
#include "performance/PlotResultSink.h"
#include "performance/PlotState.h"
#include "performance/PlotSeries.h"
#include "core/vurazo/ThicknessVariation.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MdiChild.h"
#include "ui/SaveTargets.h"
#include "performance/PlotReadout.h"

#include <QPointF>
#include <QString>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ChildRegistry;
class QAction;
class QGraphicsLineItem;
class QLabel;
class QTextEdit;
class QWidget;
class QChart;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;
class QChartView;
class QLineSeries;
class QStatusBar;
class QToolBar;
class QValueAxis;

// The plot window: the computed spectrum (or field profile) of one design with up to ten
// overlays. On the first activation after its design's Plot, Plot Over or Calculate it takes a
// snapshot of the published design (F1Book3), computes into the requested overlay slot and keeps
// the curves in its data sheet F1Book1; any other activation redraws its own curves and puts its
// polarization, side count and overlay slot back into the published design.
class TFrmPLOT : public MdiChild, public PlotWindowInterface, public MainMenuRules, public PlotExportTarget
{
    Q_OBJECT
public:
    // Builds the window (FormCreate). The caption is the opening design's caption: the registry's
    // pending child caption, or `caption` when given.
    explicit TFrmPLOT(const QString& caption = {}, QWidget* parent = nullptr);
    ~TFrmPLOT() override;

    QSize sizeHint() const override;
    void FormActivate() override;
    void FormDeactivate() override {}
    void clearReadoutChoices() override { Panel7 = true; }

    // The chart series (0..89 curves, 90 and 91 the field profile's boundary markers).
    QLineSeries* series(int index) const { return m_series.at(static_cast<std::size_t>(index)); }
    QChart* chart() const override { return Chart1; }
    LibraryEntryUse libraryEntryUse() const override;
    // PlotWindowInterface: an opened plot summary is shown (Open_PL not "False").
    bool isShowingSummary() const override { return m_summaryShown || Open_PL != QLatin1String("False"); }
    QValueAxis* bottomAxis() const { return m_bottomAxis; }
    QValueAxis* leftAxis() const { return m_leftAxis; }
    // The number of points of the window's last computation.
    int pointCount() const { return m_pointCount; }
    // The window's curves, current point values and trace colours.
    const PlotState& plotState() const { return m_plotState; }
    // Whether a legend entry of the chart is shown for a series.
    bool hasLegendEntry(int seriesIndex) const;

    // --- style and series -------------------------------------------------------------------------
    void SHOW_SERIES_INITIALIZE();
    void SHOW_SERIES();
    void SERIES_MANIPULATION();
    void SHOW_LEGEND();
    void ApplyTitleFont(const std::string& fontDescription);
    void ToolButton14Click(); // grid lines on/off
    void ToolButton15Click(); // automatic scaling on/off
    void ToolButton33Click(); // the linked design window to the front
    void ToolButton17Click(); // Edit Plot: the plot layout dialog

    // --- layer thickness variation and angle scan (TFrmPLOTVariation.cpp) ----------------------
    void LayerThicknessVariation_Click() override; // activates or deactivates the variation
    void DesignParameterAnalysis_Click() override; // the angle scan dialog and the scan
    bool showsVariationBand() const override;
    void endThicknessVariation() override;
    void applyMainMenuRules(MainMenuItems& menus) override;
    void ComboBox1Change();        // layer selection: places the scroll bar, computes nothing
    void ScrollBar1Scroll();       // a scroll notification; steps to the latest position
    void scrollStep(int position); // one scroll step at a position 0..100
    void ResetCurrentLayerClick();
    void ResetAllLayersClick();
    void ToolButton36Click();                 // small changes mode on/off
    void ToolButton42Click();                 // high sampling rate on/off
    void presetClick(bool maximum, int item); // minimum (PopupMenu4) or maximum (PopupMenu5) preset 1..24
    void PLOT_UPDATE_ScrollBar1Scroll();      // the variation's re-sweep
    void PLOT_Analysis_AOI_Scan();
    void PLOT_Analysis_Thickness_Variation();
    bool variationActive() const { return m_variationActive; }
    bool firstSweepDone() const { return m_firstSweepDone; }
    int variedLayer() const { return m_variedLayer; }
    // The number of re-sweeps run and how many of them were full first sweeps.
    int variationSweeps() const { return m_variationSweeps; }
    int variationFirstSweeps() const { return m_variationFirstSweeps; }

    QToolButton* AnalysisButton = nullptr;
    QMenu* PopupMenu3 = nullptr; // Analysis: Design Parameter Analysis, Layer Thickness Variation
    QAction* DesignParameterAnalysis_ = nullptr;
    QAction* LayerThicknessVariation_ = nullptr;
    QToolButton* ToolButton23 = nullptr; // Reset
    QMenu* PopupMenu6 = nullptr;
    QAction* ResetCurrentLayer = nullptr;
    QAction* ResetAllLayers = nullptr;
    QAction* ToolButton36 = nullptr;     // percentage mode
    QAction* ToolButton42 = nullptr;     // sampling rate
    int ToolButton36Image = 30;          // 30 normal, 29 small changes
    int ToolButton42Image = 43;          // 43 normal, 44 high sampling rate
    QToolBar* ToolBar3 = nullptr;        // the variation band
    QComboBox* ComboBox1 = nullptr;      // layers
    QToolButton* ToolButton25 = nullptr; // Min presets
    QToolButton* ToolButton27 = nullptr; // Max presets
    QMenu* PopupMenu4 = nullptr;
    QMenu* PopupMenu5 = nullptr;
    QDoubleSpinBox* JvEdit4 = nullptr; // minimum change [%]
    QDoubleSpinBox* JvEdit5 = nullptr; // maximum change [%]
    QLineEdit* JvEdit6 = nullptr;      // working thickness [nm]
    QScrollBar* ScrollBar1 = nullptr;
    QLineEdit* JvEdit7 = nullptr; // change [%]
    QLineEdit* JvEdit8 = nullptr; // change [nm]

    // --- read-out, summary page and exports (TFrmPLOTReadout.cpp) -------------------------------
    std::string caption() const override;
    bool showsChart() const override { return !m_summaryShown; }
    void insertPlotIntoSummary() override; // PrintPlot, centred
    void exportSummary(const std::string& title, const std::filesystem::path& folder,
                       const std::string& fileName) override;
    void refresh() override;
    void copyTabularData() override { Copy_Tabular_Spectral_Data_To_Clipboard(); }
    void printPreviewSummary() override { ToolButton2Click(); }
    void printSummary() override { ToolButton3Click(); }
    void Copy_Tabular_Spectral_Data_To_Clipboard();
    void ApplyTraceVisibility();
    void popupClick(int item); // PopupMenu1 item 0 (cross-hair) or a read-out choice 2..16
    // The read-out at a position in chart coordinates (Chart1MouseMove).
    void readoutAt(const QPointF& chartPosition);
    void clearReadout();
    void Chart1ClickSeries(QLineSeries* series);
    // Zoom, undo zoom and resize of the chart: round tick steps on both axes.
    void Chart1Zoom();
    void ToolButton31Click(); // Summary / Plot
    void PrintPlot();         // the chart picture replaces the summary's content
    void ToolButton1Click();  // Save Summary
    void ToolButton2Click();  // Print Preview
    void ToolButton3Click();  // Print
    void ToolButton10Click(); // Delete Summary
    void PLOT_Tool_Buttons_Are_False();
    void PLOT_Tool_Buttons_Are_True();
    void Append_Plot_EndClick();
    void Append_Plot_BeginningClick();
    void HelpPlotClick();
    // The read-out's state: the popup's check marks, the curve read and the cross-hair lines.
    const PopupFlags& popupChecked() const { return m_popupChecked; }
    ReadoutSelection readoutSelection() const { return m_readout; }
    bool crosshairShown() const;
    QLabel* Panel2 = nullptr; // x
    QLabel* Panel4 = nullptr; // y
    // Pan5..Pan12: caption and value of layer, material, index and thickness.
    std::array<QLabel*, 8> LayerPanels{};
    QWidget* LayerPanelBox = nullptr;
    QMenu* PopupMenu1 = nullptr;
    std::array<QAction*, kPopupItems> PopupItems{};
    QTextEdit* RichViewEdit1 = nullptr;
    QAction* ToolButton31 = nullptr; // Summary / Plot
    QAction* SaveSummaryButton = nullptr;
    QAction* PrintPreviewButton = nullptr;
    QAction* PrintButton = nullptr;
    QAction* DeleteSummaryButton = nullptr;
    QAction* EditButton = nullptr;
    QAction* FormatButton = nullptr;
    QAction* SelectCellButton = nullptr;
    QAction* FillColorButton = nullptr;
    QToolButton* AppendButton = nullptr;
    QAction* Append_Plot_End = nullptr;
    QAction* Append_Plot_Beginning = nullptr;
    QAction* HelpPlot = nullptr;
    GridSheet F1Book2{0, 10}; // the clipboard table
    int xDecimals = 3;        // read-out decimals of x (3 wavelength, 5 otherwise)
    int yDecimals = 5;        // and of y (5 percent, 7 otherwise)

    // --- sheets and hidden state ----------------------------------------------------------------
    GridSheet F1Book1;   // curves: x in column 1, values in 2..10
    GridSheet F1Book3;   // parameter snapshot
    GridSheet F1B4;      // style sheet
    std::string Panel5;  // polarization text of the last computation
    int Panel6 = 1;      // coated sides of the last computation
    int Panel9 = 1;      // overlay slot of the last computation
    bool Panel7 = false; // the design asked for the read-out choices to be cleared
    bool Panel8 = true;  // an appended plot goes to the end of the report
    QString Open_PL = QStringLiteral("False");
    double SnapshotAOR = 0.0; // off-axis angle of the snapshot [deg]
    // Imported spectra shown in this window (series owned by the chart); emptied when it closes.
    std::vector<QLineSeries*> ImportedSpectrumSeries;

    QStatusBar* StatusBar1 = nullptr;
    QAction* ToolButton14 = nullptr;
    QAction* ToolButton15 = nullptr;
    QAction* ToolButton33 = nullptr;
    QAction* ToolButton17 = nullptr; // Edit Plot

    // Default size of a new plot window with its frame (set at program start).
    static int PlotWindowWidth;
    static int PlotWindowHeight;

protected:
    void FormClose() override;
    void showEvent(QShowEvent* event) override;
    // The caption is the design's name: a renamed design's default chart title follows it.
    void changeEvent(QEvent* event) override;

private:
    class ChartSink;
    friend class ChartSink;

    void buildWindow();
    void applyChartLook();
    void applyTitle();
    void setupAxes();
    void computePlot();
    void flushPoints();
    void autoScale(QValueAxis* axis, bool horizontal, double increment);
    void setAxisRange(QValueAxis* axis, double minimum, double maximum, int divisions);
    void showBoundaryMarker(int markerSeries, double x);
    // Gives the frame of a new window its default size inside the visible part of the MDI area;
    // false while the window is not hosted in an area yet.
    bool placeInArea();
    PlotResultSink& resultSink();
    void buildVariationControls();
    void setVariationShown(bool active);
    void thicknessRange(int row, double& d0, double& tmin, double& tmax) const;
    void showThicknessChange(int row, double thickness);
    void setPercentageMode();
    void buildReadoutControls();
    void setSummaryShown(bool shown);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QChartView* Chart1View = nullptr;
    QChart* Chart1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QValueAxis* m_bottomAxis = nullptr;
    QValueAxis* m_leftAxis = nullptr;
    std::array<QLineSeries*, kTraceSeries + 2> m_series{};
    std::array<std::vector<QPointF>, kTraceSeries + 2> m_pending;
    std::array<ColorRef, kTraceFamilies> m_traceColor{};
    PlotState m_plotState;
    std::unique_ptr<EngineState> m_engine; // the window's computations work here, reused by each
    std::unique_ptr<ChartSink> m_sink;
    int m_pointCount = 0;
    bool m_slotClearSkip = true;
    bool m_bottomAuto = false;
    bool m_leftAuto = false;
    bool m_placed = false;
    // The variation: its own cache (valid while m_firstSweepDone and the window keeps its
    // position), the varied layer and the coalesced scroll position.
    VariationCache m_variationCache;
    bool m_variationActive = false;
    bool m_firstSweepDone = false;
    int m_cacheWindowIndex = -1;
    int m_variedLayer = 1;
    int m_pendingPosition = -1;
    QTimer* m_scrollTimer = nullptr;
    int m_variationSweeps = 0;
    int m_variationFirstSweeps = 0;
    PopupFlags m_popupChecked{};
    ReadoutSelection m_readout;
    bool m_summaryShown = false;
    int m_pointsPerSegment = 0; // a field profile's points per segment minus 1
    QGraphicsLineItem* m_crossV = nullptr;
    QGraphicsLineItem* m_crossH = nullptr;
};

// Registers the plot window as the registry's window of kind Plot.
void registerPlotWindow(ChildRegistry& registry);
// The main window's part of the plot road: registers the plot window and lets the Performance
// menu's Plot and Plot Over run the topmost design window's commands.
void installPlotWindows(ChildRegistry& registry, QAction* plot, QAction* plotOver);
