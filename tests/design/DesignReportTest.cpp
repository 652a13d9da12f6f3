// The design report: its tables from plain data, and the design window building, showing and
// deleting it, and copying the clipboard summaries.
#include "design/DesignReport.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/TableDatabase.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"

#include "support/TestLibrary.h"
#include "support/ReportFieldText.h"
#include "support/EditorReading.h"
#include "support/ManyScanJpeg.h"
#include "support/EventLoopStretch.h"
#include "support/LargeTemplatePictures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Builds one row of grid texts in column order: number, material, n, k, phase, physical thickness,
// optical thickness and optimize flag. The k, phase and optical thickness are fixed, because the
// tests vary only the others.
LayerRowTexts layer(const QString& number, const QString& material, const QString& n, const QString& phys,
                    const QString& flag = "No")
{
    return {number, material, n, "0", "90", phys, "0.25", flag};
}

// A one-sided design that nevertheless carries a second side, so the tests can show that those
// rows are left out unless two sides are asked for. Some numbers have more digits than the report
// prints, to make the rounding visible.
DesignReportInput threeLayers()
{
    DesignReportInput in;
    in.designName = "Mirror";
    in.created = "12/12/26   10:11:12";
    in.angleText = "45";
    in.wavelengthText = "520";
    in.inputMedium = "AIR";
    in.substrate = "Glass";
    in.outputMedium = "AIR";
    in.firstSideThickness = 238.333333;
    in.secondSideThickness = 65;
    in.firstSide = {layer("1", "N20", "2", "65"), layer("2", "N15", "1.5", "86.6666667", "Yes"),
                    layer("3", "N20", "2.0000049", "86.666666")};
    in.secondSide = {layer("1", "N20", "2", "65")};
    return in;
}

TEST(DesignReportTables, ParametersAndLayersInTheirFormats)
{
    const DesignReportTables t = designReportTables(threeLayers());
    ASSERT_EQ(t.param.records.size(), 1u);
    EXPECT_EQ(reportFieldText(t.param, 0, "Design"), "Mirror");
    EXPECT_EQ(reportFieldText(t.param, 0, "Created"), "12/12/26   10:11:12");
    // The input texts are formatted anew: the angle gets three decimals and the wavelength two, so
    // "45" becomes "45.000".
    EXPECT_EQ(reportFieldText(t.param, 0, "AOI"), "45.000");
    EXPECT_EQ(reportFieldText(t.param, 0, "Lambda"), "520.00");
    EXPECT_EQ(reportFieldText(t.param, 0, "Subs"), "Glass");
    EXPECT_EQ(reportFieldText(t.param, 0, "Thick1S"), "238.33");
    // One side: no second-side table and no second-side thickness.
    EXPECT_EQ(reportFieldText(t.param, 0, "Thick2S"), "");
    EXPECT_FALSE(t.secondSide.has_value());

    ASSERT_EQ(t.firstSide.records.size(), 3u);
    // Records count from 0 and layers from 1, so record 1 is layer 2.
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "Layer"), "2");
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "Material"), "N15");
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "N_Coef"), "1.50000");
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "PhaseTH"), "90.000");
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "PhysTH"), "86.67");
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "OptTH"), "0.25000");
    EXPECT_EQ(reportFieldText(t.firstSide, 1, "Optim"), "Yes");
    // 2.0000049 lies below half of the fifth decimal and so prints as 2.00000.
    EXPECT_EQ(reportFieldText(t.firstSide, 2, "N_Coef"), "2.00000");

    // Without a creation date the field shows a fixed text instead of staying blank.
    DesignReportInput missing = threeLayers();
    missing.created.reset();
    EXPECT_EQ(reportFieldText(designReportTables(missing).param, 0, "Created"), kFileDoesNotExist);
}

