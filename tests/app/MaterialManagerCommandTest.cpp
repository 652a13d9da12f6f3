/*
 * Works the material manager, the library summary and their menu commands through a real main
 * window over a copy of the program folder. The manager is opened from the Tools menu or by
 * opening a measured curve file, and is then found as the top child of the form's registry. Curves
 * go in through files, hand-overs or openMeasuredCurve, and the tests read them back from chart
 * series, controls and saved files. The form's timer is switched off, so menu states change when a
 * test emits aboutToShow or calls Timer1Timer. Plot layout settings and main globals are shared
 * state, and modal dialogs are answered by callbacks prepared before the command that opens them.
 */
#include "app/MainGlobals.h"
#include "app/OpenDispatch.h"
#include "app/SaveCommands.h"
#include "app/SaveDispatch.h"
#include "app/TMainForm.h"
#include "common/MeasuredCurveFile.h"
#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "core/vurazo/FilmOnSubstrateModel.h"
#include "materials/EnvelopeExtraction.h"
#include "materials/TFrmMASU.h"
#include "materials/TFrmMSlist.h"
#include "performance/TFrmPlotCh1.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutOpener.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/RichTextActions.h"

#include "support/DesktopKeys.h"
#include "support/LayoutDialogStandIn.h"
#include "support/ProgramFolderCopy.h"
#include "support/TestLibrary.h"
#include "vurazo/EngineTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QLineEdit>
#include <QtCharts/QChart>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// The member order matters: the folder must exist before environment() reads its root for the
// form, and the responder must be in place before the form can report anything. Destruction runs
// the other way, so the form goes first.
class MaterialManagerCommandTest : public testing::Test
{
protected:
    // With the timer off, no tick can change an enabled state between an action and its check.
    // Tests call Timer1Timer where they need one.
    MaterialManagerCommandTest() : form(environment()) { form.Timer1->setEnabled(false); }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Gives null when no child is open or when the one on top is of another type, so callers
    // assert the result before using it.
    TFrmMASU* manager() { return dynamic_cast<TFrmMASU*>(form.registry().topChild()); }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
};

TEST_F(MaterialManagerCommandTest, ToolsOpensTheManagerOnAFreshProgramFolder)
{
    std::filesystem::remove(tableDatabasePath(kMaterialTablesAlias)); // no tables at all
    // The alias is registered again once its database file is gone, so the manager meets a known
    // alias with no tables behind it.
    registerTableAlias(kMaterialTablesAlias, dataFolders().ParadoxFolder);
    // Stands for the user opening the Tools menu, which brings the state of its entries up to date
    // before one is triggered.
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

    // One tick by hand, after which the text import entry has to be visible and enabled for the
    // open manager.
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
    // The name is appended without a separator, so TemplateFolder has to end with one.
    const std::string handOver = dataFolders().TemplateFolder + "MaSuX.txt";
    // The temporary stream is closed at the end of this statement, so all three rows are on disk
    // before the command reads them.
    std::ofstream(handOver) << "500 1.5 0\n400 1.6 0.01\n600 1.4 0\n";
    MainGlobals& g = mainGlobals();
    // The flag and the file name travel through the globals and have to be set before the command
    // runs. The name labels the material, while the rows come from MaSuX.txt.
    g.MasuCsvImportPending = true;
    g.MasuCsvFileName = QStringLiteral("/data/measured-film.csv");
    form.MASU_Data->trigger();
    EXPECT_EQ(window->table().rowCount(), 3);
    // Folder and extension are dropped first. "measured-film" has 13 characters, so the final "m"
    // is lost.
    EXPECT_EQ(window->JvEdit1->text(), "measured-fil"); // the first 12 characters
    // A hand-over is used up by one import: the flag is cleared and the file is deleted.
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
    // The family and size brackets are complete and are taken over. The style bracket is not
    // closed, so "Italic" is ignored and the default bold stays.
    window->F1Book5.setText(5, 5, "[Courier New], 14, [Italic"); // cut short in a hand-edited settings file
    window->applyChartTitle();
    const QFont font = window->Chart1->titleFont();
    EXPECT_EQ(font.family(), "Courier New");
    EXPECT_EQ(font.pointSize(), 14);
    EXPECT_TRUE(font.bold()); // the unclosed styles keep the default title font's
    EXPECT_FALSE(font.italic());
    // This text has no usable part at all. The size goes to 10 and does not stay at 14, so the
    // fallback is the default font and not the font set before.
    window->F1Book5.setText(5, 5, "x");
    window->applyChartTitle();
    EXPECT_EQ(window->Chart1->titleFont().pointSize(), 10);
}

} // namespace

