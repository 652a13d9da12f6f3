// The settings commands of the Tools menu through the main window: the recent-files editor, the
// default machine configuration dialog behind its password, the Setup window, and the design
// picker of the design default machine.
#include "app/SettingsCommands.h"

#include "app/ChildCommandTable.h"
#include "app/MainGlobals.h"
#include "app/RecentFiles.h"
#include "app/TFrmDefMac.h"
#include "app/TFrmMRO.h"
#include "app/TFrmSetup.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/RecordIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "design/DesignDataSheet.h"
#include "design/DesignFile.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/TFrmOpenDES.h"
#include "design/ThicknessConversion.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/ProgramFolderCopy.h"
#include "support/TestLibrary.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A machine configuration whose sources use the given materials.
void writeMachine(const std::string& path, const std::vector<std::string>& sources)
{
    // There are at least 10 records, and one more than the sources when there are many: two
    // sources give max(3, 10) = 10 records, twelve give 13.
    const std::size_t records = std::max<std::size_t>(sources.size() + 1, 10);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i <= records; ++i) {
        RecordWriter record(176);
        // The second record also carries a count, which is one more than the number of sources:
        // {"H", "L"} stores 3.
        if (i == 2)
            record.setDouble(16, static_cast<double>(sources.size() + 1));
        // Records are counted from 1 and sources from 0, so record 1 holds sources[0]. Records
        // past the last source get no name.
        if (i <= sources.size())
            record.setShortString(37, 12, sources[i - 1]);
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    }
    writeFileAtomically(path, bytes);
}

// A design whose first-side layers use the given materials (none: a design without layers).
void writeDesign(const std::string& path, const std::vector<std::string>& materials)
{
    DesignDataSheet data;
    GridSheet first, second;
    data.applyCreationDefaults("Picked");
    // Rows start at 1, and the same number goes into the Layer column, so three materials fill
    // rows 1 to 3 with layers 1 to 3.
    int row = 1;
    for (const std::string& material : materials) {
        // The arguments are the same for every layer, so designs written here differ just in their
        // materials and layer count.
        const LayerThicknesses t = thicknessesFromPhase(90, 520, 2.0, 2.0);
        first.setNumber(row, LayerColumns::Layer, row);
        first.setText(row, LayerColumns::Material, material);
        first.setNumber(row, LayerColumns::N, 2.0);
        first.setNumber(row, LayerColumns::K, 0.0);
        first.setNumber(row, LayerColumns::Phase, t.phaseDeg);
        first.setNumber(row, LayerColumns::Physical, t.physicalNm);
        first.setNumber(row, LayerColumns::FWOT, t.fwot);
        first.setText(row, LayerColumns::Optim, "No");
        ++row;
    }
    // The counter has to agree with the rows filled above. An empty material list stores 0 and
    // leaves both sheets without layers.
    data.setInteger(DesignRows::Counter1, static_cast<int>(materials.size()));
    writeDesignFile(path, buildDesignRecords(data, first, second, "0", "0").records);
}

