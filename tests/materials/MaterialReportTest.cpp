// The material manager's summary: reports merged from the shipped templates and chart pictures
// appended to it, read back through the RTF reader, and the rules of its tool buttons.
#include "materials/TFrmMASU.h"

#include "common/NumberFormat.h"
#include "common/TableDatabase.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RichTextModel.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"

#include "MaterialTestSupport.h"
#include "support/MenuItemsStandIn.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QImage>
#include <QMenu>
#include <QSpinBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>

namespace {

const QString kUserClipboard = QStringLiteral("copied by the user");

// Writes the editor's document as RTF and parses it again, so the tests see what a saved summary
// would hold. The string must outlive the parse because the span only points into it.
RtDocument readBack(const QTextEdit& editor)
{
    const std::string rtf = writeRtf(*editor.document());
    return parseRtf(std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
}

// The pointers lead into doc, which must outlive them. With a temporary document only the number
// of tables may be used, within the same expression.
std::vector<const RtTable*> tablesOf(const RtDocument& doc)
{
    std::vector<const RtTable*> tables;
    for (const RtItem& item : doc.items)
        if (const auto* table = std::get_if<RtTable>(&item))
            tables.push_back(table);
    return tables;
}

// Paragraphs of one cell are joined by line breaks and the outer blanks are cut, so padding in a
// template's cell does not matter to the comparison.
QString cellText(const RtTable& table, int row, int column)
{
    QStringList parts;
    for (const RtParagraph& p : table.at(row, column).paragraphs)
        parts << p.text();
    return parts.join(QLatin1Char('\n')).trimmed();
}

// The texts of the paragraphs before the first table.
QStringList leadingParagraphs(const RtDocument& doc)
{
    QStringList texts;
    for (const RtItem& item : doc.items) {
        if (std::holds_alternative<RtTable>(item))
            break;
        // Any item that is not a table has to be a paragraph here; std::get throws otherwise.
        texts << std::get<RtParagraph>(item).text();
    }
    return texts;
}

// The editor's pictures in document order. An image fragment carries only a name, and the pixels
// are looked up under it in the document's resources. A name without a resource gives a null
// image, which a check of the size would catch.
std::vector<QImage> pictures(const QTextEdit& editor)
{
    std::vector<QImage> found;
    const QTextDocument& doc = *editor.document();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                found.push_back(
                    doc.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                        .value<QImage>());
        }
    return found;
}

// n of a film on a rational model (p0 = 2.123456789), whose fit gives a coefficient sheet.
std::string rationalFilmPoints()
{
    // The wavelengths are written in nanometres but the curve is in micrometres, hence the
    // division by 1000: 400 gives (2.123456789 + 0.12) / 1.04, about 2.15717. The eight points
    // make the eight data rows expected in the report.
    const auto n = [](double x) { return (2.123456789 + 0.3 * x) / (1.0 + 0.1 * x); };
    std::string points;
    for (double l : {400, 500, 600, 700, 800, 1000, 1200, 1500})
        points += formatNumber(l, "General") + " " + formatNumber(n(l / 1000), "General") + " 0\n";
    return points;
}

// Runs the material manager on a temporary library with its own copies of the templates. A test
// imports points with import(), may fit them with fit(), calls or clicks an append button, waits
// until the report is read in and then reads the summary back. A marker text on the clipboard is
// set before each test and checked after it.
class MaterialReportTest : public testing::Test
{
protected:
    MaterialReportTest()
    {
        std::filesystem::create_directories(templates());
        for (int i = 5; i <= 12; ++i) {
            // One-digit numbers get an extra zero, so 5 gives MSTEM005.rtf and 12 gives
            // MSTEM012.rtf.
            const std::string name = "MSTEM0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rtf";
            std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / name,
                                       templates() / name);
        }
        registerTableAlias(kPrintTablesAlias, templates().string());
        QApplication::clipboard()->setText(kUserClipboard);
        // The form already exists when this body runs, but it is activated only now, after the
        // templates and the alias are in place.
        form.FormActivate();
    }
    ~MaterialReportTest() override
    {
        // No append goes through the clipboard.
        EXPECT_EQ(QApplication::clipboard()->text(), kUserClipboard);
    }