TEST(DesignReportTables, FromTheSubstrateTheLastRowIsLayerOne)
{
    DesignReportInput in = threeLayers();
    in.firstLayerNextToSubstrate = true;
    in.sides = 2;
    in.secondSide = {layer("1", "N20", "2", "65"), layer("2", "N15", "1.5", "10")};
    const DesignReportTables t = designReportTables(in);
    const char* materials[] = {"N20", "N15", "N20"};
    // The order is reversed and the numbers are given out again from 1. Grid row 3, with
    // 86.666666, becomes layer 1, and grid row 1, with 65, becomes layer 3.
    const char* thickness[] = {"86.67", "86.67", "65.00"}; // grid rows 3, 2, 1
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reportFieldText(t.firstSide, i, "Layer"), std::to_string(i + 1));
        EXPECT_EQ(reportFieldText(t.firstSide, i, "Material"), materials[i]);
        EXPECT_EQ(reportFieldText(t.firstSide, i, "PhysTH"), thickness[i]);
    }
    ASSERT_TRUE(t.secondSide.has_value());
    // The second side is reversed in the same way, so its grid row 2, with 10 nm, comes first.
    EXPECT_EQ(reportFieldText(*t.secondSide, 0, "PhysTH"), "10.00");
    EXPECT_EQ(reportFieldText(*t.secondSide, 1, "Layer"), "2");
    EXPECT_EQ(reportFieldText(t.param, 0, "Thick2S"), "65.00");
}

TEST(DesignReportTables, TemplateByOrientationAndSides)
{
    // The number in the name is 1, plus 1 when layer 1 is next to the substrate, plus 2 for two
    // sides.
    EXPECT_EQ(designReportTemplateName(false, 1), "DETEM001.rtf");
    EXPECT_EQ(designReportTemplateName(true, 1), "DETEM002.rtf");
    EXPECT_EQ(designReportTemplateName(false, 2), "DETEM003.rtf");
    EXPECT_EQ(designReportTemplateName(true, 2), "DETEM004.rtf");
}

TEST(DesignSummaryRows, SecondSideLayout)
{
    DesignSummaryInput in;
    in.designName = "Mirror";
    in.side = 2;
    // Makes the third row give the frequency with its unit in place of the wavelength.
    in.frequencyAxis = true;
    in.frequencyText = "576.524";
    in.angleText = "0.00";
    in.substrate = "Glass";
    in.outputMedium = "AIR";
    in.layers = {layer("1", "N20", "2", "65"), layer("2", "N15", "1.5", "86.67")};
    const std::vector<LayerRowTexts> rows = designSummaryRows(in);
    // Eleven rows come before the layers, so two layers make 13 and the first one is at index 11.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0][0], "Design - Second Side: Mirror");
    EXPECT_EQ(rows[1][0], "");
    EXPECT_EQ(rows[2][0], "Design Frequency = 576.524 [THz]");
    EXPECT_EQ(rows[3][0], "Design Angle of Incidence = 0.00 [deg]");
    EXPECT_EQ(rows[4][0], "Substrate: Glass");
    EXPECT_EQ(rows[5][0], "Output Medium: AIR");
    EXPECT_EQ(rows[7][0], "Date/Time Created: "); // never saved: the label only
    // The column headings are in row 9. A row holds eight texts, so index 7 is the last column.
    EXPECT_EQ(rows[9][7], "Optim. Layer");
    EXPECT_EQ(rows[11][1], "N20");
    EXPECT_EQ(rows[12][5], "86.67");
}