// Copies the item texts in display order, so a test can compare order and duplicates along with
// the contents.
QStringList listed(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Gives each test its own program folder, message recorder and main window. folder must stay
// declared before form, because form's initialiser calls environment(), which reads folder.root().
// Timer1 is stopped so that no tick can change the window while a dialog lambda is running.
class SettingsCommandsTest : public testing::Test
{
protected:
    SettingsCommandsTest() : form(environment()) { form.Timer1->setEnabled(false); }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Reads the file again on each call, so an expectation sees what a command really saved and
    // not a copy held in memory.
    static SettingsFile settings() { return readSettingsFile(settingsFilePath()); }
    static void changeSettings(const std::function<void(SettingsFile&)>& change)
    {
        changeSettingsFile(settingsFilePath(), change);
    }
    const DataFolders& folders() const { return dataFolders(); }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

// Shows that each command opens the expected window, in the order the commands are issued. Every
// dialog is rejected, so the password prompt of DefaultMAC ends that command there, and the
// TFrmDefMac at the end of the list comes from DefaultDES.
TEST_F(SettingsCommandsTest, CommandsAreWiredToTheirWindows)
{
    for (const QAction* item : {form.Setup, form.MRO_Files, form.DefaultMAC})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();

    std::vector<QString> shown;
    // One lambda serves all the dialogs and tells them apart by their class name. It has to close
    // each of them, or the command that opened it would not get a result.
    ModalRunnerScope runner([&](QDialog& dialog) {
        shown.push_back(dialog.metaObject()->className());
        dialog.show();
        if (auto* setup = qobject_cast<TFrmSetup*>(&dialog)) {
            EXPECT_TRUE(setup->SetupPagesShown);
        }
        dialog.reject();
        return dialog.result();
    });
    form.Setup->trigger();
    form.MRO_Files->trigger();
    form.DefaultMAC->trigger();
    // This command is sent through the command table by its action instead of being triggered like
    // the three before it.
    form.commandTable().dispatch(form.DefaultDES);
    EXPECT_EQ(shown, (std::vector<QString>{"TFrmSetup", "TFrmMRO", "TFrmDMpswd", "TFrmDefMac"}));
}

TEST_F(SettingsCommandsTest, SetupWithTheMonitorOnTopShowsThreePages)
{
    // A plain MdiChild is enough here, since the pages depend on the kind of the top child and not
    // on any monitor behaviour.
    form.registry().setFactory(ChildKind::DepositionMonitor,
                               [] { return new MdiChild(ChildKind::DepositionMonitor); });
    ASSERT_NE(form.registry().openDepositionMonitor(), nullptr);
    QStringList pages;
    ModalRunnerScope runner([&](QDialog& dialog) {
        auto& setup = dynamic_cast<TFrmSetup&>(dialog);
        dialog.show();
        // Hidden tabs still count in count(), so each one is asked whether it is visible before
        // its text is collected.
        for (int i = 0; i < setup.PageControl1->count(); ++i) {
            if (setup.PageControl1->isTabVisible(i))
                pages << setup.PageControl1->tabText(i);
        }
        setup.JvXPB1->click();
        return dialog.result();
    });
    form.Setup->trigger();
    EXPECT_EQ(pages, (QStringList{"Calibration", "Priority", "Default Dir"}));
}

// Covers both ways out of the editor on the same three entries. Cancel comes first because it has
// to leave the list whole for the OK case.
TEST_F(SettingsCommandsTest, RecentFilesEditorRemovesTheTickedEntries)
{
    // Each added path goes to the front, so adding c, b and a gives the order a, b, c.
    RecentFiles& recent = form.recentFiles();
    for (const char* path : {"/d/c.svu", "/d/b.svu", "/d/a.svu"})
        recent.add(path);
    ASSERT_EQ(recent.entries(), (QStringList{"/d/a.svu", "/d/b.svu", "/d/c.svu"}));

    // Cancel removes nothing, whatever was ticked.
    ModalRunnerScope cancel([](QDialog& dialog) {
        auto& editor = dynamic_cast<TFrmMRO&>(dialog);
        dialog.show();
        EXPECT_EQ(listed(editor.JvCheckLB), (QStringList{"a.svu", "b.svu", "c.svu"}));
        // One click ticks all rows and turns the caption into the opposite action, which proves
        // that the Cancel below discards real ticks.
        editor.CheckBox1->click();
        EXPECT_EQ(editor.Panel2->text(), "UnCheck All");
        EXPECT_EQ(editor.tickedRows(), (QList<int>{0, 1, 2}));
        editor.CancelButton->click();
        return dialog.result();
    });
    MRO_FilesClick(recent, &form);
    EXPECT_EQ(recent.entries().size(), 3);

    // The first and third ticked: the second stays.
    ModalRunnerScope tick([](QDialog& dialog) {
        auto& editor = dynamic_cast<TFrmMRO&>(dialog);
        dialog.show();
        // Rows 0 and 2 are a.svu and c.svu. Ticked means remove, so b.svu is what remains after
        // OK.
        editor.JvCheckLB->item(0)->setCheckState(Qt::Checked);
        editor.JvCheckLB->item(2)->setCheckState(Qt::Checked);
        editor.OkButton->click();
        return dialog.result();
    });
    form.MRO_Files->trigger();
    EXPECT_EQ(recent.entries(), (QStringList{"/d/b.svu"}));
}

// Saving a smaller maximum writes the setting, but the list is cut when the editor has closed.
// With 15 entries and a new maximum of 10, the newest ten stay: f15 at the front down to f6 at the
// back, as 15 - 10 + 1 = 6.
TEST_F(SettingsCommandsTest, SavedMaximumAppliesAfterTheEditorCloses)
{
    RecentFiles& recent = form.recentFiles();
    // The limit is raised first so that all 15 paths fit. With a smaller one the list could be cut
    // before the editor opens.
    recent.setMaxItems(100);
    for (int i = 1; i <= 15; ++i)
        recent.add(QString("/d/f%1.svu").arg(i));
    ModalRunnerScope runner([&](QDialog& dialog) {
        auto& editor = dynamic_cast<TFrmMRO&>(dialog);
        dialog.show();
        editor.JvSE1->setValue(10);
        // This button saves the maximum while the dialog stays open; the OK further down is what
        // ends it.
        editor.JvXPButton2->click();
        EXPECT_EQ(recent.entries().size(), 15); // not yet
        editor.OkButton->click();
        return dialog.result();
    });
    MRO_FilesClick(recent, &form);
    EXPECT_EQ(settings().integer(SettingsSlot::RecentFilesCount), 10);
    EXPECT_EQ(mainGlobals().RecentFilesMaxItems, 10);
    ASSERT_EQ(recent.entries().size(), 10);
    EXPECT_EQ(recent.entries().front(), "/d/f15.svu");
    EXPECT_EQ(recent.entries().back(), "/d/f6.svu");
}

// An empty name and a name without a machine file both open the dialog with the box ticked, the
// edit empty and the list disabled. Accepting that state stores an empty name, so the stale "Gone"
// is replaced. A name that does exist is selected in the list instead.
TEST_F(SettingsCommandsTest, DesignDefaultDialogStartsInTheAnyMachineStateForAnEmptyOrMissingName)
{
    // Box1 is the single machine file, so the list has one entry in every round, even while it is
    // disabled.
    writeMachine(folders().MC_FilesFolder + "Box1", {"H", "L"});
    for (const char* stored : {"", "Gone"}) {
        SCOPED_TRACE(stored);
        changeSettings([&](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, stored); });
        ModalRunnerScope runner([](QDialog& dialog) {
            auto& d = dynamic_cast<TFrmDefMac&>(dialog);
            dialog.show();
            EXPECT_EQ(d.windowTitle(), "Design");
            EXPECT_TRUE(d.JvCheckBox1->isChecked());
            EXPECT_TRUE(d.JvEdit2->text().isEmpty());
            EXPECT_FALSE(d.FileListBox2->isEnabled());
            EXPECT_EQ(listed(d.FileListBox2), QStringList{"Box1"});
            EXPECT_TRUE(d.BitBtn1->isEnabled());
            d.BitBtn1->click();
            return dialog.result();
        });
        DefaultDESClick(&form);
        EXPECT_EQ(settings().text(SettingsSlot::DesignDefaultMachine), "");
    }

    // A name of the list is selected; OK waits for a choice.
    changeSettings([](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, "Box1"); });
    ModalRunnerScope runner([](QDialog& dialog) {
        auto& d = dynamic_cast<TFrmDefMac&>(dialog);
        dialog.show();
        EXPECT_FALSE(d.JvCheckBox1->isChecked());
        EXPECT_EQ(d.JvEdit2->text(), "Box1");
        EXPECT_EQ(d.FileListBox2->currentItem()->text(), "Box1");
        // With a stored name OK starts disabled. Ticking the box counts as a choice and enables
        // it.
        EXPECT_FALSE(d.BitBtn1->isEnabled());
        d.JvCheckBox1->click();
        EXPECT_TRUE(d.BitBtn1->isEnabled());
        d.BitBtn2->click(); // Cancel writes nothing
        return dialog.result();
    });
    DefaultDESClick(&form);
    // The box was ticked before Cancel, so an unchanged "Box1" shows that the tick alone is not
    // saved.
    EXPECT_EQ(settings().text(SettingsSlot::DesignDefaultMachine), "Box1");
    EXPECT_TRUE(messages.texts().empty());
}