TEST_F(MaterialManagerCommandTest, FileOpenShowsAMeasuredCurveAndRefusesACountMismatch)
{
    MeasuredCurve curve;
    // Five points and two turning points, counts that differ, so the two series checked below
    // cannot be mistaken for each other.
    curve.curve = {{400, 80}, {450, 75}, {500, 85}, {550, 74}, {600, 86}};
    curve.turningPoints = {{450, 75}, {500, 85}};
    curve.quantity = MeasuredQuantity::Transmittance;
    curve.substrateName = "AIR";
    curve.matchExtrema = true;
    curve.highIndexOnLowIndex = true;
    curve.angleText = "30";
    // The leading space belongs to the entry: the combo box text is compared with it included.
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
    // Only the count in the header is changed. The other records stay as assembled from the good
    // curve, so nothing else can cause the refusal.
    records[0].HeaderText = "15";
    const std::filesystem::path bad = std::filesystem::path(dataFolders().AppFilesFolder) / "bad.msd";
    writeSpectralDataRecords(bad, records);
    form.openDispatch().openChosenFile(QString::fromStdString(bad.string()));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "The File that the Stratavue program attempts to open is not compatible with "
              "required format. Operation Canceled.");
    // The page still shows the first file's five points, so a file has to be judged before
    // anything of it reaches the window.
    EXPECT_EQ(window->Series5->count(), 5);
    EXPECT_EQ(window->pageCaption(), "five.msd");
    std::filesystem::remove(path);
    std::filesystem::remove(bad);
}

namespace {

// A film (n 2.1, k 1e-3, 600 nm) on glass 1.52 from 400 to 900 nm in 0.25 nm steps, with its seven
// extrema (4 n d / m, m = 6..12) as turning points.
MeasuredCurve filmOnGlass()
{
    // The engine state and the materials are declared before the model and the computation, so
    // they outlive what is built on them.
    auto st = std::make_unique<EngineState>();
    FakeMaterials mats;
    mats.add("AIR", 1.0);
    mats.add("Glass", 1.52);
    FilmOnSubstrateModel model(*st, mats);
    model.SubstrateEntryName = "Glass";
    model.PolarizationIndex = 2;
    FilmOnSubstrateComputation computation(model);
    MeasuredCurve c;
    // Covers the 2001 wavelengths in runs of 1000, 1000 and 1 point. In the last run min(2001,
    // 3000) stops the index at 2000, which is 400 + 0.25 * 2000 = 900 nm.
    for (int chunk = 0; chunk < 3; ++chunk) {
        std::vector<double> l;
        for (int i = chunk * 1000; i < std::min(2001, (chunk + 1) * 1000); ++i)
            l.push_back(400.0 + 0.25 * i);
        // The index and absorption lists need one value for each wavelength of the run, here the
        // same constants throughout.
        const auto t = computation.coatedSample(l, std::vector<double>(l.size(), 2.1),
                                                std::vector<double>(l.size(), 1e-3), 600.0);
        for (std::size_t i = 0; i < l.size(); ++i)
            c.curve.push_back({l[i], t[i]});
    }
    // Counting m down gives rising wavelengths, from 5040 / 12 = 420 nm to 5040 / 6 = 840 nm, the
    // order in which the curve is stored.
    for (int m = 12; m >= 6; --m) {
        const double extremum = 4 * 2.1 * 600 / m;
        // Takes the nearest sampled point, so each turning point is also a point of the curve. For
        // m = 12 the index is (420 - 400) / 0.25 = 80. For m = 11 the extremum at 458.18 nm gives
        // 232.7, rounded to 233, which is the sample at 458.25 nm.
        c.turningPoints.push_back(c.curve[static_cast<std::size_t>(std::lround((extremum - 400) / 0.25))]);
    }
    c.quantity = MeasuredQuantity::Transmittance;
    c.substrateName = "Glass";
    // True because the film's 2.1 is above the 1.52 of the glass.
    c.highIndexOnLowIndex = true;
    c.angleText = "0";
    c.polarizationText = " Mean";
    c.fileName = "film.msd";
    return c;
}

} // namespace