    std::filesystem::path templates() const { return library.folders.TemplateFolder; }
    // Writes the content to a file in the test's folder and imports it under the same name, which
    // the report then shows as the material. Returns whether the import succeeded.
    bool import(const std::string& name, const std::string& content)
    {
        const std::string path = folder.file(name, content);
        return form.importTextFile(QString::fromStdString(path), QString::fromStdString(name));
    }
    // Sets up a fit through the form's own controls. The quantity is chosen first (1 for n, any
    // other value for k), then the model, the constant term and the two degrees; Button12Click
    // comes last because it fits with whatever is set by then. In these tests model 0 is the
    // rational one and 2 the linear one.
    void fit(int quantity, int model, bool constant = false, int first = 1, int second = 1)
    {
        quantity == 1 ? form.Button9Click() : form.Button10Click();
        form.RadioGroup2Click(model);
        form.CheckBox1->setChecked(constant);
        form.CheckBox1Click();
        form.SpinEdit1->setValue(first);
        form.SpinEdit2->setValue(second);
        form.Button12Click();
    }
    bool summaryShown() const
    {
        // Both conditions are needed: the tab can be visible while another page is the current
        // one.
        return form.PageControl1->isTabVisible(TFrmMASU::SummaryPage) &&
               form.PageControl1->currentIndex() == TFrmMASU::SummaryPage;
    }

    // Members are destroyed in reverse order, so the form goes first, while the message recorder,
    // the library and the folder it works with still exist.
    MaterialTablesFolder folder;
    LibraryTree library;
    RecordingMessageResponder messages;
    TFrmMASU form{MaterialManagerHost{}};
};

TEST_F(MaterialReportTest, NkTableFollowsTheSummarysText)
{
    ASSERT_TRUE(import("three.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n"));
    // Text already in the summary has to survive and stay in front, which shows that the report is
    // appended and does not replace the contents.
    form.RichViewEdit1->setPlainText(QStringLiteral("Notes of the user"));
    form.JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(summaryShown());

    const RtDocument doc = readBack(*form.RichViewEdit1);
    const QStringList lead = leadingParagraphs(doc);
    ASSERT_FALSE(lead.isEmpty());
    EXPECT_EQ(lead.front(), "Notes of the user");
    EXPECT_TRUE(lead.join('|').contains("Material: three.txt"));
    const std::vector<const RtTable*> tables = tablesOf(doc);
    ASSERT_EQ(tables.size(), 1u);
    const RtTable& t = *tables[0];
    ASSERT_EQ(t.rows, 4); // the heading and one row per point
    ASSERT_EQ(t.columns, 3);
    EXPECT_EQ(cellText(t, 0, 0), "Lambda [nm]");
    const char* expected[3][3] = {
        {"400.00", "1.50000", "0.00200"}, {"600.00", "1.48000", "0.00100"}, {"800.00", "1.46000", "0.00000"}};
    // Row 0 of the table is the heading, so the point r stands in row r + 1. Numbers are compared
    // as text to fix the decimals too: 400 as 400.00, 1.5 as 1.50000.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cellText(t, r + 1, c), expected[r][c]) << r << "," << c;
}

// The n,k table from a template holding two 8000 x 8000 pictures, by a click on "n&k Table": merged
// and read off the window's thread, so no timer of the window waits more than 100 ms of the window
// thread's time; the summary then shows the table and both pictures after the user's notes.
TEST_F(MaterialReportTest, ATableWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    const std::string large = rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par ";
    // Only the test's copy of the n,k table template is enlarged, before the click that reads it.
    ASSERT_TRUE(addToRtfFileEnd((templates() / "MSTEM007.rtf").string(), large + large));
    ASSERT_TRUE(import("three.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n"));
    form.RichViewEdit1->setPlainText(QStringLiteral("Notes of the user"));
    MenuItemsStandIn menus;
    form.resize(1100, 760);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The rules decide which append buttons are enabled. They have to run after the import,
    // because a real mouse click on a disabled button does nothing.
    form.applyMainMenuRules(menus.items);
    QWidget* nkTable = form.ToolBar2->widgetForAction(form.appendButtons[1]);
    // widgetForAction returns null for an action that is not in the toolbar, so the pointer is
    // checked before it is used.
    ASSERT_TRUE(nkTable != nullptr && nkTable->isVisible() && nkTable->isEnabled());
    QCoreApplication::processEvents();

    // The wait ends when the summary is the current page and the reading is over, or as soon as a
    // message appears, so an error is reported and not waited out.
    const double longestMs =
        longestTimerGapMs([&] { QTest::mouseClick(nkTable, Qt::LeftButton); },
                          [&] {
                              return (summaryShown() && !RichTextActions::readingInto(*form.RichViewEdit2)) ||
                                     !messages.texts().empty();
                          });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    const RtDocument doc = readBack(*form.RichViewEdit1);
    EXPECT_EQ(leadingParagraphs(doc).front(), "Notes of the user");
    ASSERT_EQ(tablesOf(doc).size(), 1u);
    EXPECT_EQ(tablesOf(doc)[0]->rows, 4);
    EXPECT_EQ(pictures(*form.RichViewEdit1).size(), 2u);
}

