/*
 * Draws a text plate over each area series that marks a layer on a chart, and answers where the
 * labels are. place() stores a box in chart values and gives it to the series; setShown() then
 * makes the series visible, which it does only for a placed label. Changes of axis range, plot
 * area or series visibility schedule one relayout, which turns the boxes into scene positions and
 * decides which plates fit. The labels are rebuilt by sync() when the list of series differs, and
 * must then be placed again.
 */
#include "ui/ChartLayerLabels.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>

ChartLayerLabels::ChartLayerLabels(QChart* chart, const std::vector<QAreaSeries*>& shapes, QObject* parent)
    : QObject(parent), m_chart(chart), m_shapes(shapes)
{
    connect(m_chart, &QChart::plotAreaChanged, this, &ChartLayerLabels::scheduleRelayout);
    // Ranges are watched only for value axes already attached to the chart, so attach the axes
    // before constructing this object.
    for (QAbstractAxis* axis : m_chart->axes())
        if (auto* value = qobject_cast<QValueAxis*>(axis))
            connect(value, &QValueAxis::rangeChanged, this, &ChartLayerLabels::scheduleRelayout);
}

ChartLayerLabels::~ChartLayerLabels()
{
    // The plates are child items of the chart and go with it, so they are deleted here only while
    // it exists. Deleting a plate also deletes its text item.
    if (m_chart)
        for (Label& l : m_labels)
            delete l.item;
}

// Compares the series by pointer and order, and leaves the labels and their placement untouched
// when nothing changed.
void ChartLayerLabels::sync()
{
    if (m_labels.size() == m_shapes.size()) {
        bool same = true;
        for (std::size_t i = 0; i < m_shapes.size() && same; ++i)
            same = m_labels[i].shape == m_shapes[i];
        if (same)
            return;
    }
    // The window made new shapes: the labels start over with them.
    for (Label& l : m_labels)
        delete l.item;
    m_labels.assign(m_shapes.size(), Label{});
    QFont font;
    font.setPointSize(8);
    for (std::size_t i = 0; i < m_shapes.size(); ++i) {
        Label& l = m_labels[i];
        l.shape = m_shapes[i];
        // The text on a plate of the shape's colours, so that a text wider than the shape stays
        // readable over the curves.
        l.item = new QGraphicsRectItem(m_chart);
        l.item->setBrush(QColor(0x00, 0xFF, 0x00));
        l.item->setPen(QPen(Qt::black, 2.0));
        l.item->setZValue(20.0);
        // Neither plate nor text takes mouse buttons, so a click reaches the series below, whose
        // clicked signal reports the row.
        l.item->setAcceptedMouseButtons(Qt::NoButton);
        l.item->setVisible(false);
        l.textItem = new QGraphicsSimpleTextItem(l.item);
        l.textItem->setFont(font);
        l.textItem->setBrush(Qt::black);
        l.textItem->setAcceptedMouseButtons(Qt::NoButton);
        const int row = static_cast<int>(i) + 1;
        connect(l.shape, &QAreaSeries::clicked, this, [this, row] { emit labelClicked(row); });
        connect(l.shape, &QAreaSeries::visibleChanged, this, &ChartLayerLabels::scheduleRelayout);
        // The window frees its shapes when a run sheet is rebuilt or closed.
        connect(l.shape, &QObject::destroyed, this, [this, i] {
            // Clearing the pointer keeps the queries off a freed series and makes the next sync()
            // see a difference. The bound check covers a list that has become shorter since the
            // connection was made.
            if (i < m_labels.size())
                m_labels[i].shape = nullptr;
        });
    }
}

ChartLayerLabels::Label* ChartLayerLabels::label(int row)
{
    sync();
    return row >= 1 && row <= static_cast<int>(m_labels.size()) ? &m_labels[static_cast<std::size_t>(row - 1)]
                                                                : nullptr;
}

// Does not sync, so the const queries answer from the labels as last built.
const ChartLayerLabels::Label* ChartLayerLabels::label(int row) const
{
    return row >= 1 && row <= static_cast<int>(m_labels.size()) ? &m_labels[static_cast<std::size_t>(row - 1)]
                                                                : nullptr;
}

// The plate takes the new box and text width into account at the next relayout; until then it
// keeps its old rectangle.
void ChartLayerLabels::place(int row, const MarkerRect& rect, const QString& text)
{
    Label* l = label(row);
    if (l == nullptr)
        return;
    l->rect = rect;
    l->text = text;
    l->placed = true;
    l->textItem->setText(text);
    auto* upper = l->shape->upperSeries();
    auto* lower = l->shape->lowerSeries();
    upper->replace(QList<QPointF>{{rect.x0, rect.y1}, {rect.x1, rect.y1}});
    if (lower != nullptr)
        lower->replace(QList<QPointF>{{rect.x0, rect.y0}, {rect.x1, rect.y0}});
}

void ChartLayerLabels::setShown(int row, bool shown)
{
    if (Label* l = label(row))
        l->shape->setVisible(shown && l->placed);
}

bool ChartLayerLabels::isShown(int row) const
{
    const Label* l = label(row);
    return l != nullptr && l->shape != nullptr && l->shape->isVisible();
}

bool ChartLayerLabels::isPlaced(int row) const
{
    const Label* l = label(row);
    return l != nullptr && l->placed;
}

