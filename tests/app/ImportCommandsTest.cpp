/*
 * Triggers the import and file manager commands of a real main form, which runs on a copy of the
 * program folder, and checks the windows they bring up. The CSV chooser is replaced by a hook that
 * records the dialog title and returns m_choice. A test therefore writes its file with csv(),
 * stores the path in m_choice and only then triggers the action. Message boxes end up in a
 * recorder, so a test can also check that an import stayed silent.
 */
#include "app/ImportCommands.h"

#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "materials/TFrmMASU.h"
#include "plant/TFrmFMng.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "support/ProgramFolderCopy.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QLineSeries>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The member order matters: folder is built before form, whose constructor argument comes from
// environment() and so from folder.root(). Destruction runs the other way, so the form is gone
// before its folder.
class ImportCommandsTest : public testing::Test
{
protected:
    ImportCommandsTest() : form(environment())
    {
        // With the timer stopped, its handler cannot change the menus between two checks.
        form.Timer1->setEnabled(false);
        // The hook reads m_choice when it is called, so a test may change the choice between two
        // triggers.
        chooseCsvFile() = [this](const QString& title, const QString&) {
            titles << title;
            return m_choice;
        };
    }
    ~ImportCommandsTest() override
    {
        // Both hooks outlive the fixture, while the lambdas in them refer to it or to a test's
        // local variables. They must be cleared here, or a later call would reach dead objects.
        chooseCsvFile() = nullptr;
        TFrmFMng::modalHook = nullptr;
    }
    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Null when no child is open or the top one is of another kind; the tests assert on it before
    // use.
    TFrmMASU* manager() { return dynamic_cast<TFrmMASU*>(form.registry().topChild()); }
    QString csv(const std::string& name, const std::string& text)
    {
        const std::string path = folder.path("csv").toStdString();
        std::filesystem::create_directories(path);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path + "/" + name) << text;
        return QString::fromStdString(path + "/" + name);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
    QString m_choice;
    QStringList titles;
};

} // namespace

TEST_F(ImportCommandsTest, NkCsvBecomesAManagerEntryNamedAfterTheFile)
{
    // Emitted by hand because the menu is not really opened here; handlers that prepare its items
    // run as they would for a user.
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    // Four data lines follow the header: one quoted, one with a surplus fourth field, one lacking
    // k and a plain one. Three rows are expected from them.
    m_choice = csv("measured-film-x.csv",
                   "Lambda,n,k\r\n\"400\",\"1.6\",\"0.01\"\r\n500,1.4,0.1,x\r\n500,1.5\r\n600,1.4,0\r\n");
    form.MASU_Data_CSV->trigger();
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0], "Import Material / Substrate [Lambda(nm), n, k] data");
    EXPECT_EQ(window->table().rowCount(), 3);
    // The entry name is the file name cut to twelve characters: "measured-film-x" becomes
    // "measured-fil".
    EXPECT_EQ(window->JvEdit1->text(), "measured-fil");
    // The import must leave nothing behind: neither the pending flag nor the MaSuX.txt file in the
    // template folder.
    EXPECT_FALSE(mainGlobals().MasuCsvImportPending);
    EXPECT_FALSE(std::filesystem::exists(dataFolders().TemplateFolder + "MaSuX.txt"));
    EXPECT_TRUE(messages.texts().empty());

    // Cancelled: nothing is read.
    m_choice.clear();
    form.MASU_Data_CSV->trigger();
    EXPECT_EQ(window->table().rowCount(), 3);

    // The reflectance command shows the "R (%)" and "Data" pages.
    form.MA_R_Spectrum->trigger();
    EXPECT_TRUE(window->PageControl1->isTabVisible(4));
    EXPECT_TRUE(window->PageControl1->isTabVisible(5));
}

