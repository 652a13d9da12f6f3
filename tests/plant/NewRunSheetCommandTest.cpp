/*
 * Drives the new-run-sheet dialog and the command behind it against design and machine files in
 * the fixture's data folders. Some tests call the shared dialog directly and read its lists, edits
 * and buttons. The others run RunSheet_NewClick with a callback that stands in for the user, then
 * check the recorded messages, the number of dialog showings and the window the registry made. The
 * data folders are process-wide, so the fixture sets them before a test body runs and resets them
 * afterwards.
 */
#include "plant/NewRunSheetCommand.h"

#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "plant/TFrmRS_Dlg.h"
#include "ui/ChildRegistry.h"
#include "ui/MdiChild.h"
#include "ui/MessageHelper.h"

#include "support/RunSheetFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class RunSheetWindow : public MdiChild, public RunSheetModelReceiver
{
public:
    RunSheetWindow() : MdiChild(ChildKind::RunSheet) {}
    void showBuiltRunSheet(RunSheetModel model) override { received = std::move(model); }
    std::optional<RunSheetModel> received;
};

class NewRunSheetCommandTest : public RunSheetFixture
{
protected:
    NewRunSheetCommandTest()
    {
        setDataFolders(m_folders);
        m_registry = new ChildRegistry(m_area, &m_window);
        m_window.setCentralWidget(m_area);
    }
    // Puts back empty folders so that later tests do not go on using this fixture's directories.
    ~NewRunSheetCommandTest() override { setDataFolders(DataFolders{}); }

    // Answers each showing of the dialog with the next (design, machine); past the list, Cancel.
    std::function<void(TFrmRS_Dlg&)> answers(std::vector<std::pair<QString, QString>> choices)
    {
        // The choices are captured by value because the callback outlives the argument, while the
        // position lives in m_showings so that tests can read it. Names go straight into the
        // edits, not through the lists, which lets a test choose a design or machine that does not
        // exist.
        return [this, choices](TFrmRS_Dlg& dialog) {
            dialog.FormActivate(m_folders, QString());
            if (m_showings >= choices.size()) {
                // A cancelled showing counts too, so m_showings is the total number of times the
                // dialog came up.
                ++m_showings;
                dialog.BitBtn2Click();
                return;
            }
            const auto& [design, machine] = choices[m_showings++];
            dialog.JvEdit1->setText(design);
            dialog.JvEdit2->setText(machine);
            dialog.BitBtn1Click();
        };
    }

    QMainWindow m_window;
    // The main window takes ownership of the area through setCentralWidget, so the fixture does
    // not delete it.
    QMdiArea* m_area = new QMdiArea;
    ChildRegistry* m_registry = nullptr;
    RecordingMessageResponder m_messages;
    std::size_t m_showings = 0;
};

} // namespace

