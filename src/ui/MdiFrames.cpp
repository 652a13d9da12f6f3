#include "ui/MdiFrames.h"

#include "ui/ChildScrollView.h"
#include "ui/MdiChild.h"

#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QVariant>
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
void fitFrameToFixedSizeWindow(QMdiSubWindow& frame, QSize most = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
{
    const QWidget* child = childInFrame(&frame);
    if (child != nullptr && child->minimumSize() == child->maximumSize())
        frame.resize(frame.minimumSizeHint().boundedTo(most));
}

// Tile may make a frame smaller than its window's least size (the window scrolls inside it); the
// frame notes the size it got, so that fitting it into the area later keeps that size while the
// frame has it.
constexpr const char* kTiledSize = "tiledSize";

QSize leastFrameSize(const QMdiSubWindow& frame)
{
    const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize());
    const QSize tiled = frame.property(kTiledSize).toSize();
    return tiled.isValid() && tiled == frame.size() ? least.boundedTo(tiled) : least;
}

// Shares `room` among tiles in a line, each wanting at least its `least`. Where the least sizes fit,
// tiles share equally and a tile that needs more than its share gets its least. Where they do not,
// a tile gets its least or a level shared by the larger ones, whichever is smaller, the level as
// high as the room allows but not below `floor` (a tile smaller than that is of no use; the line
// then passes the room).
std::vector<int> shareRoom(const std::vector<int>& least, int room, int floor)
{
    const std::size_t count = least.size();
    const long needed = std::accumulate(least.begin(), least.end(), 0L);
    std::vector<int> sizes(count);
    if (needed <= room) {
        std::vector<bool> atLeast(count, false);
        int share = 0;
        for (bool changed = true; changed;) {
            changed = false;
            int left = room;
            int sharing = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (atLeast[i])
                    left -= least[i];
                else
                    ++sharing;
            }
            if (sharing == 0)
                break;
            share = left / sharing;
            for (std::size_t i = 0; i < count; ++i)
                if (!atLeast[i] && least[i] > share)
                    atLeast[i] = changed = true;
        }
        for (std::size_t i = 0; i < count; ++i)
            sizes[i] = atLeast[i] ? least[i] : share;
        return sizes;
    }
    const auto sizesAtLevel = [&](int level) {
        for (std::size_t i = 0; i < count; ++i)
            sizes[i] = std::min(least[i], std::max(level, floor));
        return std::accumulate(sizes.begin(), sizes.end(), 0L);
    };
    int low = 0;
    int high = *std::max_element(least.begin(), least.end());
    while (low < high) {
        const int level = (low + high + 1) / 2;
        if (sizesAtLevel(level) <= room)
            low = level;
        else
            high = level - 1;
    }
    sizesAtLevel(low);
    return sizes;
}

// Tiles in rows: row j holds the next rowCounts[j] tiles; each row shares the room's width among its
// tiles, the rows share its height.
struct TileGrid
{
    std::vector<std::size_t> rowCounts;
    std::vector<std::vector<int>> widths;
    std::vector<int> heights;
};

TileGrid tileGrid(const std::vector<QSize>& least, QSize room, QSize floor, std::size_t rows)
{
    TileGrid grid;
    const std::size_t tiles = least.size();
    std::size_t first = 0;
    std::vector<int> rowLeast;
    for (std::size_t row = 0; row < rows; ++row) {
        // The rows take the tiles as evenly as they can, the upper rows one more.
        const std::size_t count = tiles / rows + (row < tiles % rows ? 1 : 0);
        std::vector<int> leastWidths;
        int leastHeight = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            leastWidths.push_back(least[i].width());
            leastHeight = std::max(leastHeight, least[i].height());
        }
        grid.rowCounts.push_back(count);
        grid.widths.push_back(shareRoom(leastWidths, room.width(), floor.width()));
        rowLeast.push_back(leastHeight);
        first += count;
    }
    grid.heights = shareRoom(rowLeast, room.height(), floor.height());
    return grid;
}

// How well a grid shows its windows, lower is better: first how far it passes the room (only where
// tiles cannot be smaller), then how little of the windows' least sizes the tiles show (the sum of
// the logarithms of the shown parts: every window counts, one nearly hidden counts much), then how
// far the first row's tile count is from the square root of the tile count (tiles nearest the
// room's shape).
std::tuple<long, double, double> gridMisfit(const TileGrid& grid, const std::vector<QSize>& least, QSize room)
{
    long width = 0;
    for (const std::vector<int>& row : grid.widths)
        width = std::max(width, std::accumulate(row.begin(), row.end(), 0L));
    const long height = std::accumulate(grid.heights.begin(), grid.heights.end(), 0L);
    const long passing = std::max(0L, width - room.width()) + std::max(0L, height - room.height());
    double hidden = 0.0;
    std::size_t i = 0;
    for (std::size_t row = 0; row < grid.rowCounts.size(); ++row) {
        for (const int tileWidth : grid.widths[row]) {
            const double shownWidth = std::min(1.0, double(tileWidth) / std::max(1, least[i].width()));
            const double shownHeight = std::min(1.0, double(grid.heights[row]) / std::max(1, least[i].height()));
            hidden -= std::log(shownWidth * shownHeight);
            ++i;
        }
    }
    const double shape = std::abs(std::ceil(std::sqrt(double(least.size()))) - double(grid.rowCounts.front()));
    return {passing, hidden, shape};
}

