#pragma once

#include "monitor/model/charts/MonitorPlotLayout.h"
#include "monitor/model/optical/MonitorPrediction.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <vector>

class ChartLayerLabels;
class QAreaSeries;
class QChart;
class QChartView;
class QCheckBox;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QScrollBar;
class QSpinBox;
class QValueAxis;

// The Plot page of the monitor's process page: the predicted optical-monitor curve of each layer
// along the cumulative scaled thickness, its turning points and its label "C<chip> L<layer>", the
// range spin edits with "Plot" that zooms onto them, and the scroll bar that pans a zoomed view.
// It is the prediction's chart; the label arithmetic is MonitorPlotLabels'.
class MonitorPlotPage : public QWidget, public MonitorPredictionSink
{
    Q_OBJECT
public:
    explicit MonitorPlotPage(MonitorProcessModel& process, QWidget* parent = nullptr);
    ~MonitorPlotPage() override;

    // A run sheet was loaded or closed: one curve, point series and label per layer (the curves
    // its run-sheet test predicted stay), the chart's look, the axes over the whole run and the
    // labels of the predicted range.
    void resetForRunSheet();

    // --- MonitorPredictionSink ----------------------------------------------------------------------
    void predictionRunning(bool running) override;
    void chartRange(double xMin, double xMax) override;
    void clearLayer(int row) override;
    void hideLayer(int row) override;
    void curvePoint(int row, Point p, unsigned colour) override;
    void turningPoints(int row, const std::vector<Point>& points) override;
    void placeLabels(int first, int last) override;

    void ResetPlotAxes();
    void JvSB1Change();
    void JvSB1Scroll(int position);
    void JvSB1Enter();
    void JvPlotClick();
    void ZoomPlotToLayers(int first, int last);
    void LabelLayerCurves();
    void PlaceLayerLabels();
    void FitLayerLabels();
    void ShowLayerPredictedSignal(int row);
    // After the user zoomed the chart with the mouse: the axes choose their own labels.
    void Chart1Zoom();
    // The label button: hides or shows the labels in the visible thickness range.
    void JvXPButton6Click();
    void JvSE1Change();
    void JvSE2Change();
    // Sets the range spin edits as a range-mark click does, without moving the marks again.
    void setRange(int first, int last);
    // After a grid click: the next scroll-bar entry puts the selected label back.
    void markGridPlacement() { labelState.restoreSelected = true; }

    // The layer's curve points (row from 1), empty when none.
    QList<QPointF> curve(int row) const;
    bool layerHasCurve(int row) const;
    bool curveShown(int row) const;
    AxisRange bottomRange() const;
    AxisRange leftRange() const;

    QChartView* Chart1 = nullptr;
    QChart* chart = nullptr;
    QValueAxis *BottomAxis = nullptr, *LeftAxis = nullptr;
    QSpinBox *JvSE1 = nullptr, *JvSE2 = nullptr;
    QPushButton* JvPlot = nullptr;
    QScrollBar* JvSB1 = nullptr;
    QCheckBox* CheckBox13 = nullptr;    // "Enable Layer Labeling", hidden: the label button's state
    QPushButton* JvXPButton6 = nullptr; // the label button
    ChartLayerLabels* labels = nullptr;
    std::vector<QLineSeries*> RunSheetLayerLines;
    std::vector<QScatterSeries*> RunSheetLayerPoints;
    std::vector<QAreaSeries*> RunSheetLayerShapes;

    MonitorPlotLabels labelState;
    int LabelFirstLayer = 0, LabelLastLayer = 0;
    int SelectedLayer = 0;
    bool PredictFromGrid = false;
    bool LayerMarkerBusy = false;

signals:
    // A label was clicked: the Layer Information window for the layer.
    void layerLabelClicked(int row);
    // A spin edit moved a range end to `row`: the process table's marks follow.
    void rangeEndMoved(int row, bool start);

private:
    std::vector<LayerCurveInfo> layers() const;
    void apply(const MonitorLabelUpdate& update);
    void setBottom(double min, double max, double increment);
    // Grows or trims the per-layer series to `count` layers.
    void ensureLayers(int count, bool trim = false);

    // Hands the points the prediction added since the last call to the curves in one go each.
    void flushCurves() const;

    MonitorProcessModel& m_process;
    bool m_scrolling = false;
    // Points added by the prediction and not yet in their curve (index row - 1).
    mutable std::vector<QList<QPointF>> m_pending;
};
