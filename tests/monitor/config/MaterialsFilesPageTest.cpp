/*
 * Drives the materials page with real clicks and keys over a temporary data tree, then checks both
 * the widgets and the files left on disk. The fixture supplies the folders, the shared monitor
 * state and the scripted answers, and the page's outward callbacks do nothing but count. No menu
 * timer runs here, so the click helpers apply the menu rules by hand; button states are stale
 * until that happens. Tests choose a machine first, which fills the material list, then open or
 * start a material, edit and save. Busy saves are stepped by firing the retry timer directly.
 */
#include "monitor/config/MaterialsFilesPage.h"

#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"
#include "common/TableDatabase.h"
#include "monitor/config/MaterialConstantsGrid.h"
#include "monitor/config/MaterialEditorPanel.h"
#include "monitor/model/config/MaterialConstants.h"
#include "monitor/model/MonitorState.h"
#include "support/TempFolder.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/MonitorMenuRules.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Answers the library's questions from a script and records what the dialogs would list.
struct ScriptedQuestions : MaterialLibraryQuestions
{
    // Used up from the front, one per question. A test queues as many answers as it expects
    // questions.
    std::deque<LibraryAnswer> answers;
    // The answer given to the dependent-reset question; 1 goes ahead, and a test sets 0 to refuse.
    int resetAnswer = 1;
    std::vector<std::string> told, dependentsShown, noticed;

    LibraryAnswer ask(const std::string&) override
    {
        // An unplanned question is declined, so a missing script entry stops the operation instead
        // of letting it go on.
        if (answers.empty())
            return LibraryAnswer::Cancel;
        const LibraryAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(LibraryMessage, const std::string& text) override { told.push_back(text); }
    int confirmRunSheets(bool, const std::string&, const std::vector<std::string>&) override { return 1; }
    int confirmDependentReset(bool, const std::string&, const std::vector<std::string>& dependents) override
    {
        // Kept before answering, so a test can check the list even when it refuses the reset.
        dependentsShown = dependents;
        return resetAnswer;
    }
    void noticeDependents(const std::string&, const std::vector<std::string>& dependents) override
    {
        noticed = dependents;
    }
};

// A data tree with the machine "Coater" (sources SiO2, TiO2, Mix, MixB) and its .ssf, and the page over
// it, shown, with the menu timer's rules applied after each user step.
struct PageFixture
{
    // Declaration order matters from here to the page: folders is derived from root, and the page
    // is built from folders, state and questions. Members are destroyed in reverse, so the page
    // goes first and the temporary folder last.
    TempFolder root{"matpage"};
    DataFolders folders = deriveDataFolders(root.path());
    MonitorState state;
    ScriptedQuestions questions;
    MaterialsFilesPage page{folders, state, questions};
    int resets = 0, saves = 0, builds = 0, captionsCleared = 0;