TEST_F(MaterialReportTest, MissingTemplatesStopBeforeAnyTable)
{
    ASSERT_TRUE(import("three.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n"));
    form.state.MaSuLibraryKind = 2; // substrate library: its template is there, the material one is not
    std::filesystem::remove(templates() / "MSTEM007.rtf");
    form.JvXPB2Click();
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts().front(),
              "Some of the Input files are not found!. ERROR CODE = Err0047. Please "
              "contact the customer support at Ulmar Vurazo.");
    // The missing template is found before the nk_data table is written, so the stopped report
    // leaves nothing behind in the print folder.
    EXPECT_FALSE(probeTable(kPrintTablesAlias, "nk_data"));
    EXPECT_TRUE(form.RichViewEdit1->document()->isEmpty());
    EXPECT_FALSE(form.PageControl1->isTabVisible(TFrmMASU::SummaryPage));
}

TEST_F(MaterialReportTest, ModelDataAppendsTheEquationViewThenItsTablesAfterAFit)
{
    ASSERT_TRUE(import("lin.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n"));
    fit(1, 2); // linear: no coefficient sheet
    form.JvXPB4Click();
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(summaryShown());
    RtDocument doc = readBack(*form.RichViewEdit1);
    // A linear model has no coefficients to list, so its report is the equation view alone,
    // without tables.
    EXPECT_TRUE(tablesOf(doc).empty());
    EXPECT_TRUE(leadingParagraphs(doc).join('|').contains("Regression : Linear"));

    ASSERT_TRUE(import("film.txt", rationalFilmPoints()));
    fit(1, 0, true, 1, 1);
    // Clears the linear report, so that the tables and the equation found below can only come from
    // the rational fit.
    form.RichViewEdit1->clear();
    form.JvXPB4Click();
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    EXPECT_TRUE(messages.texts().empty());
    doc = readBack(*form.RichViewEdit1);
    // The equation view comes first, then the coefficients and the data with residuals.
    const auto plain = [](QString text) { return text.replace(QChar::Nbsp, ' ').simplified(); };
    const QStringList equation = form.RV1->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(equation.isEmpty());
    const QString lead = plain(leadingParagraphs(doc).join('|'));
    for (const QString& line : equation)
        EXPECT_TRUE(lead.contains(plain(line))) << line.toStdString() << " in " << lead.toStdString();
    const std::vector<const RtTable*> tables = tablesOf(doc);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(cellText(*tables[0], 0, 0), "Formula Coeff.");
    EXPECT_EQ(cellText(*tables[0], 1, 0), "p0");
    // The coefficient as the fit gave it, not the seven digits the sheet shows.
    EXPECT_EQ(form.F1Book1.text(1, 2), "2.123457E+00");
    double p0 = 0;
    ASSERT_TRUE(parseNumber(cellText(*tables[0], 1, 1).toStdString(), p0)) << cellText(*tables[0], 1, 1).toStdString();
    // The sheet's rounded text is 2.1e-7 away from the true value, far beyond this tolerance, so a
    // report filled from the displayed text would fail here.
    EXPECT_NEAR(p0, 2.123456789, 1e-9);
    // The heading row is taken off before the count is compared with the sheet's used rows.
    EXPECT_EQ(tables[0]->rows - 1, form.F1Book1.lastUsedRow(1));
    EXPECT_EQ(tables[1]->rows - 1, 8);
    EXPECT_EQ(cellText(*tables[1], 1, 0), "1");
    // The data table gives the wavelength in micrometres, so the first point at 400 nm reads
    // 0.40000.
    EXPECT_EQ(cellText(*tables[1], 1, 1), "0.40000");
}

