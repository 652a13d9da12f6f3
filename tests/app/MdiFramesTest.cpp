// The child windows' frames in the main window's area, used as a new user would: five windows open,
// File > New > Run Sheet chosen in its dialog, the run sheet closed, and Window > Cascade and Tile
// while the area is scrolled. Cascade and closing keep every window in view; Tile gives each its
// own tile, reached by the area's scroll bars where the windows cannot be as small as their share.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/MachineConfigFile.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "plant/TFrmRS_Dlg.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "support/DesktopKeys.h"
#include "support/ProgramFolderCopy.h"

#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

namespace {

// The main window at a desktop's size: 1280 x 1024 and 1024 x 768 less the panel and frame.
class MdiFramesOnDesktop : public testing::TestWithParam<QSize>
{
protected:
    MdiFramesOnDesktop() : form(environment())
    {
        form.Timer1->setEnabled(false);
        form.resize(GetParam());
        writeDesignAndMachine();
    }
    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // A saved one-layer design "FIRST" and a machine "BOX" with one source and one chip.
    static void writeDesignAndMachine()
    {
        const DataFolders& folders = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "Yes";
        machine.medium = "AIR";
        machine.polarization = "Ave";
        machine.monochromatorMin = 400.0;
        machine.monochromatorMax = 900.0;
        machine.sources.push_back({"Gun 1", "MgF2", 0x0000FF, 1.0, 1.0});
        machine.chips = {{"W1", "Glass", "Polish/Ground", "Reflection"}};
        writeMachineConfigRecords(folders.MC_FilesFolder + "BOX", assembleMachineConfigRecords(machine));
        DesignRecords design(25);
        design[6].designInt = 1;
        design[0].layerFS.material = "MgF2";
        design[0].layerFS.physical = 100.0;
        setDesignRecordTallies(design);
        writeDesignFile(std::filesystem::path(folders.AppFilesFolder) / "FIRST.svu", design);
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
    // What hides a window after a tile: a frame that covers another, or one out of view where no
    // scroll bar reaches it.
    QStringList tileFaults() const
    {
        QStringList out;
        const QRect visible = area()->viewport()->rect();
        const QList<QMdiSubWindow*> frames = area()->subWindowList();
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const QRect r = frames[i]->geometry();
            if ((r.right() > visible.right() && !area()->horizontalScrollBar()->isVisible()) ||
                (r.bottom() > visible.bottom() && !area()->verticalScrollBar()->isVisible()))
                out << frames[i]->windowTitle() + " out of reach";
            for (qsizetype j = i + 1; j < frames.size(); ++j) {
                if (frames[i]->geometry().intersects(frames[j]->geometry()))
                    out << frames[i]->windowTitle() + " and " + frames[j]->windowTitle() + " overlap";
            }
        }
        return out;
    }
    // Opens a menu of the bar by a click on its title and waits until it shows.
    void openMenu(QMenu* menu)
    {
        QMenuBar* bar = form.menuBar();
        form.Timer1Timer(); // the menu bar follows the window in front, as the program's timer does
        ASSERT_TRUE(menu->menuAction()->isVisible() && menu->isEnabled()) << menu->title().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); })) << menu->title().toStdString();
    }
    void clickEntry(QMenu* menu, QAction* entry)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        QApplication::processEvents();
    }
    void clickMenu(QMenu* menu, QAction* entry)
    {
        openMenu(menu);
        clickEntry(menu, entry);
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
    // File > New > Run Sheet; the design and the machine are clicked in the dialog, then OK.
    void newRunSheetByClicks()
    {
        bool answered = false;
        QTimer dialogPoll;
        QObject::connect(&dialogPoll, &QTimer::timeout, [&] {
            TFrmRS_Dlg* dialog = TFrmRS_Dlg::existing();
            if (dialog == nullptr || !dialog->isVisible() || answered)
                return;
            answered = true;
            for (QListWidget* list : {dialog->LB1, dialog->FLB2}) {
                const QList<QListWidgetItem*> items =
                    list->findItems(list == dialog->LB1 ? "FIRST" : "BOX", Qt::MatchExactly);
                if (items.isEmpty())
                    continue;
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
            }
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
            if (dialog->isVisible()) // OK refused: leave the dialog so the test ends
                dialog->BitBtn2Click();
        });
        dialogPoll.start(20);
        openMenu(form.File1);
        QTest::mouseClick(form.File1, Qt::LeftButton, {}, form.File1->actionGeometry(form.New1->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return form.New1->isVisible(); }));
        clickEntry(form.New1, form.RunSheet_New);
        dialogPoll.stop();
        ASSERT_TRUE(answered);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

QString topLeftText(const QMdiArea& area)
{
    QPoint topLeft(INT_MAX, INT_MAX);
    for (QMdiSubWindow* frame : area.subWindowList()) {
        topLeft.setX(std::min(topLeft.x(), frame->x()));
        topLeft.setY(std::min(topLeft.y(), frame->y()));
    }
    return QStringLiteral("%1,%2").arg(topLeft.x()).arg(topLeft.y());
}

} // namespace

