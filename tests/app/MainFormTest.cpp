/*
 * Runs the program's start and its main window over a copy of the program folder and checks what a
 * user would meet: messages, menus, open requests and window frames. StartFixture supplies the
 * copy, records the messages and counts the pauses. Its options() feed startProgram, the whole
 * start with splash and instance question, while its environment() serves tests that build a
 * TMainForm directly. Outcomes are read from the returned objects and from mainGlobals(), which is
 * shared by the tests. Results that arrive through the event loop are waited for with QTRY macros
 * or qWaitFor.
 */
#include "app/EntrySequence.h"
#include "app/MainGlobals.h"
#include "app/StartupChecks.h"
#include "app/TFrmSplash.h"
#include "app/TMainForm.h"
#include "ui/FormTimer.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "design/TFrmDES.h"
#include "performance/TFrmPLOT.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"

#include "support/ProgramFolderCopy.h"
#include "support/RunFlagsFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace {

// Has to outlive the options it hands out and stay where it is, because their pause callback holds
// its address.
struct StartFixture
{
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    int pauses = 0;

    // Each call asks for a new instance name. Two starts that are meant to meet must therefore
    // share a copy of one EntryOptions instead of calling this twice.
    EntryOptions options(QStringList arguments = {})
    {
        EntryOptions o;
        o.arguments = std::move(arguments);
        o.programFolder = folder.root();
        o.instanceName = ProgramFolderCopy::uniqueInstanceName();
        // Counts the pause instead of waiting, which keeps the start quick and lets a test compare
        // pauses with splash steps.
        o.pause = [this] { ++pauses; };
        return o;
    }
    MainFormEnvironment environment(QStringList arguments = {})
    {
        MainFormEnvironment e;
        e.arguments = std::move(arguments);
        e.programFolder = folder.root();
        return e;
    }
};

// Lists the titles in menu bar order with their ampersands. Hidden menus are left out, so the
// result is what the user sees and not what the form owns.
QStringList menuTitles(const QMainWindow& window)
{
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        if (action->isVisible())
            titles << action->text();
    return titles;
}

} // namespace

// The two pinned trails agree with 8 dots more for each step after a first trail of 16: 16 + 3 * 8
// = 40 after four steps.
TEST(Splash, LabelAfterFourStepsShowsFortyDots)
{
    TFrmSplash splash;
    EXPECT_EQ(splash.lLoading->text(), "Loading");
    for (int i = 0; i < 4; ++i)
        splash.StepProgress("Loading");
    EXPECT_EQ(splash.StepCount(), 4);
    EXPECT_EQ(splash.lLoading->text(),
              "Loading Stratavue application " + QString(40, '.') + " " + QChar(0xBB));
    EXPECT_EQ(TFrmSplash::dotTrail(1), QString(16, '.') + " " + QChar(0xBB));
}

TEST(StartUp, CompleteFolderTreeReachesTheMainWindow)
{
    StartFixture f;
    StartedProgram started = startProgram(f.options());
    ASSERT_TRUE(started.runAsProgram);
    // The checks below dereference the form, so the test has to stop here if there is none.
    ASSERT_TRUE(started.mainForm);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(f.messages.texts().empty()) << f.messages.texts().front().toStdString();
    EXPECT_EQ(started.mainForm->windowTitle(), "Stratavue");
    EXPECT_FALSE(mainGlobals().StartupFailed);
    // There is one pause fewer than there are steps, 12 for 13. The start that fails on the export
    // folder shows the same relation with 1 step and 0 pauses.
    EXPECT_EQ(started.splashSteps, 13);
    EXPECT_EQ(f.pauses, 12);
    EXPECT_NE(started.mainForm->aboutBox(), nullptr);
    // The Window menu is absent from this list: it is hidden while no child window is open.
    EXPECT_EQ(menuTitles(*started.mainForm), (QStringList{"&File", "&Tools", "&Help"}));
    EXPECT_EQ(started.mainForm->Open->statusTip(), "Opens a file");
    EXPECT_EQ(mainGlobals().DesignWindowWidth, 708);
    EXPECT_EQ(mainGlobals().ScreenPixelsPerInch, 96);
    // The program folder is a copy elsewhere: the import folders are found inside the copy.
    const QString exportFolder = QDir(f.folder.root()).filePath("DATA/EXPORT/");
    for (const QString& importFolder :
         {mainGlobals().DesignSpectrumImportFolder, mainGlobals().MaterialSpectrumImportFolder,
          mainGlobals().DesignCsvImportFolder}) {
        // The paths are compared as text, so the trailing slash of "DATA/EXPORT/" is part of what
        // is required.
        EXPECT_EQ(importFolder, exportFolder);
        EXPECT_TRUE(QFileInfo(importFolder).isDir()) << importFolder.toStdString();
    }
}

