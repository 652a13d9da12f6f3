// Save As of a real design window through the main window's commands: the child registry puts the
// design on top, the save dialog is answered by a chooser, the run-sheet warning by the message
// responder.
#include "app/SaveCommands.h"

#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/TableDatabase.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignFile.h"
#include "design/TFrmDES.h"
#include "performance/TFrmOPT.h"
#include "performance/TFrmPLOT.h"
#include "plant/TFrmRS_Dlg.h"
#include "plant/TFrmRUNSH.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MdiChild.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutSettings.h"

#include "support/DesktopKeys.h"
#include "support/ProgramFolderCopy.h"
#include "support/RunSheetFixture.h"
#include "support/TestLibrary.h"
#include "ui/PublishedDesign.h"
#include "support/EditorReading.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QChart>
#include <QTabWidget>
#include <QTextEdit>
#include <QMdiArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Run sheet handed straight to the registry, without a window of its own. Its monitor is off while
// its test would fail, so a save that succeeds proves that the test was left out.
struct ClosingRunSheet : RunSheetSaveSource
{
    std::string title = "Coat1";
    std::string caption() const override { return title; }
    void setCaption(const std::string& name) override { title = name; }
    bool usesOpticalMonitor() const override { return false; }
    RunSheetTestResult runPreSaveTest() override { return RunSheetTestResult::Failed; }
    void showTestRefusal(const std::string&) override {}
    // Leaves the run sheet's name and save date empty, so whatever a test reads back for them was
    // filled in by the save and not by this source.
    RunSheetData runSheetData() const override
    {
        RunSheetData d;
        d.designName = "Coat1";
        d.layers.resize(12);
        return d;
    }
    void keepSavedValues(const RunSheetData&) override {}
};

// Gives each test its own data folders, child registry and SaveCommands. The file dialog is
// replaced by a function that notes what was proposed and returns m_chosen, so a test sets
// m_chosen first and then triggers an action.
class SaveCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0);
        // N15 is the material the tests put into layers through chooseLayerMaterial, so its entry
        // has to be on disk before a design uses it.
        writeConstantEntry(m_folders.MaterialFilesFolder, "N15", 1.5, 0);
        setDataFolders(m_folders);
        // The design state is shared by the whole process; without this reset a test would start
        // with what the previous one left in it.
        resetDesignState(designState());

        m_area = new QMdiArea(&m_owner);
        m_registry = new ChildRegistry(m_area, &m_owner);
        // The factory runs later, when the registry creates a window, and reads
        // PendingChildCaption at that moment. The registry therefore has to set the caption before
        // it calls the factory.
        m_registry->setFactory(ChildKind::Design,
                               [this] { return new TFrmDES(m_registry->PendingChildCaption); });
        m_commands = new SaveCommands(m_owner, &m_save, &m_saveAs, &m_export);
        // The chooser is static and captures this fixture, so it must be taken out again in
        // TearDown. It notes title and name as one string, for example "Save Design As:Coat1".
        MainSaveHost::setSaveFileChooser(
            [this](SaveDialogKind kind, const fs::path&, const std::string& proposed) {
                m_proposals.push_back(std::string(saveDialogSpec(kind).title) + ":" + proposed);
                return m_chosen;
            });
    }

    void TearDown() override
    {
        // The function set in SetUp refers to members that are destroyed right after this method,
        // so it may not stay installed.
        MainSaveHost::setSaveFileChooser({});
        clearTableAliases();
        // The global folders point into m_dir, which is deleted together with the fixture.
        setDataFolders(DataFolders{});
    }

    // Writes a run sheet without layers; the design name inside it is what ties it to a design and
    // brings up the warning.
    void addRunSheet(const std::string& name, const std::string& designName)
    {
        RunSheetData data;
        data.designName = designName;
        writeRunSheetFile(fs::path(m_folders.AppFilesFolder) / (name + ".rst"), data);
    }

    RecordingMessageResponder m_responder; // no message box may wait for a user
    QTemporaryDir m_dir;
    DataFolders m_folders;
    // Declared after the responder and the folder, so it is destroyed before them together with
    // the MDI area, its child; a message shown while windows go down still finds the responder.
    QWidget m_owner;
    QAction m_save{"Save"};
    QAction m_saveAs{"Save As..."};
    QAction m_export{"Export"};
    QMdiArea* m_area = nullptr;
    ChildRegistry* m_registry = nullptr;
    SaveCommands* m_commands = nullptr;
    // An empty value means that the user cancelled the dialog. It stays set between saves, so a
    // second trigger chooses the same path again.
    std::optional<fs::path> m_chosen;
    std::vector<std::string> m_proposals;

    // Save As of a design window and of a closing run sheet to a path that cannot be written: each
    // shows one error and writes nothing; the windows keep their names.
    void expectShownWriteFailure(const fs::path& path)
    {
        auto* design = dynamic_cast<TFrmDES*>(m_registry->CreateMDI_Design("Coat1"));
        ASSERT_NE(design, nullptr);
        ClosingRunSheet runSheet;
        m_chosen = path;
        // The first save works on the window on top, the second is given its run sheet as an
        // argument, so the open design does not get in its way.
        const std::function<bool()> saves[] = {[&] { return m_commands->SaveAsClick(); },
                                               [&] { return m_registry->saveRunSheetAs(runSheet); }};
        for (const auto& saveAs : saves) {
            // Without this the second save would also be charged with the message of the first,
            // and the count of one would fail.
            m_responder.clear();
            EXPECT_FALSE(saveAs());
            ASSERT_EQ(m_responder.messages().size(), 1u);
            EXPECT_EQ(m_responder.messages()[0].icon, MessageIcon::Error);
            EXPECT_TRUE(m_responder.texts()[0].startsWith("Cannot write the file"))
                << m_responder.texts()[0].toStdString();
        }
        EXPECT_EQ(design->windowTitle(), "Coat1");
        EXPECT_EQ(runSheet.title, "Coat1");
        // The overload with an error code is needed because looking up an over-long name is itself
        // an error, for which the plain overload throws.
        std::error_code ec;
        EXPECT_FALSE(fs::exists(path, ec));
    }
};

} // namespace

