// The library summary window: its lists of both libraries at one wavelength and the summary
// document built from them.
#include "materials/TFrmMSlist.h"

#include "common/DataFolders.h"
#include "common/TableDatabase.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RichTextModel.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"

#include "support/TempFolder.h"
#include "support/TestLibrary.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>

namespace {

// Round trip of an editor through writeRtf and parseRtf, so the tests compare what the RTF carries
// and not the editor's own layout. A paragraph gives one entry and a table row gives one entry
// with its cells joined by '|', so a whole row can be compared as one string. A cell with several
// paragraphs adds several parts to its row.
QStringList documentTexts(const QTextEdit& editor)
{
    const std::string rtf = writeRtf(*editor.document());
    // The span only views the bytes, so rtf has to be a named string that lives until the parse
    // returns.
    const RtDocument doc = parseRtf(std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
    QStringList texts;
    for (const RtItem& item : doc.items) {
        if (const auto* p = std::get_if<RtParagraph>(&item)) {
            texts << p->text();
            continue;
        }
        // std::get throws when the item is not a table, so an unexpected kind of item fails the
        // test and is not skipped.
        const RtTable& t = std::get<RtTable>(item);
        for (int r = 0; r < t.rows; ++r) {
            QStringList cells;
            for (int c = 0; c < t.columns; ++c)
                for (const RtParagraph& p : t.at(r, c).paragraphs)
                    cells << p.text();
            texts << cells.join('|');
        }
    }
    return texts;
}

// Index of the first entry that contains the part, or -1 when there is none. The match is by
// substring, so "A400" finds its whole table row.
int indexOf(const QStringList& texts, const QString& part)
{
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].contains(part))
            return i;
    return -1;
}

// Each test gets a temporary library of three material files, one of them corrupt, and two
// substrates, with copies of the two templates the summary needs. The data folders and the table
// alias are set through free functions and not held by the fixture, so the constructor sets them
// and the destructor must undo them.
class LibrarySummaryTest : public testing::Test
{
protected:
    LibrarySummaryTest()
    {
        // The ranges decide the expected rows: 520 nm lies inside 400 to 1100 but below 800 to
        // 2000, and 2200 nm lies above both while still inside the 300 to 2500 of Glass.
        writeConstantEntry(folders.MaterialFilesFolder, "A400", 2.1, 0.001, 400, 1100, "12/12/2026");
        writeConstantEntry(folders.MaterialFilesFolder, "B800", 1.9, 0.002, 800, 2000, "01/02/2026");
        std::ofstream(folders.MaterialFilesFolder + "Bad", std::ios::binary) << "not a material file";
        writeConstantEntry(folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 200, 20000);
        writeConstantEntry(folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 300, 2500);
        // copy_file does not create its target folder, so the template folder has to exist first.
        std::filesystem::create_directories(folders.TemplateFolder);
        for (const char* name : {"MSTEM005.rtf", "MSTEM006.rtf"})
            std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / name,
                                       std::filesystem::path(folders.TemplateFolder) / name);
        setDataFolders(folders);
        // Aliases left by an earlier test are dropped before the print tables are pointed at this
        // test's own template folder.
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, folders.TemplateFolder);
    }
    ~LibrarySummaryTest() override
    {
        // This body runs before the members are destroyed, so the alias and the folders are reset
        // while the temporary tree still exists.
        clearTableAliases();
        setDataFolders(DataFolders{});
    }

    // The order of these members matters: folders is initialised from root.path(), so root must be
    // declared before it.
    TempFolder root{"mslist"};
    DataFolders folders = createDataFolderTree(root.path());
    RecordingMessageResponder messages;
};