TEST_F(ImportCommandsTest, TransmittanceCsvOpensTheManagerOnItsMeasuredCurvePages)
{
    // Without a manager open: the command opens it after the file is chosen.
    m_choice = csv("film-t.csv", "Lambda,T\r\n400.004,80.0004\r\n\"500\",\"85.5\"\r\nx,1\r\n1200.5,90\r\n");
    emit form.File1->aboutToShow();
    ASSERT_TRUE(form.MA_T_Spectrum->isEnabled());
    form.MA_T_Spectrum->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    // Values as the two-column grid rounds them; the header and the bad line are skipped.
    const std::vector<CurvePoint> expected{{400.0, 80.0}, {500.0, 85.5}, {1200.5, 90.0}};
    EXPECT_EQ(window->curvePoints, expected);
    EXPECT_EQ(window->PageControl1->currentIndex(), 3);
    EXPECT_TRUE(window->PageControl1->isTabVisible(5));
    EXPECT_FALSE(window->PageControl1->isTabVisible(0));
    EXPECT_EQ(window->PageControl1->tabText(3), "film-t.csv");

    // A file without data changes nothing and says so.
    m_choice = csv("empty.csv", "Lambda,T\r\n");
    form.MA_T_Spectrum->trigger();
    EXPECT_EQ(window->curvePoints, expected);
    // Exactly one message also proves that the successful import before it reported nothing.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("No wavelength and transmittance data"));
}

TEST_F(ImportCommandsTest, FileManagerCommandOpensOnTheDesignPage)
{
    bool shown = false;
    // The hook gets the dialog in place of a user. Its checks would be skipped silently if it were
    // never called, which is why shown is tested after the trigger.
    TFrmFMng::modalHook = [&](TFrmFMng& dialog) {
        shown = true;
        EXPECT_EQ(dialog.PageControl1->currentIndex(), 0);
        EXPECT_EQ(dialog.Panel2->text(), "Design file");
        EXPECT_FALSE(dialog.JvXPB1->isEnabled());
        // The expected text is built from the list itself, so the test holds for whatever number
        // of files the folder copy has.
        EXPECT_EQ(dialog.LB1F->text(), QString::number(dialog.ListBox1->count()) + "  files");
    };
    ASSERT_TRUE(form.FileManager1->isEnabled());
    form.FileManager1->trigger();
    EXPECT_TRUE(shown);
}

// Takes the same command as a user does, by mouse through the menu bar, the File menu and its
// submenu, and then follows the data into the chart, the grid and the point count.
TEST_F(ImportCommandsTest, TransmittanceCsvChosenFromTheFileMenuFillsTheCurvePage)
{
    m_choice = csv("walk-t.csv", "Lambda,T\r\n400,80\r\n450,75.25\r\n500,85\r\n");
    form.resize(1000, 700);
    // The form has to be shown and its events handled first, as the clicks below aim at the drawn
    // places of the menu entries.
    form.show();
    QApplication::processEvents();
    QMenuBar* bar = form.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form.File1->menuAction()).center());
    ASSERT_TRUE(form.File1->isVisible());
    // Resting on "Import" opens its submenu.
    QTest::mouseMove(form.File1, form.File1->actionGeometry(form.Import1->menuAction()).center());
    // The submenu opens after a delay, so its visibility is awaited for up to three seconds
    // instead of being checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Import1->isVisible(); }, 3000));
    ASSERT_TRUE(form.MA_T_Spectrum->isEnabled());
    QTest::mouseClick(form.Import1, Qt::LeftButton, {},
                      form.Import1->actionGeometry(form.MA_T_Spectrum).center());
    EXPECT_FALSE(form.Import1->isVisible());
    // One recorded title means that the click ran the command once.
    ASSERT_EQ(titles.size(), 1);

    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->PageControl1->currentIndex(), 3);
    EXPECT_EQ(window->PageControl1->tabText(3), "walk-t.csv");
    EXPECT_EQ(window->Series5->count(), 3);
    ASSERT_EQ(window->SG1->rowCount(), 3);
    // Row 1 is the second data line, 450,75.25: the grid shows wavelengths with two decimals and
    // values with three.
    EXPECT_EQ(window->SG1->item(1, 0)->text(), "450.00");
    EXPECT_EQ(window->SG1->item(1, 1)->text(), "75.250");
    EXPECT_EQ(window->Panel60->text(), "3");
    EXPECT_TRUE(messages.texts().empty());
}
