#include "ui/MdiFrames.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

bool isNormalFrame(const QMdiSubWindow& frame)
{
    return frame.isVisible() && !frame.isMinimized() && !frame.isMaximized();
}

// Cascade and Tile give frames sizes of their own; a window of fixed size keeps a frame that fits
// it, or it would float in a larger frame with an empty band above it.
void fitFrameToFixedSizeWindow(QMdiSubWindow& frame)
{
    const QWidget* child = frame.widget();
    if (child != nullptr && child->minimumSize() == child->maximumSize())
        frame.resize(frame.minimumSizeHint());
}

QSize leastFrameSize(const QMdiSubWindow& frame)
{
    return frame.minimumSizeHint().expandedTo(frame.minimumSize());
}

// Shares `room` among tiles in a line, each at least its `least`: equal shares where the least
// sizes allow, a tile that needs more at its least size and the others sharing what is left. The
// sum passes `room` only where the least sizes do.
std::vector<int> shareRoom(const std::vector<int>& least, int room)
{
    std::vector<bool> atLeast(least.size(), false);
    int share = 0;
    for (bool changed = true; changed;) {
        changed = false;
        int left = room;
        int sharing = 0;
        for (std::size_t i = 0; i < least.size(); ++i) {
            if (atLeast[i])
                left -= least[i];
            else
                ++sharing;
        }
        if (sharing == 0)
            break;
        share = left / sharing;
        for (std::size_t i = 0; i < least.size(); ++i)
            if (!atLeast[i] && least[i] > share)
                atLeast[i] = changed = true;
    }
    std::vector<int> sizes(least.size());
    for (std::size_t i = 0; i < least.size(); ++i)
        sizes[i] = atLeast[i] ? least[i] : share;
    return sizes;
}

// The tiles' column widths and row heights; tile i lies in column i % columns, row i / columns.
struct TileGrid
{
    std::vector<int> widths;
    std::vector<int> heights;
};

TileGrid tileGrid(const std::vector<QSize>& least, QSize room, std::size_t columns)
{
    const std::size_t rows = (least.size() + columns - 1) / columns;
    std::vector<int> leastWidths(columns, 0), leastHeights(rows, 0);
    for (std::size_t i = 0; i < least.size(); ++i) {
        leastWidths[i % columns] = std::max(leastWidths[i % columns], least[i].width());
        leastHeights[i / columns] = std::max(leastHeights[i / columns], least[i].height());
    }
    return {shareRoom(leastWidths, room.width()), shareRoom(leastHeights, room.height())};
}

// How well a grid fits the room: first the tiles that start outside it (nothing of them shows
// until the area is scrolled), then the part of the grid outside it, then how far the column
// count is from the square root of the tile count (tiles nearest to the room's own shape).
std::tuple<int, double, double> gridMisfit(const TileGrid& grid, QSize room, std::size_t tiles)
{
    int left = 0;
    std::vector<int> lefts, tops;
    for (const int width : grid.widths) {
        lefts.push_back(left);
        left += width;
    }
    int top = 0;
    for (const int height : grid.heights) {
        tops.push_back(top);
        top += height;
    }
    int hidden = 0;
    for (std::size_t i = 0; i < tiles; ++i)
        if (lefts[i % lefts.size()] >= room.width() || tops[i / lefts.size()] >= room.height())
            ++hidden;
    const double outside = double(left) * top - double(std::min(left, room.width())) * std::min(top, room.height());
    const double shape = std::abs(std::ceil(std::sqrt(double(tiles))) - double(grid.widths.size()));
    return {hidden, outside, shape};
}

// The frames' places in a grid: tile k holds frame order[k].
struct TilePlan
{
    TileGrid grid;
    std::vector<std::size_t> order;
};

// The grid that fits the room best (see gridMisfit) over every column count and, for up to seven
// windows, every order of the windows in the tiles (windows too large for a share of the room fit
// better together in one column or row); more windows keep their order.
TilePlan chooseTilePlan(const std::vector<QSize>& least, QSize room)
{
    constexpr std::size_t kMostOrdersTried = 7;
    std::vector<std::size_t> order(least.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    TilePlan best;
    std::tuple<int, double, double> bestMisfit;
    do {
        std::vector<QSize> ordered;
        for (const std::size_t i : order)
            ordered.push_back(least[i]);
        for (std::size_t columns = 1; columns <= least.size(); ++columns) {
            TileGrid grid = tileGrid(ordered, room, columns);
            const auto misfit = gridMisfit(grid, room, least.size());
            if (best.order.empty() || misfit < bestMisfit) {
                best = {std::move(grid), order};
                bestMisfit = misfit;
            }
        }
    } while (least.size() <= kMostOrdersTried && std::next_permutation(order.begin(), order.end()));
    return best;
}

void fitNormalFrames(QMdiArea& area)
{
    for (QMdiSubWindow* frame : area.subWindowList())
        if (isNormalFrame(*frame))
            fitFrameInArea(area, *frame);
}

} // namespace

void fitFrameInArea(const QMdiArea& area, QMdiSubWindow& frame)
{
    const QSize room = area.viewport()->size();
    if (room.isEmpty())
        return;
    QRect r = frame.geometry();
    const QSize least = leastFrameSize(frame);
    r.setWidth(std::max(std::min(r.width(), room.width() - std::max(r.left(), 0)), least.width()));
    r.setHeight(std::max(std::min(r.height(), room.height() - std::max(r.top(), 0)), least.height()));
    r.moveLeft(std::max(0, std::min(r.left(), room.width() - r.width())));
    r.moveTop(std::max(0, std::min(r.top(), room.height() - r.height())));
    if (r != frame.geometry())
        frame.setGeometry(r);
}

void scrollAreaToOrigin(QMdiArea& area)
{
    // The area moves its frames by every change of a scroll bar's value; value 0 is the unscrolled
    // place of every frame.
    area.horizontalScrollBar()->setValue(0);
    area.verticalScrollBar()->setValue(0);
}

void bringFramesIntoView(QMdiArea& area)
{
    scrollAreaToOrigin(area);
    fitNormalFrames(area);
}

void cascadeFrames(QMdiArea& area)
{
    scrollAreaToOrigin(area);
    area.cascadeSubWindows();
    for (QMdiSubWindow* frame : area.subWindowList()) {
        if (!isNormalFrame(*frame))
            continue;
        fitFrameToFixedSizeWindow(*frame);
        fitFrameInArea(area, *frame);
    }
}

void tileFrames(QMdiArea& area)
{
    scrollAreaToOrigin(area);
    std::vector<QMdiSubWindow*> frames;
    for (QMdiSubWindow* frame : area.subWindowList()) {
        if (!frame->isVisible() || frame->isMinimized())
            continue;
        if (frame->isMaximized())
            frame->showNormal();
        frames.push_back(frame);
    }
    const QSize room = area.viewport()->size();
    if (frames.empty() || room.isEmpty())
        return;
    std::vector<QSize> least;
    for (const QMdiSubWindow* frame : frames)
        least.push_back(leastFrameSize(*frame));
    const TilePlan plan = chooseTilePlan(least, room);
    const TileGrid& grid = plan.grid;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::size_t column = k % grid.widths.size();
        const std::size_t row = k / grid.widths.size();
        const int left = std::accumulate(grid.widths.begin(), grid.widths.begin() + long(column), 0);
        const int top = std::accumulate(grid.heights.begin(), grid.heights.begin() + long(row), 0);
        QMdiSubWindow& frame = *frames[plan.order[k]];
        frame.setGeometry(left, top, grid.widths[column], grid.heights[row]);
        fitFrameToFixedSizeWindow(frame);
    }
}