TEST_F(SaveCommandsTest, DesignSavedAsLandsUnderTheNewNameAfterTheRunSheetWarning)
{
    // RS-A and RS-B reference the name that is about to be written, RS-C the name the window has
    // now. The warning has to list the first two, which shows that it goes by the target.
    addRunSheet("RS-A", "Coat2");
    addRunSheet("RS-B", "Coat2");
    addRunSheet("RS-C", "Coat1");
    auto* design = dynamic_cast<TFrmDES*>(m_registry->CreateMDI_Design("Coat1"));
    ASSERT_NE(design, nullptr);
    // Save As acts on the window on top, so the rest of the test means nothing unless that is this
    // design.
    ASSERT_EQ(m_registry->topChild(), design);
    // These two calls give the first side its two layers, the count that is read back from
    // records[6] below.
    design->chooseLayerMaterial(1, 1, "N15");
    design->chooseLayerMaterial(1, 2, "N15");
    const fs::path target = fs::path(m_folders.AppFilesFolder) / "Coat2.svu";
    m_chosen = target;

    RecordingMessageResponder& responder = m_responder;
    responder.clear();
    // The answer has to be queued before the trigger, because the warning is shown and answered
    // while the action is still running.
    responder.queueAnswer(MessageAnswer::No);
    m_saveAs.trigger();
    // After No there is neither a file nor a new caption: the question comes before anything is
    // written or renamed.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(design->windowTitle(), "Coat1");
    ASSERT_EQ(responder.messages().size(), 1u);
    const QString warning = responder.messages()[0].text;
    EXPECT_EQ(responder.messages()[0].caption, "Warning - Coat2");
    EXPECT_TRUE(warning.startsWith("The following Run Sheet file(s) reference the Design")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("RS-A\nRS-B\n")) << warning.toStdString();
    EXPECT_FALSE(warning.contains("RS-C"));
    EXPECT_EQ(responder.messages()[0].defaultAnswer, MessageAnswer::No);

    responder.queueAnswer(MessageAnswer::Yes);
    // m_chosen is unchanged, so the same path goes through the same warning and only the answer
    // differs.
    m_saveAs.trigger();
    EXPECT_EQ(m_proposals.back(), "Save Design As:Coat1");
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(design->windowTitle(), "Coat2");
    EXPECT_EQ(design->designName(), "Coat2");
    const DesignRecords records = readDesignRecords(target);
    ASSERT_EQ(records.size(), 25u);
    // The tallies are stored in the records themselves; a match shows they were brought up to date
    // for the two layers before writing.
    EXPECT_TRUE(designRecordTalliesMatch(records));
    EXPECT_EQ(records[6].designInt, 2); // first-side layer count
    EXPECT_EQ(records[0].layerFS.material, "N15");
    // These values outlive the single save, so a finished Save As has to leave them at 1 and "0"
    // for the next command.
    EXPECT_EQ(mainGlobals().Msg1Result, 1);
    EXPECT_EQ(m_registry->TargetDesignIndex, "0");
    // The written file also becomes the state that later changes are compared with; otherwise the
    // design would still count as changed right after saving.
    EXPECT_FALSE(design->designDiffersFromSavedState());

    // Save writes the file of the new caption in place, again after the warning for Coat2.
    responder.clear();
    responder.queueAnswer(MessageAnswer::Yes);
    m_save.trigger();
    EXPECT_EQ(responder.messages().size(), 1u);
    EXPECT_EQ(readDesignRecords(target).size(), 25u);
}

