#pragma once

class QMdiArea;
class QMdiSubWindow;

// The frames of the main window's child windows in its MDI area.

// Keeps a frame inside the area: a resizable window shrinks to what is left of the area from its
// place (not below its minimum), and a window that still sticks out moves up and left.
void fitFrameInArea(const QMdiArea& area, QMdiSubWindow& frame);

// Window > Cascade: the frames in a cascade, each as large as it wants to be but inside the area.
void cascadeFrames(QMdiArea& area);
