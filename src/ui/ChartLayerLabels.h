#pragma once

#include "common/MarkerRect.h"

#include <QObject>
#include <QChart>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <vector>

class QAreaSeries;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

// The layer labels of one run-sheet chart. A label is the layer's rectangle shape (an area series
// of the chart, so it scales with the axes and takes clicks) and its text, a graphics item that
// is re-placed in the plot area whenever an axis range or the plot area changes. Corners are
// chart values (thickness, signal). Texts that would overlap a text to their left are left out.
class ChartLayerLabels : public QObject
{
    Q_OBJECT
public:
    // `shapes` is the window's per-layer shape list (entry row - 1), refilled when a run sheet is
    // built; the labels follow it.
    ChartLayerLabels(QChart* chart, const std::vector<QAreaSeries*>& shapes, QObject* parent = nullptr);
    ~ChartLayerLabels() override;

    void place(int row, const MarkerRect& rect, const QString& text);
    void setShown(int row, bool shown);
    bool isShown(int row) const;
    bool isPlaced(int row) const;
    MarkerRect rect(int row) const;
    QString text(int row) const;
    // Whether the row's text is drawn now (shown, inside the plot area, not overlapping).
    bool textDrawn(int row) const;
    // The row whose drawn label (its text plate or, without one, its shape) covers a scene
    // position, 0 when none.
    int rowAt(const QPointF& scenePos) const;
    // The drawn label's rectangle in scene coordinates (empty when it is not drawn).
    QRectF drawnRect(int row) const;
    void hideAll();
    // Re-places every text in the plot area now; axis and plot-area changes schedule it.
    void relayout();
    void scheduleRelayout();

signals:
    void labelClicked(int row);

private:
    struct Label
    {
        QAreaSeries* shape = nullptr;
        QGraphicsRectItem* item = nullptr; // the text's plate
        QGraphicsSimpleTextItem* textItem = nullptr;
        MarkerRect rect;
        QRectF sceneBox; // the shape's rectangle at the last layout
        QString text;
        bool placed = false;
    };
    void sync();
    Label* label(int row);
    const Label* label(int row) const;

    QPointer<QChart> m_chart; // the chart frees the texts when it goes first
    const std::vector<QAreaSeries*>& m_shapes;
    std::vector<Label> m_labels;
    bool m_relayoutPending = false;
};