// The design's plot and optimization windows are named after it: after Save As they carry the new
// name (the optimization report and Append read it there); another window of the old name keeps it.
TEST_F(SaveCommandsTest, LinkedWindowsFollowTheNameOfTheDesignSavedAs)
{
    // Plain MdiChild windows are enough here, since only titles are compared. The kind is captured
    // by value because the loop variable is gone by the time the factory runs.
    for (const ChildKind kind : {ChildKind::Plot, ChildKind::Optimization})
        m_registry->setFactory(kind, [this, kind] {
            auto* window = new MdiChild(kind);
            window->setWindowTitle(m_registry->PendingChildCaption);
            return window;
        });
    auto* design = dynamic_cast<TFrmDES*>(m_registry->CreateMDI_Design("Design1"));
    ASSERT_NE(design, nullptr);
    design->chooseLayerMaterial(1, 1, "N15");
    MdiChild* plot = m_registry->openLinkedWindow(*design, ChildKind::Plot);
    MdiChild* optimization = m_registry->openLinkedWindow(*design, ChildKind::Optimization);
    ASSERT_TRUE(plot != nullptr && optimization != nullptr);
    ASSERT_EQ(plot->windowTitle(), "Design1");
    // A second design with its own plot serves as the counter-check: renaming must go by the link
    // to the saved design and not reach every plot.
    auto* unrelated = dynamic_cast<TFrmDES*>(m_registry->CreateMDI_Design("Design2"));
    ASSERT_NE(unrelated, nullptr);
    MdiChild* otherPlot = m_registry->openLinkedWindow(*unrelated, ChildKind::Plot);
    ASSERT_NE(otherPlot, nullptr);

    // Opening Design2 and its plot put other windows in front, and Save As would take the one on
    // top. A field of the first design is used to bring that window back.
    m_registry->bringToFront(design->Edit1);
    m_chosen = fs::path(m_folders.AppFilesFolder) / "AR4opt.svu";
    m_responder.queueAnswer(MessageAnswer::Yes);
    m_saveAs.trigger();
    ASSERT_EQ(design->windowTitle(), "AR4opt");
    EXPECT_EQ(plot->windowTitle(), "AR4opt");
    EXPECT_EQ(optimization->windowTitle(), "AR4opt");
    EXPECT_EQ(otherPlot->windowTitle(), "Design2");
}

