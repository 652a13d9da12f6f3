#pragma once

class QMdiArea;
class QMdiSubWindow;

// The frames of the main window's child windows in its MDI area.

// Keeps a frame inside the area: a resizable window shrinks to what is left of the area from its
// place (not below its minimum), and a window that still sticks out moves up and left.
void fitFrameInArea(const QMdiArea& area, QMdiSubWindow& frame);

// Scrolls the area back to its origin, so that frames placed from the visible part's top left
// corner keep their places when the area's scroll bars are reset.
void scrollAreaToOrigin(QMdiArea& area);

// After a window closed: the area scrolled back to its origin and every normal frame fitted into
// it, so that no window is left where only scrolling reaches it.
void bringFramesIntoView(QMdiArea& area);

// Window > Cascade: the frames in a cascade from the area's origin, each as large as it wants to be
// but inside the area.
void cascadeFrames(QMdiArea& area);

// Window > Tile: every frame (a maximized one made normal; minimized ones stay icons) in a tile of
// its own inside the visible area, no frame covering another. A tile smaller than its window's least
// size shows the window with scroll bars. Horizontally, the tiles lie in rows that share the area's
// height, no more tiles in a row than the square root of their count (two or three windows one above
// the other); vertically, in columns that share its width, no more tiles in a column than that (two
// or three windows side by side). Of those grids it is the one that shows most of every window, no
// tile smaller than a title bar and a few lines.
enum class TileDirection
{
    Horizontal,
    Vertical
};
void tileFrames(QMdiArea& area, TileDirection direction = TileDirection::Horizontal);