// A design window with its own program folder, the shipped templates and a report database.
class DesignReportWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 200, 2000);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 300, 1500);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N15", 1.5, 0.0, 300, 1000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N20", 2.0, 0.0, 300, 1000);
        copyShippedSettings(m_folders.SettingsFolder + "Stvuinf.svx");
        std::filesystem::create_directories(m_folders.TemplateFolder);
        // The tests rename, overwrite and extend templates, so each run works on its own copies
        // and leaves the shipped files alone.
        for (const char* name : {"DETEM001.rtf", "DETEM002.rtf", "DETEM003.rtf", "DETEM004.rtf"})
            std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / name,
                                       std::filesystem::path(m_folders.TemplateFolder) / name);
        // Aliases are shared by the whole process. Clearing them first drops what an earlier test
        // may have left, and the report tables then go to the temporary template folder.
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folders.TemplateFolder);
        // The folders and a fresh design state must be in place before the window is created
        // below.
        setDataFolders(m_folders);
        resetDesignState(designState());
        window = std::make_unique<TFrmDES>("Test1");
        // Three quarter-wave layers at 520 nm: 65.00, 86.67 and 65.00 nm.
        for (auto [row, material] : {std::pair{1, "N20"}, std::pair{2, "N15"}, std::pair{3, "N20"}})
            window->F1Book1View->model()->enterText(row, LayerColumns::Material, material);
    }

    void TearDown() override
    {
        // The window is destroyed while its folders and the report database are still registered;
        // only then is the shared state cleared for the next test.
        window.reset();
        clearTableAliases();
        setDataFolders(DataFolders{});
    }

    QString folder() const { return QString::fromStdString(m_folders.TemplateFolder); }
    QString text() const { return window->RichViewEdit1->toPlainText(); }

    QTemporaryDir m_dir;
    DataFolders m_folders;
    std::unique_ptr<TFrmDES> window;
};

TEST_F(DesignReportWindowTest, SummaryBuildsNumberedCopiesAndGoingBackDeletesTheLast)
{
    RecordingMessageResponder messages;
    // The build returns before the report is in the editor, so the test waits for the read to end
    // before it looks at the result.
    ASSERT_TRUE(window->BuildDesignReport());
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    // The sheet records the name of the copy on show. The second build takes the next number and
    // leaves the first copy on disk.
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::DERTF0xx), "DERTF1.rtf");
    window->ToolButton26Click(); // Summary: a second build
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(window->isShowingSummary());
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::DERTF0xx), "DERTF2.rtf");
    EXPECT_TRUE(QFile::exists(folder() + "DERTF1.rtf"));
    EXPECT_TRUE(QFile::exists(folder() + "DERTF2.rtf"));

    const QString shown = text();
    EXPECT_TRUE(shown.contains("Design: Test1"));
    EXPECT_TRUE(shown.contains("Created: File doesn't exist."));
    EXPECT_TRUE(shown.contains("Design Wavelength: 520.00 [nm]"));
    // The sum of the three layers: 65 + 86.67 + 65 = 216.67.
    EXPECT_TRUE(shown.contains("Total Physical Thickness, First Side: 216.67 [nm]"));
    // Header and three layers; every table padded by 2; caret at the start.
    QTextTable* table = nullptr;
    // Tables are child frames of the root frame, so the first frame that casts to a table is the
    // one with the layers.
    for (QTextFrame* f : window->RichViewEdit1->document()->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(f)) != nullptr)
            break;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 4);
    // Row 0 is the heading, so row 2 is layer 2. Column 1 holds the material and column 5 the
    // physical thickness.
    EXPECT_EQ(table->cellAt(2, 1).firstCursorPosition().block().text(), "N15");
    EXPECT_EQ(table->cellAt(2, 5).firstCursorPosition().block().text(), "86.67");
    EXPECT_EQ(table->cellAt(3, 2).firstCursorPosition().block().text(), "2.00000");
    EXPECT_DOUBLE_EQ(table->format().cellPadding(), 2);
    EXPECT_EQ(window->RichViewEdit1->textCursor().position(), 0);

    // Going back deletes only the copy that was on show, so the one from the first build stays.
    window->ToolButton26Click(); // back to the design pages
    EXPECT_FALSE(window->isShowingSummary());
    EXPECT_FALSE(QFile::exists(folder() + "DERTF2.rtf"));
    EXPECT_TRUE(QFile::exists(folder() + "DERTF1.rtf"));
}

