// The machine configuration report: its tables from the manager's model, and the manager building,
// showing and printing it.
#include "plant/MachineConfigReport.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "plant/TFrmMAC.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RtfReader.h"

#include "support/ProgramFolderCopy.h"
#include "support/DocumentTables.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"
#include "support/ReportFieldText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

MachineReportInput twoSources(bool opticalMonitor)
{
    // The named rows are followed by an empty one, as in a grid with a free last line, so the
    // tables must stop at two sources and one chip. The optical monitor is given twice, as the
    // model's flag and as the Yes/No text, and both follow the argument.
    MachineReportInput in;
    in.model.opticalMonitor = opticalMonitor;
    in.model.medium = "AIR";
    in.model.polarization = 2;
    in.model.sources = {{"Gun 1", "SiO2", 0xFF, 1.1, 0.9}, {"Gun 2", "HfO2", 0xFF00, 1.0, 1.25}, {}};
    in.model.chips = {{"W1", "BK7", "Polish/Ground", "Reflection"}, {}};
    in.caption = "BOX";
    in.opticalMonitorText = opticalMonitor ? "Yes" : "No";
    in.angleText = "10.0";
    in.monochromatorMinText = "400.0";
    in.monochromatorMaxText = "900.0";
    return in;
}

} // namespace

TEST(MachineReportTables, OpticalMonitorConfiguration)
{
    const MachineReportTables t = machineReportTables(twoSources(true));
    // Asserted, not expected, because the lines after it index into the records.
    ASSERT_EQ(t.mach1.records.size(), 1u);
    EXPECT_EQ(reportFieldText(t.mach1, 0, "Mach"), "BOX");
    EXPECT_EQ(reportFieldText(t.mach1, 0, "OptMon"), "Yes");
    EXPECT_EQ(reportFieldText(t.mach1, 0, "AOI"), "10.0");
    // The model holds polarization as a number; 2 must come out as this text.
    EXPECT_EQ(reportFieldText(t.mach1, 0, "Polar"), "P - Polarized");
    // One field joins the two range texts of the input, 400.0 and 900.0.
    EXPECT_EQ(reportFieldText(t.mach1, 0, "MonRng"), "400.0 to 900.0");
    ASSERT_EQ(t.mach2.records.size(), 2u);
    // Records are indexed from 0 but numbered from 1, so record 1 carries "2".
    EXPECT_EQ(reportFieldText(t.mach2, 1, "No"), "2");
    EXPECT_EQ(reportFieldText(t.mach2, 1, "Material"), "HfO2");
    // Factors are written with five decimals, so 1.0 reads "1.00000" and 1.25 reads "1.25000".
    EXPECT_EQ(reportFieldText(t.mach2, 1, "XtalF"), "1.00000");
    EXPECT_EQ(reportFieldText(t.mach2, 1, "OpMoF"), "1.25000");
    ASSERT_EQ(t.mach3.records.size(), 1u);
    EXPECT_EQ(reportFieldText(t.mach3, 0, "Fab"), "Polish/Ground");
    EXPECT_EQ(reportFieldText(t.mach3, 0, "RT"), "Reflection");
}

TEST(MachineReportTables, RowsEndAtTheFirstEmptyNameAndEmptyGridsGiveNumberOne)
{
    MachineReportInput in = twoSources(true);
    // The third row has a material but no name and so ends the list: Gun 4 behind it is not
    // reported although it is complete, and two records remain.
    in.model.sources = {{"Gun 1", "SiO2", 0xFF, 1.1, 0.9},
                        {"Gun 2", "HfO2", 0xFF, 1.0, 1.0},
                        {"", "TiO2", 0xFF, 1.0, 1.0},
                        {"Gun 4", "Ta2O5", 0xFF, 1.0, 1.0}};
    EXPECT_EQ(machineReportTables(in).mach2.records.size(), 2u);

    // With no named row the tables still hold one record, numbered 1 with its other fields empty,
    // so the report shows a blank line instead of losing the table.
    in.model.sources = {{}};
    in.model.chips = {{}};
    const MachineReportTables t = machineReportTables(in);
    ASSERT_EQ(t.mach2.records.size(), 1u);
    EXPECT_EQ(reportFieldText(t.mach2, 0, "No"), "1");
    EXPECT_EQ(reportFieldText(t.mach2, 0, "Source"), "");
    EXPECT_EQ(reportFieldText(t.mach2, 0, "XtalF"), "");
    ASSERT_EQ(t.mach3.records.size(), 1u);
    EXPECT_EQ(reportFieldText(t.mach3, 0, "No"), "1");
    EXPECT_EQ(reportFieldText(t.mach3, 0, "OptChip"), "");
}

