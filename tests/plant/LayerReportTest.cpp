// The layer report: its fields from a run sheet's layer, and the report built into an editor.
#include "plant/LayerReport.h"

#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "plant/LayerInfoReport.h"
#include "plant/model/LayerPointInfo.h"
#include "plant/TFrmLayer.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RtfReader.h"

#include "support/RunSheetFixture.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/LargeTemplatePictures.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QLineSeries>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives the tests a four-layer run sheet and a template folder of their own under m_dir, so a test
// may delete or overwrite the report template without touching the program's copy. Table aliases
// and data folders live outside the fixture: the constructor points them at this folder and the
// destructor resets them.
class LayerReportTest : public RunSheetFixture
{
protected:
    LayerReportTest() : m_materials(m_folders)
    {
        // The closing slash matters, because the tests form file names by plain joining, as in
        // m_folders.TemplateFolder + kLayerReportOutput.
        m_folders.TemplateFolder = (m_dir.path() / "PRTEM/").string();
        std::filesystem::create_directories(m_folders.TemplateFolder);
        std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / kLayerReportTemplate,
                                   std::filesystem::path(m_folders.TemplateFolder) / kLayerReportTemplate);
        // Aliases left by an earlier test are dropped before the print tables' alias is set to the
        // new folder.
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folders.TemplateFolder);
        // Done after TemplateFolder is set, so the folders handed on already name the private
        // copy.
        setDataFolders(m_folders);
        writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}});
    }
    // Runs before the base class's members are destroyed, and leaves no alias or data folder
    // pointing into this test's directory for the next test.
    ~LayerReportTest() override
    {
        clearTableAliases();
        setDataFolders(DataFolders{});
    }

    // Layers 1 and 2 on chip W1, layers 3 and 4 on W2.
    RunSheetModel withChips()
    {
        RunSheetModel m = built("Four");
        GridSheet& chips = m.F1Book2;
        // A chip is entered in the row of the first layer it monitors, and LayersOnChip tells how
        // many layers it covers: row 1 with 2 covers layers 1 and 2, row 3 with 2 covers layers 3
        // and 4. Layer 4 is therefore the second layer on the second chip, worded as "Layer 2 on
        // Chip 2".
        chips.setText(1, ChipCol::Chip, "W1");
        chips.setText(1, ChipCol::Substrate, "BK7");
        chips.setText(1, ChipCol::Faces, "1");
        chips.setText(1, ChipCol::ReflOrTrans, "R");
        chips.setNumber(1, ChipCol::LayersOnChip, 2);
        chips.setText(3, ChipCol::Chip, "W2");
        chips.setText(3, ChipCol::Substrate, "NARROW");
        chips.setText(3, ChipCol::Faces, "1");
        chips.setText(3, ChipCol::ReflOrTrans, "T");
        chips.setNumber(3, ChipCol::LayersOnChip, 2);
        m.F1Book1.setNumber(4, BasicCol::MonitorWavelength, 650);
        m.F1Book1.setNumber(4, BasicCol::Qwot, 1.5);
        // Zero quarter waves on layer 3 is the case whose report field must be empty instead of a
        // formatted zero.
        m.F1Book1.setNumber(3, BasicCol::Qwot, 0);
        m.F1Book1.setText(4, BasicCol::SignalStart, "T=91.2");
        m.F1Book3.setNumber(4, 3, 2);
        m.F1Book3.setNumber(4, 6, 10.5);
        // Codes in the sheets come out as words in the fields: T&P as "Time & Power", and the T of
        // chip W2 as "Transmission".
        m.F1Book3.setText(4, TermCol::Cutoff, "T&P");
        return m;
    }
    // Goes from sheet to texts in two steps, layerPointInfo for the layer and layerReportFields
    // for its wording. "Four" is passed by hand here; the window test sets it as
    // LayerInfoSourceCaption.
    LayerReportFields fields(const RunSheetModel& m, int layer)
    {
        return layerReportFields(layerPointInfo(m, layer, m_materials), "Four");
    }

    FolderMaterials m_materials;
};

// The format of the document's last item (the picture a report appends).
QTextCharFormat lastItemFormat(const QTextDocument& document)
{
    // If the last block is empty this default format is returned; its isImageFormat() is false, so
    // the callers' assertion fails before a size is read.
    QTextCharFormat last;
    const QTextBlock block = document.lastBlock();
    // The iterator walks the block's fragments in order and each pass overwrites the last, so the
    // final fragment's format remains.
    for (auto it = block.begin(); !it.atEnd(); ++it)
        last = it.fragment().charFormat();
    return last;
}

} // namespace

