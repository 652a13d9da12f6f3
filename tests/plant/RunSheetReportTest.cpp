// The run sheet summary: its tables from the run sheet's pages, the template choice and check,
// the merged document in the window's Summary tab, plot pictures and chart printing.
#include "plant/RunSheetReport.h"

#include "common/FileIo.h"
#include "plant/TFrmRUNSH.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RtfReader.h"
#include "ui/TemplateReport.h"

#include "RunSheetWindowFixture.h"
#include "support/DocumentTables.h"
#include "support/ReportFieldText.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Pictures of a document in order, with their shown sizes.
std::vector<QSize> pictureSizes(const QTextDocument& document)
{
    std::vector<QSize> sizes;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // A picture in a QTextDocument is a character with an image format, so the search goes
            // through the fragments of each block.
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                sizes.emplace_back(static_cast<int>(f.toImageFormat().width()),
                                   static_cast<int>(f.toImageFormat().height()));
        }
    return sizes;
}

// Works on copies of the shipped templates in the test's own folder. The report writes its output
// beside the templates, and some tests delete or overwrite them.
class RunSheetReportTest : public RunSheetWindowFixture
{
protected:
    RunSheetReportTest()
    {
        // The closing slash is needed, as file names are appended to this string directly.
        m_folders.TemplateFolder = (m_dir.path() / "PRTEM/").string();
        std::filesystem::create_directories(m_folders.TemplateFolder);
        // All templates are copied, because the report stops when any of them is missing, even one
        // it would not use.
        for (const RunSheetTemplate& t : kRunSheetTemplates)
            std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / t.fileName,
                                       std::filesystem::path(m_folders.TemplateFolder) / t.fileName);
        // Aliases outlive a single test, so an older one is dropped before this folder is
        // registered. The destructor clears it again.
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folders.TemplateFolder);
        setDataFolders(m_folders); // with the template folder
        // The list ends at the substrate while the sheet counts from it. Layer 1 is therefore the
        // last A, layer 2 is B, layer 3 is C and layer 4 the first A.
        writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}});
        // The layout sizes of the two charts, wide and normal. The plot tests expect pictures of
        // exactly these sizes.
        m_host.pictureSize = [](bool wide) { return wide ? QSize(610, 350) : QSize(480, 300); };
    }
    ~RunSheetReportTest() override { clearTableAliases(); }

    TFrmRUNSH& open(const std::string& design = "Four", const std::string& machine = "M1")
    {
        return openRunSheet(design, machine);
    }
    // The merged output read back through the RTF reader.
    std::unique_ptr<QTextDocument> output() const
    {
        auto document = std::make_unique<QTextDocument>();
        QString error;
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(
            readRtf(readFileBytes(m_folders.TemplateFolder + kRunSheetReportOutput), *document, &error))
            << error.toStdString();
        return document;
    }
    QString templatePath(const char* name) const
    {
        return QString::fromStdString(m_folders.TemplateFolder) + name;
    }
};

} // namespace

TEST(RunSheetReportTemplates, ChosenByOpticalMonitoringAndCoDeposition)
{
    struct Case
    {
        bool om, second, third;
        const char* name;
    };
    // With optical monitoring the templates are 013, 019 and 021, without it 014, 020 and 022.
    // Each pair stands for one, two or three materials, and a third is tried only together with a
    // second.
    for (const Case& c : {Case{true, false, false, "RSTEM013.rtf"}, Case{false, false, false, "RSTEM014.rtf"},
                          Case{true, true, false, "RSTEM019.rtf"}, Case{false, true, false, "RSTEM020.rtf"},
                          Case{true, true, true, "RSTEM021.rtf"}, Case{false, true, true, "RSTEM022.rtf"}})
        EXPECT_EQ(runSheetReportTemplateName(c.om, c.second, c.third), c.name);
}

