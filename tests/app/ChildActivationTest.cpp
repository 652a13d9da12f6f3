// Which child window is in front after a modal dialog or a message box closed: the one the user
// was working in, or the one the command opened, not one whose widget the main window's focus
// happened to remember. On a desktop the main window is activated again only after the dialog has
// gone, and then restores its focus; the X server run of these tests shows that order.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "performance/TFrmPLOT.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"

#include "support/DesktopKeys.h"
#include "support/ProgramFolderCopy.h"
#include "support/TestLibrary.h"

#include <QApplication>
#include <QChartView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class ChildActivationOnDesktop : public testing::Test
{
protected:
    ChildActivationOnDesktop() : form(environment())
    {
        form.Timer1->setEnabled(false);
        // A material the default design range (from 400 nm) does not cover.
        writeConstantEntry(dataFolders().MaterialFilesFolder, "NARROW", 1.8, 0.0, 450, 800);
        form.resize(1200, 950);
    }
    ~ChildActivationOnDesktop() override
    {
        // Windows go before the folder they read from.
        form.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    TFrmDES* newDesign()
    {
        form.NewDesignClick();
        return dynamic_cast<TFrmDES*>(form.registry().topChild());
    }
    QMdiSubWindow* activeFrame() const { return form.mdiArea()->activeSubWindow(); }
    QMdiSubWindow* frontFrame() const
    {
        const QList<QMdiSubWindow*> order = form.mdiArea()->subWindowList(QMdiArea::StackingOrder);
        return order.isEmpty() ? nullptr : order.last();
    }
    // Lets the main window take the activation back from a dialog that closed, and restore its
    // focus, as the window system reports it.
    void settle()
    {
        // Without a window manager nobody activates the main window again.
        if (!desktop::onXServer())
            form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::qWait(100);
    }
    static void clickTab(QTabWidget* pages, int index)
    {
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
    }
    // Clicks a main-menu entry at its drawn place: the menu's title in the bar, then the entry.
    void clickMenu(QMenu* menu, QAction* entry)
    {
        QMenuBar* bar = form.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }

    ProgramFolderCopy folder;
    TMainForm form;
};

// Runs `answer` on the next modal window of type T once it is the active window.
template <typename T> void whenShown(std::function<void(T&)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        answer(*modal);
    });
    poll->start(10);
}

// Types a file name into the file dialog that shows next and presses Enter, as a user would.
void typeIntoFileDialog(const QString& name)
{
    whenShown<QFileDialog>([name](QFileDialog& dialog) {
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->selectAll();
        desktop::type(name);
        desktop::enter();
    });
}

} // namespace

TEST_F(ChildActivationOnDesktop, ADesignOpenedWhileAPlotIsInFrontOpensInFront)
{
    ASSERT_TRUE(desktop::showActive(form));
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    const std::string path = dataFolders().AppFilesFolder + "Opened.svu";
    writeDesignFile(path, design->WriteDES_Variable());
    QTest::mouseClick(design->ToolBar2->widgetForAction(design->ToolButton34), Qt::LeftButton); // Plot
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    QTest::mouseClick(plot->findChild<QChartView*>()->viewport(), Qt::LeftButton);
    ASSERT_EQ(activeFrame(), plot->subWindow());

    // File > Open..., the file's name typed into the dialog, Enter.
    typeIntoFileDialog(QString::fromStdString(path));
    clickMenu(form.File1, form.Open);
    settle();

    auto* opened = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, design);
    EXPECT_EQ(opened->windowTitle(), "Opened");
    EXPECT_EQ(activeFrame(), opened->subWindow());
    EXPECT_EQ(frontFrame(), opened->subWindow());
}

TEST_F(ChildActivationOnDesktop, AMinimizedPlotStaysDownAfterSaveAs)
{
    ASSERT_TRUE(desktop::showActive(form));
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    QTest::mouseClick(design->ToolBar2->widgetForAction(design->ToolButton34), Qt::LeftButton); // Plot
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    QTest::mouseClick(plot->findChild<QChartView*>()->viewport(), Qt::LeftButton);
    // The plot minimized, then the design brought up by a click on its page tabs.
    plot->subWindow()->showMinimized();
    QApplication::processEvents();
    clickTab(design->PageControl1, 0);
    ASSERT_EQ(activeFrame(), design->subWindow());

    // File > Save As...: the dialog proposes the design's name; Enter takes it.
    const std::filesystem::path target = std::filesystem::path(dataFolders().AppFilesFolder) / "Saved.svu";
    typeIntoFileDialog(QString::fromStdString(target.string()));
    clickMenu(form.File1, form.SaveAs);
    settle();

    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(activeFrame(), design->subWindow());
    EXPECT_EQ(form.registry().topChild(), design);
    EXPECT_TRUE(plot->subWindow()->isMinimized());
}

