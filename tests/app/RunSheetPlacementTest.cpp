// Where a new run sheet window opens when the window already open needs the whole area (the
// deposition monitor, shown maximized): File > New > Run Sheet by clicks, then the run sheet must be
// wholly in the visible part of the area, as every other new window is.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/MachineConfigFile.h"
#include "plant/TFrmRS_Dlg.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MdiChild.h"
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
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A saved one-layer design "FIRST" and a machine "BOX" with one source and one chip.
void writeDesignAndMachine()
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

MainFormEnvironment environment(const ProgramFolderCopy& folder)
{
    MainFormEnvironment e;
    e.programFolder = folder.root();
    return e;
}

class RunSheetPlacementOnDesktop : public testing::Test
{
protected:
    RunSheetPlacementOnDesktop() : form(environment(folder))
    {
        form.Timer1->setEnabled(false);
        form.resize(1280, 980);
        writeDesignAndMachine();
    }

    void openMenu(QMenu* menu)
    {
        QMenuBar* bar = form.menuBar();
        form.Timer1Timer(); // the menu bar follows the window in front, as the program's timer does
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); })) << menu->title().toStdString();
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
                if (!items.isEmpty())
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
        QTest::mouseClick(form.New1, Qt::LeftButton, {}, form.New1->actionGeometry(form.RunSheet_New).center());
        QApplication::processEvents();
        dialogPoll.stop();
        ASSERT_TRUE(answered);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

} // namespace

TEST_F(RunSheetPlacementOnDesktop, ARunSheetOpenedBesideTheMaximizedMonitorIsWhollyInView)
{
    ASSERT_TRUE(desktop::showActive(form));
    QMdiArea* area = form.mdiArea();
    // A stand-in for the monitor: it cannot be smaller than the area and shows maximized.
    const QSize room = area->viewport()->size();
    form.registry().setFactory(ChildKind::DepositionMonitor, [room] {
        auto* monitor = new MdiChild(ChildKind::DepositionMonitor);
        monitor->setMinimumSize(room - QSize(40, 60));
        return monitor;
    });
    MdiChild* monitor = form.registry().openDepositionMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->subWindow()->showMaximized();
    QApplication::processEvents();

    newRunSheetByClicks();
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    MdiChild* runSheet = form.registry().topChild();
    ASSERT_NE(runSheet, nullptr);
    ASSERT_EQ(runSheet->kind(), ChildKind::RunSheet);
    QApplication::processEvents();
    const QRect visible = area->viewport()->rect();
    const QRect placed = runSheet->subWindow()->geometry();
    EXPECT_TRUE(runSheet->subWindow()->isMaximized() || visible.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in "
        << visible.width() << "x" << visible.height();
}