TEST_F(RunSheetReportTest, OpticalMonitoringTablesTakeTheFormatsOfTheirCells)
{
    RunSheetModel m = built("Four");
    // Sheet rows count from 1 and report records from 0, so what is set in row 2 is read back from
    // record 1.
    m.F1Book1.setNumber(2, BasicCol::MonitorWavelength, 550);
    m.F1Book1.setNumber(2, BasicCol::Qwot, 1.23456);
    m.F1Book3.setNumber(2, 6, 12.345);
    m.F1Book6.setNumber(1, SourceCol::Gas1Mbar, 0.0005);
    // The design name, the three TSC times and three shifts. TSC2 takes the second time, giving
    // "10 sec", and PShift the last shift, -2.5.
    RunSheetReportHeader header{"Four", {"5", "10", "15"}, {"10.0", "5.0", "-2.5"}};
    const RunSheetReportTables t = runSheetReportTables(m, header);

    ASSERT_EQ(t.rsData1.records.size(), 1u);
    EXPECT_EQ(reportFieldText(t.rsData1, 0, "RS_name"), "Four");
    EXPECT_EQ(reportFieldText(t.rsData1, 0, "MAC_name"), "M1");
    EXPECT_EQ(reportFieldText(t.rsData1, 0, "DES_name"), "Four");
    EXPECT_EQ(reportFieldText(t.rsData1, 0, "TSC2"), "TSC [%] 10 sec");
    EXPECT_EQ(reportFieldText(t.rsData1, 0, "PShift"), "-2.5");

    ASSERT_EQ(t.rsData2.records.size(), 4u);
    EXPECT_EQ(reportFieldText(t.rsData2, 1, "Layer"), "2");
    EXPECT_EQ(reportFieldText(t.rsData2, 1, "Material"), "B");
    // Each field has its own number of decimals: 550 becomes 550.0, 1.23456 becomes 1.2346, 12.345
    // becomes 12.35 and a gain of 1 shows five decimals.
    EXPECT_EQ(reportFieldText(t.rsData2, 1, "Filter"), "550.0");
    EXPECT_EQ(reportFieldText(t.rsData2, 1, "QWOT"), "1.2346");
    EXPECT_EQ(reportFieldText(t.rsData2, 1, "LMin"), "12.35");
    EXPECT_EQ(reportFieldText(t.rsData2, 1, "Gain"), "1.00000");
    // A layer without monitor wavelength: an empty Filter, not "0.0".
    EXPECT_EQ(reportFieldText(t.rsData2, 0, "Filter"), "");
    EXPECT_EQ(reportFieldText(t.rsData2, 0, "LMax"), "");
    // Small pressures appear in exponent form, 0.0005 as 5.0E-4.
    EXPECT_EQ(reportFieldText(t.rsData2, 0, "Gas1mbar"), "5.0E-4");
    // The expected text comes from the same formatter, so this checks where the value is taken
    // from: F1Book1 here, but F1Book6 for a crystal-only sheet.
    EXPECT_EQ(
        reportFieldText(t.rsData2, 0, "XtalTh"),
        formatReportValue(ReportField::bcd("x", 9, 5), m.F1Book1.number(1, BasicCol::CrystalThickness)));
    EXPECT_EQ(reportFieldText(t.rsData2, 0, "Source"), "Gun A");
    EXPECT_EQ(reportFieldText(t.rsData2, 0, "Gas1sccm"), "12.3");
    // No layer has a second material, so the co-deposition table has no records at all.
    EXPECT_TRUE(t.rsData3.records.empty());
}

TEST_F(RunSheetReportTest, CrystalOnlyRunSheetHasNoOpticalFieldsAndGainZero)
{
    const RunSheetModel m = built("Four", "M2");
    const RunSheetReportTables t =
        runSheetReportTables(m, {"Four", {"5", "10", "15"}, {"0.0", "0.0", "0.0"}});
    ASSERT_EQ(t.rsData2.records.size(), 4u);
    // Record 2 is layer 3. The optical fields must be empty text, not a formatted zero.
    for (const char* field : {"OpChip", "Filter", "QWOT", "SStart", "SEnd", "Cycles", "LMin", "LMax", "Relat",
                              "Cutoff", "TSV", "TSC1", "TSC2", "TSC3"})
        EXPECT_EQ(reportFieldText(t.rsData2, 2, field), "") << field;
    // Gain is the exception and is shown as a zero.
    EXPECT_EQ(reportFieldText(t.rsData2, 2, "Gain"), "0.00000");
    EXPECT_EQ(reportFieldText(t.rsData2, 2, "Material"), m.F1Book5.text(3, 1));
    EXPECT_EQ(
        reportFieldText(t.rsData2, 2, "XtalTh"),
        formatReportValue(ReportField::bcd("x", 9, 5), m.F1Book6.number(3, SourceCol::CrystalThickness)));
}

