#pragma once

#include <QScrollArea>

class MdiChild;
class QMdiSubWindow;

// Holds a child window inside its frame so that a frame smaller than the window's minimum size
// shows scroll bars instead of cutting the window's controls off. It takes the child's sizes as its
// own, so a frame opens, cascades and resizes as if it held the child itself; only a frame given a
// smaller size (Window > Tile) makes it scroll. It carries the child's title to the frame and
// passes the frame's close to the child.
class ChildScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit ChildScrollView(MdiChild& child);

    MdiChild* child() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Keys the child leaves go on to the frame, as they did without the view.
    void keyPressEvent(QKeyEvent* event) override;
};

// The child window a frame of the area shows (directly or in its scroll view); nullptr for none.
MdiChild* childInFrame(const QMdiSubWindow* frame);
