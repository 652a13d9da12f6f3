/*
 * Drives the file manager dialog through its click handlers and checks the panel texts, the lists
 * and the files on disk. The fixture points the process-wide data folders at a private copy of the
 * program folder and fills it with two designs, one machine and a run sheet that uses D1 and BOX.
 * Each test then renames a file and looks for the new name in that run sheet's records.
 */
#include "plant/TFrmFMng.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"
#include "ui/MessageHelper.h"
#include "support/ProgramFolderCopy.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class TFrmFMngTest : public testing::Test
{
protected:
    // The previous folders are saved before they are switched, and the files are written before
    // showFromMenu, since the tests pick them from the lists without another refresh.
    TFrmFMngTest()
    {
        m_previous = dataFolders();
        setDataFolders(deriveDataFolders(m_program.root().toStdString()));
        m_folders = dataFolders();
        for (const char* d : {"D1", "D2"})
            writeFileAtomically(m_folders.AppFilesFolder + d + ".svu", std::vector<std::uint8_t>{1});
        RunSheetData data;
        data.designName = "D1";
        data.machineName = "BOX";
        writeRunSheetFile(m_folders.AppFilesFolder + "one.rst", data);
        MachineConfigData box;
        box.sources = {{"Gun", "SiO2", 0, 1.0, 1.0}};
        writeMachineConfigRecords(m_folders.MC_FilesFolder + "BOX", assembleMachineConfigRecords(box));
        // The empty hook takes the place of the modal run, so the call below returns and the tests
        // can press the buttons themselves.
        TFrmFMng::modalHook = [](TFrmFMng&) {};
        dialog().showFromMenu();
    }
    ~TFrmFMngTest() override
    {
        TFrmFMng::modalHook = nullptr;
        setDataFolders(m_previous);
    }
    static TFrmFMng& dialog() { return TFrmFMng::instance(); }
    static void select(QListWidget* list, const QString& name)
    {
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
    }

    // Declared first and so destroyed last: the copied folder still exists while the destructor
    // body and the other members finish.
    ProgramFolderCopy m_program;
    DataFolders m_previous, m_folders;
    RecordingMessageResponder messages;
};

} // namespace

TEST_F(TFrmFMngTest, DesignPageQuestionsAndRename)
{
    TFrmFMng& d = dialog();
    select(d.ListBox1, "D1");
    d.ListBox1Click();
    ASSERT_EQ(d.ListBox2->count(), 1);
    EXPECT_EQ(d.LB2F->text(), "1  files");
    EXPECT_TRUE(d.JvXPB1->isEnabled());

    d.JvXPB1Click();
    EXPECT_EQ(d.Panel4->text(), "If you delete Design file");
    EXPECT_EQ(d.Panel5->text(), "the Run Sheet files that use it will be deleted as well.");
    EXPECT_EQ(d.Panel6->text(), "Do you want to delete the file?");
    EXPECT_EQ(d.JvEdit1->text(), "D1");
    EXPECT_FALSE(d.JvXPB3->isHidden());
    EXPECT_TRUE(d.JvXPB5->isHidden());
    d.JvXPB4Click(); // No
    EXPECT_TRUE(d.JvXPB3->isHidden());
    EXPECT_FALSE(d.JvXPB5->isHidden());
    EXPECT_TRUE(fs::exists(m_folders.AppFilesFolder + "D1.svu"));

    d.JvXPB2Click();
    EXPECT_EQ(d.Panel2->text(), "New Design Name");
    EXPECT_EQ(d.Panel4->text(), "If you rename Design file");
    EXPECT_EQ(d.Panel5->text(), "the Run Sheet files that use it will be modified as well.");
    // The constructor wrote D2.svu, so this name is taken. The refusal leaves the rename question
    // open, which is why the next attempt only changes the text and clicks again.
    d.JvEdit2->setText("D2");
    d.JvXPB3Click(); // taken: refused with a message
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(fs::exists(m_folders.AppFilesFolder + "D1.svu"));
    // Blanks and full stops are accepted in a design name, and the extension is added after the
    // whole name, giving "D 3.a.svu".
    d.JvEdit2->setText("D 3.a");
    d.JvXPB3Click();
    EXPECT_TRUE(fs::exists(m_folders.AppFilesFolder + "D 3.a.svu"));
    EXPECT_EQ(readRunSheetRecords(m_folders.AppFilesFolder + "one.rst")[0].HeaderText, "D 3.a");
    EXPECT_EQ(d.Panel2->text(), "Design file"); // back to the list state
    EXPECT_FALSE(d.JvXPB1->isEnabled());
}

TEST_F(TFrmFMngTest, MachinePageListsAndNameEdit)
{
    TFrmFMng& d = dialog();
    d.PageControl1->setCurrentIndex(1);
    select(d.ListBox1m, "BOX");
    d.ListBox1mClick();
    EXPECT_EQ(d.LB3->count(), 1);
    EXPECT_EQ(d.ListBox2m->count(), 1);
    d.JvXPB2mClick();
    EXPECT_EQ(d.Panel2m->text(), "New Machine Config. Name");
    EXPECT_EQ(d.Panel4m->text(), "If you rename Machine Configuration file");
    // Typed key by key so that the field's input filter applies. Dropping the blank and the full
    // stop leaves "ABC-" and 16 digits, 20 characters, of which the first 16 stay: "ABC-" and 12
    // digits.
    QTest::keyClicks(d.JvEdit2m, "A B.C-1234567890123456");
    EXPECT_EQ(d.JvEdit2m->text(), "ABC-123456789012"); // no blank or full stop; 16 characters
    d.JvEdit2m->setText("CRATE");
    d.JvXPB3mClick();
    EXPECT_TRUE(fs::exists(m_folders.MC_FilesFolder + "CRATE"));
    // Record 1 of a run sheet holds the machine name, as record 0 holds the design name.
    EXPECT_EQ(readRunSheetRecords(m_folders.AppFilesFolder + "one.rst")[1].HeaderText, "CRATE");
}