TEST_F(RunSheetReportTest, SecondMaterialWithoutThirdLeavesThe3MFieldsEmpty)
{
    // CO names B as its second material and leaves the third empty. Building the run sheet turns
    // this into CoDep2Used without CoDep3Used.
    writeMonitorMaterial("CO", {"B", "", "Th Xtal", "CO"}, {0, 0, 0, 0}, 4, 1.0f, 0.0f, 0.0f, 0.0f);
    writeDesign("CoDep", {{"CO", 100.0}, {"A", 50.0}});
    const RunSheetModel m = built("CoDep");
    ASSERT_TRUE(m.CoDep2Used);
    ASSERT_FALSE(m.CoDep3Used);
    const RunSheetReportTables t =
        runSheetReportTables(m, {"CoDep", {"5", "10", "15"}, {"0.0", "0.0", "0.0"}});
    // The table has a record for each layer as soon as one layer is co-deposited; the plain layer
    // A keeps its fields empty.
    ASSERT_EQ(t.rsData3.records.size(), 2u);
    // Layer 1 (next to the substrate) is A, layer 2 the co-deposited CO.
    EXPECT_EQ(reportFieldText(t.rsData3, 1, "2Mat"), "B");
    EXPECT_EQ(reportFieldText(t.rsData3, 1, "2MDepR"), "1.2");
    EXPECT_EQ(reportFieldText(t.rsData3, 1, "2MSource"), "Gun B");
    EXPECT_EQ(reportFieldText(t.rsData3, 0, "2MDepR"), "");
    for (const char* field :
         {"3Mat", "3MDepR", "3MSource", "3MNoCruc", "3MCruc", "3MXtal", "3MXtalCh", "3MSweep"})
        EXPECT_EQ(reportFieldText(t.rsData3, 1, field), "") << field;
}

TEST_F(RunSheetReportTest, EveryTemplateMustExistWhicheverIsUsed)
{
    TFrmRUNSH& w = open(); // optical monitoring: would use RSTEM013
    // A marker text: if it is still there at the end, the failed clicks have not touched the
    // editor.
    w.RichViewEdit1->setPlainText("kept");
    RecordingMessageResponder messages;
    // This run sheet has no use for RSTEM022, yet its absence alone must stop the report.
    ASSERT_TRUE(QFile::remove(templatePath("RSTEM022.rtf")));
    EXPECT_FALSE(w.JvXPB17Click());
    // Now two templates are missing. The click still gives one message, and it is about RSTEM013,
    // so the check ends at the first missing file.
    ASSERT_TRUE(QFile::remove(templatePath("RSTEM013.rtf")));
    EXPECT_FALSE(w.JvXPB17Click());
    ASSERT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(messages.texts()[0],
              "Some of the Input files are not found!. ERROR CODE = Err0044. Please contact "
              "the customer support at Ulmar Vurazo.");
    EXPECT_TRUE(messages.texts()[1].contains("ERROR CODE = Err0039."));
    EXPECT_EQ(w.RichViewEdit1->toPlainText(), "kept");
    // The tables would be written only after the template check, so none may exist.
    EXPECT_FALSE(probeTable(kPrintTablesAlias, "RSdata1")); // stopped before any table
    EXPECT_FALSE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabSheet6)));
}

TEST_F(RunSheetReportTest, ReportOfACrystalOnlyRunSheetMergesFromItsTemplate)
{
    TFrmRUNSH& w = open("Four", "M2");
    // The Summary tab is its only tab: the report is reachable from there.
    EXPECT_TRUE(w.JvXPB17->isEnabled());
    RecordingMessageResponder messages;
    ASSERT_TRUE(w.JvXPB17Click());
    // The click returns before the report has been read into the editor, so the content may be
    // looked at only after this wait.
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    EXPECT_TRUE(messages.texts().empty());
    const QStringList rows = documentTableRows(*w.RichViewEdit1->document());
    // Crystal Sensor Setup then Source Setup, four layers each, no optical tables.
    EXPECT_TRUE(rows.contains("Run Sheet|Four"));
    EXPECT_TRUE(rows.contains("Machine Configuration|M2"));
    // Layer 1 starts one row in each of the two tables, which gives two matches.
    EXPECT_TRUE(rows.filter(QRegularExpression("^1\\|A\\|")).size() == 2) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.filter("QWOT").isEmpty());
    EXPECT_TRUE(w.RichViewEdit1->toPlainText().contains("Source Setup"));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet6);
}