// A settings file whose tally does not fit its contents may still be shown in the dialog, but it
// must not be overwritten.
TEST_F(SettingsCommandsTest, FailedTallyKeepsTheDefaultDialogFromWriting)
{
    // Raising the stored tally by one makes it disagree with the data it is meant to match, while
    // the file stays readable.
    changeSettings([](SettingsFile& s) { s.setTally(0, s.tally(0) + 1); });
    // The whole file is kept as bytes, so the final comparison would catch a change in any field,
    // the broken tally included.
    const std::vector<std::uint8_t> before = readFileBytes(settingsFilePath());
    ModalRunnerScope runner([](QDialog& dialog) {
        auto& d = dynamic_cast<TFrmDefMac&>(dialog);
        dialog.show();
        EXPECT_FALSE(d.BitBtn1->isEnabled());
        d.BitBtn1->click(); // disabled: nothing happens
        dialog.reject();
        return dialog.result();
    });
    DefaultDESClick(&form);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("not compatible with required format"));
    EXPECT_EQ(readFileBytes(settingsFilePath()), before);
}

// Runs the monitor command with four name and password pairs. A refused pair ends with one message
// and no second dialog; an accepted one leads on to the default machine dialog. USER2 gets in
// without the admin flag and ADMIN gets in with it, so access to the dialog and admin access are
// separate results.
TEST_F(SettingsCommandsTest, MonitorDefaultNeedsAnAccount)
{
    writeMachine(folders().MC_FilesFolder + "Box1", {"H", "L"});
    const struct
    {
        const char *name, *password;
        bool dialogShown, admin;
    } cases[] = {{"USER1", "wrong", false, false},
                 {"", "", false, false},
                 {"USER2", "user2", true, false},
                 {"ADMIN", "admin", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot is cleared in each round. Without this, the "Box1" saved for USER2 would still
        // be there for ADMIN and hide a failed write.
        changeSettings([](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, ""); });
        bool defaultDialogShown = false;
        // The same lambda is called for the password window and, if that succeeds, again for the
        // default machine window. The cast decides which of the two it has to play.
        ModalRunnerScope runner([&](QDialog& dialog) {
            dialog.show();
            if (auto* password = qobject_cast<TFrmDMpswd*>(&dialog)) {
                EXPECT_EQ(password->JvgLabel1->text(), "Please type your user name and password to enter");
                EXPECT_EQ(password->JvgLabel2->text(),
                          "the Setup for Deposition Monitor Machine Configuration");
                QTest::keyClicks(password->UserName, c.name);
                QTest::keyClicks(password->Password, c.password);
                QTest::mouseClick(password->OkButton, Qt::LeftButton);
            } else {
                auto& d = dynamic_cast<TFrmDefMac&>(dialog);
                defaultDialogShown = true;
                EXPECT_EQ(d.windowTitle(), "Deposition Monitor");
                d.FileListBox2->setCurrentRow(0);
                // The handler is called by hand after the row is set, so the dialog takes over the
                // selection before OK is clicked.
                d.FileListBox2Change();
                d.BitBtn1->click();
            }
            return dialog.result();
        });
        messages.clear();
        form.DefaultMAC->trigger();
        EXPECT_EQ(defaultDialogShown, c.dialogShown);
        // A refused pair, an empty one included, says so.
        EXPECT_EQ(messages.texts(), c.dialogShown ? std::vector<QString>{} : std::vector<QString>{kRefusedCredentials});
        EXPECT_EQ(hardwareAccess().DMAdminAccess, c.admin);
        EXPECT_EQ(settings().text(SettingsSlot::DepMonDefaultMachine), c.dialogShown ? "Box1" : "");
        // Both commands use the same dialog class, so this makes sure the monitor's choice does
        // not end up in the design slot.
        EXPECT_EQ(settings().text(SettingsSlot::DesignDefaultMachine), "");
    }
}