// Follows one window through the three kinds of row (defined, not defined, corrupt), then through
// a change of wavelength and a second opening.
TEST_F(LibrarySummaryTest, ListsShowEveryEntryAtTheWavelength)
{
    TFrmMSlist window;
    EXPECT_EQ(window.JvEdit1->value(), 520.0);
    EXPECT_EQ(window.windowTitle(), "Material and Substrate Library");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const GridSheet& list = window.F1Book1;
    ASSERT_EQ(list.maxRow(), 15);
    EXPECT_EQ(window.materialCount(), 3);
    EXPECT_TRUE(list.isProtected());

    // Defined at 520 nm: the model's n and k.
    MaterialModel model;
    ASSERT_TRUE(model.load(folders.MaterialFilesFolder, "A400"));
    EXPECT_EQ(list.text(1, 1), "A400");
    EXPECT_EQ(list.text(1, 4), "Yes");
    // nkAt takes micrometres while the window's field is in nanometres, hence 0.52 for 520.
    EXPECT_DOUBLE_EQ(list.number(1, 2), model.nkAt(0.52).n);
    EXPECT_DOUBLE_EQ(list.number(1, 3), model.nkAt(0.52).k);
    EXPECT_EQ(list.cellStyle(1, 4).textColor, 0x008000u);
    EXPECT_EQ(list.text(1, 7), "12/12/2026");
    // Not defined there: no values, but its range and date.
    EXPECT_EQ(list.text(2, 4), "No");
    // In the grid an undefined value is an empty cell, not a zero; the zeros appear only in the
    // summary document.
    EXPECT_TRUE(list.isEmpty(2, 2));
    EXPECT_TRUE(list.isEmpty(2, 3));
    EXPECT_EQ(list.number(2, 5), 800.0);
    EXPECT_EQ(list.number(2, 6), 2000.0);
    EXPECT_EQ(list.text(2, 7), "01/02/2026");
    EXPECT_EQ(list.cellStyle(2, 4).textColor, 0xFF0000u);
    // A corrupt file: its message once the lists are built, then its name only and "No", never
    // the file read before it.
    EXPECT_TRUE(messages.texts().empty());
    // Building the window only queues the report of the corrupt file. The list of messages is
    // still empty before this call and holds the one text after it, so the events must be
    // processed between the two checks.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts().front().contains("Bad"));
    EXPECT_EQ(list.text(3, 1), "Bad");
    EXPECT_EQ(list.text(3, 4), "No");
    for (int c : {2, 3, 5, 6, 7})
        EXPECT_TRUE(list.isEmpty(3, c)) << c;

    // Rows 4 to 15 empty but banded, the last (odd) row too.
    const LibrarySummaryColours colours;
    for (int r = 4; r <= 15; ++r)
        for (int c = 1; c <= 7; ++c)
            ASSERT_TRUE(list.isEmpty(r, c)) << r << "," << c;
    // Odd rows are white and even rows are tinted, so one row of entries and the last filler row
    // show that the banding does not stop where the entries end.
    for (int r : {1, 15}) {
        EXPECT_TRUE(list.cellStyle(r, 2).hasFillColor);
        EXPECT_EQ(list.cellStyle(r, 2).fillColor, 0xFFFFFFu) << r;
        EXPECT_TRUE(list.cellStyle(r, 2).hasBorderColor);
    }
    // 12898211 is 0xC4CFA3 with blue in the high byte; swapping the outer bytes gives 0xA3CFC4.
    EXPECT_EQ(list.cellStyle(4, 2).fillColor, 0xA3CFC4u); // 12898211 as 0xRRGGBB
    EXPECT_EQ(list.cellStyle(4, 1).fillColor, 0xDCDCFFu); // accent of columns 1 and 4
    EXPECT_EQ(list.cellStyle(4, 4).fillColor, 0xDCDCFFu);
    (void)colours;

    // The substrate list, and a new wavelength re-reads both.
    EXPECT_EQ(window.substrateCount(), 2);
    EXPECT_EQ(window.F1Book2.maxRow(), 15);
    EXPECT_EQ(window.F1Book2.text(2, 1), "Glass");
    // Setting the value is enough to refresh both lists, with no click in between. At 2200 nm
    // Glass is defined and neither A400 nor B800 is.
    window.JvEdit1->setValue(2200);
    EXPECT_EQ(window.F1Book2.text(2, 4), "Yes");
    EXPECT_EQ(window.F1Book1.text(1, 4), "No");
    EXPECT_EQ(window.F1Book1.text(2, 4), "No");
    // The damaged file was reported for this opening; the next opening reports it again.
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts().size(), 1u);
    window.close();
    // The activation is called by hand after the close, which makes this a new opening for the
    // once-per-opening report.
    window.FormActivate();
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.texts().size(), 2u);
}