TEST_F(RunSheetReportTest, MergedSummaryHoldsTheValuesAndOnlyTheLatestReport)
{
    writeMonitorMaterial("CO", {"B", "", "Th Xtal", "CO"}, {0, 0, 0, 0}, 4, 1.0f, 0.0f, 0.0f, 0.0f);
    writeDesign("CoDep", {{"CO", 100.0}, {"A", 50.0}});
    TFrmRUNSH& w = open("CoDep");
    // Layer 1 is A and layer 2 is CO, so the wavelength must turn up in a row of A and the
    // pressure in a row of CO.
    w.m.F1Book1.setNumber(1, BasicCol::MonitorWavelength, 550);
    w.m.F1Book6.setNumber(2, SourceCol::Gas1Mbar, 0.0005);
    RecordingMessageResponder messages;
    // The result is kept and checked after the messages, so that a failure shows the text of the
    // message first.
    const bool built = w.JvXPB17Click();
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    ASSERT_TRUE(messages.texts().empty()) << messages.texts()[0].toStdString();
    ASSERT_TRUE(built);
    EXPECT_TRUE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabSheet6)));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet6);

    // RSTEM019: the tables read back from the output file, fields beginning with a digit included.
    const QStringList rows = documentTableRows(*output());
    const QString all = rows.join('\n');
    EXPECT_TRUE(rows.contains("Design|CoDep")) << all.toStdString();
    EXPECT_TRUE(all.contains("TSC [%] 5 sec")) << all.toStdString();
    EXPECT_FALSE(rows.filter(QRegularExpression("^1\\|A\\|.*\\|550\\.0\\|")).isEmpty()) << all.toStdString();
    EXPECT_FALSE(rows.filter(QRegularExpression("^2\\|CO\\|.*\\|5\\.0E-4\\|")).isEmpty())
        << all.toStdString();
    // This row comes from the co-deposition table, whose field names such as 2Mat and 2MDepR begin
    // with a digit.
    EXPECT_FALSE(rows.filter(QRegularExpression("^2\\|CO\\|B\\|1\\.2\\|Gun B\\|")).isEmpty())
        << all.toStdString();
    // Markers left in the text would mean that a field was not replaced.
    EXPECT_FALSE(all.contains("{{"));
    // The editor must show the same rows as the file on disk.
    EXPECT_EQ(documentTableRows(*w.RichViewEdit1->document()), rows);

    // A second build after a change shows only the new report.
    w.m.F1Book1.setNumber(1, BasicCol::MonitorWavelength, 600);
    ASSERT_TRUE(w.JvXPB17Click());
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    const QString again = documentTableRows(*w.RichViewEdit1->document()).join('\n');
    EXPECT_TRUE(again.contains("|600.0|"));
    EXPECT_FALSE(again.contains("|550.0|"));
    // The heading occurs once: a new report replaces the old one and is not added below it.
    EXPECT_EQ(w.RichViewEdit1->toPlainText().count("Run Sheet Summary"), 1);

    // Saves a picture of the window when the variable is set. It checks nothing.
    if (const char* shot = std::getenv("SV_RUNSHEET_SUMMARY_SCREENSHOT")) {
        w.showMaximized();
        m_window.show();
        QApplication::processEvents();
        m_window.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(RunSheetReportTest, FailedMergeIsShownAndLeavesTheEditorAndNoOldOutput)
{
    TFrmRUNSH& w = open();
    // A good report comes first, so that an old output file exists which the failed merge has to
    // remove.
    ASSERT_TRUE(w.JvXPB17Click());
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    QFile broken(templatePath("RSTEM013.rtf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Backslashes keep the braces as text in RTF, so the template reads {{RSdata2.Nothing}}, a
    // field the table does not have.
    broken.write("{\\rtf1 \\{\\{RSdata2.Nothing\\}\\}\\par}");
    broken.close();
    w.RichViewEdit1->setPlainText("kept");
    RecordingMessageResponder messages;
    // True means only that the merge was started; its failure is reported later, during the wait.
    EXPECT_TRUE(w.JvXPB17Click()); // the merge fails off the window's thread
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("RSdata2.Nothing"));
    EXPECT_EQ(w.RichViewEdit1->toPlainText(), "kept");
    // The output of the first report must be gone, or it could be taken for the result of this
    // one.
    EXPECT_FALSE(QFile::exists(templatePath(kRunSheetReportOutput)));

    clearTableAliases(); // no report database
    // Without the alias the tables cannot be written, so this click fails at once and returns
    // false.
    EXPECT_FALSE(w.JvXPB17Click());
    EXPECT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(w.RichViewEdit1->toPlainText(), "kept");
}

// The summary from a template holding two 8000 x 8000 pictures, by a click on "Copy All Tables to
// Summary": merged and read off the window's thread, so no timer of the window waits more than
// 100 ms of the window thread's time; the Summary tab then shows the report whole.
TEST_F(RunSheetReportTest, ASummaryWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    const std::string large = rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par ";
    // The pictures go after the normal content of the copied template, so the report's tables are
    // still merged.
    ASSERT_TRUE(addToRtfFileEnd(templatePath("RSTEM013.rtf").toStdString(), large + large));
    TFrmRUNSH& w = open();
    RecordingMessageResponder messages;
    w.showMaximized();
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // Starting on another tab makes the change to the Summary tab a usable sign that the report
    // has arrived.
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    // A mouse click needs a widget, so the tool bar's button for the action is used.
    QWidget* copyAll = w.ToolBar2->widgetForAction(w.JvXPB17);
    ASSERT_TRUE(copyAll != nullptr && copyAll->isVisible() && copyAll->isEnabled());
    // Events left over from showing the window are handled first, so that they do not count in the
    // measured time.
    QCoreApplication::processEvents();

    // The wait ends when the Summary tab is in front and reading has finished, or when a message
    // appears. A failed merge thus ends it too and is reported below.
    const double longestMs = longestTimerGapMs([&] { QTest::mouseClick(copyAll, Qt::LeftButton); },
                                               [&] {
                                                   return (w.PageControl1->currentWidget() == w.TabSheet6 &&
                                                           !RichTextActions::readingInto(*w.RichViewEdit1)) ||
                                                          !messages.texts().empty();
                                               });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet6);
    EXPECT_TRUE(documentTableRows(*w.RichViewEdit1->document()).contains("Run Sheet|Four"));
    // Each picture stands in the raw text as one object replacement character, so two are
    // expected.
    EXPECT_EQ(w.RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 2);
    EXPECT_FALSE(w.RichViewEdit1->isReadOnly());
}

TEST_F(RunSheetReportTest, AppendPlotTakesTheChartOfTheTabAtItsLayoutSize)
{
    TFrmRUNSH& w = open();
    std::vector<std::pair<bool, QSize>> asked;
    // Stands in for the drawing of the charts and notes what was asked for. The colours tell the
    // wide chart from the other.
    w.chartPictureSource = [&asked](bool wide, QSize size) {
        asked.emplace_back(wide, size);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(wide ? Qt::blue : Qt::red);
        return picture;
    };
    ASSERT_TRUE(w.JvXPB17Click());
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    // Kept to prove later that the plot was added behind the report and not put in its place.
    const QString report = w.RichViewEdit1->toPlainText();

    // Another tab: only the switch to the Summary tab.
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    w.JvXPB9Click();
    // This tab has no chart, so no picture may be requested.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet6);

    w.PageControl1->setCurrentWidget(w.TabSheet2);
    EXPECT_TRUE(w.JvXPB9->isEnabled());
    w.JvXPB9Click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].first);
    EXPECT_EQ(asked[0].second, QSize(610, 350));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet6);
    EXPECT_TRUE(QFile::exists(templatePath("PlotIm.png")));
    EXPECT_EQ(QImage(templatePath("PlotIm.png")).size(), QSize(610, 350));
    // After the report's content: the document starts as before and ends with the picture.
    EXPECT_TRUE(w.RichViewEdit1->toPlainText().startsWith(report.left(report.size() - 1)));
    const QTextBlock last = w.RichViewEdit1->document()->lastBlock();
    ASSERT_TRUE(last.begin() != last.end());
    QTextBlock::iterator it = last.begin();
    QTextCharFormat lastFormat;
    // The loop leaves the format of the last fragment, which has to be the picture if nothing
    // follows it.
    for (; !it.atEnd(); ++it)
        lastFormat = it.fragment().charFormat();
    ASSERT_TRUE(lastFormat.isImageFormat());
    EXPECT_EQ(pictureSizes(*w.RichViewEdit1->document()), (std::vector<QSize>{QSize(610, 350)}));

    w.PageControl1->setCurrentWidget(w.TabSheet1);
    w.JvXPB9Click();
    // The second plot goes after the first, so the sizes appear in the order of the clicks.
    EXPECT_EQ(pictureSizes(*w.RichViewEdit1->document()),
              (std::vector<QSize>{QSize(610, 350), QSize(480, 300)}));

    // Without a stand-in the window draws its own Wide Plot chart.
    w.chartPictureSource = nullptr;
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    w.JvXPB9Click();
    EXPECT_EQ(pictureSizes(*w.RichViewEdit1->document()).back(), QSize(610, 350));
    // The click before left a 480 x 300 picture in this file, so the wide size proves that it was
    // written anew.
    EXPECT_EQ(QImage(templatePath("PlotIm.png")).size(), QSize(610, 350));

    if (const char* shot = std::getenv("SV_RUNSHEET_PLOT_SCREENSHOT")) {
        // A plotted run sheet: every layer on chip W1 at 600 nm; both charts appended.
        w.JvEdit3->setValue(600.0);
        w.JvXPButton1Click();
        w.view(1)->model()->enterText(1, BasicCol::MonitorChip, QStringLiteral("W1"));
        w.PageControl1->setCurrentWidget(w.TabSheet1);
        w.JvXPB4Click();
        w.JvXPB9Click();
        w.PageControl1->setCurrentWidget(w.TabSheet2);
        w.JvXPB9Click();
        w.showMaximized();
        m_window.show();
        QApplication::processEvents();
        m_window.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(RunSheetReportTest, ChartPreviewPrintsThePictureThroughTheHiddenEditor)
{
    TFrmRUNSH& w = open();
    w.chartPictureSource = [](bool, QSize size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::green);
        return picture;
    };
    w.RichViewEdit1->setPlainText("summary");
    QTextEdit* bound = nullptr;
    std::vector<QSize> printed;
    // The preview is modal and holds the click until it is closed. The timer is therefore set
    // beforehand and fires inside the dialog's event loop, where it notes the editor in use and
    // its pictures and then closes the dialog.
    QTimer::singleShot(0, [&] {
        bound = RichTextActions::instance().editor();
        if (bound)
            printed = pictureSizes(*bound->document());
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    w.JvXPB21Click(); // Wide Plot preview
    EXPECT_EQ(bound, w.RichViewEdit2);
    EXPECT_EQ(printed, (std::vector<QSize>{QSize(610, 350)}));
    // The mask leaves out vertical alignment flags, which may be set along with the horizontal
    // ones.
    EXPECT_EQ(w.RichViewEdit2->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    EXPECT_EQ(w.RichViewEdit1->toPlainText(), "summary");
    // The shared actions must be bound to the summary editor again, or later commands would act on
    // the hidden one.
    EXPECT_EQ(RichTextActions::instance().editor(), w.RichViewEdit1);
}

TEST_F(RunSheetReportTest, SummaryToolsFollowTheTabAndDeleteCutsTheSummary)
{
    TFrmRUNSH& w = open();
    MainMenuItems menus;
    // New actions are visible and enabled by default, so whatever is found hidden or disabled
    // below was changed by the window's rules.
    QAction pageSetup, preview, print;
    menus.PageSetup = &pageSetup;
    menus.PrintPreview = &preview;
    menus.Print1 = &print;
    // What a report in front had shown: its rich-text menus, Save Report As and Export.
    QMenu editR, fontR, paraR, formatR, insertR, tableR, analysis;
    QAction saveReportAs, exportItem, copyDesign;
    menus.Edit_R = &editR;
    menus.Font_R = &fontR;
    menus.Para_R = &paraR;
    menus.Format_R = &formatR;
    menus.Insert_R = &insertR;
    menus.Table_R = &tableR;
    menus.Analysis_P = &analysis;
    menus.SaveReportAs = &saveReportAs;
    menus.Export1 = &exportItem;
    menus.CopyDesFS_ = &copyDesign;
    w.applyMainMenuRules(menus);
    for (QMenu* menu : menus.richTextMenus())
        EXPECT_FALSE(menu->menuAction()->isVisible()) << menu->title().toStdString();
    EXPECT_FALSE(analysis.menuAction()->isVisible());
    EXPECT_FALSE(saveReportAs.isVisible());
    EXPECT_FALSE(exportItem.isVisible());
    EXPECT_FALSE(copyDesign.isEnabled());
    EXPECT_FALSE(w.ToolButton2->isEnabled()); // no summary yet: nothing to print
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(print.isVisible());
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    EXPECT_TRUE(w.JvXPB17->isEnabled());
    // There is neither a chart on this tab nor a summary yet, so appending a plot is not offered.
    EXPECT_FALSE(w.JvXPB9->isEnabled());
    ASSERT_TRUE(w.JvXPB17Click());
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    for (QAction* a :
         {w.ToolButton1, w.ToolButton2, w.ToolButton3, w.ToolButton16, w.ToolButton17, w.ToolButton30})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The report has brought the Summary tab to the front, and copying the tables is not offered
    // there.
    EXPECT_FALSE(w.JvXPB17->isEnabled());
    // The rules are applied again by hand, as these menus belong to the test and do not follow the
    // window.
    w.applyMainMenuRules(menus);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(print.isVisible());
    EXPECT_TRUE(pageSetup.isVisible());

    // The save dialog offers RTF only and writes RTF.
    QString filters;
    const QString target = QString::fromStdString((m_dir.path() / "saved").string());
    // Takes the place of the save dialog. It refers to local variables, so it must be reset before
    // the test ends.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString& title, const QString&, const QString& f,
                                          QString*) {
        filters = f;
        EXPECT_EQ(title, "Save Run Sheet Summary As");
        return target;
    };
    w.ToolButton1Click();
    ASSERT_TRUE(waitUntilReadIn(*w.RichViewEdit1));
    RichTextActions::chooseSaveFile = nullptr;
    // Qt separates file filters with ";;", so its absence means that a single one is offered.
    EXPECT_FALSE(filters.contains(";;"));
    // The chosen name has no extension; saving adds .rtf.
    EXPECT_TRUE(QFile::exists(target + ".rtf"));

    const QString summary = w.RichViewEdit1->toPlainText();
    // The text goes to the clipboard and leaves the editor empty. With no summary left, its tab is
    // hidden, the first tab comes forward and the button is disabled.
    w.ToolButton16Click();
    EXPECT_TRUE(w.RichViewEdit1->toPlainText().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), summary);
    EXPECT_FALSE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabSheet6)));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
    EXPECT_FALSE(w.ToolButton16->isEnabled());
}

