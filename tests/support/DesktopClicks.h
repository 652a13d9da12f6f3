#pragma once

// A mouse click as at a desktop: on an X server (the xcb platform) xdotool moves the pointer to the
// control's drawn position on the screen and clicks there, so that the server decides which window
// and widget get it; on other platforms QTest clicks the control at that point.
#include "support/DesktopKeys.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPoint>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace desktop {

namespace detail {

// Notes the release of the left button anywhere in the program: the click has then arrived. A
// press that opens a modal box blocks its window, which then never gets the release: the click
// has arrived as well.
class ReleaseFilter : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_pressed = true;
        if ((event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
            (m_pressed && event->type() == QEvent::WindowBlocked))
            seen = true;
        return false;
    }

private:
    bool m_pressed = false;
};

} // namespace detail

// Clicks the control at `at` (its centre when not given), in the control's coordinates.
inline void click(QWidget* control, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = control->rect().center();
    if (!onXServer()) {
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
        return;
    }
    // A window whose native window was just made again (a change of its frame) is mapped first.
    if (!QTest::qWaitForWindowExposed(control->window()))
        qWarning("the window of the click is not shown");
    // The window manager gives a frame that goes full screen the whole screen a little later, and
    // its layout then moves every control: the click waits for that place.
    QWidget* frame = control->window();
    if (frame->isFullScreen() && frame->screen() != nullptr) {
        if (!QTest::qWaitFor([frame] { return frame->geometry() == frame->screen()->geometry(); }))
            qWarning("the full-screen window does not cover the screen");
        QCoreApplication::processEvents();
    }
    const QPoint onScreen = control->mapToGlobal(at);
    detail::ReleaseFilter release;
    qApp->installEventFilter(&release);
    // "--sync" waits for the pointer to move, which it never does when it is there already.
    QStringList arguments{QStringLiteral("mousemove")};
    if (QCursor::pos() != onScreen)
        arguments << QStringLiteral("--sync");
    arguments << QString::number(onScreen.x()) << QString::number(onScreen.y()) << QStringLiteral("click")
              << QStringLiteral("1");
    const int status = QProcess::execute(QStringLiteral("xdotool"), arguments);
    const QDeadlineTimer deadline(10000);
    while (status == 0 && !release.seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    qApp->removeEventFilter(&release);
    QCoreApplication::processEvents();
    if (status != 0 || !release.seen)
        qWarning("xdotool: the click at %d, %d did not arrive", onScreen.x(), onScreen.y());
}

// Clicks a grid's cell where it is drawn, once it is scrolled into view.
inline void clickCell(QAbstractItemView& view, const QModelIndex& cell)
{
    view.scrollTo(cell);
    click(view.viewport(), view.visualRect(cell).center());
}

} // namespace desktop
