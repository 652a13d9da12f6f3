/*
 * Checks the main form's menu commands against a design window and the settings file, along with
 * two parts that need no form: the caption of a saved report and the table that sends an action to
 * the handler for the top child's kind. Commands are run both through their actions and by calling
 * the handlers directly, and both ways must have the same effect. The form works on a copy of the
 * program folder, so settings can be rewritten freely, and messages are recorded instead of shown.
 */
#include "app/ChildCommandTable.h"
#include "app/MainCommands.h"
#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "design/DesignDataSheet.h"
#include "design/TFrmDES.h"
#include "ui/ChildRegistry.h"
#include "ui/ClipboardWatch.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/ProgramFolderCopy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// As form is constructed from folder.root(), folder must stay declared above it; it is also
// destroyed after the form.
class MainCommandsTest : public testing::Test
{
protected:
    MainCommandsTest() : form(environment()) { form.Timer1->setEnabled(false); }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Null if the new child is not on top or is no design, so callers assert on the result.
    TFrmDES* newDesign()
    {
        form.NewDesignClick();
        return dynamic_cast<TFrmDES*>(form.registry().topChild());
    }
    void changeSettings(const std::function<void(SettingsFile&)>& change)
    {
        const std::filesystem::path path = settingsFilePath();
        // Adds the owner's write permission and keeps the other bits, as the settings file in the
        // copy may be read-only and could then not be changed.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        changeSettingsFile(path, change);
    }
    // Asks the submenu's own action, since that is the entry seen in the File menu; the QMenu
    // itself is visible only while it is popped up.
    bool reopenShown() const { return form.mm1Reopen->menuAction()->isVisible(); }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

TEST_F(MainCommandsTest, PrintWithoutAMatchingWindowDoesNothing)
{
    // Clipboard changes are counted across tests, so the count is compared with its value at the
    // start, not with zero.
    const int clipboardChanges = clipboardChangeCount();
    form.Print1Click(); // nothing open
    form.PrintPreviewClick();
    form.PageSetupClick();
    EXPECT_EQ(form.registry().childCount(), 0);
    EXPECT_EQ(clipboardChangeCount(), clipboardChanges);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(MainCommandsTest, FileMenuOffersTheDefaultMachinesDesignsInsteadOfReopen)
{
    changeSettings([](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, "Box-1100"); });
    emit form.File1->aboutToShow();
    EXPECT_TRUE(form.OpenDES->isVisible());
    EXPECT_EQ(form.OpenDES->text(), "Open Design -- Machine: Box-1100");
    EXPECT_FALSE(reopenShown());

    changeSettings([](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, ""); });
    emit form.File1->aboutToShow();
    EXPECT_FALSE(form.OpenDES->isVisible());
    EXPECT_TRUE(reopenShown());

    // A file that fails its tally: the message, and both items as they were.
    changeSettings([](SettingsFile& s) {
        s.setText(SettingsSlot::DesignDefaultMachine, "Box-1100");
        s.setTally(0, s.tally(0) + 1);
    });
    form.File1Click();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages.texts()[0],
              "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
              "compatible with required format. Operation Canceled.");
    // The slot now names Box-1100, yet the items keep the state of the previous step: a file that
    // is refused must not be used for the menu.
    EXPECT_FALSE(form.OpenDES->isVisible());
    EXPECT_TRUE(reopenShown());
}

TEST_F(MainCommandsTest, LockAndUnlockAllWriteTheOptimizeFlagOfEveryFirstSideLayer)
{
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    // Four rows are filled though at most three will count as layers; row 4 shows whether a
    // command writes too far.
    for (int row = 1; row <= 4; ++row)
        design->F1Book1.setText(row, 8, "Yes");

    // No first-side layer: nothing changes.
    design->F1Book3.setInteger(DesignRows::Counter1, 0);
    form.LockAllClick();
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(design->F1Book1.text(row, 8), "Yes") << row;

    // With the counter at 3, locking turns rows 1 to 3 to "No" and leaves row 4 at "Yes".
    design->F1Book3.setInteger(DesignRows::Counter1, 3);
    form.LockAll->trigger();
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(design->F1Book1.text(row, 8), "No") << row;
    EXPECT_EQ(design->F1Book1.text(4, 8), "Yes");
    form.UnlockAllClick();
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(design->F1Book1.text(row, 8), "Yes") << row;
}