TEST_F(ChildActivationOnDesktop, TheDesignWhoseMaterialWasRefusedStaysInFront)
{
    ASSERT_TRUE(desktop::showActive(form));
    TFrmDES* first = newDesign();
    ASSERT_NE(first, nullptr);
    clickTab(first->PageControl1, 1); // "First Side"
    QTest::mouseClick(first->F1Book1View->viewport(), Qt::LeftButton, {},
                      first->F1Book1View->visualRect(first->F1Book1View->model()->index(0, 0)).center());
    TFrmDES* second = newDesign();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(activeFrame(), second->subWindow());
    clickTab(second->PageControl1, 1);
    GridSheetView* grid = second->F1Book1View;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, LayerColumns::Material - 1)).center());

    // NARROW typed into the material cell; its message is answered with a click on OK.
    QString shown;
    whenShown<QMessageBox>([&shown](QMessageBox& box) {
        shown = box.text();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    desktop::type(QStringLiteral("NARROW"));
    desktop::enter();
    settle();

    EXPECT_TRUE(shown.contains(QStringLiteral("NARROW"))) << shown.toStdString();
    EXPECT_EQ(activeFrame(), second->subWindow());
    EXPECT_EQ(frontFrame(), second->subWindow());
    EXPECT_EQ(form.registry().topChild(), second);
    EXPECT_TRUE(second->F1Book1.text(1, LayerColumns::Material).empty());
}

namespace {

// Clicks the left mouse button at the centre of the widget: on an X server at that place of the
// screen, so the press and release reach whatever is drawn there, with the activation a real click
// brings; elsewhere with QTest on the widget.
void clickAtDrawnPlace(QWidget* widget)
{
    const QPoint centre = widget->rect().center();
    if (!desktop::onXServer()) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, centre);
        return;
    }
    const QPoint screen = widget->mapToGlobal(centre);
    desktop::detail::runXdotool({QStringLiteral("mousemove"), QString::number(screen.x()),
                                 QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Two designs side by side, the second one active: the first one's buttons are in view but its
// window is not the active one.
struct TwoDesigns
{
    TFrmDES* first = nullptr;
    TFrmDES* second = nullptr;
};

} // namespace

class DesignButtonsOnDesktop : public ChildActivationOnDesktop
{
protected:
    TwoDesigns openTwoDesignsSideBySide()
    {
        TwoDesigns d;
        d.first = newDesign();
        d.second = newDesign();
        if (d.first == nullptr || d.second == nullptr)
            return {};
        form.mdiArea()->tileSubWindows();
        QApplication::processEvents();
        return d;
    }
    // One click through the window system at the drawn place of a design's tool button.
    static void clickToolButton(TFrmDES& design, QAction* button)
    {
        QWidget* drawn = design.ToolBar2->widgetForAction(button);
        ASSERT_NE(drawn, nullptr);
        ASSERT_TRUE(drawn->isVisible());
        ASSERT_TRUE(drawn->isEnabled());
        clickAtDrawnPlace(drawn);
    }
};

// One click on Plot or Optimize of a design that is not the active window brings up its window.
TEST_F(DesignButtonsOnDesktop, OneClickOnAnInactiveDesignsButtonOpensItsWindow)
{
    struct Case
    {
        const char* button;
        QAction* TFrmDES::*action;
        ChildKind opens;
    };
    for (const Case& c : {Case{"Plot", &TFrmDES::ToolButton34, ChildKind::Plot},
                          Case{"Optimize", &TFrmDES::ToolButton38, ChildKind::Optimization}}) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(desktop::showActive(form));
        const TwoDesigns d = openTwoDesignsSideBySide();
        ASSERT_NE(d.first, nullptr);
        ASSERT_EQ(activeFrame(), d.second->subWindow());

        clickToolButton(*d.first, d.first->*c.action);

        MdiChild* top = form.registry().topChild();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->kind(), c.opens);
        EXPECT_EQ(form.registry().MDIChildren(d.first->link(c.opens)), top);
        form.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}
