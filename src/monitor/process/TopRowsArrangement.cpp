/*
 * Regroups the top of a page's column into a two-part bar. Both boundaries are looked up as column
 * positions first, and the column stays untouched unless they give two non-empty parts. The items
 * then move over one by one in their old order, and the bar takes their place at the top.
 */
#include "monitor/process/TopRowsArrangement.h"

#include "monitor/process/TwoPartBar.h"

#include <QBoxLayout>
#include <QWidget>

namespace {

bool holds(QLayoutItem* item, const QWidget* widget)
{
    if (item->widget() == widget)
        return true;
    // Nested layouts are searched too, but not the inside of other widgets.
    QLayout* layout = item->layout();
    for (int i = 0; layout != nullptr && i < layout->count(); ++i)
        if (holds(layout->itemAt(i), widget))
            return true;
    return false;
}

int indexHolding(QBoxLayout* column, const QWidget* widget)
{
    for (int i = 0; i < column->count(); ++i)
        if (holds(column->itemAt(i), widget))
            return i;
    return -1;
}

// Moves one item into a part's column; items left empty by earlier moves go.
void moveInto(QLayoutItem* item, QVBoxLayout* part)
{
    if (QWidget* widget = item->widget()) {
        // The item only wraps the widget, which lives on and gets a new item in the part. A layout
        // is its own item, so it must not be deleted when moved.
        delete item;
        part->addWidget(widget);
    } else if (QLayout* layout = item->layout(); layout != nullptr && layout->count() > 0) {
        part->addLayout(layout);
    } else {
        delete item;
    }
}

} // namespace

void arrangeTopRows(QBoxLayout* column, QWidget* secondFrom, QWidget* until)
{
    const int split = indexHolding(column, secondFrom);
    const int end = indexHolding(column, until);
    if (split <= 0 || end <= split)
        return;
    QWidget* page = column->parentWidget();
    auto* first = new QWidget(page);
    auto* second = new QWidget(page);
    first->setObjectName(QStringLiteral("TopRowsFirst"));
    second->setObjectName(QStringLiteral("TopRowsSecond"));
    auto* firstColumn = new QVBoxLayout(first);
    auto* secondColumn = new QVBoxLayout(second);
    for (QVBoxLayout* part : {firstColumn, secondColumn}) {
        part->setContentsMargins(0, 0, 0, 0);
        part->setSpacing(column->spacing());
    }
    // Each take shifts the rest up, so index 0 is always next. With split 2 and end 5, items 0 and
    // 1 go first, 2 to 4 second.
    for (int i = 0; i < end; ++i)
        moveInto(column->takeAt(0), i < split ? firstColumn : secondColumn);
    firstColumn->addStretch(1);
    secondColumn->addStretch(1);
    auto* bar = new TwoPartBar(page);
    bar->setObjectName(QStringLiteral("TopRows"));
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setInnerMargins({});
    bar->setParts(first, second, TwoPartBar::SecondStretches);
    column->insertWidget(0, bar);
}
