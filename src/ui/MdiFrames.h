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
// its own, in a grid from the area's origin that shares the visible area; a column or row whose
// windows cannot be as small as their share is as large as they need, and what then passes the
// visible area is reached by the area's scroll bars. No frame covers another.
void tileFrames(QMdiArea& area);