// A run sheet opened with five windows is tiled with them; closed by File > Close, it leaves every
// window in view, and Window > Cascade and Tile with the area scrolled to its far corner start from
// the area's origin.
TEST_P(MdiFramesOnDesktop, ARunSheetOpenedAndClosedAndACascadeWhileScrolledLeaveEveryWindowInView)
{
    ASSERT_TRUE(desktop::showActive(form));
    openFiveWindows();
    newRunSheetByClicks();
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    MdiChild* runSheet = form.registry().topChild();
    ASSERT_NE(runSheet, nullptr);
    ASSERT_EQ(runSheet->kind(), ChildKind::RunSheet);
    ASSERT_EQ(area()->subWindowList().size(), 6);
    EXPECT_TRUE(tileFaults().isEmpty()) << tileFaults().join(", ").toStdString();
    // The tile leaves a window of fixed size (the machine manager) in a frame that fits it.
    for (QMdiSubWindow* frame : area()->subWindowList())
        if (frame->widget()->minimumSize() == frame->widget()->maximumSize())
            EXPECT_EQ(frame->size(), frame->minimumSizeHint()) << frame->windowTitle().toStdString();

    clickMenu(form.File1, form.Close1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return area()->subWindowList().size() == 5; }));
    QApplication::processEvents(); // the frames are brought into view once the closed one is gone
    EXPECT_TRUE(framesOutOfView().isEmpty()) << framesOutOfView().join(", ").toStdString();
    EXPECT_EQ(area()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area()->verticalScrollBar()->value(), 0);

    for (QAction* arrange : {form.WindowCascadeItem, form.WindowTileItem}) {
        SCOPED_TRACE(arrange->text().toStdString());
        // A window moved past the bottom right corner; the area scrolled to reach it.
        QMdiSubWindow* moved = area()->subWindowList().front();
        const QRect visible = area()->viewport()->rect();
        moved->move(visible.right() - 100, visible.bottom() - 100);
        QApplication::processEvents();
        ASSERT_TRUE(area()->verticalScrollBar()->isVisible());
        area()->horizontalScrollBar()->setValue(area()->horizontalScrollBar()->maximum());
        area()->verticalScrollBar()->setValue(area()->verticalScrollBar()->maximum());
        QApplication::processEvents();
        ASSERT_GT(area()->verticalScrollBar()->value(), 0);

        clickMenu(form.Window1, arrange);
        const QStringList faults = arrange == form.WindowTileItem ? tileFaults() : framesOutOfView();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(", ").toStdString();
        EXPECT_EQ(topLeftText(*area()).toStdString(), "0,0");
        EXPECT_EQ(area()->verticalScrollBar()->value(), 0);
    }
}

// Window > Tile with the six windows of a first hour (a design, its plot and optimization windows,
// the machine and material managers and a report): every window gets a tile of its own from the
// area's origin, none covers another, and each is wholly in view or reached by the area's scroll
// bars, which then show. In the larger area every window shows at least in part.
TEST_P(MdiFramesOnDesktop, TileGivesEachOfSixWindowsATileNoOtherCovers)
{
    ASSERT_TRUE(desktop::showActive(form));
    form.NewDesignClick();
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    design->F1Book1View->model()->enterText(1, LayerColumns::Material, "MgF2");
    for (QAction* button : {design->ToolButton34, design->ToolButton38}) { // Plot, Optimize
        area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(design->parentWidget()));
        QTest::mouseClick(design->ToolBar2->widgetForAction(button), Qt::LeftButton);
        QApplication::processEvents();
    }
    form.CMM_FormClick();
    form.MaSu_FormClick();
    form.NewReportClick();
    QApplication::processEvents();
    ASSERT_EQ(area()->subWindowList().size(), 6);

    clickMenu(form.Window1, form.WindowTileItem);
    QApplication::processEvents();
    EXPECT_TRUE(tileFaults().isEmpty()) << tileFaults().join(", ").toStdString();
    const QRect visible = area()->viewport()->rect();
    QRect all;
    for (QMdiSubWindow* frame : area()->subWindowList()) {
        SCOPED_TRACE(frame->windowTitle().toStdString());
        EXPECT_TRUE(frame->isVisible() && !frame->isMinimized() && !frame->isMaximized());
        if (GetParam().width() >= 1280) {
            EXPECT_TRUE(frame->geometry().intersects(visible));
        }
        all |= frame->geometry();
    }
    EXPECT_EQ(topLeftText(*area()).toStdString(), "0,0");
    EXPECT_EQ(area()->horizontalScrollBar()->isVisible(), all.right() > visible.right());
    EXPECT_EQ(area()->verticalScrollBar()->isVisible(), all.bottom() > visible.bottom());
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, MdiFramesOnDesktop, testing::Values(QSize(1280, 980), QSize(1024, 730)),
                         [](const testing::TestParamInfo<QSize>& size) {
                             return "Area" + std::to_string(size.param.width()) + "x" +
                                    std::to_string(size.param.height());
                         });