TEST(StartUp, MissingExportFolderShowsOnlyErr0003AndNoMainWindow)
{
    StartFixture f;
    ASSERT_TRUE(f.folder.removeFolder("DATA/EXPORT"));
    // A second folder is missing on purpose. Only EXPORT is reported, which shows that the checks
    // stop at the first failure instead of collecting them.
    ASSERT_TRUE(f.folder.removeFolder("PRTEM"));
    StartedProgram started = startProgram(f.options());
    // The instance question was answered with yes before the folder check failed, so this stays
    // true although no main form comes back.
    EXPECT_TRUE(started.runAsProgram);
    EXPECT_FALSE(started.mainForm);
    ASSERT_EQ(f.messages.messages().size(), 1u);
    EXPECT_EQ(f.messages.messages()[0].caption, "Stratavue");
    EXPECT_EQ(f.messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(f.messages.texts()[0].toStdString(), missingItemMessage("EXPORT", "Folder", "Err0003"));
    EXPECT_EQ(started.splashSteps, 1);
    EXPECT_EQ(f.pauses, 0);
}

// Each block breaks one thing in a fresh copy and builds the form directly, whose constructor runs
// the checks. With a fixture of its own, the single message found in a block belongs to that
// block's start.
TEST(StartUp, FailedChecksOfSettingsResolutionAndHelp)
{
    {
        StartFixture f;
        const std::string settings = f.folder.path("zavi/Stvuinf/Stvuinf.svx").toStdString();
        // Makes sure the owner may write the copied file before it is changed. The add option
        // leaves the other permission bits as they are.
        std::filesystem::permissions(settings, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        // One tally is raised by 1 and nothing else is touched, which is enough for the whole file
        // to be refused.
        changeSettingsFile(settings, [](SettingsFile& s) { s.setTally(0, s.tally(0) + 1); });
        TMainForm form(f.environment());
        EXPECT_TRUE(mainGlobals().StartupFailed);
        ASSERT_EQ(f.messages.texts().size(), 1u);
        EXPECT_EQ(f.messages.texts()[0],
                  "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
                  "compatible with required format. Operation Canceled.");
    }
    {
        // A slot that does not parse ends the start with the same message, not an exception.
        StartFixture f;
        changeSettingsFile(f.folder.path("zavi/Stvuinf/Stvuinf.svx").toStdString(),
                           [](SettingsFile& s) { s.setText(10, "a quarter"); });
        TMainForm form(f.environment());
        EXPECT_TRUE(mainGlobals().StartupFailed);
        ASSERT_EQ(f.messages.texts().size(), 1u);
        EXPECT_TRUE(f.messages.texts()[0].startsWith("The file 'Stvuinf.svx'"));
    }
    {
        StartFixture f;
        MainFormEnvironment environment = f.environment();
        // A resolution of 120 is reported with a warning icon, unlike the missing folder with its
        // error icon, but it ends the start just the same.
        environment.pixelsPerInch = 120;
        TMainForm form(environment);
        EXPECT_TRUE(mainGlobals().StartupFailed);
        ASSERT_EQ(f.messages.messages().size(), 1u);
        EXPECT_EQ(f.messages.messages()[0].icon, MessageIcon::Warning);
        EXPECT_EQ(f.messages.texts()[0].toStdString(), screenResolutionMessage());
    }
    {
        StartFixture f;
        QFile::remove(f.folder.path("zavi/help/index.html"));
        TMainForm form(f.environment());
        EXPECT_TRUE(mainGlobals().StartupFailed);
        ASSERT_EQ(f.messages.texts().size(), 1u);
        EXPECT_TRUE(f.messages.texts()[0].contains("Err0023"));
    }
}

// Of several files on the first command line the last one counts: "b.svu" is parked in
// PendingCommandLineFile during construction and requested when the window is shown. A hand-over
// from a second start takes the first file instead.
TEST(StartUp, FirstStartOpensTheLastFileOnlyOnceShown)
{
    StartFixture f;
    TMainForm form(f.environment({"a.svu", "b.svu"}));
    QSignalSpy opened(&form, &TMainForm::fileOpenRequested);
    EXPECT_EQ(mainGlobals().PendingCommandLineFile, "b.svu");
    // The spy is attached after the constructor and would miss a signal sent from there. The
    // pending name checked above shows that the file is still waiting.
    EXPECT_EQ(opened.count(), 0);
    form.show();
    // No event loop runs between show() and this check, so the request has to be sent while the
    // window is being shown.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), "b.svu");
}

// The second start runs on another thread while this one keeps its event loop turning. The running
// instance answers from that loop, so calling IsFirstInstance here directly would block the thread
// that has to reply.
TEST(StartUp, SecondStartHandsItsFirstFileToTheRunningInstance)
{
    StartFixture f;
    EntryOptions firstOptions = f.options();
    StartedProgram first = startProgram(firstOptions);
    ASSERT_TRUE(first.mainForm && first.server);
    first.mainForm->show();
    QSignalSpy opened(first.mainForm.get(), &TMainForm::fileOpenRequested);

    // Copying keeps the instance name of the first start. Another call of options() would bring a
    // new name, and the two would not find each other.
    EntryOptions secondOptions = firstOptions;
    secondOptions.arguments = QStringList{"first.svu", "second.svu"};
    // The lambda uses secondOptions by reference. The future is declared after it and its
    // destructor waits for the thread, so the options outlive the call even if a check below
    // returns early.
    auto second = std::async(std::launch::async, [&] {
        return IsFirstInstance(secondOptions.arguments, secondOptions.instanceName, 3000).runAsProgram;
    });
    // Asks with a zero wait, so the thread is free to process events between the polls. Calling
    // get() before the result is ready would stop them.
    QTRY_VERIFY(second.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
    EXPECT_FALSE(second.get());
    // The second start may finish before the running window has acted on the hand-over, so the
    // request is waited for.
    QTRY_COMPARE(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), "first.svu");
    f.messages.clear(); // the design reader reports that "first.svu" cannot be read

    // Without files the second start only brings the running window back.
    first.mainForm->showMinimized();
    auto third = std::async(std::launch::async, [&] {
        return IsFirstInstance({}, secondOptions.instanceName, 3000).runAsProgram;
    });
    QTRY_VERIFY(third.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
    EXPECT_FALSE(third.get());
    QTRY_VERIFY(!first.mainForm->isMinimized());
    // Still the one request from "first.svu": an empty hand-over restores the window without
    // asking for a file.
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(f.messages.texts().empty()) << f.messages.texts().front().toStdString();
}

TEST(MainForm, WrongTagIsRefusedWithItsMessage)
{
    StartFixture f;
    TMainForm form(f.environment());
    // The block itself is well formed and only the tag is off by one, so the refusal rests on the
    // tag. The return value comes at once, while the message may follow through the event loop and
    // is waited for.
    EXPECT_EQ(form.WMCopyData(CopyDataTag + 1, buildHandOverBlock({"x.svu"})), 0);
    QTRY_COMPARE(f.messages.texts().size(), size_t(1));
    EXPECT_EQ(f.messages.texts()[0], "Invalid data structure passed in WM_COPYDATA");
    EXPECT_TRUE(mainGlobals().PendingCommandLineFile.isEmpty());
}

// Uses a report file in PRTEM as the witness for the cleaning up: a refused close has to leave it,
// and an accepted close has to delete it.
TEST(MainForm, CloseIsRefusedWhileAProcessRunsAndCleansUpAfterwards)
{
    StartFixture f;
    TMainForm form(f.environment());
    form.show();
    const QString report = f.folder.path("PRTEM/DERTF3.RTF");
    // The temporary QFile creates an empty file and closes it at the end of this statement, so no
    // open handle stands in the way of the later deletion.
    QFile(report).open(QIODevice::WriteOnly);
    setRunFlags(form.monitorState(), [](RunFlags& f) { f.ProcessRunning = true; });
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(QFile::exists(report));
    setRunFlags(form.monitorState(), [](RunFlags& f) { f.ProcessRunning = false; });
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(mainGlobals().MainCloseAccepted);
    EXPECT_FALSE(QFile::exists(report));
}

TEST(MainForm, ToggleFullScreenTwiceRestoresTheFrame)
{
    StartFixture f;
    TMainForm form(f.environment());
    form.setGeometry(100, 100, 640, 480);
    form.show();
    // The frame is never hidden on the way: a window manager given an unmap and a map at once may
    // leave it unmapped.
    struct HideCount : QObject
    {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Counts and returns false, so the form still receives the event and behaves as it
            // would without the filter.
            hides += event->type() == QEvent::Hide ? 1 : 0;
            return false;
        }
    } hidden;
    // Installed after show(), so the count covers the toggles alone, including the second round
    // from the maximized state.
    form.installEventFilter(&hidden);
    // Read back after show() rather than taken from the values set above, because a window manager
    // may place the window differently.
    const QRect normal = form.geometry();
    form.ToggleFullScreen();
    EXPECT_FALSE(form.hasBorder());
    ASSERT_NE(form.screen(), nullptr);
    // The window system may apply the new size later, so the geometry is polled.
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.geometry() == form.screen()->geometry(); }));
    form.ToggleFullScreen();
    EXPECT_TRUE(form.hasBorder());
    EXPECT_EQ(form.geometry(), normal);

    // The second round starts maximized and has to end maximized, not at the normal size restored
    // in the first round.
    form.showMaximized();
    form.ToggleFullScreen();
    form.ToggleFullScreen();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(hidden.hides, 0);
}