TEST_F(NewRunSheetCommandTest, DialogListsWhatTheDefaultMachineCanCoat)
{
    writeDesign("Good", {{"A", 10.0}, {"B", 10.0}});
    // Lowercase "a" must not match the machine's "A", so this design is missing from the M1 list
    // below and appears only when no machine is given.
    writeDesign("Lower", {{"a", 10.0}});
    writeDesign("SecondOnly", {}, {"A"});
    TFrmRS_Dlg& dialog = TFrmRS_Dlg::instance();
    // One dialog object serves every call, so its state carries over between tests and each
    // showing has to start with FormActivate.
    EXPECT_EQ(&TFrmRS_Dlg::instance(), &dialog);

    dialog.FormActivate(m_folders, "M1");
    ASSERT_EQ(dialog.LB1->count(), 1);
    EXPECT_EQ(dialog.LB1->item(0)->text(), "Good");
    EXPECT_FALSE(dialog.FLB2->isEnabled());
    ASSERT_NE(dialog.FLB2->currentItem(), nullptr);
    EXPECT_EQ(dialog.FLB2->currentItem()->text(), "M1");
    EXPECT_EQ(dialog.JvEdit2->text(), "M1");
    EXPECT_FALSE(dialog.BitBtn1->isEnabled());
    dialog.LB1->setCurrentRow(0);
    EXPECT_EQ(dialog.JvEdit1->text(), "Good");
    EXPECT_TRUE(dialog.BitBtn1->isEnabled());

    // Without a default machine: every design, the machine list open and nothing chosen.
    dialog.FormActivate(m_folders, QString());
    EXPECT_EQ(dialog.LB1->count(), 3);
    EXPECT_TRUE(dialog.FLB2->isEnabled());
    EXPECT_EQ(dialog.FLB2->count(), 2);
    EXPECT_TRUE(dialog.JvEdit1->text().isEmpty());
    EXPECT_TRUE(dialog.JvEdit2->text().isEmpty());
    EXPECT_FALSE(dialog.BitBtn1->isEnabled());
    dialog.FLB2->setCurrentRow(1);
    EXPECT_EQ(dialog.JvEdit2->text(), "M2");
    // A machine alone is not enough: OK needs both a design and a machine.
    EXPECT_FALSE(dialog.BitBtn1->isEnabled());

    // The settings file names the default machine.
    const std::string settingsPath = m_folders.SettingsFolder + "Stvuinf.svx";
    EXPECT_EQ(designDefaultMachine(m_folders), "");
    copyShippedSettings(settingsPath);
    SettingsFile settings = readSettingsFile(settingsPath);
    settings.setText(SettingsSlot::DesignDefaultMachine, "M1");
    writeSettingsFile(settingsPath, settings);
    EXPECT_EQ(designDefaultMachine(m_folders), "M1");

    if (const char* shot = std::getenv("SV_RUNSHEET_DIALOG_SCREENSHOT")) {
        dialog.show(); // each showing lists afresh, with the settings' default machine
        // Showing the dialog fills the lists again, so pending events are handled before a row is
        // selected; an earlier selection would be lost.
        QApplication::processEvents();
        dialog.LB1->setCurrentRow(0);
        QApplication::processEvents();
        dialog.grab().save(QString::fromLocal8Bit(shot));
        dialog.hide();
    }
}

// A damaged design is listed marked, with the reason as its tip, and cannot be chosen.
TEST_F(NewRunSheetCommandTest, DialogMarksADamagedDesign)
{
    writeDesign("Good", {{"A", 10.0}});
    writeDesign("Broken", {{"A", 10.0}});
    std::vector<std::uint8_t> bytes = readFileBytes(designPath("Broken"));
    // Cutting the last 7 bytes leaves a file that is still found in the folder but can no longer
    // be read as a design.
    bytes.resize(bytes.size() - 7);
    writeFileAtomically(designPath("Broken"), bytes);
    TFrmRS_Dlg& dialog = TFrmRS_Dlg::instance();
    // Runs without and with a machine, since the material filter must not hide a design whose
    // materials cannot be read.
    for (const QString machine : {QString(), QStringLiteral("M1")}) {
        SCOPED_TRACE(machine.toStdString());
        dialog.FormActivate(m_folders, machine);
        ASSERT_EQ(dialog.LB1->count(), 2);
        QListWidgetItem* broken = dialog.LB1->item(0);
        EXPECT_EQ(broken->text(), "Broken" + kDamagedDesignMark);
        EXPECT_EQ(broken->toolTip().toStdString(), designIncompatibleMessage("Broken"));
        EXPECT_FALSE(broken->flags() & Qt::ItemIsEnabled);
        dialog.LB1->setCurrentRow(0);
        // On the second pass this also shows that FormActivate cleared the "Good" left by the
        // first.
        EXPECT_TRUE(dialog.JvEdit1->text().isEmpty());
        dialog.LB1->setCurrentRow(1);
        EXPECT_EQ(dialog.JvEdit1->text(), "Good");
    }
}

