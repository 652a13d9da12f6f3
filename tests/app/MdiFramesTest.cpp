// The child windows' frames in the main window's area, used as a new user would: five windows, a
// run sheet opened and closed, and Window > Cascade and Tile while the area is scrolled. Every
// window stays where the user sees it without scrolling.
#include "app/TMainForm.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "support/DesktopKeys.h"
#include "support/ProgramFolderCopy.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

class MdiFramesOnDesktop : public testing::Test
{
protected:
    MdiFramesOnDesktop() : form(environment())
    {
        form.Timer1->setEnabled(false);
        form.resize(1280, 980);
    }
    ~MdiFramesOnDesktop() override
    {
        form.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }

    QMdiArea* area() const { return form.mdiArea(); }
    // The frames that lie partly or wholly outside the visible part of the area.
    QStringList framesOutOfView() const
    {
        QStringList out;
        const QRect visible = area()->viewport()->rect();
        for (QMdiSubWindow* frame : area()->subWindowList())
            if (frame->isVisible() && !frame->isMinimized() && !visible.contains(frame->geometry()))
                out << frame->windowTitle();
        return out;
    }
    // Clicks a main-menu entry at its drawn place: the menu's title in the bar, then the entry.
    void clickMenu(QMenu* menu, QAction* entry)
    {
        QMenuBar* bar = form.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        QApplication::processEvents();
    }
    // The five windows of a first hour: two designs, a plot, a report and the machine manager.
    void openFiveWindows()
    {
        form.NewDesignClick();
        form.NewDesignClick();
        auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
        ASSERT_NE(design, nullptr);
        design->F1Book1View->model()->enterText(1, LayerColumns::Material, "MgF2");
        QTest::mouseClick(design->ToolBar2->widgetForAction(design->ToolButton34), Qt::LeftButton); // Plot
        form.NewReportClick();
        form.CMM_FormClick();
        QApplication::processEvents();
        ASSERT_EQ(area()->subWindowList().size(), 5);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

} // namespace

// A run sheet tiled with five windows and closed again: no window is left out of view.
TEST_F(MdiFramesOnDesktop, ClosingARunSheetLeavesEveryWindowInView)
{
    ASSERT_TRUE(desktop::showActive(form));
    openFiveWindows();
    form.registry().NewRunSheetFlag = 1;
    MdiChild* runSheet = form.registry().CreateMDI_RunSheet(QStringLiteral("Sheet1"));
    ASSERT_NE(runSheet, nullptr);
    EXPECT_TRUE(framesOutOfView().isEmpty()) << framesOutOfView().join(", ").toStdString();
    // The run sheet's command tiles the windows.
    clickMenu(form.Window1, form.WindowTileItem);
    EXPECT_TRUE(framesOutOfView().isEmpty()) << framesOutOfView().join(", ").toStdString();

    // File > Close with the run sheet in front.
    ASSERT_EQ(form.registry().topChild(), runSheet);
    clickMenu(form.File1, form.Close1);
    ASSERT_EQ(area()->subWindowList().size(), 5);
    EXPECT_TRUE(framesOutOfView().isEmpty()) << framesOutOfView().join(", ").toStdString();
    EXPECT_EQ(area()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area()->verticalScrollBar()->value(), 0);
}

// Window > Cascade and Tile with the area scrolled to its far corner start from the area's origin.
TEST_F(MdiFramesOnDesktop, CascadeAndTileStartFromTheOriginWhileScrolled)
{
    ASSERT_TRUE(desktop::showActive(form));
    openFiveWindows();
    for (QAction* arrange : {form.WindowCascadeItem, form.WindowTileItem}) {
        SCOPED_TRACE(arrange->text().toStdString());
        // A window dragged past the bottom right corner; the area scrolled to reach it.
        QMdiSubWindow* dragged = area()->subWindowList().front();
        const QRect visible = area()->viewport()->rect();
        dragged->move(visible.right() - 100, visible.bottom() - 100);
        QApplication::processEvents();
        ASSERT_TRUE(area()->verticalScrollBar()->isVisible());
        area()->horizontalScrollBar()->setValue(area()->horizontalScrollBar()->maximum());
        area()->verticalScrollBar()->setValue(area()->verticalScrollBar()->maximum());
        QApplication::processEvents();
        ASSERT_GT(area()->verticalScrollBar()->value(), 0);

        clickMenu(form.Window1, arrange);
        EXPECT_TRUE(framesOutOfView().isEmpty()) << framesOutOfView().join(", ").toStdString();
        QPoint topLeft(INT_MAX, INT_MAX);
        for (QMdiSubWindow* frame : area()->subWindowList()) {
            topLeft.setX(std::min(topLeft.x(), frame->x()));
            topLeft.setY(std::min(topLeft.y(), frame->y()));
        }
        EXPECT_EQ(topLeft, QPoint(0, 0));
        EXPECT_EQ(area()->verticalScrollBar()->value(), 0);
    }
}