// The Summary toggle clicked back while the summary, slowed by a large picture, is still being read:
// the read is dropped at once, with no message about its removed copy and the editor taking typing
// again; the next Summary shows the whole report.
TEST_F(DesignReportWindowTest, TogglingBackWhileTheSummaryIsReadDropsTheReadWithoutAMessage)
{
    // A picture of 3000 by 3000 pixels makes the read long enough for the second click to land
    // while it is still running.
    const std::string picture = rtfJpegPicture(gradientJpeg(3000, 3000), 3000, 3000, 6000) + "\\par ";
    const std::string templatePath = m_folders.TemplateFolder + "DETEM001.rtf";
    ASSERT_TRUE(addToRtfFileEnd(templatePath, picture));

    RecordingMessageResponder messages;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The clicks go to the button widget in the tool bar, so the test takes the same path as a
    // user's mouse.
    QWidget* toggle = window->ToolBar2->widgetForAction(window->ToolButton26);
    // Repeated to show that a dropped read leaves nothing behind that would disturb the next one.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(toggle, Qt::LeftButton); // Summary
        ASSERT_TRUE(window->isShowingSummary());
        const QString copy = QString::fromStdString(window->F1Book3.textValue(DesignRows::DERTF0xx));
        // Guards the premise of the test: if the read had already ended, the next click would
        // check nothing about stopping it.
        ASSERT_TRUE(RichTextActions::readingInto(*window->RichViewEdit1));
        QTest::mouseClick(toggle, Qt::LeftButton); // Design, while the copy is read
        EXPECT_FALSE(window->isShowingSummary());
        EXPECT_FALSE(RichTextActions::readingInto(*window->RichViewEdit1));
        EXPECT_FALSE(window->RichViewEdit1->isReadOnly());
        EXPECT_FALSE(QFile::exists(folder() + copy));
        // Gives a read that was wrongly left running the time to show itself through a message.
        QTest::qWait(300); // a read left running would hand over or fail meanwhile
        // The text after << is evaluated only when the check fails, that is, when there is a
        // message, so front() is not called on an empty list.
        EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
        // A merge that had made its copy before the click removes it as it stops.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(folder() + copy); }, 10000));
    }
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_TRUE(text().contains("Design: Test1"));
    // Qt stores an inline picture as one object replacement character, so a count of 1 means the
    // added picture arrived whole with the text.
    EXPECT_EQ(window->RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 1);
}

// The Summary clicked with large pictures in the template: merge, copy and read run off the window's
// thread, so no timer of the window waits over 100 ms of its thread's time; the summary then shows
// whole, read from its numbered copy of the merge's output.
TEST_F(DesignReportWindowTest, ASummaryWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    ASSERT_TRUE(addLargePicturesToTemplate(m_folders.TemplateFolder + "DETEM001.rtf"));
    RecordingMessageResponder messages;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Handles the events left over from showing the window, so they are not counted in the
    // measurement.
    QCoreApplication::processEvents();
    QWidget* toggle = window->ToolBar2->widgetForAction(window->ToolButton26);
    // The first function starts the work and the second says when it is over. A message ends it as
    // well, so a failed build cannot keep the loop waiting for a read that never comes.
    const double longestMs = longestTimerGapMs(
        [&] { QTest::mouseClick(toggle, Qt::LeftButton); },
        [&] { return !RichTextActions::readingInto(*window->RichViewEdit1) || !messages.texts().empty(); });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_TRUE(window->isShowingSummary());
    EXPECT_TRUE(text().contains("Design: Test1"));
    // One replacement character for each of the three large pictures.
    EXPECT_EQ(window->RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 3);
    EXPECT_FALSE(window->RichViewEdit1->isReadOnly());
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::DERTF0xx), "DERTF1.rtf");
    EXPECT_EQ(readFileBytes((folder() + "DERTF1.rtf").toStdString()),
              readFileBytes((folder() + "DERTF0.rtf").toStdString()));
}

