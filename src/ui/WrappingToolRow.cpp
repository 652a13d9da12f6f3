/*
 * Flows the items left to right and starts a further row when the next one would cross the right
 * edge. Measuring and placing share one routine, arrange, so the height reported for a width is
 * the height setGeometry fills at that width. The layout owns its items until takeAt hands one
 * out.
 */
#include "ui/WrappingToolRow.h"

#include <QWidget>

#include <algorithm>

WrappingToolRow::WrappingToolRow(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(2, 2, 2, 2);
    setSpacing(2);
}

WrappingToolRow::~WrappingToolRow()
{
    for (QLayoutItem* item : m_items)
        delete item;
}

void WrappingToolRow::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* WrappingToolRow::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

QLayoutItem* WrappingToolRow::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int WrappingToolRow::heightForWidth(int width) const
{
    // The zero height does no harm: arrange reads only the position and width of its rectangle.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrappingToolRow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrappingToolRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingToolRow::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        // An empty item, such as a hidden widget, takes neither width nor spacing.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1: with x 2 and width 96 an item may end at
        // 98. The first test keeps an item wider than the row from leaving an empty row above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing();
        rowHeight = std::max(rowHeight, hint.height());
    }
    // Here y already holds the top margin: one row 24 high with margins of 2 gives 2 + 24 - 0 + 2
    // = 28.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}
