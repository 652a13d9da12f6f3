#include "ui/MdiFrames.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Three windows that each fit in a third of the area either way.
class TileDirections : public testing::Test
{
protected:
    TileDirections()
    {
        area.resize(900, 600);
        for (const char* title : {"One", "Two", "Three"}) {
            QMdiSubWindow* frame = area.addSubWindow(new QLabel(QString::fromLatin1(title)));
            frame->setWindowTitle(QString::fromLatin1(title));
            frame->resize(200, 150);
            frame->show();
        }
        area.show();
        QApplication::processEvents();
    }
    // Distinct lefts and tops of the frames.
    std::pair<int, int> columnsAndRows() const
    {
        std::vector<int> lefts, tops;
        for (const QMdiSubWindow* frame : area.subWindowList()) {
            lefts.push_back(frame->x());
            tops.push_back(frame->y());
        }
        for (std::vector<int>* v : {&lefts, &tops}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
        return {static_cast<int>(lefts.size()), static_cast<int>(tops.size())};
    }

    QMdiArea area;
};

} // namespace

// Tile Horizontally lays the windows one above the other, each as wide as the area; Tile Vertically
// side by side, each as high as the area. Neither covers another window.
TEST_F(TileDirections, HorizontalStacksTheWindowsAndVerticalSetsThemSideBySide)
{
    const QSize room = area.viewport()->size();
    tileFrames(area, TileDirection::Horizontal);
    EXPECT_EQ(columnsAndRows(), std::make_pair(1, 3));
    for (const QMdiSubWindow* frame : area.subWindowList())
        EXPECT_EQ(frame->width(), room.width()) << frame->windowTitle().toStdString();

    tileFrames(area, TileDirection::Vertical);
    EXPECT_EQ(columnsAndRows(), std::make_pair(3, 1));
    for (const QMdiSubWindow* frame : area.subWindowList())
        EXPECT_EQ(frame->height(), room.height()) << frame->windowTitle().toStdString();
    const QList<QMdiSubWindow*> frames = area.subWindowList();
    for (qsizetype i = 0; i < frames.size(); ++i)
        for (qsizetype j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i]->geometry().intersects(frames[j]->geometry()));
}