// "n data" clicked below a long summary: the summary is shown from the model's equation, the line
// above the merged tables, at the left.
TEST_F(MaterialReportTest, ModelDataIsShownFromItsEquationAboveItsTables)
{
    ASSERT_TRUE(import("film.txt", rationalFilmPoints()));
    fit(1, 0, true, 1, 1);
    QStringList notes;
    // Eighty lines are more than the view can show at once, so the equation below them is visible
    // only if the summary has been scrolled to it.
    for (int i = 1; i <= 80; ++i)
        notes << QStringLiteral("Note %1 of the user").arg(i);
    form.RichViewEdit1->setPlainText(notes.join('\n'));
    MenuItemsStandIn menus;
    form.resize(1100, 760);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTabBar* tabs = form.PageControl1->tabBar();
    // The "n data" button belongs to this page and is off on the plot page, so the page is changed
    // before the rules are applied.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TFrmMASU::NPage).center());
    ASSERT_EQ(form.PageControl1->currentIndex(), TFrmMASU::NPage);
    form.applyMainMenuRules(menus.items);
    QWidget* nData = form.ToolBar2->widgetForAction(form.appendButtons[3]);
    ASSERT_TRUE(nData != nullptr && nData->isVisible() && nData->isEnabled());

    QTest::mouseClick(nData, Qt::LeftButton);
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    ASSERT_TRUE(summaryShown());
    // Only the count is taken, because the document read back is gone at the end of this
    // statement.
    ASSERT_EQ(tablesOf(readBack(*form.RichViewEdit1)).size(), 2u);
    QTextEdit& summary = *form.RichViewEdit1;
    const QString equation = form.RV1->toPlainText().split('\n', Qt::SkipEmptyParts).front();
    const QTextCursor found = summary.document()->find(equation);
    ASSERT_FALSE(found.isNull()) << equation.toStdString();
    QTextCursor atEquation(summary.document());
    // The cursor from find() has its position at the end of the match. A second one is placed at
    // the start, so that the rectangle below is where the equation begins.
    atEquation.setPosition(found.selectionStart());
    const QRect shown = summary.cursorRect(atEquation);
    EXPECT_GE(shown.top(), 0);
    // The start of the equation has to lie in the upper quarter of the view; being visible
    // somewhere would not be enough.
    EXPECT_LE(shown.bottom(), summary.viewport()->height() / 4) << "the equation starts the view";
    EXPECT_EQ(summary.horizontalScrollBar()->value(), 0);
    EXPECT_GT(summary.verticalScrollBar()->value(), 0) << "the user's notes are above";
}

TEST_F(MaterialReportTest, ExtractionReportOfAnEmptyResultGridHasNoRows)
{
    form.JvXPB8Click();
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    EXPECT_TRUE(messages.texts().empty());
    const std::optional<ReportTableData> rows = readReportTable(kPrintTablesAlias, "data_v");
    // A value without records means that the table was written but is empty; no value at all would
    // mean that it could not be read.
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->records.empty());
    const RtDocument doc = readBack(*form.RichViewEdit1);
    const std::vector<const RtTable*> tables = tablesOf(doc);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(cellText(*tables[0], 1, 1), "No"); // match extrema not ticked
    EXPECT_EQ(tables[1]->rows, 1);               // the heading only
    EXPECT_EQ(tables[1]->columns, 7);
}

TEST_F(MaterialReportTest, CurvePlotWithoutThicknessAppendsOnlyThePicture)
{
    // With all the templates removed, the append can succeed only if the picture alone needs none
    // of them.
    for (int i = 5; i <= 12; ++i)
        std::filesystem::remove(templates() /
                                ("MSTEM0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rtf"));
    form.JvEdit8->setValue(0);
    form.JvXPB9Click();
    ASSERT_TRUE(waitUntilReadIn(*form.RichViewEdit2));
    EXPECT_TRUE(messages.texts().empty()); // no template is checked
    EXPECT_TRUE(summaryShown());
    const std::vector<QImage> shown = pictures(*form.RichViewEdit1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].size(), QSize(540, 330));
    EXPECT_TRUE(tablesOf(readBack(*form.RichViewEdit1)).empty());
    // The plot is also left as PlotIm.png in the template folder, with the same 540 x 330 pixels
    // as the picture in the summary. That is the size used when the host gives none.
    EXPECT_EQ(QImage(QString::fromStdString((templates() / "PlotIm.png").string())).size(), QSize(540, 330));
}