TEST_F(NewRunSheetCommandTest, ASecondRunSheetIsRefusedBeforeAnyFileIsRead)
{
    m_registry->setFactory(ChildKind::RunSheet, [] { return new RunSheetWindow; });
    // Set by hand because this window is opened directly through the registry and not by the
    // command.
    m_registry->NewRunSheetFlag = 1;
    ASSERT_NE(m_registry->CreateMDI_RunSheet("Open1"), nullptr);

    // The chosen design does not exist: only the one-run-sheet warning is shown.
    EXPECT_FALSE(RunSheet_NewClick(*m_registry, nullptr, answers({{"NoSuchDesign", "M1"}})));
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(
        m_messages.messages()[0].text,
        "\r\nOnly one Run Sheet file can be open at a time.  \r\n\r\nYou need to close the Run Sheet file "
        "' Open1 ' before the New Run Sheet file can be created.  \r\n\r\nOperation Canceled.");
    // The refusal comes after the dialog has been answered once, and it does not bring the dialog
    // back.
    EXPECT_EQ(m_showings, 1u);
}

TEST_F(NewRunSheetCommandTest, EmptyDesignsAndForeignMaterialsLeadBackToTheDialog)
{
    writeDesign("SecondOnly", {}, {"A"});
    writeDesign("Foreign", {{"A", 10.0}, {"X", 10.0}});
    writeDesign("Good", {{"A", 10.0}, {"B", 20.0}});
    m_registry->setFactory(ChildKind::RunSheet, [] { return new RunSheetWindow; });

    // The first two choices each give one message and another showing; the third builds, which
    // makes three showings and two messages.
    const std::optional<RunSheetModel> model = RunSheet_NewClick(
        *m_registry, nullptr, answers({{"SecondOnly", "M1"}, {"Foreign", "M1"}, {"Good", "M1"}}));
    EXPECT_EQ(m_showings, 3u);
    ASSERT_EQ(m_messages.messages().size(), 2u);
    EXPECT_EQ(m_messages.messages()[0].text, QString::fromStdString(designEmptyMessage("SecondOnly")));
    EXPECT_EQ(m_messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(m_messages.messages()[1].text, QString::fromStdString(materialNotInMachineMessage("X", "M1")));
    EXPECT_EQ(m_messages.messages()[1].icon, MessageIcon::Information);

    // The built run sheet goes to the new window, captioned with the design.
    ASSERT_TRUE(model);
    // The design lists A then B, but the run sheet has B in row 1 and A in row 2: the order is
    // reversed.
    EXPECT_EQ(model->F1Book1.text(1, BasicCol::Material), "B");
    EXPECT_EQ(m_registry->NewRunSheetFlag, 1);
    auto* window = dynamic_cast<RunSheetWindow*>(m_registry->findKind(ChildKind::RunSheet));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Good");
    ASSERT_TRUE(window->received);
    EXPECT_EQ(window->received->F1Book1.text(2, BasicCol::Material), "A");
}

TEST_F(NewRunSheetCommandTest, CancelAndStopBuildNothing)
{
    writeDesign("Good", {{"A", 10.0}});
    // With no answers the first showing is cancelled at once. That showing is counted, hence the
    // reset of m_showings before the next run.
    EXPECT_FALSE(RunSheet_NewClick(*m_registry, nullptr, answers({})));
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_EQ(m_registry->NewRunSheetFlag, 0);

    // A machine that cannot be read stops with the reading error; the dialog does not come back.
    m_showings = 0;
    // The second answer is valid and would build a run sheet, so a single showing proves that the
    // command stopped at the unreadable machine.
    EXPECT_FALSE(RunSheet_NewClick(*m_registry, nullptr, answers({{"Good", "Missing"}, {"Good", "M1"}})));
    EXPECT_EQ(m_showings, 1u);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].icon, MessageIcon::Error);
}