// The merge's copy is its output byte for byte; a merge cancelled before the copy or while the copy is
// read leaves no file under the copy's name, not even the empty one that held the name.
TEST_F(DesignReportWindowTest, TheCopyIsTheMergesOutputAndACancelledMergeLeavesNone)
{
    // The picture is needed for the last case below, where its decoding is what triggers the
    // cancel.
    ASSERT_TRUE(addToRtfFileEnd(m_folders.TemplateFolder + "DETEM001.rtf",
                                rtfJpegPicture(gradientJpeg(300, 300), 300, 300, 3000) + "\\par "));
    // The report is run directly here and not through the window, so the tables that the template
    // reads have to be written first.
    writeDesignReportTables(designReportTables(threeLayers()));
    const TemplateReport report(folder() + "DETEM001.rtf", folder() + "DERTF0.rtf");
    const QString copy = folder() + "DERTF1.rtf";
    enum class Cancel
    {
        Never,
        BeforeTheMerge,
        WhileTheCopyIsRead
    };
    for (const Cancel cancel : {Cancel::Never, Cancel::BeforeTheMerge, Cancel::WhileTheCopyIsRead}) {
        SCOPED_TRACE(int(cancel));
        // A new object for each round, because a cancel request would otherwise carry over into
        // the next one.
        Progress progress;
        if (cancel == Cancel::BeforeTheMerge)
            progress.requestCancel();
        // Cancels from within the first report, which places the request in the middle of the work
        // without any timing.
        if (cancel == Cancel::WhileTheCopyIsRead) // the picture's decoding reports
            progress.setListener([&progress](const Progress::Value&) { progress.requestCancel(); });
        QFile(copy).open(QIODevice::WriteOnly); // as the window holds the copy's name
        TemplateMergeResult merged;
        const ReadDocumentFile read = report.executeCopyAndRead("Err0038", copy, merged, &progress);
        // A cancel does not count as a failed merge: the result is ok in all three rounds, and
        // only the missing copy tells them apart.
        EXPECT_TRUE(merged.ok()) << merged.message.toStdString();
        EXPECT_EQ(QFile::exists(copy), cancel == Cancel::Never);
        // The read and the bytes are checked only for the round that ran to its end, as the others
        // have no copy to compare.
        if (cancel == Cancel::Never) {
            EXPECT_TRUE(read.ok) << read.error.toStdString();
            EXPECT_EQ(readFileBytes(copy.toStdString()),
                      readFileBytes((folder() + "DERTF0.rtf").toStdString()));
        }
        // Clears the name for the next round, which must start with nothing but its own empty
        // placeholder.
        QFile::remove(copy);
    }
}

// A second build asked for while the first still merges replaces it: the first leaves no file under
// its copy's name (the empty file that held the name included), and the second's copy is whole.
TEST_F(DesignReportWindowTest, ABuildReplacedBeforeItsCopyLeavesNoEmptyCopy)
{
    // Large pictures keep the first merge busy, so the second build normally arrives before the
    // first has made its copy.
    ASSERT_TRUE(addLargePicturesToTemplate(m_folders.TemplateFolder + "DETEM001.rtf"));
    RecordingMessageResponder messages;
    ASSERT_TRUE(window->BuildDesignReport());
    ASSERT_TRUE(window->BuildDesignReport());
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    // The first build had already taken number 1, so its replacement gets number 2 although the
    // first never reached the editor.
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::DERTF0xx), "DERTF2.rtf");
    const std::vector<std::uint8_t> output = readFileBytes((folder() + "DERTF0.rtf").toStdString());
    EXPECT_EQ(readFileBytes((folder() + "DERTF2.rtf").toStdString()), output);
    // The first one's copy, had it been made before the second build, would be whole too.
    if (QFile::exists(folder() + "DERTF1.rtf"))
        EXPECT_EQ(readFileBytes((folder() + "DERTF1.rtf").toStdString()), output);
}

