// The child windows' frames in the main window's area, used as a new user would: five windows open,
// File > New > Run Sheet chosen in its dialog, the run sheet closed, and Window > Cascade and Tile
// while the area is scrolled, by clicks and by keys. Cascade and closing keep every window in view;
// Tile gives each its own tile in view, a window larger than its tile scrolling inside it.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/MachineConfigFile.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "performance/TFrmPLOT.h"
#include "plant/TFrmRS_Dlg.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildScrollView.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/ProgramFolderCopy.h"

#include <QApplication>
#include <QGraphicsTextItem>
#include <QtCharts/QChart>
#include <QLayoutItem>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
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
    // What hides a window after a tile: a frame not wholly in view, one that covers another, one
    // too small to show a title bar and a few lines, and a window squeezed below its least size or
    // larger than its tile where no scroll bar of its frame reaches the rest.
    QStringList tileFaults() const
    {
        QStringList out;
        const QRect visible = area()->viewport()->rect();
        const QList<QMdiSubWindow*> frames = area()->subWindowList();
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const QMdiSubWindow* frame = frames[i];
            const QString title = frame->windowTitle();
            if (!visible.contains(frame->geometry()))
                out << title + " out of view";
            for (qsizetype j = i + 1; j < frames.size(); ++j) {
                if (frame->geometry().intersects(frames[j]->geometry()))
                    out << title + " and " + frames[j]->windowTitle() + " overlap";
            }
            // Smaller than 200 x 100 only where the tile shows the whole window that way.
            const QSize usable = QSize(200, 100).boundedTo(frame->minimumSizeHint());
            if (frame->width() < usable.width() || frame->height() < usable.height())
                out << title + " in a tile of " + sizeText(frame->size());
            const auto* view = qobject_cast<const QScrollArea*>(frame->widget());
            if (view == nullptr)
                continue;
            const QWidget* content = view->widget();
            const QSize least = QWidgetItem(const_cast<QWidget*>(content)).minimumSize(); // as a layout grants it
            if (content->width() < least.width() || content->height() < least.height())
                out << title + " squeezed to " + sizeText(content->size()) + " below " + sizeText(least);
            const QSize shown = view->viewport()->size();
            const QScrollBar* across = view->horizontalScrollBar();
            const QScrollBar* down = view->verticalScrollBar();
            if ((content->width() > shown.width() &&
                 (!across->isVisible() || across->maximum() < content->width() - shown.width())) ||
                (content->height() > shown.height() &&
                 (!down->isVisible() || down->maximum() < content->height() - shown.height())))
                out << title + " cut off without a scroll bar";
        }
        return out;
    }
    static QString sizeText(QSize size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }
    // Opens a menu of the bar by a click on its title and waits until it shows.
    void openMenu(QMenu* menu)
    {
        QMenuBar* bar = form.menuBar();
        form.Timer1Timer(); // the menu bar follows the window in front, as the program's timer does
        ASSERT_TRUE(menu->menuAction()->isVisible() && menu->isEnabled()) << menu->title().toStdString();
        desktop::click(bar, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); })) << menu->title().toStdString();
    }
    void clickEntry(QMenu* menu, QAction* entry)
    {
        desktop::click(menu, menu->actionGeometry(entry).center());
        QApplication::processEvents();
    }
    // A key for the menu bar or an open menu: through the X server to the window that has the X
    // focus, elsewhere to the open menu or the menu bar.
    void pressMenuKeys(const char* xName, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        if (desktop::onXServer()) {
            desktop::press(xName, key, modifiers);
            return;
        }
        QWidget* target = QApplication::activePopupWidget();
        QTest::keyClick(target != nullptr ? target : static_cast<QWidget*>(form.menuBar()), key, modifiers);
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
    // The tile leaves a window of fixed size (the machine manager) in a frame no larger than it.
    for (QMdiSubWindow* frame : area()->subWindowList()) {
        const MdiChild* child = childInFrame(frame);
        if (child->minimumSize() != child->maximumSize())
            continue;
        const QSize fits = frame->minimumSizeHint();
        EXPECT_TRUE(frame->width() <= fits.width() && frame->height() <= fits.height())
            << frame->windowTitle().toStdString() << ": " << sizeText(frame->size()).toStdString();
    }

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
// the machine and material managers and a report), chosen by clicks and then by keys: every window
// gets a tile of its own wholly in view, none covers another, and a window larger than its tile
// scrolls inside it; the area itself needs no scrolling.
TEST_P(MdiFramesOnDesktop, TileShowsEachOfSixWindowsInATileOfItsOwnInView)
{
    ASSERT_TRUE(desktop::showActive(form));
    form.NewDesignClick();
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    design->F1Book1View->model()->enterText(1, LayerColumns::Material, "MgF2");
    for (QAction* button : {design->ToolButton34, design->ToolButton38}) { // Plot, Optimize
        area()->setActiveSubWindow(design->subWindow());
        desktop::click(design->ToolBar2->widgetForAction(button));
        QApplication::processEvents();
    }
    form.CMM_FormClick();
    form.MaSu_FormClick();
    form.NewReportClick();
    QApplication::processEvents();
    ASSERT_EQ(area()->subWindowList().size(), 6);

    for (const bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "by keys" : "by clicks");
        if (byKeys) {
            clickMenu(form.Window1, form.WindowCascadeItem);
            pressMenuKeys("alt+w", Qt::Key_W, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([this] { return form.Window1->isVisible(); }));
            pressMenuKeys("t", Qt::Key_T);
        } else {
            clickMenu(form.Window1, form.WindowTileItem);
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form.Window1->isVisible(); }));
        QApplication::processEvents();
        EXPECT_TRUE(tileFaults().isEmpty()) << tileFaults().join(", ").toStdString();
        for (QMdiSubWindow* frame : area()->subWindowList())
            EXPECT_TRUE(frame->isVisible() && !frame->isMinimized() && !frame->isMaximized())
                << frame->windowTitle().toStdString();
        EXPECT_EQ(topLeftText(*area()).toStdString(), "0,0");
        EXPECT_FALSE(area()->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(area()->verticalScrollBar()->isVisible());
    }
    if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty())
        form.grab().save(QString::fromLocal8Bit(dir) + "/tile-" + sizeText(GetParam()).remove(' ') + ".png");
}