// The real plot and optimization windows follow too: the plot's default chart title, the
// optimization chart's title and its Summary page's report ("Design: <name>").
TEST_F(SaveCommandsTest, PlotTitleAndOptimizationReportNameTheDesignSavedAs)
{
    // The two strings are simply joined, so this relies on SettingsFolder ending with a path
    // separator.
    const fs::path settings = m_folders.SettingsFolder + "Stvuinf.svx";
    copyShippedSettings(settings);
    // The layout settings are global, so they are set back to their defaults before the file is
    // loaded over them.
    plotLayoutSettings() = PlotLayoutSettings();
    LoadLayoutSettings(plotLayoutSettings(), settings);
    // copy_file does not create folders, so the target folder has to exist first.
    fs::create_directories(m_folders.TemplateFolder);
    fs::copy_file(fs::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                  fs::path(m_folders.TemplateFolder) / "OPTEM018.rtf");
    QTemporaryDir tables;
    // Both table aliases are pointed at an empty temporary folder, so the test does not depend on
    // tables registered elsewhere; TearDown clears them again.
    clearTableAliases();
    registerTableAlias(kMaterialTablesAlias, tables.path().toStdString());
    registerTableAlias(kPrintTablesAlias, tables.path().toStdString());
    // These calls register the real windows and have to come before openLinkedWindow, which needs
    // a factory for the kind it opens.
    registerPlotWindow(*m_registry);
    registerOptimizationWindow(*m_registry);
    auto* design = dynamic_cast<TFrmDES*>(m_registry->CreateMDI_Design("Design3"));
    ASSERT_NE(design, nullptr);
    design->chooseLayerMaterial(1, 1, "N15");
    auto* plot = dynamic_cast<TFrmPLOT*>(m_registry->openLinkedWindow(*design, ChildKind::Plot));
    auto* optimization = dynamic_cast<TFrmOPT*>(m_registry->openLinkedWindow(*design, ChildKind::Optimization));
    // If a window did not open, the last message shown is printed with the failure, as it may tell
    // the reason.
    ASSERT_TRUE(plot != nullptr && optimization != nullptr)
        << (m_responder.texts().empty() ? std::string() : m_responder.texts().back().toStdString());
    ASSERT_EQ(plot->chart()->title().trimmed(), "Design3");
    optimization->PageControl1->setCurrentWidget(optimization->RichViewEdit1);
    // The report's text arrives in the editor with a delay, so reading it without waiting could
    // find an empty or partial page.
    ASSERT_TRUE(waitUntilReadIn(*optimization->RichViewEdit1));
    ASSERT_TRUE(optimization->RichViewEdit1->toPlainText().contains("Design: Design3"));

    m_registry->bringToFront(design->Edit1);
    m_chosen = fs::path(m_folders.AppFilesFolder) / "AR4opt.svu";
    // No answer is queued, since no run sheet was added that references AR4opt and the save has
    // nothing to ask.
    m_saveAs.trigger();
    ASSERT_EQ(design->windowTitle(), "AR4opt");
    EXPECT_EQ(plot->chart()->title().trimmed(), "AR4opt");
    EXPECT_EQ(optimization->chartToCopy()->title(), "AR4opt");
    // The report is read in anew after the renaming, so the test has to wait a second time before
    // it compares the text.
    ASSERT_TRUE(waitUntilReadIn(*optimization->RichViewEdit1));
    const QString report = optimization->RichViewEdit1->toPlainText();
    EXPECT_TRUE(report.contains("Design: AR4opt")) << report.toStdString();
    // The old name may not survive anywhere in the report, which would happen if new text were
    // added to the old instead of replacing it.
    EXPECT_FALSE(report.contains("Design3")) << report.toStdString();
}