TEST_F(LibrarySummaryTest, SummariesOfBothLibrariesAppendInOrder)
{
    TFrmMSlist window;
    // The queued report has to arrive before the list is cleared; if it were cleared first, the
    // text would turn up later and break the check for no messages.
    QCoreApplication::processEvents(); // the opening's report of the damaged file
    messages.clear();
    window.JvXPB2Click(); // materials at 520 nm
    // The merged report is read into RichViewEdit2 and then appended to RichViewEdit1. The click
    // returns before that is done, so the checks on the summary have to wait here.
    ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit2));
    EXPECT_TRUE(messages.texts().empty()) << (messages.texts().empty() ? std::string() : messages.texts().front().toStdString());
    EXPECT_TRUE(window.PageControl1->isTabVisible(TFrmMSlist::SummaryPage));
    EXPECT_EQ(window.PageControl1->currentIndex(), TFrmMSlist::SummaryPage);
    EXPECT_EQ(window.Panel4->text(), "Summary");
    // The append button is off on the Summary page, which has no library list of its own; going
    // back to a library page comes before the next append.
    EXPECT_FALSE(window.JvXPB2->isEnabled());
    for (QAction* a : {window.ToolButton1, window.ToolButton2, window.ToolButton3, window.ToolButton10})
        EXPECT_TRUE(a->isEnabled());

    window.PageControl1->setCurrentIndex(TFrmMSlist::SubstratePage);
    EXPECT_EQ(window.Panel4->text(), "Substrate Library");
    // A second wavelength makes the two reports distinguishable: 520.00 has to stand in the first
    // one and 633.00 in the second.
    window.JvEdit1->setValue(633);
    window.JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit2));

    const QStringList texts = documentTexts(*window.RichViewEdit1);
    const int materials = indexOf(texts, "Material Library Summary");
    const int at520 = indexOf(texts, "520.00");
    const int a400 = indexOf(texts, "A400");
    const int substrates = indexOf(texts, "Substrate Library Summary");
    const int at633 = indexOf(texts, "633.00");
    const int glass = indexOf(texts, "Glass");
    // Only the first index is checked against -1. Each later one has to be greater than the one
    // before it, so a missing text breaks the chain.
    ASSERT_GE(materials, 0);
    EXPECT_LT(materials, at520);
    EXPECT_LT(at520, a400);
    EXPECT_LT(a400, substrates);
    EXPECT_LT(substrates, at633);
    // The cells are the row number, name, n and k with five decimals, the defined flag, the range
    // with two decimals and the date, so 2.1 becomes 2.10000 and 400 becomes 400.00.
    EXPECT_LT(at633, glass);
    // The rows: defined with its values, not defined with zeros, the corrupt file as listed.
    EXPECT_EQ(texts[a400], "1|A400|2.10000|0.00100|Yes|400.00|1100.00|12/12/2026");
    EXPECT_EQ(texts[indexOf(texts, "B800")], "2|B800|0.00000|0.00000|No|800.00|2000.00|01/02/2026");
    // The row ends in '|' because the date cell is there but empty, and join still puts a
    // separator before it.
    EXPECT_EQ(texts[indexOf(texts, "Bad")], "3|Bad|0.00000|0.00000|No|0.00|0.00|");
    EXPECT_EQ(indexOf(texts, "|4|"), -1);
}

// The material library's summary from a template holding two 8000 x 8000 pictures, by a click on
// "Append to Summary": merged and read off the window's thread, so no timer of the window waits more
// than 100 ms of the window thread's time; the Summary page then shows the list and both pictures.
TEST_F(LibrarySummaryTest, ASummaryWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    // Each picture is closed by its own \par, so the two copies stand in separate paragraphs. They
    // are added to the test's copy of the template before the click that reads it.
    const std::string large = rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par ";
    ASSERT_TRUE(addToRtfFileEnd(folders.TemplateFolder + "MSTEM005.rtf", large + large));
    TFrmMSlist window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents(); // the opening's report of the damaged file
    messages.clear();

    // The second function ends the measurement. It needs the Summary page to be current and the
    // reading to be over, or any message at all, so a failed merge ends the wait at once and is
    // reported by the assertion below.
    const double longestMs =
        longestTimerGapMs([&] { QTest::mouseClick(window.JvXPB2, Qt::LeftButton); },
                          [&] {
                              return (window.PageControl1->currentIndex() == TFrmMSlist::SummaryPage &&
                                      !RichTextActions::readingInto(*window.RichViewEdit2)) ||
                                     !messages.texts().empty();
                          });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(window.PageControl1->currentIndex(), TFrmMSlist::SummaryPage);
    const QStringList texts = documentTexts(*window.RichViewEdit1);
    EXPECT_EQ(texts[indexOf(texts, "A400")], "1|A400|2.10000|0.00100|Yes|400.00|1100.00|12/12/2026");
    // Qt holds each inline image as one object replacement character in the raw text, so counting
    // them counts the pictures.
    EXPECT_EQ(window.RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 2);
}