TEST_F(LayerReportTest, FieldsAreThePanelTextsOfTheLayer)
{
    const RunSheetModel m = withChips();
    const LayerReportFields f = fields(m, 4);
    // Entry i stands for field C(i+1). The nullptr at index 9 takes C10 out of the loop, because
    // its text depends on the crystal thickness in the built sheet and is compared with that cell
    // afterwards.
    const char* expected[24] = {"Four",
                                "Four",
                                "M1",
                                "Layer 2 on Chip 2",
                                "A",
                                "4 of 4",
                                "Position on Monitor Chip 2",
                                "2 of 2",
                                "Gun A",
                                nullptr,
                                "650.0",
                                "1.5000",
                                "2",
                                "T=91.2",
                                "",
                                "10.50",
                                "",
                                "",
                                "Time & Power",
                                "W2",
                                "2 of 2",
                                "NARROW",
                                "Polish/Polish/AR",
                                "Transmission"};
    for (std::size_t i = 0; i < 24; ++i)
        if (expected[i] != nullptr)
            EXPECT_EQ(f[i], expected[i]) << "C" << i + 1;
    EXPECT_EQ(f[9], formatFixed(m.F1Book1.number(4, BasicCol::CrystalThickness), 2));
    // Quarter waves 0: empty, as the panel shows it.
    EXPECT_EQ(fields(m, 3)[11], "");
    EXPECT_EQ(fields(m, 1)[3], "Layer 1 on Chip 1");
}

TEST_F(LayerReportTest, ReportHoldsTheFieldsAndThePictureAfterTheText)
{
    const LayerReportFields reported = fields(withChips(), 4);
    // Twice the report's 400 x 250 in both directions, so the size checks at the end also prove
    // the scaling.
    QImage picture(800, 500, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QTextEdit editor;
    RecordingMessageResponder messages;
    // True tells that the build has started, not that it succeeded. Merging and reading go on
    // afterwards, so the editor and the output file may be checked only after the wait.
    ASSERT_TRUE(BuildLayerInfoReport(editor, reported, picture));
    ASSERT_TRUE(waitUntilReadIn(editor));
    EXPECT_TRUE(messages.texts().empty());

    QTextDocument merged;
    // Reads the output file into a document of its own, so the file is checked apart from the
    // editor and the two are then compared by their first 40 characters.
    ASSERT_TRUE(readRtf(readFileBytes(m_folders.TemplateFolder + kLayerReportOutput), merged, nullptr));
    const QString text = merged.toPlainText();
    for (const char* expected : {"Layer 2 on Chip 2", "Position on Monitor Chip 2", "Time & Power", "650.0",
                                 "Polish/Polish/AR", "T=91.2"})
        EXPECT_TRUE(text.contains(expected)) << expected;
    // Template fields stand between double braces; a pair left over would be a field the merge did
    // not fill.
    EXPECT_FALSE(text.contains("{{"));
    EXPECT_TRUE(editor.toPlainText().startsWith(text.trimmed().left(40)));

    // The picture, 400 x 250 and written as PlotIm.png, is the document's last item.
    const QTextCharFormat last = lastItemFormat(*editor.document());
    ASSERT_TRUE(last.isImageFormat());
    EXPECT_EQ(last.toImageFormat().width(), kLayerPictureWidth);
    EXPECT_EQ(last.toImageFormat().height(), kLayerPictureHeight);
    EXPECT_EQ(QImage(QString::fromStdString(m_folders.TemplateFolder) + "PlotIm.png").size(),
              QSize(400, 250));

    if (const char* shot = std::getenv("SV_LAYER_REPORT_SCREENSHOT")) {
        editor.resize(700, 900);
        editor.show();
        QApplication::processEvents();
        editor.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(LayerReportTest, MissingOrRefusedTemplateGivesItsMessageAndLeavesTheEditor)
{
    ASSERT_TRUE(QFile::remove(QString::fromStdString(m_folders.TemplateFolder) + kLayerReportTemplate));
    QTextEdit editor;
    editor.setPlainText("kept");
    RecordingMessageResponder messages;
    // A missing template is noticed in the call itself: it returns false with the message already
    // given, so no wait is needed before the checks.
    EXPECT_FALSE(BuildLayerInfoReport(editor, fields(withChips(), 1), QImage()));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "Some of the Input files are not found!. ERROR CODE = Err00001. Please contact "
              "the customer support at Ulmar Vurazo.");
    EXPECT_EQ(editor.toPlainText(), "kept");

    // A template the merge refuses: its message when the merge ends, no picture written, and an
    // older output not shown as this one.
    const QString folder = QString::fromStdString(m_folders.TemplateFolder);
    // The first file is a template with a field the report does not know, its braces escaped so
    // that RTF takes them as text; the second plays the output of an earlier report. Each QFile
    // closes at the end of its pass, so both are written out before the build.
    for (const auto& [name, text] :
         {std::pair{kLayerReportTemplate, "{\\rtf1 \\{\\{LyrInf.Nothing\\}\\}\\par}"},
          std::pair{kLayerReportOutput, "{\\rtf1 old\\par}"}}) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A real picture, so that the absence of PlotIm.png is due to the refusal and not to an empty
    // image.
    QImage picture(400, 250, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    messages.clear();
    // True although the report will fail: the template exists, so the build starts, and the
    // refusal arrives as a message by the end of the wait.
    EXPECT_TRUE(BuildLayerInfoReport(editor, fields(withChips(), 1), picture));
    ASSERT_TRUE(waitUntilReadIn(editor));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "The report template holds the unknown field 'LyrInf.Nothing'.");
    EXPECT_EQ(editor.toPlainText(), "kept");
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_FALSE(QFile::exists(folder + "PlotIm.png"));
    EXPECT_FALSE(QFile::exists(folder + kLayerReportOutput));
}

TEST_F(LayerReportTest, WindowReportsItsPanelsAndPrintKeepsTheInformationPage)
{
    const RunSheetModel m = withChips();
    TFrmLayer window;
    window.LayerInfoSourceCaption = "Four";
    window.showLayerInfo(layerPointInfo(m, 4, m_materials));
    window.setCurve({{0, 10}, {50, 40}, {100, 20}}, Qt::red);
    window.FormActivate();
    // The window must give the same 24 texts as the direct route from the same sheet, layer and
    // caption.
    EXPECT_EQ(window.layerReportFields(), fields(m, 4));
    EXPECT_FALSE(window.ToolButton10->isEnabled());

    // Print on the information page: the report is built, the page stays.
    RecordingMessageResponder messages;
    QString printed;
    // The second callback runs while the print dialog is open, the moment at which the shared
    // RichTextActions must hold the report's editor. Without an editor, printed stays empty and
    // the text check fails.
    ASSERT_TRUE(closeTheDialogItOpens([&] { window.ToolButton3Click(); }, [&] {
        if (QTextEdit* editor = RichTextActions::instance().editor())
            printed = editor->toPlainText();
    }));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(printed.contains("Layer 2 on Chip 2"));
    EXPECT_EQ(window.pages->currentWidget(), window.Panel2);
    // The button names the page it leads to, not the one shown: "Summary" on the information page,
    // "Layer Info" on the report.
    EXPECT_EQ(window.JvXPB1->text(), "Summary");

    // The toggle shows the report with its tools, and back.
    window.JvXPB1Click();
    // The page is checked after the wait, because the report is still being built when the click
    // returns.
    ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit1));
    EXPECT_EQ(window.pages->currentWidget(), window.RichViewEdit1);
    EXPECT_EQ(window.JvXPB1->text(), "Layer Info");
    EXPECT_TRUE(window.ToolButton10->isEnabled());
    const QTextCharFormat last = lastItemFormat(*window.RichViewEdit1->document());
    ASSERT_TRUE(last.isImageFormat());
    EXPECT_EQ(last.toImageFormat().width(), kLayerPictureWidth);
    if (const char* shot = std::getenv("SV_LAYER_WINDOW_SCREENSHOT")) {
        window.show(); // activation shows the information page again
        window.JvXPB1Click();
        ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit1));
        QApplication::processEvents();
        window.grab().save(QString::fromLocal8Bit(shot));
    }
    window.JvXPB1Click();
    ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit1));
    EXPECT_EQ(window.pages->currentWidget(), window.Panel2);
    EXPECT_FALSE(window.ToolButton10->isEnabled());
}

