#include "app/MainGlobals.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "materials/TFrmMASU.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/ProgramFolderCopy.h"

#include <QAction>
#include <QLineEdit>
#include <QtCharts/QChart>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class MaterialManagerCommandTest : public testing::Test
{
protected:
    MaterialManagerCommandTest() : form(environment()) { form.Timer1->setEnabled(false); }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    TFrmMASU* manager() { return dynamic_cast<TFrmMASU*>(form.registry().topChild()); }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

TEST_F(MaterialManagerCommandTest, ToolsOpensTheManagerOnAFreshProgramFolder)
{
    std::filesystem::remove(tableDatabasePath(kMaterialTablesAlias)); // no tables at all
    registerTableAlias(kMaterialTablesAlias, dataFolders().ParadoxFolder);
    emit form.Tools1->aboutToShow();
    ASSERT_TRUE(form.MaSuManager->isEnabled());
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(messages.texts().empty()); // no Err0001
    EXPECT_EQ(form.registry().MaSuCount, 1);
    EXPECT_EQ(window->JvEdit1->text(), QString());
    form.MaSuManager->trigger(); // a second request raises the same window
    EXPECT_EQ(form.registry().MaSuCount, 1);

    form.Timer1Timer();
    EXPECT_TRUE(form.MASU_Data->isVisible());
    EXPECT_TRUE(form.MASU_Data->isEnabled());
}

TEST_F(MaterialManagerCommandTest, TxtImportCommandTakesThePendingCsvHandOver)
{
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    const std::string handOver = dataFolders().TemplateFolder + "MaSuX.txt";
    std::ofstream(handOver) << "500 1.5 0\n400 1.6 0.01\n600 1.4 0\n";
    MainGlobals& g = mainGlobals();
    g.MasuCsvImportPending = true;
    g.MasuCsvFileName = QStringLiteral("/data/measured-film.csv");
    form.MASU_Data->trigger();
    EXPECT_EQ(window->table().rowCount(), 3);
    EXPECT_EQ(window->JvEdit1->text(), "measured-fil"); // the first 12 characters
    EXPECT_FALSE(g.MasuCsvImportPending);
    EXPECT_FALSE(std::filesystem::exists(handOver));
    EXPECT_TRUE(messages.texts().empty());
}

} // namespace

namespace {

TEST_F(MaterialManagerCommandTest, MalformedTitleFontKeepsTheDefaultFontsParts)
{
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    window->F1Book5.setText(4, 5, "No");
    window->F1Book5.setText(5, 5, "[Courier New], 14, [Italic"); // cut short in a hand-edited settings file
    window->applyChartTitle();
    const QFont font = window->Chart1->titleFont();
    EXPECT_EQ(font.family(), "Courier New");
    EXPECT_EQ(font.pointSize(), 14);
    EXPECT_TRUE(font.bold()); // the unclosed styles keep the default title font's
    EXPECT_FALSE(font.italic());
    window->F1Book5.setText(5, 5, "x");
    window->applyChartTitle();
    EXPECT_EQ(window->Chart1->titleFont().pointSize(), 10);
}

} // namespace
