#pragma once

#include "ui/MdiChild.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;

// The main window's command table: per menu item, the handlers of the window kinds it serves.
// A dispatching command takes the topmost child afresh for each kind of its row, in the order the
// row lists them, and runs the handler of every kind that matches (independent tests, not a chain
// of alternatives). A handler without a kind runs whatever is on top. An item whose row has no
// handler yet (its window or dialog comes later) is not wired and stays disabled.
class ChildCommandTable
{
public:
    using Handler = std::function<void(MdiChild*)>;
    using TopChild = std::function<MdiChild*()>;

    explicit ChildCommandTable(TopChild topChild) : m_topChild(std::move(topChild)) {}

    // Adds a row for the item (once); further calls add handlers in order.
    void addRow(QAction* item);
    // A handler for the item with a window of `kind` on top (it gets that child).
    void add(QAction* item, ChildKind kind, Handler handler);
    // A handler for the item whatever is on top (it gets the topmost child or nullptr).
    void addCommand(QAction* item, Handler handler);
    // Runs the item's matching handlers; false when the item has no row.
    bool dispatch(QAction* item) const;
    bool hasRow(QAction* item) const;
    // True when the item's row has a handler.
    bool isWired(QAction* item) const;
    // True when the item's row has a handler for this kind, or one for any kind.
    bool serves(QAction* item, ChildKind kind) const;
    // The items in the order of their rows.
    std::vector<QAction*> items() const;

private:
    struct Row
    {
        QAction* item = nullptr;
        std::vector<std::pair<std::optional<ChildKind>, Handler>> handlers;
    };
    Row* row(QAction* item);
    const Row* row(QAction* item) const;

    TopChild m_topChild;
    std::vector<Row> m_rows;
};