TEST_F(MainCommandsTest, OptimizationMenuTicksAndSetsTheDesignsMethod)
{
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    // Opening the menu sets the ticks from the design on top, and a new design starts with
    // Simplex.
    emit form.Optimization->aboutToShow();
    EXPECT_TRUE(form.Simplex_Algo->isChecked());
    form.BFGS_Algo->trigger();
    EXPECT_EQ(design->Panel29->text(), "BFGS");
    // Ticking an action in code emits no triggered signal, so the design stays on BFGS and the
    // tick is now wrong. The next call must correct it from the design.
    form.Simplex_Algo->setChecked(true);
    form.OptimizationClick();
    EXPECT_TRUE(form.BFGS_Algo->isChecked());
    form.Simplex_AlgoClick();
    EXPECT_EQ(design->Panel29->text(), "Simplex");
}

TEST_F(MainCommandsTest, ClipboardChangesAreCounted)
{
    const int before = clipboardChangeCount();
    QApplication::clipboard()->setText("layer rows");
    // The change notice may still be waiting in the event queue; without this the count could be
    // read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(clipboardChangeCount(), before + 1);
}

TEST(SavedReportCaption, DropsOnlyLowerCaseReportExtensions)
{
    // The folder is dropped as well, and a dot in a folder name does not count:
    // "/data/a.b/Coating" gives "Coating". Upper-case or mixed-case endings and .doc stay in the
    // caption.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/Stratavue/Coating.rtf", "Coating"},
        {"/data/Stratavue/Coating.txt", "Coating"},
        {"/data/Stratavue/Coating.RTF", "Coating.RTF"},
        {"/data/Stratavue/Coating.Txt", "Coating.Txt"},
        {"Coating.doc", "Coating.doc"},
        {"/data/a.b/Coating", "Coating"},
    };
    for (const auto& [path, caption] : cases)
        EXPECT_EQ(savedReportCaption(path), caption) << path;
}

TEST(ChildCommandTable, EachKindIsTestedAfreshAndUnwiredRowsDoNothing)
{
    MdiChild design(ChildKind::Design);
    MdiChild plot(ChildKind::Plot);
    MdiChild* top = &design;
    // The table gets a function, not a child, so it can ask for the top window again at each row.
    ChildCommandTable table([&] { return top; });
    QAction print(nullptr);
    QAction later(nullptr);
    QStringList calls;
    // The design's handler brings the plot on top: the plot's test then matches too.
    table.add(&print, ChildKind::Design, [&](MdiChild*) {
        calls << "design";
        top = &plot;
    });
    table.add(&print, ChildKind::Plot, [&](MdiChild*) { calls << "plot"; });
    // A row without a handler: the action is known to the table but not wired.
    table.addRow(&later);

    EXPECT_TRUE(table.dispatch(&print));
    // One dispatch runs both handlers: the first row matches the design and puts the plot on top,
    // and the second row then matches the plot. Reading the top child just once would give
    // "design" alone.
    EXPECT_EQ(calls, (QStringList{"design", "plot"}));
    calls.clear();
    EXPECT_TRUE(table.dispatch(&print)); // the plot on top: only its handler
    EXPECT_EQ(calls, QStringList{"plot"});
    top = nullptr;
    // Without a top child no handler runs, so calls keeps its single entry, but the action still
    // counts as dispatched.
    EXPECT_TRUE(table.dispatch(&print));
    EXPECT_EQ(calls, QStringList{"plot"});

    EXPECT_TRUE(table.isWired(&print));
    EXPECT_TRUE(table.serves(&print, ChildKind::Plot));
    EXPECT_FALSE(table.serves(&print, ChildKind::Report));
    EXPECT_FALSE(table.isWired(&later));
    // The result tells that the table has a row for the action, not that a handler ran.
    EXPECT_TRUE(table.dispatch(&later));
}

} // namespace
