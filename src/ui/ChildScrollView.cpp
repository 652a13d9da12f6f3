/*
 * Wraps one child window in a scroll area that stands in for it inside its frame. The constructor
 * copies the child's title, modified mark, icon and size policy once; from then on the event
 * filter repeats each change. Size questions and close requests go the other way, from the frame
 * through the view to the child.
 */
#include "ui/ChildScrollView.h"

#include "ui/MdiChild.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QMdiSubWindow>

ChildScrollView::ChildScrollView(MdiChild& child)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setSizePolicy(child.sizePolicy());
    setWindowTitle(child.windowTitle());
    setWindowModified(child.isWindowModified());
    setWindowIcon(child.windowIcon());
    setWidget(&child);
    child.installEventFilter(this);
}

MdiChild* ChildScrollView::child() const
{
    // The constructor puts an MdiChild in the view, so the cast needs no check; with the widget
    // gone it gives nullptr.
    return static_cast<MdiChild*>(widget());
}

QSize ChildScrollView::sizeHint() const
{
    return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize ChildScrollView::minimumSizeHint() const
{
    // What a layout would grant the child at least: its minimum size, else its hint by its policy.
    if (widget() == nullptr)
        return QScrollArea::minimumSizeHint();
    QWidgetItem item(widget());
    // A hidden child makes the item empty, and its minimum would read 0 by 0, so the child's own
    // hint is used then.
    return item.isEmpty() ? widget()->minimumSizeHint() : item.minimumSize();
}

bool ChildScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget()) {
        switch (event->type()) {
        case QEvent::WindowTitleChange:
            setWindowTitle(widget()->windowTitle());
            break;
        case QEvent::ModifiedChange:
            setWindowModified(widget()->isWindowModified());
            break;
        case QEvent::WindowIconChange:
            setWindowIcon(widget()->windowIcon());
            break;
        case QEvent::LayoutRequest:
            // The child's sizes changed: the frame reads them anew.
            updateGeometry();
            break;
        default:
            break;
        }
    }
    // The base class watches the same widget to keep its size and the scroll bars right, so
    // handled events must reach it too.
    return QScrollArea::eventFilter(watched, event);
}

void ChildScrollView::closeEvent(QCloseEvent* event)
{
    // The child's close handlers decide; the frame closes with its view.
    if (widget() != nullptr)
        QCoreApplication::sendEvent(widget(), event);
    else
        event->accept();
}

void ChildScrollView::keyPressEvent(QKeyEvent* event)
{
    // The base class would use arrow and page keys for scrolling; ignored, they travel on to the
    // parent.
    event->ignore();
}

MdiChild* childInFrame(const QMdiSubWindow* frame)
{
    if (frame == nullptr)
        return nullptr;
    if (auto* view = qobject_cast<ChildScrollView*>(frame->widget()))
        return view->child();
    return qobject_cast<MdiChild*>(frame->widget());
}
