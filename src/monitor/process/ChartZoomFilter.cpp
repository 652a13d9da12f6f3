/*
 * Turns mouse releases on a chart view into zoom callbacks, and gives callers the helpers that
 * find an axis and set its range and grid. The filter leaves the zooming itself to Qt and calls
 * back once the chart has its new range.
 */
#include "monitor/process/ChartZoomFilter.h"

#include "monitor/model/charts/ChartZoomRules.h"

#include <QChart>
#include <QChartView>
#include <QMouseEvent>
#include <QValueAxis>

#include <cmath>

ChartZoomFilter::ChartZoomFilter(QChartView* view, std::function<void(QChart*)> onZoom,
                                 std::function<void(QChart*)> onUndo)
    : QObject(view), m_view(view), m_onZoom(std::move(onZoom)), m_onUndo(std::move(onUndo))
{
    view->setRubberBand(QChartView::RectangleRubberBand);
    // A scroll area's mouse events arrive at its viewport, so a filter on the view itself would
    // miss them.
    view->viewport()->installEventFilter(this);
}

bool ChartZoomFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
        // The view's own right click zooms out one step; here it restores the chart.
        if (event->type() == QEvent::MouseButtonRelease) {
            m_view->chart()->zoomReset();
            if (m_onUndo)
                m_onUndo(m_view->chart());
        }
        // Press and release are both swallowed, so the view never starts its own right-click
        // handling.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // The view zooms to the dragged rectangle on this release; the axes are corrected after it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Queued, this runs after the view has handled the release. A plain click on an
                // unzoomed chart calls nothing.
                if (m_onZoom && m_view->chart()->isZoomed())
                    m_onZoom(m_view->chart());
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QValueAxis* chartAxis(QChart* chart, Qt::Alignment side)
{
    for (QAbstractAxis* axis : chart->axes())
        if (axis->alignment() == side)
            return qobject_cast<QValueAxis*>(axis);
    return nullptr;
}

void applyAxisRange(QValueAxis* axis, const AxisScale& range)
{
    // Written as a negation so that a NaN limit is refused as well.
    if (axis == nullptr || !(range.maximum > range.minimum))
        return;
    axis->setRange(range.minimum, range.maximum);
    // Ticks count both ends: 0 to 10 by 2 gives 5 steps and 6 ticks. Without an increment the old
    // tick count stays.
    if (range.increment > 0.0)
        axis->setTickCount(int(std::lround((range.maximum - range.minimum) / range.increment)) + 1);
}