TEST(MachineReportTables, WithoutOpticalMonitorNoChipsNorOpticalFactors)
{
    const MachineReportTables t = machineReportTables(twoSources(false));
    EXPECT_EQ(reportFieldText(t.mach1, 0, "Mach"), "BOX");
    EXPECT_EQ(reportFieldText(t.mach1, 0, "IncMed"), "");
    ASSERT_EQ(t.mach2.records.size(), 2u);
    EXPECT_EQ(reportFieldText(t.mach2, 0, "XtalF"), "1.10000");
    EXPECT_EQ(reportFieldText(t.mach2, 0, "OpMoF"), "");
    // No record at all, unlike the numbered blank one that an empty chip grid gives when the
    // optical monitor is on.
    EXPECT_TRUE(t.mach3.records.empty());
}

namespace {

// A manager over a private copy of the program folder with its shipped templates.
class MachineReportWindowTest : public testing::Test
{
protected:
    MachineReportWindowTest()
    {
        // Kept so that the destructor can put back the folders the process had before this test.
        m_previous = dataFolders();
        setDataFolders(deriveDataFolders(m_program.root().toStdString()));
        m_folders = dataFolders();
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folders.DBaseFolder);
        // Created after folders and alias are set, so the window finds the private copy in place
        // from its first call on.
        window = std::make_unique<TFrmMAC>();
        window->ToolButton31Click();
        window->JvEdit1->setText("BOX");
        // Entries go by row and column, both from 1. The values return in the report as the row
        // "1|Gun 1|SiO2|1.10000|0.95000".
        window->sourcesSheet.setEntry(1, 1, "Gun 1");
        window->sourcesSheet.setEntry(1, 2, "SiO2");
        window->sourcesSheet.setEntry(1, 4, "1.1");
        window->sourcesSheet.setEntry(1, 5, "0.95");
        window->chipsSheet.setEntry(1, 1, "W1");
        window->chipsSheet.setEntry(1, 2, "BK7");
        window->chipsSheet.setEntry(1, 3, "Polish/Polish");
        window->chipsSheet.setEntry(1, 4, "Transmission");
        window->ToolButton20Click(); // saved: the caption reads BOX
    }
    ~MachineReportWindowTest() override
    {
        // The window goes first, while the folders and aliases it was working with are still set;
        // member destruction alone would come after both resets.
        window.reset();
        clearTableAliases();
        setDataFolders(m_previous);
    }
    QString path(const char* name) const { return QString::fromStdString(m_folders.TemplateFolder) + name; }
    // Reads the report file from disk, for comparison with what the editor shows. The check inside
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value, so a failed read still hands back a document.
    std::unique_ptr<QTextDocument> output() const
    {
        auto document = std::make_unique<QTextDocument>();
        EXPECT_TRUE(
            readRtf(readFileBytes(m_folders.TemplateFolder + kMachineReportOutput), *document, nullptr));
        return document;
    }

    // Declared first and so destroyed last: the folder copy outlives the window.
    ProgramFolderCopy m_program;
    DataFolders m_previous, m_folders;
    // Stands before window so that it exists while the constructor body works the window; messages
    // from that setup are recorded too, which is why the tests clear it first.
    RecordingMessageResponder responder;
    std::unique_ptr<TFrmMAC> window;
};

} // namespace