// The creation date must depend on whether this design was saved, not on whether a file with its
// name can be found.
TEST_F(DesignReportWindowTest, UnsavedDesignHasNoFileDateEvenWhenAnOlderFileHasItsName)
{
    // An older design file of the same name lies in the designs folder.
    QFile stale(QString::fromStdString(m_folders.AppFilesFolder) + "Test1.svu");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();

    RecordingMessageResponder messages;
    window->show();
    QTest::mouseClick(window->ToolBar2->widgetForAction(window->ToolButton26), Qt::LeftButton);
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    ASSERT_TRUE(window->isShowingSummary());
    EXPECT_TRUE(text().contains("Created: File doesn't exist.")) << text().toStdString();
    // Checks the input as well as the shown text, so the date is absent at the source and not just
    // hidden by the report.
    EXPECT_FALSE(window->designSummaryInput(1).created.has_value());
}

TEST_F(DesignReportWindowTest, OrientationFromTheSubstrateReversesTheLayers)
{
    RecordingMessageResponder messages;
    // Makes the stack N20, N15, N15. Unlike the symmetric default, it reads differently when
    // reversed: N15, N15, N20.
    window->F1Book1View->model()->enterText(3, LayerColumns::Material, "N15");
    window->LayerNextTo_SUB->trigger();
    ASSERT_TRUE(window->BuildDesignReport());
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    // Reads the stored table instead of the editor, which checks the order that the template was
    // given.
    const std::optional<ReportTableData> layers = readReportTable(kPrintTablesAlias, "DesData_1");
    ASSERT_TRUE(layers.has_value());
    ASSERT_EQ(layers->records.size(), 3u);
    const char* materials[] = {"N15", "N15", "N20"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reportFieldText(*layers, i, "Layer"), std::to_string(i + 1));
        EXPECT_EQ(reportFieldText(*layers, i, "Material"), materials[i]);
    }
    EXPECT_TRUE(text().contains("Layer 1 is next to the substrate."));
}

TEST_F(DesignReportWindowTest, EachMissingTemplateHasItsCodeAndLeavesTheEditor)
{
    const char* codes[] = {"Err0034", "Err0035", "Err0036", "Err0037"};
    // The design stays one-sided with its default orientation in all four rounds, yet each missing
    // template stops the build. The build therefore needs all four files, not only the one it
    // would use.
    for (int i = 0; i < 4; ++i) {
        const QString name = folder() + QString("DETEM00%1.rtf").arg(i + 1);
        ASSERT_TRUE(QFile::rename(name, name + ".away"));
        window->RichViewEdit1->setPlainText("kept");
        // Created anew in each round, so the count of one message below belongs to this template
        // alone.
        RecordingMessageResponder messages;
        // The missing file is noticed before the merge starts, so the call itself reports the
        // failure and the editor is not touched.
        EXPECT_FALSE(window->BuildDesignReport());
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0],
                  QString("Some of the Input files are not found!. ERROR CODE = %1. Please "
                          "contact the customer support at Ulmar Vurazo.")
                      .arg(codes[i]));
        EXPECT_EQ(text(), "kept");
        // Puts the template back, so that exactly one is missing in the next round and the code
        // can be tied to it.
        ASSERT_TRUE(QFile::rename(name + ".away", name));
    }
}