TEST_F(SaveCommandsTest, FailedSaveShowsTheErrorAndKeepsTheWindow)
{
    auto* design = dynamic_cast<TFrmDES*>(m_registry->CreateMDI_Design("Coat1"));
    ASSERT_NE(design, nullptr);
    // The folder in the middle of the path is never created, and the save is expected to fail and
    // not to create it.
    m_chosen = fs::path(m_folders.AppFilesFolder) / "missing-folder" / "Coat9.svu";
    RecordingMessageResponder& responder = m_responder;
    responder.clear();
    EXPECT_FALSE(m_commands->SaveAsClick());
    ASSERT_EQ(responder.messages().size(), 1u);
    EXPECT_EQ(responder.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(design->windowTitle(), "Coat1");
    // A failed write leaves the shared answer at 1 just as a successful one does, so the next save
    // starts from the same value.
    EXPECT_EQ(mainGlobals().Msg1Result, 1);
}

TEST_F(SaveCommandsTest, ClosingRunSheetIsSavedThroughTheRegistry)
{
    ClosingRunSheet runSheet;
    m_chosen = fs::path(m_folders.AppFilesFolder) / "Coat1 run.rst";
    // SetUp never names a saver to the registry, yet the registry must know m_commands;
    // saveRunSheetAs depends on it.
    ASSERT_EQ(m_registry->runSheetSaver(), m_commands);
    EXPECT_TRUE(m_registry->saveRunSheetAs(runSheet));
    // The caption is the chosen file name without its extension: "Coat1 run.rst" becomes "Coat1
    // run".
    EXPECT_EQ(runSheet.title, "Coat1 run");
    EXPECT_EQ(m_proposals.back(), "Save Run Sheet As:Coat1");
    const RunSheetData saved = readRunSheetFile(*m_chosen);
    // Neither name nor date was set by runSheetData(), so both must have been added between the
    // source and the file.
    EXPECT_EQ(saved.runSheetName, "Coat1 run");
    EXPECT_EQ(saved.layers.size(), 12u);
    EXPECT_FALSE(saved.saveDate.empty());
}

TEST_F(SaveCommandsTest, NewDesignGoesThroughSaveAsWhenItsNameIsAnOlderFile)
{
    const fs::path older = fs::path(m_folders.AppFilesFolder) / "Design1.svu";
    // Three bytes are no design file, so any write to this path would show in the byte comparisons
    // below.
    const std::vector<std::uint8_t> olderBytes{1, 2, 3};
    writeFileAtomically(older, olderBytes);
    auto* design = dynamic_cast<TFrmDES*>(m_registry->NewDesignClick());
    ASSERT_NE(design, nullptr);
    // The new window is called Design1 although a file of that name exists. A plain Save in place
    // would destroy that file, and isUntitled() is what tells this case apart.
    ASSERT_EQ(design->windowTitle(), "Design1");
    EXPECT_TRUE(design->isUntitled());

    // Nothing has set m_chosen yet, so the chooser returns an empty value. The name was proposed,
    // but file and caption stay as they were.
    m_save.trigger(); // the dialog is cancelled
    EXPECT_EQ(m_proposals, std::vector<std::string>{"Save Design As:Design1"});
    EXPECT_EQ(readFileBytes(older), olderBytes);
    EXPECT_EQ(design->windowTitle(), "Design1");

    const fs::path chosen = fs::path(m_folders.AppFilesFolder) / "Lens AR.svu";
    m_chosen = chosen;
    m_save.trigger();
    EXPECT_EQ(m_proposals.size(), 2u);
    EXPECT_EQ(design->windowTitle(), "Lens AR");
    EXPECT_EQ(readDesignRecords(chosen).size(), 25u);
    EXPECT_EQ(readFileBytes(older), olderBytes);
    EXPECT_FALSE(design->isUntitled());

    // Saved once, the design is saved in place; a new design whose name is free is written at once.
    m_save.trigger();
    auto* second = dynamic_cast<TFrmDES*>(m_registry->NewDesignClick());
    ASSERT_NE(second, nullptr);
    m_save.trigger();
    // m_chosen still holds a path, so a dialog would have been answered; the unchanged count of
    // two proves that neither of the last two saves opened one.
    EXPECT_EQ(m_proposals.size(), 2u);
    EXPECT_EQ(readDesignRecords(fs::path(m_folders.AppFilesFolder) / "Design2.svu").size(), 25u);
    EXPECT_FALSE(second->isUntitled());
    EXPECT_TRUE(m_responder.messages().empty());
}

TEST_F(SaveCommandsTest, OverLongFileNameShowsTheWriteFailure)
{
    // With the extension the name has 304 characters, more than the 255 bytes that common Linux
    // file systems allow for one name.
    std::string name(300, 'x');
    name += ".svu";
    expectShownWriteFailure(fs::path(m_folders.AppFilesFolder) / name);
}

TEST_F(SaveCommandsTest, FolderWithoutWritePermissionShowsTheWriteFailure)
{
    const fs::path locked = fs::path(m_folders.AppFilesFolder) / "locked";
    fs::create_directory(locked);
    // Reading and entering stay allowed, so the helper can still look for the file; only creating
    // one is refused.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // The system is asked instead of the permission bits, because root may write whatever the bits
    // say and the save would then succeed.
    const bool refusesWrites = ::access(locked.c_str(), W_OK) != 0;
    if (!refusesWrites) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "the folder stays writable for this user (root)";
    }
    expectShownWriteFailure(locked / "Coat9.svu");
    // A failed ASSERT inside the helper returns from the helper only, so the permissions are
    // restored in that case too.
    fs::permissions(locked, fs::perms::owner_all);
}