TEST_F(MachineReportWindowTest, SummaryButtonShowsTheReportOfTheShownConfiguration)
{
    responder.clear();
    window->JvXPB1Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    ASSERT_TRUE(responder.texts().empty()) << responder.texts().front().toStdString();
    EXPECT_EQ(window->PageControl1->currentWidget(), window->TabSheet6);
    const QStringList rows = documentTableRows(*window->RichViewEdit1->document());
    // The editor must show the same table rows as the file written, so the row checks that follow
    // hold for both.
    EXPECT_EQ(rows, documentTableRows(*output()));
    // documentTableRows gives a table row as one string with its cells joined by "|".
    EXPECT_TRUE(rows.contains("Machine Configuration|BOX")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("Monochromator Range [nm]|400.0 to 900.0"));
    EXPECT_TRUE(rows.contains("1|Gun 1|SiO2|1.10000|0.95000"));
    EXPECT_TRUE(rows.contains("1|W1|BK7|Polish/Polish|Transmission"));

    // Unsaved edits are reported; a second build shows only the new report.
    window->sourcesSheet.setEntry(1, 4, "1.2");
    window->JvXPB1Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    const QStringList again = documentTableRows(*window->RichViewEdit1->document());
    EXPECT_TRUE(again.contains("1|Gun 1|SiO2|1.20000|0.95000"));
    // A single row with Gun 1 proves that the second report replaced the first instead of being
    // added after it.
    EXPECT_EQ(again.filter("Gun 1").size(), 1);

    // Without the optical monitor: no chips, no optical factors.
    window->CheckBox2->setChecked(false);
    // Called by hand because setChecked() does not emit Qt's clicked signal.
    window->CheckBox2Click();
    window->JvXPB1Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    const QStringList crystal = documentTableRows(*window->RichViewEdit1->document());
    // Four cells instead of five: the column of optical factors is gone, not just blank.
    EXPECT_TRUE(crystal.contains("1|Gun 1|SiO2|1.20000"));
    EXPECT_TRUE(crystal.filter("W1").isEmpty());

    // Runs only when the environment variable names a file; the optical monitor is switched back
    // on so that the picture shows the full report.
    if (const char* shot = std::getenv("SV_MACHINE_REPORT_SCREENSHOT")) {
        window->CheckBox2->setChecked(true);
        window->CheckBox2Click();
        window->JvXPB1Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
        window->resize(760, 700);
        window->show();
        QApplication::processEvents();
        window->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(MachineReportWindowTest, BothTemplatesMustExistAndAFailureLeavesTheEditor)
{
    window->RichViewEdit1->setPlainText("kept");
    responder.clear();
    ASSERT_TRUE(QFile::remove(path("MATEM016.rtf")));
    // This configuration needs MATEM015, which is still there, yet the click is refused with
    // Err0046 because the other template is gone.
    window->JvXPB1Click(); // would use MATEM015
    ASSERT_TRUE(QFile::remove(path("MATEM015.rtf")));
    // Now both are missing and the message is Err0045, so MATEM015 is looked for first and a click
    // gives one message, not one per file.
    window->JvXPB1Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    ASSERT_EQ(responder.texts().size(), 2u);
    EXPECT_EQ(responder.texts()[0],
              "Some of the Input files are not found!. ERROR CODE = Err0046. Please contact "
              "the customer support at Ulmar Vurazo.");
    EXPECT_TRUE(responder.texts()[1].contains("ERROR CODE = Err0045."));
    EXPECT_EQ(window->RichViewEdit1->toPlainText(), "kept");
    // A refused report must not bring its tab to the front either.
    EXPECT_NE(window->PageControl1->currentWidget(), window->TabSheet6);
}

TEST_F(MachineReportWindowTest, PrintFromAnotherTabBuildsTheReportFirst)
{
    responder.clear();
    QTextEdit* printed = nullptr;
    QString text;
    // The second callback reads the editor while the dialog is open, which shows that the report
    // was complete before printing began.
    ASSERT_TRUE(closeTheDialogItOpens([&] { window->ToolButton2Click(); }, // Print Preview on the Sources tab
                                      [&] {
                                          printed = RichTextActions::instance().editor();
                                          text = printed ? printed->toPlainText() : QString();
                                      }));
    EXPECT_TRUE(responder.texts().empty());
    EXPECT_EQ(printed, window->RichViewEdit1);
    EXPECT_TRUE(text.contains("Stratavue - Machine Configuration"));
    EXPECT_TRUE(QFile::exists(path(kMachineReportOutput)));

    // Save Summary offers RTF only.
    QString filters;
    // Stands in for the file dialog. The empty name it returns means that no file was chosen, so
    // nothing is saved and just the title and filters are looked at.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString& title, const QString&, const QString& f,
                                          QString*) {
        filters = f;
        EXPECT_EQ(title, "Save Machine Summary As");
        return QString();
    };
    window->ToolButton1Click();
    EXPECT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    // The hook refers to the local filters, so it has to be removed before the test ends.
    RichTextActions::chooseSaveFile = nullptr;
    // Shows that the hook was called; otherwise the empty string would pass the next check for the
    // wrong reason.
    EXPECT_FALSE(filters.isEmpty());
    // Qt separates the filters of a file dialog with ";;", so a string without it offers a single
    // type.
    EXPECT_FALSE(filters.contains(";;"));
}

// The summary of a configuration whose template holds a 3000 x 3000 picture and a progressive one
// of many scans (slow to decode by design), by a click on Summary: the report is read and its
// pictures decoded off the window's thread, so no timer of the window waits more than 100 ms of
// the window thread's time; the summary then shows its tables and both pictures.
TEST_F(MachineReportWindowTest, ASummaryWithLargePicturesShowsWithoutHoldingTheWindow)
{
    const std::string pictures = rtfJpegPicture(gradientJpeg(3000, 3000), 3000, 3000, 6000) + "\\par " +
                                 rtfJpegPicture(manyScanJpeg(600, 600), 600, 600, 3000) + "\\par ";
    const std::string templatePath = m_folders.TemplateFolder + kMachineReportTemplateOm;
    // Changes the template in this test's folder copy, so other tests do not get the large
    // pictures.
    ASSERT_TRUE(addToRtfFileEnd(templatePath, pictures));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Starts from another tab, since the measurement ends as soon as TabSheet6 is the current one.
    window->PageControl1->setCurrentIndex(0);
    QWidget* summary = window->LowerBar->widgetForAction(window->JvXPB1);
    // A click on a missing or disabled button would start nothing, and the measurement would wait
    // for a report that never comes.
    ASSERT_TRUE(summary != nullptr && summary->isEnabled());
    responder.clear();
    const double longestMs = longestTimerGapMs([&] { QTest::mouseClick(summary, Qt::LeftButton); },
                                               [&] {
                                                   // A message ends the measurement as well, so a
                                                   // refused report fails at the check on messages.
                                                   return window->PageControl1->currentWidget() == window->TabSheet6 ||
                                                          !responder.texts().empty();
                                               });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(responder.texts().empty()) << responder.texts().front().toStdString();
    EXPECT_EQ(window->PageControl1->currentWidget(), window->TabSheet6);
    const QTextDocument& document = *window->RichViewEdit1->document();
    // One object replacement character stands for each inline picture, here the two added to the
    // template.
    EXPECT_EQ(document.toRawText().count(QChar::ObjectReplacementCharacter), 2);
    EXPECT_TRUE(documentTableRows(document).contains("Machine Configuration|BOX"));
    // The editor must take input again once the report is in.
    EXPECT_FALSE(window->RichViewEdit1->isReadOnly());
}