// Summary clicked with large pictures in the report's template: the merge, the read and the layer's
// picture (scaled and written) are done off the window's thread, so no timer of the window waits
// over 100 ms of its thread's time; the report then shows whole with the layer's picture last.
TEST_F(LayerReportTest, ASummaryWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    ASSERT_TRUE(addLargePicturesToTemplate(m_folders.TemplateFolder + kLayerReportTemplate));
    const RunSheetModel m = withChips();
    TFrmLayer window;
    window.LayerInfoSourceCaption = "Four";
    window.showLayerInfo(layerPointInfo(m, 4, m_materials));
    window.setCurve({{0, 10}, {50, 40}, {100, 20}}, Qt::red);
    window.show();
    // The window must be on screen with its pending events handled before timing starts, or the
    // cost of first showing it would count as a gap.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    RecordingMessageResponder messages;
    QWidget* summary = window.ToolBar1->widgetForAction(window.JvXPB1);
    // Measuring ends when the report page appears or when a message comes, so a failed build also
    // ends it; the check on messages then tells the two apart.
    const double longestMs = longestTimerGapMs(
        [&] { QTest::mouseClick(summary, Qt::LeftButton, {}, summary->rect().center()); },
        [&] { return window.pages->currentWidget() == window.RichViewEdit1 || !messages.texts().empty(); });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(window.JvXPB1->text(), "Layer Info");
    EXPECT_TRUE(window.RichViewEdit1->toPlainText().contains("Layer 2 on Chip 2"));
    // An inline picture takes one object replacement character in the raw text. One of the four is
    // the layer's own, checked next as the last item, which leaves three from the template.
    EXPECT_EQ(window.RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 4);
    const QTextCharFormat last = lastItemFormat(*window.RichViewEdit1->document());
    ASSERT_TRUE(last.isImageFormat());
    EXPECT_EQ(last.toImageFormat().width(), kLayerPictureWidth);
    EXPECT_EQ(QImage(QString::fromStdString(m_folders.TemplateFolder) + "PlotIm.png").size(),
              QSize(kLayerPictureWidth, kLayerPictureHeight));
}
