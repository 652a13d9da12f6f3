#pragma once

#include <QObject>

#include <functional>

class QChart;
class QChartView;

// Mouse zoom on a run chart with the chart's own rule: a left-button drag zooms to the dragged
// rectangle and `onZoom` then corrects the axes; a right-button click undoes the zoom and `onUndo`
// sets the axes' grids. The filter is a child of the view.
class ChartZoomFilter : public QObject
{
public:
    ChartZoomFilter(QChartView* view, std::function<void(QChart*)> onZoom,
                    std::function<void(QChart*)> onUndo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QChartView* m_view;
    std::function<void(QChart*)> m_onZoom;
    std::function<void(QChart*)> m_onUndo;
};

struct AxisScale;
class QValueAxis;
// The chart's value axis on one side, or nullptr.
QValueAxis* chartAxis(QChart* chart, Qt::Alignment side);
// Sets an axis to the range with a grid line every increment.
void applyAxisRange(QValueAxis* axis, const AxisScale& range);