TEST_F(DesignReportWindowTest, MergeWithoutOutputGivesErr0038DespiteAnOlderOutput)
{
    // An older output is there; the template names a field no table has, so the merge fails.
    QFile old(folder() + "DERTF0.rtf");
    // With this file in place, the mere existence of an output cannot pass for a successful merge.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\\rtf1 old report\\par}");
    old.close();
    QFile broken(folder() + "DETEM001.rtf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{\\rtf1 \\{\\{DesParam.Nothing\\}\\}\\par}");
    broken.close();
    window->RichViewEdit1->setPlainText("kept");
    RecordingMessageResponder messages;
    // True means only that the build was started. Unlike a missing template, a failed merge is
    // reported later through the message.
    EXPECT_TRUE(window->BuildDesignReport()); // the merge's outcome comes when it ends
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit1));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "Some of the Input files are not found!. ERROR CODE = Err0038. Please "
                                   "contact the customer support at Ulmar Vurazo.");
    EXPECT_EQ(text(), "kept");
    EXPECT_FALSE(window->RichViewEdit1->isReadOnly());
    // The name that was held for the copy is taken back, so the sheet does not point to a file
    // that was never made.
    EXPECT_TRUE(window->F1Book3.textValue(DesignRows::DERTF0xx).empty());
    EXPECT_FALSE(QFile::exists(folder() + "DERTF1.rtf")); // the copy's name is given up
}

TEST_F(DesignReportWindowTest, DatabaseErrorIsShownAndLeavesTheEditor)
{
    // Without the alias the report tables have nowhere to go, so the build stops before the merge
    // with a single message.
    clearTableAliases(); // no report database
    window->RichViewEdit1->setPlainText("kept");
    RecordingMessageResponder messages;
    EXPECT_FALSE(window->BuildDesignReport());
    EXPECT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(text(), "kept");
}

TEST_F(DesignReportWindowTest, SummariesCopyTheirRowsToTheClipboard)
{
    window->ToolButton30Click(); // two coated sides
    for (int row = 1; row <= 2; ++row)
        window->F1Book2View->model()->enterText(row, LayerColumns::Material, "N20");
    // Rows 1 to 3 are filled by the fixture, so the first side now has five layers.
    for (int row = 4; row <= 5; ++row)
        window->F1Book1View->model()->enterText(row, LayerColumns::Material, "N15");
    // Switches the design to frequency, which changes the third line of the summary from
    // wavelength to frequency.
    window->ComboBox8->setCurrentText("Frequency [THz]");

    window->Copy_Design_SS_To_Clipboard();
    // Carriage returns are removed so that the line checks hold whichever line ending the
    // clipboard delivers.
    const QStringList lines = QApplication::clipboard()->text().remove(QLatin1Char('\r')).split('\n');
    ASSERT_GE(lines.size(), 13);
    // Seven tabs separate eight columns: a line with a single text is padded to the full width of
    // the table.
    EXPECT_EQ(lines[0], "Design - Second Side: Test1\t\t\t\t\t\t\t");
    EXPECT_TRUE(lines[2].startsWith("Design Frequency = " + window->JvEdit[4]->text() + " [THz]"));
    EXPECT_TRUE(lines[4].startsWith("Substrate: Glass"));
    EXPECT_TRUE(lines[5].startsWith("Output Medium: AIR"));
    EXPECT_TRUE(lines[7].startsWith("Date/Time Created: \t"));
    EXPECT_TRUE(lines[11].startsWith("1\tN20\t"));
    EXPECT_TRUE(lines[12].startsWith("2\tN20\t"));
    // Nothing may follow the last layer except the empty piece that a closing line break leaves
    // after the split.
    if (lines.size() > 13)
        EXPECT_TRUE(lines[13].isEmpty());

    window->Copy_Design_FS_To_Clipboard();
    const QStringList first = QApplication::clipboard()->text().remove(QLatin1Char('\r')).split('\n');
    // Eleven lines before the layers and five layers make 16, so layer 5 is at index 15.
    ASSERT_GE(first.size(), 16);
    EXPECT_TRUE(first[0].startsWith("Design: Test1"));
    // The first side names its input medium in this line, where the second side has the substrate.
    EXPECT_TRUE(first[4].startsWith("Input Medium: AIR"));
    EXPECT_TRUE(first[15].startsWith("5\tN15\t"));
}

} // namespace