// Adds the files the picker works from: three materials, one machine and three designs. The base
// constructor has run by then, so folders() already points into this test's own program folder.
class DesignPickerTest : public SettingsCommandsTest
{
protected:
    DesignPickerTest()
    {
        for (const char* m : {"H", "L", "M"})
            writeConstantEntry(folders().MaterialFilesFolder, m, 2.0, 0.0);
        // Box1 holds L twice and H once, but no M. Stack uses H and L and can be made on it, Bare
        // has no layers and so asks for nothing, and Other needs M and is left out.
        writeMachine(folders().MC_FilesFolder + "Box1", {"L", "H", "L"});
        // A one-byte file gives L an entry in the second material folder. H gets none, which is
        // why LB4 later shows L twice and no H.
        std::ofstream(folders().DM_MaterialFilesFolder + "L").put('x');
        writeDesign(folders().AppFilesFolder + "Stack.svu", {"H", "L", "H"});
        writeDesign(folders().AppFilesFolder + "Bare.svu", {});
        writeDesign(folders().AppFilesFolder + "Other.svu", {"M"});
    }
    static void setDefault(const std::string& name)
    {
        changeSettings([&](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, name); });
    }
};

// Follows the picker from its waiting state to an opened design, then looks at the file attributes
// left behind.
TEST_F(DesignPickerTest, OffersTheMachinesDesignsAndOpensTheChosenOne)
{
    setDefault("Box1");
    // The machine file starts read-only so that the last check can tell that the command itself
    // made it writable.
    setReadOnly(folders().MC_FilesFolder + "Box1", true);
    ModalRunnerScope runner([](QDialog& dialog) {
        auto& picker = dynamic_cast<TFrmOpenDES&>(dialog);
        // These two checks must come before show(), because showing the dialog loads the lists,
        // reveals the panel and changes the title.
        EXPECT_EQ(picker.windowTitle(), "Open Design... Please Wait...");
        EXPECT_FALSE(picker.MainPanel->isVisibleTo(&picker));
        dialog.show();
        EXPECT_EQ(picker.windowTitle(), "Open Design");
        EXPECT_EQ(picker.size(), QSize(524, 520));
        EXPECT_EQ(picker.Panel3->text(), "Box1");
        // LB3 is sorted and keeps duplicates: the sources L, H, L appear as H, L, L.
        EXPECT_EQ(listed(picker.LB3), (QStringList{"H", "L", "L"}));
        EXPECT_EQ(listed(picker.LB4), (QStringList{"L", "L"}));
        EXPECT_EQ(listed(picker.ListBox2m), (QStringList{"Bare", "Stack"}));
        picker.LB3->setCurrentRow(1);
        // The material list is for display, so a click on it is undone by clearing the selection.
        picker.LB3Click();
        EXPECT_TRUE(picker.LB3->selectedItems().isEmpty());
        // Row 1 is "Stack", since the list is sorted and "Bare" comes first. The click handler
        // then copies the name into the edit.
        picker.ListBox2m->setCurrentRow(1);
        picker.ListBox2mClick();
        EXPECT_EQ(picker.JvEdit1->text(), "Stack");
        picker.JvXPB1->click();
        return dialog.result();
    });
    const int designs = form.registry().DesignCount;
    form.OpenDES->trigger();
    EXPECT_TRUE(messages.texts().empty());
    // Asserted, not expected, because topChild() on the next line is of use just when a design
    // window was really opened.
    ASSERT_EQ(form.registry().DesignCount, designs + 1);
    EXPECT_EQ(form.registry().topChild()->windowTitle(), "Stack");
    // The machine file is left writable, every design read is read-only.
    EXPECT_FALSE(isReadOnly(folders().MC_FilesFolder + "Box1"));
    // Other was not offered, yet it had to be read to find out its materials, so it is read-only
    // as well.
    EXPECT_TRUE(isReadOnly(folders().AppFilesFolder + "Other.svu"));
}