TEST_F(MaterialReportTest, PicturesTakeThePlotLayoutSizeAndFollowTheReport)
{
    MaterialManagerHost host;
    // The host's function replaces the size of 540 x 330 that a manager without it uses.
    host.pictureSize = [] { return QSize(300, 200); };
    TFrmMASU manager(host);
    manager.FormActivate();
    const std::string path = folder.file("three.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n");
    ASSERT_TRUE(manager.importTextFile(QString::fromStdString(path), QStringLiteral("three.txt")));
    manager.JvXPB2Click();
    // There is no wait between the two calls, so the picture has to be held back until the table
    // is in, or it would land in front of it.
    manager.JvXPB3Click(); // asked for while the report is still being read
    ASSERT_TRUE(waitUntilReadIn(manager));
    EXPECT_TRUE(messages.texts().empty());
    const std::vector<QImage> shown = pictures(*manager.RichViewEdit1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].size(), QSize(300, 200));
    // The picture comes after the table.
    const RtDocument doc = readBack(*manager.RichViewEdit1);
    bool tableSeen = false, pictureAfterTable = false;
    for (const RtItem& item : doc.items) {
        if (std::holds_alternative<RtTable>(item)) {
            tableSeen = true;
            continue;
        }
        // A picture counts only if a table has already been passed, so one placed before the table
        // leaves the flag false.
        for (const RtRun& run : std::get<RtParagraph>(item).runs)
            pictureAfterTable = pictureAfterTable || (tableSeen && run.format.isImageFormat());
    }
    EXPECT_TRUE(pictureAfterTable);
}

TEST_F(MaterialReportTest, SummaryButtonsFollowThePagesAndDeleteHidesTheSummary)
{
    MenuItemsStandIn menus;
    ASSERT_TRUE(import("three.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n"));
    form.applyMainMenuRules(menus.items);
    const std::vector<QAction*>& b = form.appendButtons;
    EXPECT_TRUE(b[1]->isEnabled());  // n&k Table: 3 rows
    EXPECT_TRUE(b[2]->isEnabled());  // n&k Plot on the plot page
    EXPECT_FALSE(b[3]->isEnabled()); // n data
    EXPECT_FALSE(form.ToolButton1->isEnabled());

    form.JvXPB3Click();
    // The rules are not seen to run by themselves in this test, so they are applied again after
    // each change of page or contents before the buttons are checked.
    form.applyMainMenuRules(menus.items);
    for (QAction* a : {form.ToolButton1, form.ToolButton2, form.ToolButton3, form.ToolButton12,
                       form.ToolButton5, form.ToolButton6, form.ToolButton31, form.ToolButton32})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // The append buttons from 2 to 8 are off on the Summary page, while the tools that work on the
    // summary are on.
    for (int i = 2; i <= 8; ++i)
        EXPECT_FALSE(b[static_cast<std::size_t>(i)]->isEnabled()) << i;
    EXPECT_TRUE(menus.items.Print1->isVisible());

    form.PageControl1->setCurrentIndex(TFrmMASU::PlotPage);
    form.applyMainMenuRules(menus.items);
    // Once a summary exists, ToolButton1 stays on when another page is shown, but ToolButton12,
    // which deletes the summary, works only from the Summary page.
    EXPECT_TRUE(form.ToolButton1->isEnabled());
    EXPECT_FALSE(form.ToolButton12->isEnabled());

    form.PageControl1->setCurrentIndex(TFrmMASU::SummaryPage);
    form.ToolButton12Click();
    EXPECT_FALSE(form.PageControl1->isTabVisible(TFrmMASU::SummaryPage));
    // Deleting hides the current page, so the form has to move to another one, here the plot page.
    EXPECT_EQ(form.PageControl1->currentIndex(), TFrmMASU::PlotPage);
    EXPECT_TRUE(form.RichViewEdit1->document()->isEmpty());
    form.applyMainMenuRules(menus.items);
    EXPECT_FALSE(form.ToolButton1->isEnabled());
    EXPECT_FALSE(menus.items.Print1->isVisible());
    // The cut has replaced the marker text, so it is put back before the fixture's destructor
    // compares the clipboard.
    QApplication::clipboard()->setText(kUserClipboard); // Delete Summary is a cut of the user's
}

TEST_F(MaterialReportTest, UndoZoomSetsEightIntervalsPerAxis)
{
    ASSERT_TRUE(import("three.txt", "400 1.5 0.002\n600 1.48 0.001\n800 1.46 0\n"));
    form.Chart1UndoZoom();
    for (QValueAxis* axis : {form.BottomAxis, form.LeftAxis, form.RightAxis}) {
        // An axis without a range, with nothing plotted on it, has no intervals to check and is
        // passed over.
        if (!(axis->max() > axis->min()))
            continue;
        // Qt uses the tick interval only with dynamic ticks, so the type has to be right for the
        // interval to have an effect. A range from 400 to 800, for instance, would be ticked every
        // 50.
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_DOUBLE_EQ(axis->tickInterval(), (axis->max() - axis->min()) / 8);
    }
}

} // namespace