TEST_F(RunSheetReportTest, EveryShippedTemplateMergesTheReportTables)
{
    // CO has both a second and a third material here, so all three tables have records and the
    // fields of every template can be filled.
    writeMonitorMaterial("CO", {"B", "C", "Th Xtal", "CO"}, {0, 0, 0, 0}, 4, 1.0f, 0.0f, 0.0f, 0.0f);
    writeDesign("CoDep", {{"CO", 100.0}});
    const RunSheetModel m = built("CoDep");
    ASSERT_TRUE(m.CoDep3Used);
    // The tables are written once and read by each merge in turn.
    writeRunSheetReportTables(runSheetReportTables(m, {"CoDep", {"5", "10", "15"}, {"0.0", "0.0", "0.0"}}));
    for (const RunSheetTemplate& t : kRunSheetTemplates) {
        SCOPED_TRACE(t.fileName);
        // Merges directly, without a window. Each round writes the same output file, which
        // output() reads before the next round replaces it.
        const TemplateMergeResult merged =
            TemplateReport(templatePath(t.fileName), templatePath(kRunSheetReportOutput))
                .execute(t.errorCode);
        ASSERT_TRUE(merged.ok()) << merged.message.toStdString();
        const QString text = documentTableRows(*output()).join('\n');
        EXPECT_FALSE(text.contains("{{"));
        EXPECT_TRUE(text.contains("1|CO|"));
    }
}
