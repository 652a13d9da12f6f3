/*
 * Maps menu actions to ordered lists of handlers and chooses which to run from the child window on
 * top. Registration fills the rows; dispatch and the queries then find them by action pointer in a
 * linear scan. Rows keep the order in which they were first added.
 */
#include "app/ChildCommandTable.h"

void ChildCommandTable::addRow(QAction* item)
{
    if (row(item) == nullptr)
        m_rows.push_back(Row{item, {}});
}

void ChildCommandTable::add(QAction* item, ChildKind kind, Handler handler)
{
    // Adding the row first guarantees that the lookup on the next line is not null.
    addRow(item);
    row(item)->handlers.emplace_back(kind, std::move(handler));
}

void ChildCommandTable::addCommand(QAction* item, Handler handler)
{
    addRow(item);
    row(item)->handlers.emplace_back(std::nullopt, std::move(handler));
}

bool ChildCommandTable::dispatch(QAction* item) const
{
    const Row* r = row(item);
    if (r == nullptr)
        return false;
    // A handler must not add another one to its own item, because the loop holds iterators into
    // that vector.
    for (const auto& [kind, handler] : r->handlers) {
        // With a Design and then a Plot entry, a Design handler that brings a plot to the top
        // makes the Plot handler run as well.
        MdiChild* top = m_topChild();
        if (!kind)
            handler(top);
        else if (top != nullptr && top->kind() == *kind)
            handler(top);
    }
    // True means that the item has a row, even if no handler matched.
    return true;
}

bool ChildCommandTable::hasRow(QAction* item) const
{
    return row(item) != nullptr;
}

bool ChildCommandTable::isWired(QAction* item) const
{
    const Row* r = row(item);
    return r != nullptr && !r->handlers.empty();
}

bool ChildCommandTable::serves(QAction* item, ChildKind kind) const
{
    const Row* r = row(item);
    if (r == nullptr)
        return false;
    for (const auto& entry : r->handlers)
        if (!entry.first || *entry.first == kind)
            return true;
    return false;
}

std::vector<QAction*> ChildCommandTable::items() const
{
    std::vector<QAction*> result;
    result.reserve(m_rows.size());
    for (const Row& r : m_rows)
        result.push_back(r.item);
    return result;
}

ChildCommandTable::Row* ChildCommandTable::row(QAction* item)
{
    for (Row& r : m_rows)
        if (r.item == item)
            return &r;
    return nullptr;
}

const ChildCommandTable::Row* ChildCommandTable::row(QAction* item) const
{
    return const_cast<ChildCommandTable*>(this)->row(item);
}