// The frames' places in a grid: tile k holds frame order[k].
struct TilePlan
{
    TileGrid grid;
    std::vector<std::size_t> order;
};

// The grid that shows the windows best (see gridMisfit) over every row count that puts no more
// tiles in a row than the square root of their count and, for up to seven windows, every order of
// the windows in the tiles (which windows share a row, which get the wider tiles); more windows keep
// their order.
TilePlan chooseTilePlan(const std::vector<QSize>& least, QSize room, QSize floor)
{
    constexpr std::size_t kMostOrdersTried = 7;
    // Tiles lie in rows: a row holds no more tiles than the square root of their count, so that
    // two or three windows lie one above the other.
    const auto mostInARow = static_cast<std::size_t>(std::floor(std::sqrt(double(least.size()))));
    std::vector<std::size_t> order(least.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    TilePlan best;
    std::tuple<long, double, double> bestMisfit;
    do {
        std::vector<QSize> ordered;
        for (const std::size_t i : order)
            ordered.push_back(least[i]);
        for (std::size_t rows = 1; rows <= least.size(); ++rows) {
            if ((least.size() + rows - 1) / rows > mostInARow)
                continue;
            TileGrid grid = tileGrid(ordered, room, floor, rows);
            const auto misfit = gridMisfit(grid, ordered, room);
            if (best.order.empty() || misfit < bestMisfit) {
                best = {std::move(grid), order};
                bestMisfit = misfit;
            }
        }
    } while (least.size() <= kMostOrdersTried && std::next_permutation(order.begin(), order.end()));
    return best;
}

// The least tile worth giving a window: a title bar and a few lines of its contents.
QSize usableTileSize(const QMdiArea& area)
{
    const QFontMetrics metrics = area.fontMetrics();
    return {24 * metrics.averageCharWidth(), area.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 6 * metrics.height()};
}

// The area's visible part once no scroll bar shows (a tile that fits needs none).
QSize roomWithoutScrollBars(const QMdiArea& area)
{
    QSize room = area.viewport()->size();
    if (area.horizontalScrollBar()->isVisible())
        room.rheight() += area.horizontalScrollBar()->height();
    if (area.verticalScrollBar()->isVisible())
        room.rwidth() += area.verticalScrollBar()->width();
    return room;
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

void tileFrames(QMdiArea& area, TileDirection direction)
{
    // Vertical tiles are horizontal ones with width and height exchanged.
    const bool across = direction == TileDirection::Vertical;
    const auto turned = [across](QSize size) { return across ? size.transposed() : size; };
    scrollAreaToOrigin(area);
    std::vector<QMdiSubWindow*> frames;
    for (QMdiSubWindow* frame : area.subWindowList()) {
        if (!frame->isVisible() || frame->isMinimized())
            continue;
        if (frame->isMaximized())
            frame->showNormal();
        frames.push_back(frame);
    }
    const QSize room = roomWithoutScrollBars(area);
    if (frames.empty() || room.isEmpty())
        return;
    std::vector<QSize> least;
    for (QMdiSubWindow* frame : frames) {
        frame->setProperty(kTiledSize, QVariant());
        least.push_back(turned(leastFrameSize(*frame)));
    }
    const TilePlan plan = chooseTilePlan(least, turned(room), turned(usableTileSize(area)));
    const TileGrid& grid = plan.grid;
    std::size_t k = 0;
    int top = 0;
    for (std::size_t row = 0; row < grid.rowCounts.size(); ++row) {
        int left = 0;
        for (const int width : grid.widths[row]) {
            // A frame smaller than its window's least size scrolls the window inside it.
            QMdiSubWindow& frame = *frames[plan.order[k++]];
            const QRect tile(left, top, width, grid.heights[row]);
            frame.setGeometry(across ? QRect(tile.top(), tile.left(), tile.height(), tile.width()) : tile);
            fitFrameToFixedSizeWindow(frame, frame.size());
            frame.setProperty(kTiledSize, frame.size());
            left += width;
        }
        top += grid.heights[row];
    }
}