TEST(MainForm, SaveAndSaveAsFollowTheWindowOnTop)
{
    StartFixture f;
    TMainForm form(f.environment());
    form.Timer1->setEnabled(false); // the menu-state rules have tests of their own
    form.show();
    // Qt delivers a window shortcut only in the active window, so the Ctrl+S below depends on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.File1->actions().contains(form.Save));
    EXPECT_TRUE(form.Save->isVisible());
    EXPECT_TRUE(form.SaveAs->isVisible());
    EXPECT_EQ(form.Save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(form.SaveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Save and Save As are expected to change together. A failure is reported at the lines in
    // here, not at the call.
    const auto expectEnabled = [&](bool enabled) {
        EXPECT_EQ(form.Save->isEnabled(), enabled);
        EXPECT_EQ(form.SaveAs->isEnabled(), enabled);
    };
    expectEnabled(false); // nothing on top

    form.NewDesignClick();
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    expectEnabled(true);
    // Ctrl+S saves the new design under its caption (a free name: no dialog).
    const std::filesystem::path saved = std::filesystem::path(dataFolders().AppFilesFolder) / "Design1.svu";
    // Clears a file left under this name, which would make the caption taken. Nothing happens if
    // there is none.
    std::filesystem::remove(saved);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(design->isUntitled());

    design->ToolButton34Click(); // its plot window comes on top: nothing to save there
    ASSERT_NE(dynamic_cast<TFrmPLOT*>(form.registry().topChild()), nullptr);
    expectEnabled(false);
    // The registry is given a control of the design, and the window that holds it comes to the
    // front.
    form.registry().bringToFront(design->Edit1);
    expectEnabled(true);
    // Puts Save into the wrong state by hand. Without this the check after aboutToShow would hold
    // even if opening the menu refreshed nothing.
    form.Save->setEnabled(false);
    emit form.File1->aboutToShow(); // opening File shows the state of the window on top
    expectEnabled(true);

    form.mdiArea()->closeAllSubWindows();
    EXPECT_EQ(form.registry().topChild(), nullptr);
    expectEnabled(false);
    EXPECT_TRUE(f.messages.texts().empty()) << f.messages.texts().front().toStdString();
}

TEST(MainForm, DesignWindowFillsItsFrame)
{
    StartFixture f;
    TMainForm form(f.environment());
    form.Timer1->setEnabled(false);
    form.resize(1280, 1000);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.NewDesignClick();
    // Lets pending layout and resize events run before positions are measured.
    QTest::qWait(50);
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    const QMdiSubWindow* frame = form.mdiArea()->activeSubWindow();
    ASSERT_NE(frame, nullptr);
    // No empty band: the window sits right below the title bar and the frame ends with it.
    const QRect inFrame(design->mapTo(frame, QPoint(0, 0)), design->size());
    // QRect::bottom() is top + height - 1, hence the extra 1. In a frame 500 high, content from 30
    // with height 466 ends at 495 and leaves 500 - 495 - 1 = 4 below. The same gap is required on
    // the right.
    EXPECT_EQ(frame->height() - inFrame.bottom() - 1, frame->width() - inFrame.right() - 1); // the border
    // Bounds the space above the content, so an empty band under the title bar would show up here.
    EXPECT_LE(inFrame.top(), 40);
}

TEST(MainForm, WindowsStayInsideTheAreaAndAFixedDesignIsNeverMaximized)
{
    StartFixture f;
    TMainForm form(f.environment());
    form.Timer1->setEnabled(false);
    form.resize(1000, 760);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.NewDesignClick();
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    design->ToolButton34Click();
    auto* plot = dynamic_cast<TFrmPLOT*>(form.registry().topChild());
    ASSERT_NE(plot, nullptr);
    form.NewReportClick();
    QApplication::processEvents();
    // Subwindows are children of the viewport, so their geometry and this rectangle use the same
    // coordinates.
    const QRect area = form.mdiArea()->viewport()->rect();
    const auto inside = [&](const QMdiSubWindow* frame) { return area.contains(frame->geometry()); };
    // A window that wants more room than the area opens within it.
    for (QMdiSubWindow* frame : form.mdiArea()->subWindowList())
        EXPECT_TRUE(inside(frame)) << frame->windowTitle().toStdString();

    // Window > Cascade, clicked in the menu bar and the menu: every window that can shrink fits;
    // the design keeps its size.
    const QSize designSize = design->subWindow()->size();
    form.Timer1Timer(); // the menu-state tick shows the Window menu
    QMenuBar* bar = form.menuBar();
    // Clicks where the menu bar draws the title. This needs the tick above, as a hidden menu has
    // no place in the bar to click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form.Window1->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Window1));
    QTest::mouseClick(form.Window1, Qt::LeftButton, {}, form.Window1->actionGeometry(form.WindowCascadeItem).center());
    QApplication::processEvents();
    for (QMdiSubWindow* frame : form.mdiArea()->subWindowList()) {
        // The design cannot shrink, so it is held to its old size and not to the area.
        if (frame == design->subWindow())
            EXPECT_EQ(frame->size(), designSize);
        else
            EXPECT_TRUE(inside(frame)) << frame->windowTitle().toStdString() << " "
                                       << frame->geometry().right() << " > " << area.right();
    }

    // The design window has a fixed size: no maximize button, and it does not take over the
    // maximized state of the window it replaces in front.
    EXPECT_FALSE(design->subWindow()->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The plot has to be maximized and in front first, otherwise there would be no maximized state
    // for the design to take over.
    plot->subWindow()->showMaximized();
    form.registry().bringToFront(design->Edit1);
    QApplication::processEvents();
    EXPECT_EQ(form.mdiArea()->activeSubWindow(), design->subWindow());
    EXPECT_FALSE(design->subWindow()->isMaximized());
    EXPECT_EQ(design->subWindow()->size(), designSize);
}