TEST_F(LibrarySummaryTest, MissingTemplatesNameTheirCodes)
{
    TFrmMSlist window;
    messages.clear();
    std::filesystem::remove(std::filesystem::path(folders.TemplateFolder) / "MSTEM006.rtf");
    window.JvXPB2Click(); // the material summary needs the substrate template too
    ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit2));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts().front().contains("ERROR CODE = Err0054."));
    std::filesystem::remove(std::filesystem::path(folders.TemplateFolder) / "MSTEM005.rtf");
    window.JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*window.RichViewEdit2));
    // The first attempt's text is still in the list, so the newest one is read. With both
    // templates gone, the code of MSTEM005 is the one named.
    EXPECT_TRUE(messages.texts().back().contains("ERROR CODE = Err0053."));
    EXPECT_FALSE(window.PageControl1->isTabVisible(TFrmMSlist::SummaryPage));
    EXPECT_TRUE(window.RichViewEdit1->document()->isEmpty());
    // No MSList table is left in the print folder, so the templates are checked before the table
    // is written.
    EXPECT_FALSE(probeTable(kPrintTablesAlias, "MSList"));
}

TEST_F(LibrarySummaryTest, DeleteAndCloseClearTheSummary)
{
    QWidget owner;
    TFrmMSlist* window = showLibrarySummary(&owner, {});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(librarySummaryWindow(), window);
    window->JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit2));
    ASSERT_TRUE(window->PageControl1->isTabVisible(TFrmMSlist::SummaryPage));

    // Saving writes the summary and names the document only.
    const QString saved = QString::fromStdString(root.path().string()) + "/saved.rtf";
    QString title;
    // Stands in for the file dialog, records the title it is given and answers with a path in the
    // temporary folder.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString& t, const QString&, const QString&,
                                          QString*) {
        title = t;
        return saved;
    };
    window->ToolButton1Click();
    // The function holds references to the locals title and saved, so it must not stay installed
    // after they are gone.
    RichTextActions::chooseSaveFile = nullptr;
    EXPECT_EQ(title, "Save MS Library Summary As");
    EXPECT_TRUE(QFileInfo(saved).size() > 0);
    EXPECT_EQ(window->windowTitle(), "Material and Substrate Library");

    window->ToolButton10Click();
    EXPECT_FALSE(window->PageControl1->isTabVisible(TFrmMSlist::SummaryPage));
    EXPECT_EQ(window->PageControl1->currentIndex(), TFrmMSlist::MaterialPage);
    for (QAction* a : {window->ToolButton1, window->ToolButton2, window->ToolButton3, window->ToolButton10})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(window->JvXPB2->isEnabled());
    // Nor does a summary still being merged at Delete Summary come back afterwards.
    window->JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit2));
    window->JvXPB2Click();
    // A disabled action ignores trigger(), so the delete would test nothing without this check. No
    // events are processed between the click and the trigger, which leaves the second merge still
    // running.
    ASSERT_TRUE(window->ToolButton10->isEnabled());
    window->ToolButton10->trigger();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit2));
    // Gives anything still queued a chance to run, so a late append would show up in the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->RichViewEdit1->document()->isEmpty());
    EXPECT_FALSE(window->PageControl1->isTabVisible(TFrmMSlist::SummaryPage));

    window->JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit2));
    window->close();
    EXPECT_TRUE(window->isHidden());
    // A summary still being merged when the window closes is not appended after the closing.
    showLibrarySummary(&owner, {});
    window->JvXPB2Click();
    // Proves that the merge is under way at the moment of closing; had it already ended, the
    // checks after the close would say nothing about dropping it.
    ASSERT_TRUE(RichTextActions::readingInto(*window->RichViewEdit2));
    window->close();
    EXPECT_FALSE(RichTextActions::readingInto(*window->RichViewEdit2)); // the merge is dropped too
    ASSERT_TRUE(waitUntilReadIn(*window->RichViewEdit2));
    EXPECT_TRUE(window->RichViewEdit1->document()->isEmpty());
    EXPECT_FALSE(window->PageControl1->isTabVisible(TFrmMSlist::SummaryPage));
    EXPECT_EQ(showLibrarySummary(&owner, {}), window); // shown again, not made anew
    // Another activation of the same window must not bring back the dropped summary or its
    // buttons.
    window->FormActivate();
    EXPECT_FALSE(window->PageControl1->isTabVisible(TFrmMSlist::SummaryPage));
    EXPECT_TRUE(window->RichViewEdit1->document()->isEmpty());
    EXPECT_FALSE(window->ToolButton1->isEnabled());
    window->close();
}

} // namespace