    // Each material becomes one source of the machine, in the given order, so its index is also
    // its row in the material list.
    PageFixture(std::vector<std::string> materials = {"SiO2", "TiO2", "Mix", "MixB"})
    {
        // The folders must exist before the machine and .ssf files are written into them below.
        for (const std::string& folder : {folders.MC_FilesFolder, folders.DM_MaterialFilesFolder,
                                          folders.DMMC_FilesFolder, folders.AppFilesFolder})
            fs::create_directories(folder);
        MachineConfigData machine;
        for (std::size_t i = 0; i < materials.size(); ++i)
            machine.sources.push_back({"Gun", materials[i], 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(fs::path(folders.MC_FilesFolder) / "Coater",
                                  assembleMachineConfigRecords(machine));
        // Blank records are enough: the tests depend on whether the .ssf exists, not on its
        // contents.
        writeSourceSensorFile(ssf(), std::vector<TSourceSensorRecord>(32));
        // The callbacks are set before the machines are listed and before a user step can reach
        // them. They count calls and do no work, so a test sees that the page asked for a reset or
        // save without needing the rest of the monitor.
        page.resetMachineConfiguration = [this] { ++resets; };
        page.saveMachineConfiguration = [this] { ++saves; };
        page.buildIOAssignmentTable = [this](const std::vector<TSourceSensorRecord>&) { ++builds; };
        page.clearMachineCaption = [this] { ++captionsCleared; };
        page.listMachines(QString::fromStdString(folders.MC_FilesFolder));
        page.resize(1200, 760);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    fs::path ssf() const { return fs::path(folders.DMMC_FilesFolder) / "Coater.ssf"; }
    fs::path material(const std::string& name) const { return monitorMaterialPath(folders, name); }
    // Writes a material file directly, bypassing the page. Record 2 holds the source number, and
    // the long texts of records 0 to 3 hold the four co-deposition roles. With no roles given,
    // those four texts are empty.
    void writeMaterial(const std::string& name, float source, std::array<std::string, 4> roles = {})
    {
        auto records = newMonitorMaterialRecords();
        records[2].Value = source;
        for (int k = 0; k < 4; ++k)
            records[k].LongText = roles[k];
        writeMonitorMaterial(material(name), records);
    }

    // The main window's menu timer.
    void tick()
    {
        // One turn of the menu timer: the page reports its state, the shared rules turn it into
        // panel states, and the page applies them. The tick counter starts at 0 on each call, so
        // nothing carries over between turns.
        MonitorSnapshot s;
        page.fillMenuSnapshot(s);
        int ticks = 0;
        page.applyMenuState(monitorPanels(s, {}, ticks));
    }
    // Clicks at the item's place in the viewport, hence the scroll first: an item out of view has
    // no clickable spot. A missing item ends this helper, but the calling test goes on.
    void clickItem(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        tick();
    }
    void click(QPushButton* button)
    {
        // Refreshes the enabled states before the check, since a disabled button would swallow the
        // click without a sign. The second turn, after the click, shows its effect on the menus.
        tick();
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        tick();
    }
    void chooseMachine() { clickItem(page.FileListBox1, "Coater"); }
    void open(const QString& name)
    {
        // Selecting the row does not load the material; the button click that follows does.
        clickItem(page.JvCheckLB1, name);
        click(page.JvXPB2);
    }
    // Replaces the whole text and leaves the field with Tab, because the page's rules for a field,
    // such as lowering the idle power or noticing dependents, run when it is left.
    void type(MaterialField f, const QString& text)
    {
        QDoubleSpinBox* field = page.editor->field(f);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }
    QString notes() const { return page.editor->notesMemo->toPlainText(); }
};

TEST(MaterialsFilesPage, NewTypedMaterialIsSavedTickedAndTitled)
{
    PageFixture p;
    p.chooseMachine();
    ASSERT_EQ(p.page.JvCheckLB1->count(), 4);
    EXPECT_EQ(p.resets, 1); // choosing a machine resets its configuration

    // Row 0 has no material file yet, so this goes through the button for a new material, not the
    // one that opens.
    p.clickItem(p.page.JvCheckLB1, "SiO2");
    p.click(p.page.JvXPB1);
    EXPECT_EQ(p.page.JvEdit25->text(), "SiO2");
    EXPECT_EQ(p.page.JvgLabel1->text(), "New_Material");
    EXPECT_EQ(p.page.JvgLabel3->text(), "Material");
    EXPECT_EQ(p.builds, 1); // the machine's .ssf was read again
    EXPECT_EQ(p.notes(), "Notes:");

    p.type(MaterialField::Density, "2.2");
    p.type(MaterialField::MaximumPower, "90");
    p.type(MaterialField::IdlePower, "95"); // lowered to the maximum when it is left
    p.page.editor->notesMemo->setFocus();
    p.page.editor->notesMemo->moveCursor(QTextCursor::End);
    QTest::keyClick(p.page.editor->notesMemo, Qt::Key_Return);
    QTest::keyClicks(p.page.editor->notesMemo, "slow ramp");
    // No answers are queued, so a question that needed a Yes here would get Cancel and the file
    // checks below would fail.
    p.click(p.page.JvXPB3);

    const auto records = readCheckedMonitorMaterial(p.material("SiO2"));
    EXPECT_FLOAT_EQ(records[0].Value, 2.2f);
    EXPECT_FLOAT_EQ(records[14].Value, 90.0f);
    EXPECT_EQ(readMonitorMaterialNotes(monitorMaterialNotesPath(p.folders, "SiO2")),
              (std::vector<std::string>{"Notes:", "slow ramp"}));
    EXPECT_EQ(p.page.JvCheckLB1->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(p.page.JvgLabel3->text(), "Material  1");
    EXPECT_EQ(p.page.JvgLabel1->text(), "SiO2");
    EXPECT_EQ(p.saves, 0); // the .ssf exists

    // Opening a material without notes shows the empty notes, not SiO2's.
    p.writeMaterial("TiO2", 2);
    // The tick is set by hand because the file was written behind the page's back. It is also what
    // raises the count in the title from 1 to 2.
    p.page.JvCheckLB1->item(1)->setCheckState(Qt::Checked);
    p.open("TiO2");
    EXPECT_EQ(p.notes(), "Notes:");
    EXPECT_EQ(p.page.JvgLabel3->text(), "Material  2");
    EXPECT_TRUE(p.questions.told.empty());

    // Without a .ssf and with the link down, the first save writes the machine configuration.
    fs::remove(p.ssf());
    // SiO2 went in as a new file without a scripted answer; saving the opened TiO2 over its own
    // file needs a Yes.
    p.questions.answers = {LibraryAnswer::Yes};
    p.click(p.page.JvXPB3);
    EXPECT_EQ(p.saves, 1);
}

TEST(MaterialsFilesPage, OpenRebuildsTheCoDepositionTabs)
{
    PageFixture p;
    p.writeMaterial("SiO2", 1);
    p.writeMaterial("TiO2", 2);
    // Mix names SiO2 in its third role. That makes entry 2 of the role lists show SiO2, with the
    // source number 1 read from SiO2's own file.
    p.writeMaterial("Mix", 3, {"Th Xtal", "Mix", "SiO2", ""});
    p.chooseMachine();
    MaterialEditorPanel& e = *p.page.editor;
    const auto tabShown = [&](QWidget* tab) { return e.tabs->isTabVisible(e.tabs->indexOf(tab)); };

    p.open("Mix");
    // While a co-deposition is open, its tab replaces the sensors tab and the source field is
    // locked. Opening SiO2 next must undo all of this.
    EXPECT_EQ(e.tabs->currentWidget(), e.coDepositionTab);
    EXPECT_FALSE(tabShown(e.sensorsTab));
    EXPECT_FALSE(e.field(MaterialField::Source)->isEnabled());
    EXPECT_EQ(e.rolePanel[0]->text(), "Thickness Ctrl");
    EXPECT_EQ(e.materialList[2]->currentText(), "SiO2");
    EXPECT_EQ(e.sourceLabel[2]->text(), "1");

    // SiO2 is co-deposited by Mix: no Co-Deposition tab of its own.
    p.open("SiO2");
    EXPECT_FALSE(tabShown(e.coDepositionTab));
    EXPECT_TRUE(tabShown(e.sensorsTab));
    EXPECT_EQ(e.tabs->currentWidget(), e.sensorsTab);
    EXPECT_TRUE(e.field(MaterialField::Source)->isEnabled());

    // A ticked material whose file has gone: the error is shown and the editor keeps SiO2.
    RecordingMessageResponder messages;
    // The list entry stays although the file is gone, so the page finds out when it tries to read.
    // The busy flag must be released on that failure too, or later file operations would keep
    // waiting.
    fs::remove(p.material("TiO2"));
    p.open("TiO2");
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(p.page.JvgLabel1->text(), "SiO2");
    EXPECT_FALSE(p.state.DMFileBusy);
}

TEST(MaterialsFilesPage, SourceChangeListsDependentsAndNoKeepsTheOldSource)
{
    PageFixture p;
    p.writeMaterial("SiO2", 1);
    // SiO2 is named by Mix in the third role and by MixB in the first, so the search for
    // dependents has to look at more than one role.
    p.writeMaterial("Mix", 3, {"Th Xtal", "Mix", "SiO2", ""});
    p.writeMaterial("MixB", 4, {"SiO2", "Th Xtal", "MixB", ""});
    p.chooseMachine();
    p.open("SiO2");
    const auto mixBefore = readMonitorMaterialRecords(p.material("Mix"));

    p.type(MaterialField::Source, "2");
    // The notice comes as soon as the source field is left, before a save is asked for.
    EXPECT_EQ(p.questions.noticed, (std::vector<std::string>{"Mix", "MixB"}));

    // Yes confirms the save itself; the 0 then refuses the reset of the dependents. The refusal
    // puts source 1 back in the editor and in the file, and Mix keeps its roles.
    p.questions.answers = {LibraryAnswer::Yes};
    p.questions.resetAnswer = 0;
    p.click(p.page.JvXPB3);
    EXPECT_EQ(p.questions.dependentsShown, (std::vector<std::string>{"Mix", "MixB"}));
    EXPECT_EQ(p.page.editor->field(MaterialField::Source)->value(), 1.0);
    EXPECT_EQ(readCheckedMonitorMaterial(p.material("SiO2"))[2].Value, 1.0f);
    EXPECT_EQ(readMonitorMaterialRecords(p.material("Mix"))[0].LongText, mixBefore[0].LongText);
}

TEST(MaterialsFilesPage, ABusySaveIsWrittenOnceUnderTheConfirmedName)
{
    PageFixture p;
    p.chooseMachine();
    p.clickItem(p.page.JvCheckLB1, "SiO2");
    p.click(p.page.JvXPB1);
    p.type(MaterialField::Density, "3.3");
    // Stands for another file operation in progress. The save is confirmed now but must wait, so
    // it arms the 50 ms retry timer.
    p.state.DMFileBusy = true;
    p.click(p.page.JvXPB3);
    EXPECT_TRUE(p.page.SaveDMM->isEnabled());
    EXPECT_EQ(p.page.SaveDMM->interval(), 50);
    // Fired by hand, so the test does not depend on real time. The flag is still set, so the retry
    // writes nothing.
    p.page.SaveDMM->fire();
    EXPECT_FALSE(fs::exists(p.material("SiO2")));

    // Meanwhile the user starts another material; the retry still writes SiO2 as confirmed.
    p.clickItem(p.page.JvCheckLB1, "TiO2");
    p.click(p.page.JvXPB1);
    p.state.DMFileBusy = false;
    p.page.SaveDMM->fire();
    EXPECT_FALSE(p.page.SaveDMM->isEnabled());
    EXPECT_FLOAT_EQ(readCheckedMonitorMaterial(p.material("SiO2"))[0].Value, 3.3f);
    EXPECT_FALSE(fs::exists(p.material("TiO2")));
    EXPECT_EQ(p.page.JvCheckLB1->item(0)->checkState(), Qt::Checked);
    // The page stays on the material the user went on to.
    EXPECT_EQ(p.page.JvEdit25->text(), "TiO2");
    EXPECT_EQ(p.page.JvCheckLB1->currentRow(), 1);
    // Another firing after the finished save must not write again; an unchanged file time shows
    // it.
    const auto written = fs::last_write_time(p.material("SiO2"));
    p.page.SaveDMM->fire();
    EXPECT_EQ(fs::last_write_time(p.material("SiO2")), written);
}

TEST(MaterialsFilesPage, DeletingTheLastMaterialResetsTheMachine)
{
    // With a single source, deleting its material leaves the machine without any, which also
    // removes the .ssf and resets the configuration.
    PageFixture p({"SiO2"});
    p.writeMaterial("SiO2", 1);
    writeMonitorMaterialNotes(monitorMaterialNotesPath(p.folders, "SiO2"),
                              std::vector<std::string>{"Notes:", "x"});
    p.chooseMachine();
    p.open("SiO2");
    EXPECT_EQ(p.notes(), "Notes:\nx");
    // Differs from the value expected after the reset, so the change can be seen.
    p.state.FileLastIOAssignment = "2026-01-01 10:00:00";

    // Two confirmations are scripted; a further question would be answered with Cancel.
    p.questions.answers = {LibraryAnswer::Yes, LibraryAnswer::Yes};
    // Choosing the machine has already counted a reset, so the check is for an increase, not for a
    // fixed number.
    const int resetsBefore = p.resets;
    p.click(p.page.JvXPB4);
    EXPECT_FALSE(fs::exists(p.material("SiO2")));
    EXPECT_FALSE(fs::exists(p.ssf()));
    EXPECT_EQ(p.state.FileLastIOAssignment, "yyy");
    EXPECT_EQ(p.state.FileLastSourceSensorConfig, "zzz");
    EXPECT_EQ(p.captionsCleared, 1);
    EXPECT_GT(p.resets, resetsBefore);
    EXPECT_TRUE(p.page.FileListBox1->isEnabled());
    // The entry stays, unchecked and selected; the editor is back to a new material.
    EXPECT_EQ(p.page.JvCheckLB1->currentRow(), 0);
    EXPECT_EQ(p.page.JvCheckLB1->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(p.page.JvgLabel1->text(), "New_Material");
    EXPECT_EQ(p.notes(), "Notes:");
}

TEST(MaterialsFilesPage, NavigatorEditsTheLibraryOfConstants)
{
    // The table alias points into its own temporary folder, and the table is created and filled
    // before the page reads it.
    TempFolder tables("depmocon");
    registerTableAlias(kMaterialTablesAlias, tables.path().string());
    recreateMaterialConstantsTable();
    addMaterialConstant({"TiO2", "Titanium dioxide", 4.26, 0.4});
    RecordingMessageResponder messages;
    PageFixture p;
    MaterialConstantsGrid& grid = *p.page.constants;
    p.page.showMaterialConstants();
    ASSERT_EQ(p.page.DBGrid1->rowCount(), 1);
    // Column 2 is the density, shown with three decimals: 4.26 becomes 4.260.
    EXPECT_EQ(p.page.DBGrid1->item(0, 2)->text(), "4.260");

    const auto press = [&](MaterialConstantsGrid::Button b) {
        QTest::mouseClick(grid.navigator[b], Qt::LeftButton, {}, grid.navigator[b]->rect().center());
    };
    press(MaterialConstantsGrid::Insert);
    // Insert puts the focus into an editor in the new row's first cell, and the typing goes there.
    QWidget* cell = QApplication::focusWidget();
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, "SiO2");
    for (const char* text : {"Silicon dioxide", "2.648", "1"}) {
        QTest::keyClick(cell, Qt::Key_Tab);
        // Tab opens an editor in the next column, so the focused widget has to be fetched again
        // before typing.
        cell = QApplication::focusWidget();
        QTest::keyClicks(cell, text);
    }
    press(MaterialConstantsGrid::Post);
    auto stored = readMaterialConstants();
    ASSERT_EQ(stored.size(), 2u);
    // SiO2 was added second but is read back first, ahead of TiO2.
    EXPECT_EQ(stored[0].formula, "SiO2");
    EXPECT_DOUBLE_EQ(stored[0].density, 2.648);
    EXPECT_EQ(p.page.DBGrid1->item(p.page.DBGrid1->currentRow(), 3)->text(), "1.000");

    // A density that is no number is refused and nothing is stored.
    p.page.DBGrid1->setCurrentCell(0, 2);
    press(MaterialConstantsGrid::Edit);
    // Selects the old density so that the typed word replaces it instead of being added to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "heavy");
    press(MaterialConstantsGrid::Post);
    EXPECT_EQ(messages.texts().size(), 1u);
    // The refused row is still being edited; Cancel drops the typed text before the next step.
    press(MaterialConstantsGrid::Cancel);
    EXPECT_EQ(readMaterialConstants()[0].formula, "SiO2");

    // Queued before the click because the delete asks for confirmation while it runs. The current
    // row is still row 0, so SiO2 goes and TiO2 stays.
    messages.queueAnswer(MessageAnswer::Ok);
    press(MaterialConstantsGrid::Delete);
    stored = readMaterialConstants();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].formula, "TiO2");
    clearTableAliases();
}

} // namespace
