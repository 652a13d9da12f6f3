/*
 * Opens the machine manager from the Tools menu and checks that the main form's timer handler
 * brings the manager's summary button and the main menu's print items in line with what is open.
 * The fixture stops the real timer, so the test calls the handler itself after each change and
 * sees its effect at a known moment.
 */
#include "app/TMainForm.h"
#include "plant/TFrmMAC.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/ProgramFolderCopy.h"

#include <QAction>
#include <QMenu>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class MachineManagerCommandTest : public testing::Test
{
protected:
    MachineManagerCommandTest() : form(environment()) { form.Timer1->setEnabled(false); }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    TFrmMAC* manager() { return dynamic_cast<TFrmMAC*>(form.registry().topChild()); }

    // Declared before form, which takes its program folder from here while it is being
    // constructed.
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

} // namespace

TEST_F(MachineManagerCommandTest, ToolsOpensOneManagerAndTheTimerFollowsItsSummaryButtons)
{
    emit form.Tools1->aboutToShow();
    ASSERT_TRUE(form.OpenCoatingMachineManager->isEnabled());
    form.OpenCoatingMachineManager->trigger();
    TFrmMAC* window = manager();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(form.registry().MacCount, 1);
    EXPECT_EQ(window->windowTitle(), "Coating Machine Manager");
    // A second trigger must not open another manager: the count stays at 1.
    form.OpenCoatingMachineManager->trigger();
    EXPECT_EQ(form.registry().MacCount, 1);
    EXPECT_EQ(window->sizeHint(), QSize(742, 460)); // the size the MDI area opens it at
    // A single border: system menu and minimize, no maximize.
    const Qt::WindowFlags frame = window->subWindow()->windowFlags();
    EXPECT_FALSE(frame.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(frame.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(frame.testFlag(Qt::WindowSystemMenuHint));

    // Nothing open in the manager: no summary, no printing in the main menu.
    form.Timer1Timer();
    EXPECT_FALSE(window->ToolButton2->isEnabled());
    EXPECT_FALSE(form.PrintPreview->isVisible());
    EXPECT_FALSE(form.Print1->isVisible());
    EXPECT_FALSE(form.Save->isVisible());

    // The click alone is not what the checks look at; the handler has to run again before the
    // button and the menu items show the new state.
    window->ToolButton31Click();
    form.Timer1Timer();
    EXPECT_TRUE(window->ToolButton2->isEnabled());
    EXPECT_TRUE(form.PrintPreview->isVisible());
    EXPECT_TRUE(form.Print1->isVisible());
    EXPECT_TRUE(form.PrintPreview->isEnabled());
    EXPECT_TRUE(form.Print1->isEnabled());
    // The file manager item is expected to be hidden while the print items are shown.
    EXPECT_FALSE(form.FileManager1->isVisible());
}