TEST_F(MaterialManagerCommandTest, SaveDataAndSaveAsWriteTheExtractedCurvePage)
{
    // The curve names "Glass" as its substrate, so the library gets that entry before the manager
    // opens, with the same index that filmOnGlass() computes with.
    writeConstantEntry(dataFolders().SubstrateFilesFolder, "Glass", 1.52, 0.0);
    const std::filesystem::path appFiles = dataFolders().AppFilesFolder;
    std::vector<std::string> proposals;
    // Answers in place of the save dialog: it notes the dialog title and the proposed name, then
    // chooses renamed.msd. It holds references to locals of this test and must be removed before
    // they go.
    MainSaveHost::setSaveFileChooser(
        [&](SaveDialogKind kind, const std::filesystem::path&, const std::string& proposed) {
            proposals.push_back(std::string(saveDialogSpec(kind).title) + ":" + proposed);
            return std::optional<std::filesystem::path>(appFiles / "renamed.msd");
        });
    // The manager comes from the Tools menu and the page is filled as a CSV import fills it: no
    // file reader is involved, yet "Save Data" reaches File > Save.
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    const MeasuredCurve curve = filmOnGlass();
    window->openMeasuredCurve(curve);
    // Save As follows the page only on a tick, so one is needed before this check and again after
    // the extraction.
    form.Timer1Timer();
    EXPECT_FALSE(form.SaveAs->isEnabled()); // nothing extracted yet
    EXPECT_FALSE(window->BitBtn5->isEnabled());
    // Extracts the film data from the curve. Both the page's own save button and Save As depend on
    // its result.
    window->BitBtn1Click();
    ASSERT_TRUE(messages.texts().empty()) << messages.texts()[0].toStdString();
    form.Timer1Timer();
    ASSERT_TRUE(window->BitBtn5->isEnabled());
    ASSERT_TRUE(form.SaveAs->isEnabled());

    window->BitBtn5Click();
    // Compares without tolerance, so the file has to give back each number exactly as it was
    // computed.
    const auto expectEqual = [&curve](const MeasuredCurve& back) {
        EXPECT_EQ(back.curve, curve.curve);
        EXPECT_EQ(back.turningPoints, curve.turningPoints);
        EXPECT_EQ(back.substrateName, "Glass");
        EXPECT_EQ(back.angleText, "0");
        EXPECT_EQ(back.polarizationText, " Mean");
        EXPECT_TRUE(back.highIndexOnLowIndex);
        EXPECT_EQ(back.quantity, MeasuredQuantity::Transmittance);
    };
    ASSERT_TRUE(std::filesystem::exists(appFiles / "film.msd"));
    expectEqual(readMeasuredCurveFile(appFiles / "film.msd"));

    form.SaveAs->trigger();
    // Takes the chooser out as soon as Save As is done, because it refers to locals of this test.
    MainSaveHost::setSaveFileChooser({});
    // One proposal for two saves: Save Data wrote film.msd under the curve's own name without
    // asking, and only Save As went through the chooser.
    ASSERT_EQ(proposals.size(), 1u);
    // Only the part from the first colon on is compared, so the title may be reworded. The
    // proposed name comes without its extension, "film" for film.msd.
    EXPECT_EQ(proposals[0].substr(proposals[0].find(':')), ":film");
    const MeasuredCurve renamed = readMeasuredCurveFile(appFiles / "renamed.msd");
    expectEqual(renamed);
    // The name stored inside the file has to follow the new file name, as does the page caption.
    EXPECT_EQ(renamed.fileName, "renamed.msd");
    EXPECT_EQ(window->pageCaption(), "renamed.msd");
    EXPECT_TRUE(messages.texts().empty());
    std::filesystem::remove(appFiles / "film.msd");
    std::filesystem::remove(appFiles / "renamed.msd");
}