// A default machine that cannot be used gives exactly one message with the name in it, then a
// picker whose lists are empty and whose open button is disabled. The second name contains a path
// to show that it is handled like a missing machine, although a Box1 exists.
TEST_F(DesignPickerTest, MissingMachineGivesOneMessageAndAnEmptyPicker)
{
    for (const char* name : {"Gone", "../MACDAT/Box1"}) {
        SCOPED_TRACE(name);
        setDefault(name);
        messages.clear();
        ModalRunnerScope runner([](QDialog& dialog) {
            auto& picker = dynamic_cast<TFrmOpenDES&>(dialog);
            dialog.show();
            EXPECT_EQ(picker.LB3->count() + picker.LB4->count() + picker.ListBox2m->count(), 0);
            EXPECT_FALSE(picker.JvXPB1->isEnabled());
            EXPECT_TRUE(picker.JvXPB3->isEnabled());
            picker.JvXPB3->click();
            // Read after the close button, so it shows that leaving the picker this way reports no
            // chosen design.
            EXPECT_FALSE(picker.OpenDesignResult);
            return dialog.result();
        });
        const int designs = form.registry().DesignCount;
        form.OpenDES->trigger();
        ASSERT_EQ(messages.texts().size(), 1u);
        // The name is expected with a space inside each quote, so "Gone" appears as ' Gone '.
        EXPECT_TRUE(messages.texts()[0].contains(QString("' %1 '").arg(name)));
        EXPECT_EQ(form.registry().DesignCount, designs);
    }
}

} // namespace
