#include "app/MainGlobals.h"
#include "app/OpenDispatch.h"
#include "app/TMainForm.h"
#include "common/MeasuredCurveFile.h"
#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "materials/TFrmMASU.h"
#include "materials/TFrmMSlist.h"
#include "ui/RichTextActions.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/ProgramFolderCopy.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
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

TEST_F(MaterialManagerCommandTest, FileOpenShowsAMeasuredCurveAndRefusesACountMismatch)
{
    MeasuredCurve curve;
    curve.curve = {{400, 80}, {450, 75}, {500, 85}, {550, 74}, {600, 86}};
    curve.turningPoints = {{450, 75}, {500, 85}};
    curve.quantity = MeasuredQuantity::Transmittance;
    curve.substrateName = "AIR";
    curve.matchExtrema = true;
    curve.highIndexOnLowIndex = true;
    curve.angleText = "30";
    curve.polarizationText = " Mean";
    curve.fileName = "five.msd";
    const std::filesystem::path path = std::filesystem::path(dataFolders().AppFilesFolder) / "five.msd";
    writeMeasuredCurveFile(path, curve);
    form.openDispatch().openChosenFile(QString::fromStdString(path.string()));
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(window->Series5->count(), 5);
    EXPECT_EQ(window->Series6->count(), 2);
    EXPECT_TRUE(window->CheckBox2->isChecked());
    EXPECT_EQ(window->Label1->text(), "High Index Material on Low Index Substrate");
    EXPECT_EQ(window->JvEdit9->value(), 30.0);
    EXPECT_EQ(window->ComboBox4->currentText(), " Mean");
    EXPECT_EQ(window->pageCaption(), "five.msd");

    // Record 1 claiming 15 records of a 14-record file: refused, the manager as it was.
    auto records = assembleSpectralDataRecords(curve);
    records[0].HeaderText = "15";
    const std::filesystem::path bad = std::filesystem::path(dataFolders().AppFilesFolder) / "bad.msd";
    writeSpectralDataRecords(bad, records);
    form.openDispatch().openChosenFile(QString::fromStdString(bad.string()));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "The File that the Stratavue program attempts to open is not compatible with "
              "required format. Operation Canceled.");
    EXPECT_EQ(window->Series5->count(), 5);
    EXPECT_EQ(window->pageCaption(), "five.msd");
    std::filesystem::remove(path);
    std::filesystem::remove(bad);
}

TEST_F(MaterialManagerCommandTest, LibrarySummaryCommandShowsOneWindowAndCountsItsUses)
{
    const int uses = mainGlobals().LibrarySummaryOpenCount;
    ASSERT_TRUE(form.MaSuList->isEnabled());
    form.MaSuList->trigger();
    TFrmMSlist* list = librarySummaryWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(mainGlobals().LibrarySummaryOpenCount, uses + 1);
    EXPECT_GT(list->materialCount(), 0);
    EXPECT_EQ(list->F1Book1.colHeading(4), "Defined");
    EXPECT_EQ(form.registry().childCount(), 0); // not an MDI child
    list->close();
    EXPECT_FALSE(list->isVisible());
    form.MaSuList->trigger();
    EXPECT_EQ(librarySummaryWindow(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(mainGlobals().LibrarySummaryOpenCount, uses + 2);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(MaterialManagerCommandTest, PrintCommandsReachTheManagersSummary)
{
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    window->JvXPB3Click(); // a chart picture makes the summary
    ASSERT_TRUE(window->PageControl1->isTabVisible(TFrmMASU::SummaryPage));
    QStringList dialogs;
    const auto closeDialog = [&dialogs] {
        QTimer::singleShot(50, [&dialogs] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialogs << QString::fromLatin1(dialog->metaObject()->className());
                dialog->close();
            }
        });
    };
    closeDialog();
    form.Print1Click();
    closeDialog();
    form.PrintPreviewClick();
    EXPECT_EQ(dialogs, (QStringList{"QPrintDialog", "QPrintPreviewDialog"}));
    EXPECT_EQ(RichTextActions::instance().editor(), window->RichViewEdit1);
}