// Plots of three designs, tiled by Window > Tile Horizontally and Tile Vertically and then
// cascaded, all by clicks in the menu: in every tile and after the cascade each plot shows its axis
// numbers whole, never shortened to "...".
TEST_P(MdiFramesOnDesktop, TiledAndCascadedPlotsShowTheirAxisNumbersWhole)
{
    ASSERT_TRUE(desktop::showActive(form));
    std::vector<TFrmPLOT*> plots;
    for (int i = 0; i < 3; ++i) {
        form.NewDesignClick();
        auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
        ASSERT_NE(design, nullptr);
        design->F1Book1View->model()->enterText(1, LayerColumns::Material, "MgF2");
        desktop::click(design->ToolBar2->widgetForAction(design->ToolButton34)); // Plot
        QApplication::processEvents();
        auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
        ASSERT_NE(plot, nullptr);
        plots.push_back(plot);
    }
    // The axis numbers the plots show shortened, with the plot's title.
    const auto cutAxisNumbers = [&plots] {
        QApplication::processEvents();
        QStringList cut;
        for (TFrmPLOT* plot : plots) {
            QChart* chart = plot->chart();
            const QRectF area = chart->plotArea();
            for (QGraphicsItem* item : chart->scene()->items()) {
                auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                if (text == nullptr || !text->isVisible() || !text->toPlainText().endsWith(QStringLiteral("...")))
                    continue;
                const QString shown = text->toPlainText();
                const QString kept = shown.chopped(3);
                if (!kept.isEmpty() && (plot->leftAxis()->titleText().startsWith(kept) ||
                                        plot->bottomAxis()->titleText().startsWith(kept)))
                    continue; // an axis title, not a number
                const QRectF box = chart->mapFromScene(text->sceneBoundingRect()).boundingRect();
                if (box.right() <= area.left() + 1 || box.top() >= area.bottom() - 1)
                    cut << plot->windowTitle() + ": " + shown;
            }
        }
        return cut;
    };
    const QString size = sizeText(GetParam()).remove(' ');
    for (QAction* arrange : {form.WindowTileItem, form.WindowTileItem2, form.WindowCascadeItem}) {
        SCOPED_TRACE(arrange->text().toStdString());
        clickMenu(form.Window1, arrange);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form.Window1->isVisible(); }));
        QTest::qWait(50);
        const QStringList cut = cutAxisNumbers();
        EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
        if (const QByteArray dir = qgetenv("SV_SCREENSHOT_DIR"); !dir.isEmpty())
            QApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/plots-" + size + "-" +
                                                              arrange->text().remove('&').replace(' ', '-') + ".png");
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, MdiFramesOnDesktop, testing::Values(QSize(1280, 980), QSize(1024, 730)),
                         [](const testing::TestParamInfo<QSize>& size) {
                             return "Area" + std::to_string(size.param.width()) + "x" +
                                    std::to_string(size.param.height());
                         });