MarkerRect ChartLayerLabels::rect(int row) const
{
    const Label* l = label(row);
    return l != nullptr ? l->rect : MarkerRect{};
}

QString ChartLayerLabels::text(int row) const
{
    const Label* l = label(row);
    return l != nullptr ? l->text : QString();
}

// Can be false while isShown() is true: relayout() hides a plate that does not fit or would
// overlap, and leaves its series visible.
bool ChartLayerLabels::textDrawn(int row) const
{
    const Label* l = label(row);
    return l != nullptr && l->item != nullptr && l->item->isVisible();
}

QRectF ChartLayerLabels::drawnRect(int row) const
{
    const Label* l = label(row);
    if (l == nullptr || !l->placed || l->shape == nullptr || !l->shape->isVisible())
        return {};
    if (l->item != nullptr && l->item->isVisible())
        return l->item->sceneBoundingRect();
    // Without a plate the label is the series' own box from the last relayout, cut to the plot
    // area, so rowAt() still finds it.
    return m_chart != nullptr ? l->sceneBox.intersected(m_chart->plotArea()) : QRectF();
}

int ChartLayerLabels::rowAt(const QPointF& scenePos) const
{
    // Later labels are drawn over earlier ones: the last one that covers the point wins.
    for (int row = static_cast<int>(m_labels.size()); row >= 1; --row)
        if (drawnRect(row).contains(scenePos))
            return row;
    return 0;
}

// The placement is kept, so setShown() can bring a label back without a new place().
void ChartLayerLabels::hideAll()
{
    sync();
    for (Label& l : m_labels)
        if (l.shape != nullptr)
            l.shape->setVisible(false);
}

void ChartLayerLabels::scheduleRelayout()
{
    // Axis and plot-area changes come in bursts (and while the window frees its series): the
    // texts are re-placed once, when the event loop is back.
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a change that arrives during relayout() schedules another
        // pass instead of being lost.
        m_relayoutPending = false;
        relayout();
    });
}

void ChartLayerLabels::relayout()
{
    sync();
    const QRectF area = m_chart->plotArea();
    const QList<QAbstractAxis*> horizontal = m_chart->axes(Qt::Horizontal);
    const QList<QAbstractAxis*> vertical = m_chart->axes(Qt::Vertical);
    const auto* xAxis = horizontal.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(horizontal.front());
    const auto* yAxis = vertical.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(vertical.front());
    // An empty or reversed range would divide by zero or mirror the labels; the plates then stay
    // as they were.
    if (xAxis == nullptr || yAxis == nullptr || !(xAxis->max() > xAxis->min()) ||
        !(yAxis->max() > yAxis->min()))
        return;
    // Chart values to scene positions, linear as the value axes are.
    const auto toX = [&](double x) {
        return area.left() + (x - xAxis->min()) / (xAxis->max() - xAxis->min()) * area.width();
    };
    // Scene y grows downwards, so the value is measured up from the bottom edge: on an axis of 0
    // to 100 over a height of 300, the value 25 lies 75 above it.
    const auto toY = [&](double y) {
        return area.bottom() - (y - yAxis->min()) / (yAxis->max() - yAxis->min()) * area.height();
    };
    QRectF lastDrawn;
    for (Label& l : m_labels) {
        if (!l.placed || !l.shape->isVisible()) {
            l.item->setVisible(false);
            continue;
        }
        // The upper signal value y1 gives the top edge, which keeps the rectangle's height
        // positive.
        const QRectF box(QPointF(toX(l.rect.x0), toY(l.rect.y1)), QPointF(toX(l.rect.x1), toY(l.rect.y0)));
        l.sceneBox = box;
        const QRectF textBox = l.textItem->boundingRect();
        // The plate covers the shape and is at least as wide as its text; it stays within the
        // plot area so that a label at the axis start is still read.
        QRectF plate(box.left(), box.center().y() - (textBox.height() + 2.0) / 2.0,
                     std::max(box.width(), textBox.width() + 6.0),
                     std::max(box.height(), textBox.height() + 2.0));
        // Centres the plate again with its final height, which is the box height where the box is
        // taller than the text.
        plate.moveTop(box.center().y() - plate.height() / 2.0);
        // A plate of 480 to 530 in an area that ends at 500 moves to 450 to 500. There is no such
        // shift at the left edge.
        if (plate.right() > area.right())
            plate.moveRight(area.right());
        // The series must touch the plot area and the whole plate must fit in it.
        const bool inside = area.intersects(box) && area.contains(plate);
        const bool overlaps = !lastDrawn.isNull() && lastDrawn.intersects(plate);
        // The rectangle starts at the item's origin and the item is moved instead, so the text can
        // be centred in plate coordinates: a text 40 wide on a plate 46 wide starts at 3.
        l.item->setRect(QRectF(QPointF(0.0, 0.0), plate.size()));
        l.item->setPos(plate.topLeft());
        l.textItem->setPos((plate.width() - textBox.width()) / 2.0,
                           (plate.height() - textBox.height()) / 2.0);
        l.item->setVisible(inside && !overlaps);
        // Hidden plates are not remembered, so the next label is compared with the last one drawn,
        // and the earlier row wins. The margin of 1 keeps neighbouring plates apart.
        if (inside && !overlaps)
            lastDrawn = plate.adjusted(-1.0, -1.0, 1.0, 1.0);
    }
}
