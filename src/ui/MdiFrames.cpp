#include "ui/MdiFrames.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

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
    const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize());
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
    area.tileSubWindows();
    for (QMdiSubWindow* frame : area.subWindowList())
        if (isNormalFrame(*frame))
            fitFrameToFixedSizeWindow(*frame);
    fitNormalFrames(area);
}