namespace {

// The main window over the run-sheet fixture's files: File > New > Run Sheet and File > Save by
// clicks on the menus as drawn, the dialog answered by clicks on its lists.
class RunSheetSaveOnDesktop : public RunSheetFixture
{
protected:
    RunSheetSaveOnDesktop()
    {
        // The folder has to be in the environment before the form is built from it.
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        // The periodic tick is switched off so that it cannot run between two simulated clicks;
        // fileSave() calls it by hand instead.
        form->Timer1->setEnabled(false);
        form->resize(1200, 950);
        moveInto(dataFolders());
        writeDesign("AR4opt", {{"A", 100.0}, {"B", 100.0}});
    }
    ~RunSheetSaveOnDesktop() override
    {
        // This body runs before the members are destroyed, so the responder is still there for any
        // question a closing window asks.
        form->mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }

    // A menu opens some time after the click before it, so this waits up to two seconds for it.
    // The action's rectangle is in the menu's own coordinates, as mouseClick expects.
    void clickMenu(QMenu* menu, QAction* entry)
    {
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }
    void openFileMenu()
    {
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->File1->menuAction()).center());
    }
    static void clickItem(QListWidget* list, const QString& text)
    {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // The item's rectangle is relative to the viewport, so an entry outside the visible part
        // has to be scrolled in before it can be hit.
        list->scrollToItem(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    // File > New > Run Sheet for AR4opt on the crystal-only machine M2.
    TFrmRUNSH* newRunSheet()
    {
        // The dialog is modal, so the menu click that opens it does not return until it is closed.
        // The timer is therefore started first and answers from inside the dialog's own event
        // loop.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto* dialog = qobject_cast<TFrmRS_Dlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            // Stopped before the clicks, so that no further tick can answer the dialog a second
            // time. It is deleted later because this code still runs in the timer's own signal.
            poll->stop();
            poll->deleteLater();
            clickItem(dialog->LB1, QStringLiteral("AR4opt"));
            clickItem(dialog->FLB2, QStringLiteral("M2"));
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        });
        poll->start(10);
        openFileMenu();
        clickMenu(form->File1, form->New1->menuAction());
        clickMenu(form->New1, form->RunSheet_New);
        // Gives null when the window on top is not a run sheet, for example after a refused
        // dialog; the callers check for it.
        return dynamic_cast<TFrmRUNSH*>(form->registry().topChild());
    }
    void fileSave()
    {
        form->Timer1Timer();
        openFileMenu();
        clickMenu(form->File1, form->Save);
    }
    std::vector<std::uint8_t> stored() const { return readFileBytes(rst("AR4opt")); }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
};

// Compared as a whole, including the blanks between the quotes and the name.
const QString kReplaceQuestion = QStringLiteral("The Run Sheet ' AR4opt ' already exists. Do you want to overwrite it ?");

} // namespace

TEST_F(RunSheetSaveOnDesktop, ANewRunSheetAsksBeforeItReplacesTheFileOfItsName)
{
    // The dialog is found through the active modal widget, so without focus the clicks would have
    // nothing to work on.
    if (!desktop::showActive(*form))
        GTEST_SKIP() << "the platform gives the window no focus";
    TFrmRUNSH* first = newRunSheet();
    ASSERT_NE(first, nullptr) << (messages.texts().empty() ? "" : messages.texts()[0].toStdString());
    fileSave(); // no file of that name yet: written without a question
    ASSERT_TRUE(fs::exists(rst("AR4opt")));
    fileSave(); // its own file: again without a question
    EXPECT_TRUE(messages.texts().empty());
    first->subWindow()->close();
    QApplication::processEvents();
    ASSERT_EQ(form->registry().childCount(), 0);

    // A second new run sheet of the same name: Cancel keeps the first one's file.
    writeRunSheet("AR4opt", "AR4opt", {layer(""), layer("")}, "M2");
    // Taken after the fixture has put a two-layer run sheet in the file, so the bytes stand for
    // that content and not for the first window's.
    const std::vector<std::uint8_t> before = stored();
    TFrmRUNSH* second = newRunSheet();
    ASSERT_NE(second, nullptr);
    messages.queueAnswer(MessageAnswer::Cancel);
    fileSave();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], kReplaceQuestion);
    EXPECT_EQ(stored(), before);

    // Yes replaces it; the file is then the window's own.
    messages.queueAnswer(MessageAnswer::Yes);
    fileSave();
    // One question from the cancelled save and one from this one; the save after it must leave the
    // count at two.
    EXPECT_EQ(messages.texts().size(), 2u);
    EXPECT_NE(stored(), before);
    fileSave();
    EXPECT_EQ(messages.texts().size(), 2u);
}