TEST_F(MaterialManagerCommandTest, CurveChartTakesTheStoresChartLookAndTheBareCurveRule)
{
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    // A new manager's substrate box lists the substrate library.
    EXPECT_GE(window->ComboBox1->findText(QStringLiteral("AIR")), 0);
    MeasuredCurve curve;
    curve.curve = {{400, 80}, {450, 75}, {500, 85}, {550, 74}, {600, 86}};
    curve.quantity = MeasuredQuantity::Transmittance;
    curve.substrateName = "AIR";
    curve.angleText = "30";
    curve.polarizationText = "    S";
    curve.fileName = "five.msd";

    PlotLayoutSettings& store = plotLayoutSettings();
    // A copy by value of the shared look, put back after the gradient cases so that they do not
    // colour later charts.
    const ChartLook saved = store.current;
    store.current.gradientVisible = true;
    store.current.gradientStartColor = 0x0000FF; // red, as 0x00BBGGRR
    store.current.gradientEndColor = 0xFF0000;   // blue
    store.current.backColor = 0x00FFFF;          // yellow
    // Direction: the gradient's start and final stop in the chart's unit square.
    const struct
    {
        int direction;
        QPointF start, stop;
    } cases[] = {{0, {0, 0}, {0, 1}}, {1, {0, 1}, {0, 0}}, {2, {0, 0}, {1, 0}}, {3, {1, 0}, {0, 0}}};
    // The look is applied when a curve is opened, so each direction needs the curve opened again.
    // In the table y grows downwards: 0 runs from top to bottom, 1 from bottom to top, 2 from left
    // to right and 3 from right to left.
    for (const auto& c : cases) {
        store.current.gradientDirection = c.direction;
        window->openMeasuredCurve(curve);
        const QBrush brush = window->Chart2->backgroundBrush();
        ASSERT_NE(brush.gradient(), nullptr) << c.direction;
        ASSERT_EQ(brush.gradient()->type(), QGradient::LinearGradient) << c.direction;
        // The cast relies on the type check just above, which ends the test for any other kind of
        // gradient.
        const auto* linear = static_cast<const QLinearGradient*>(brush.gradient());
        EXPECT_EQ(linear->start(), c.start) << c.direction;
        EXPECT_EQ(linear->finalStop(), c.stop) << c.direction;
        // The lowest byte of the stored colour is red, so 0x0000FF becomes (255, 0, 0) and
        // 0xFF0000 becomes (0, 0, 255).
        EXPECT_EQ(linear->stops().front().second, QColor(255, 0, 0));
        EXPECT_EQ(linear->stops().back().second, QColor(0, 0, 255));
        EXPECT_EQ(window->Chart2->plotAreaBackgroundBrush().color(), QColor(255, 255, 0));
    }
    // Direction 4 is the one tried here that switches from a linear to a radial gradient.
    store.current.gradientDirection = 4;
    window->openMeasuredCurve(curve);
    ASSERT_NE(window->Chart2->backgroundBrush().gradient(), nullptr);
    EXPECT_EQ(window->Chart2->backgroundBrush().gradient()->type(), QGradient::RadialGradient);
    store.current = saved;

    // The plot layout dialog hands its look to both charts of the manager.
    std::vector<QChart*> charts;
    ChildRegistry& registry = *ChildRegistry::current();
    PlotLayoutDialog* const dialog = registry.plotLayoutDialog();
    LayoutDialogStandIn standIn([&charts](PlotLayoutOpener& opener) { charts = opener.layoutCharts(); });
    registry.setPlotLayoutDialog(&standIn);
    window->ToolButton15->trigger();
    registry.setPlotLayoutDialog(dialog);
    EXPECT_EQ(charts, (std::vector<QChart*>{window->Chart1, window->Chart2}));

    // "Delete Transmittance of bare Substrate" is offered while the bare-substrate curve is shown;
    // without it the AOI is 0 and the AOI and polarization controls of the page shown are disabled.
    form.show();
    form.Timer1Timer();
    // Without a bare-substrate curve the deletion below would prove nothing, so the test stops
    // here if the series is empty.
    ASSERT_GT(window->Series7->count(), 0);
    EXPECT_TRUE(window->Delete_T_bare_Subs->isEnabled());
    EXPECT_TRUE(window->ComboBox4->isEnabled());
    window->Delete_T_bare_Subs->trigger();
    form.Timer1Timer();
    EXPECT_EQ(window->Series7->count(), 0);
    EXPECT_FALSE(window->Delete_T_bare_Subs->isEnabled());
    // The curve came with an angle of 30 and S polarization. Deleting the bare curve sets 0 and "
    // Mean"; at normal incidence the polarizations do not differ.
    EXPECT_EQ(window->JvEdit9->value(), 0.0);
    EXPECT_FALSE(window->JvEdit9->isEnabled());
    EXPECT_EQ(window->ComboBox4->currentText(), " Mean");
    EXPECT_FALSE(window->ComboBox4->isEnabled());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(MaterialManagerCommandTest, LibrarySummaryCommandShowsOneWindowAndCountsItsUses)
{
    // The counter is global and may already have been raised, so the test compares with its value
    // at the start.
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
    // Closing has to hide the window and not delete it: the pointer is used again below, and the
    // next command must show the same object.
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
    // A print dialog blocks the command that opens it, so the closer is armed beforehand and fires
    // from the dialog's own event loop. Each call serves one dialog, hence the second call before
    // the preview.
    const auto closeDialog = [&dialogs] {
        QTimer::singleShot(50, [&dialogs] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                // Notes the class of the dialog before closing it. The list then shows which
                // dialogs came up and in what order.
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
    // The shared text actions must point at this manager's summary, as they supply the editor for
    // the print commands.
    EXPECT_EQ(RichTextActions::instance().editor(), window->RichViewEdit1);
}

TEST_F(MaterialManagerCommandTest, PlotLayoutButtonRunsTheLayoutDialogOnTheManagersCharts)
{
    emit form.Tools1->aboutToShow();
    form.MaSuManager->trigger();
    TFrmMASU* window = manager();
    ASSERT_NE(window, nullptr);
    form.resize(1100, 800);
    form.show();
    QApplication::processEvents();
    // Fetches the widget the toolbar made for the action, so the test can press the real button
    // instead of triggering the action.
    QWidget* button = window->ToolBar1->widgetForAction(window->ToolButton15);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    const bool gradient = plotLayoutSettings().current.gradientVisible;
    bool shown = false;
    // The dialog keeps the button click at the end from returning, so the work inside it is queued
    // first and runs once the dialog's event loop turns.
    QTimer::singleShot(0, [&] {
        TFrmPlotCh1& dialog = TFrmPlotCh1::instance();
        shown = dialog.isVisible();
        // Turns to the page that holds the gradient box. A box on a hidden page could not be
        // clicked.
        for (int i = 0; i < dialog.PageControl1->count(); ++i)
            if (dialog.PageControl1->widget(i)->isAncestorOf(dialog.CheckBox1))
                dialog.PageControl1->setCurrentIndex(i);
        // The gradient box, flipped by a click on the box it draws.
        QStyleOptionButton option;
        // Gives the style the box's size and state, from which it works out where the indicator is
        // drawn. The click goes to the centre of that square and not of the whole widget, whose
        // label may be narrower than its area.
        option.initFrom(dialog.CheckBox1);
        QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton, {},
                          dialog.CheckBox1->style()
                              ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, dialog.CheckBox1)
                              .center());
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(plotLayoutSettings().current.gradientVisible, !gradient);
    // Both charts must match the flipped setting: a gradient brush if it was off before, none if
    // it was on.
    for (QChart* chart : {window->Chart1, window->Chart2})
        EXPECT_EQ(chart->backgroundBrush().gradient() != nullptr, !gradient);
    EXPECT_TRUE(messages.texts().empty());
}

namespace {

// The main window over a program folder whose material library holds four damaged files beside
// its sound ones: empty, random bytes, 150 bytes and a (sparse) 200 MB file.
class LibraryDamagedFilesOnDesktop : public testing::Test
{
protected:
    // The form is built first, which makes dataFolders() point into the copy. The damaged files
    // are then in place before the library is first opened.
    LibraryDamagedFilesOnDesktop() : form(environment())
    {
        form.Timer1->setEnabled(false);
        const std::filesystem::path library = dataFolders().MaterialFilesFolder;
        std::ofstream(library / "DAMAGED0", std::ios::binary);
        std::ofstream random(library / "DAMAGED1", std::ios::binary);
        // A fixed seed, so the 3000 bytes are the same in each run.
        QRandomGenerator generator(11);
        for (int i = 0; i < 3000; ++i)
            random.put(char(generator.generate() & 0xFF));
        // Flushes the bytes to disk. The stream would otherwise stay open until the constructor
        // ends.
        random.close();
        std::ofstream(library / "DAMAGED2", std::ios::binary) << std::string(150, 'x');
        std::ofstream(library / "DAMAGED3", std::ios::binary);
        // Grows the empty file to 200 * 1048576 = 209715200 bytes without writing them one by one.
        std::filesystem::resize_file(library / "DAMAGED3", 200u << 20);
        form.resize(1200, 950);
    }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Opens the menu and picks the entry with real clicks. The assertion leaves this helper only,
    // not the calling test, so the caller has to check that the command took effect.
    void clickMenu(QMenu* menu, QAction* entry)
    {
        QMenuBar* bar = form.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }
    // Whether the screen shows the box where it stands: it is not hidden under another window.
    static bool boxShownOnScreen(QMessageBox& box)
    {
        if (!desktop::onXServer())
            return true; // without a window system nothing is stacked
        // Both pictures are brought to the same pixel format, so that equal colours compare as
        // equal values.
        const QImage drawn = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place(box.mapToGlobal(QPoint(0, 0)), box.size());
        const QImage screen =
            box.screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage().convertToFormat(
                QImage::Format_RGB32);
        // A grab of another size, for example one cut off at the screen edge, cannot be compared
        // point by point and counts as not shown.
        if (screen.size() != drawn.size())
            return false;
        int same = 0;
        for (int y = 0; y < drawn.height(); y += 4)
            for (int x = 0; x < drawn.width(); x += 4)
                same += drawn.pixel(x, y) == screen.pixel(x, y);
        // Every fourth pixel in both directions is sampled, so one match stands for 16 pixels, and
        // more than nine tenths must agree. A 400 by 160 box has 4000 samples: 3600 give 57600,
        // which just misses, and 3601 pass.
        return same * 16 > drawn.width() * drawn.height() * 9 / 10;
    }

    // No recording responder stands beside the folder here, so messages come up as real boxes that
    // the test has to find and click.
    ProgramFolderCopy folder;
    TMainForm form;
};

TEST_F(LibraryDamagedFilesOnDesktop, TheLibraryComesUpWithItsSoundFilesAndReportsEachDamagedOneOnceAboveIt)
{
    ASSERT_TRUE(desktop::showActive(form));
    struct Seen
    {
        QString text;
        bool onScreen = false;
        // The number of rows in the library at the moment its box was seen, used to tell whether
        // the list was complete before the message.
        int listed = 0;
    };
    std::vector<Seen> boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&boxes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Skips ticks without a visible message box, and a box already dealt with that has not
        // gone away yet.
        if (box == nullptr || !box->isVisible() || box->property("seen").toBool())
            return;
        // The box stays open until the screen shows it; then OK is clicked.
        if (!QTest::qWaitFor([box] { return boxShownOnScreen(*box); }, 3000))
            boxes.push_back({box->text(), false, 0});
        else
            boxes.push_back({box->text(), true, librarySummaryWindow() ? librarySummaryWindow()->materialCount() : 0});
        // Marked before the click, because the click closes the box and it should not be touched
        // afterwards.
        box->setProperty("seen", true);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // Started before the menu click: a modal box holds up the code that opened it, and only this
    // timer would then close it.
    poll.start(20);

    clickMenu(form.Tools1, form.MaSuList);
    TFrmMSlist* list = librarySummaryWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&boxes] { return !boxes.empty(); }, 10000));
    // Another activation of the library (back from the box) reports nothing again.
    QTest::qWait(500);
    list->activateWindow();
    QTest::qWait(500);
    poll.stop();

    // One box for four damaged files: they are gathered into a single message, and activating the
    // window again adds no other.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].onScreen) << "the message opened under a window";
    // The damaged files have rows of their own, so the four are taken off to count the sound ones.
    const int sound = list->materialCount() - 4;
    EXPECT_GT(sound, 0);
    EXPECT_EQ(boxes[0].listed, list->materialCount()); // every row was listed before the message
    for (const char* name : {"DAMAGED0", "DAMAGED1", "DAMAGED2", "DAMAGED3"})
        EXPECT_EQ(boxes[0].text.count(QString::fromLatin1(name)), 1) << name << " in " << boxes[0].text.toStdString();
    // Rows are counted from 1. Column 1 holds the name, and the damaged files are passed over
    // because only sound ones must show a range in column 5.
    for (int row = 1; row <= list->materialCount(); ++row)
        if (!QString::fromStdString(list->F1Book1.text(row, 1)).startsWith("DAMAGED"))
            EXPECT_FALSE(list->F1Book1.isEmpty(row, 5)) << "row " << row << " lost its range";

    // Exit closes the library.
    ASSERT_TRUE(list->isVisible());
    QTest::mouseClick(list->JvXPB1, Qt::LeftButton, {}, list->JvXPB1->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 5000));
}

} // namespace
