// The plot window's read-out, summary page and exports, and the index profile window, driven as a
// user drives them.
#include "performance/TFrmIndexPr.h"
#include "performance/TFrmPLOT.h"
#include "performance/TFrmPlotCh1.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "ui/ChartZoom.h"
#include "ui/ChildRegistry.h"
#include "ui/DocumentFiles.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/PublishedDesign.h"
#include "ui/RichTextActions.h"
#include "ui/TFrmREP.h"

#include "PlotWindowFixture.h"
#include "support/TestLibrary.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QLabel>
#include <QLineSeries>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QFile>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTextFragment>
#include <QTimer>
#include <QToolBar>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPushButton>
#include <QValueAxis>

#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Ends each recorded text with a bar, so a failed expectation prints which messages appeared and
// where each one stops.
std::string joined(const RecordingMessageResponder& messages)
{
    std::string out;
    for (const QString& text : messages.texts())
        out += text.toStdString() + "|";
    return out;
}

// The page of a tab widget that holds the widget, brought to the front.
void showPageOf(QTabWidget* tabs, QWidget* widget)
{
    // The check is for an ancestor, not the direct parent, so a widget nested deep in a page is
    // found too. A widget on no page leaves the current tab as it is.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(widget))
            tabs->setCurrentIndex(i);
}

// Where a check box draws its box.
QPoint indicatorCentre(QCheckBox* box)
{
    // The style derives the indicator's place from the box's present size and state. The centre of
    // a wide check box can lie past its label, where a click does not toggle it.
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
}

// Adds helpers that get a plot from a design, map curve values to chart positions, and create
// reports and count their pictures. Tests that open reports must call allowReports first; tests
// that replace the save dialog can rely on TearDown to clear the replacement.
class PlotReadoutWindowTest : public PlotWindowFixture
{
protected:
    void TearDown() override
    {
        // The replacement is shared by all tests and may capture locals of one test by reference,
        // so it must not survive into the next.
        RichTextActions::chooseSaveFile = nullptr;
        PlotWindowFixture::TearDown();
    }

    TFrmPLOT* plotted()
    {
        // Works through the design window as a user would: pick a material, press the button, then
        // look the plot up through the design's Edit2. The result is null if no plot window is
        // found there, so callers check it before use.
        TFrmDES* design = newDesign();
        pick(design, 1, "N138");
        design->ToolButton34Click();
        return dynamic_cast<TFrmPLOT*>(registry->MDIChildren(design->Edit2));
    }
    static QPointF chartPoint(TFrmPLOT* plot, double x, double y)
    {
        // The position depends on the current layout and axis ranges, so it has to be computed
        // after pending events are processed, and again after a resize or a zoom.
        return plot->chart()->mapToPosition(QPointF(x, y), plot->series(0));
    }
    static int pictures(const QTextDocument& document)
    {
        int count = 0;
        // A picture takes one character, and neighbouring pictures of the same format can share a
        // fragment. Adding up fragment lengths counts them all, where counting fragments would
        // give one.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    count += it.fragment().length();
        return count;
    }
    void allowReports()
    {
        // The registry builds report windows through this factory, so it must be set before a test
        // creates a report or appends to a saved one.
        registry->setFactory(ChildKind::Report, [this] { return new TFrmREP(*registry); });
    }
    TFrmREP* newReport(const QString& caption)
    {
        // With the flag at 1 the registry makes a new report under the caption; with 0 the same
        // call is given the path of a file to open.
        registry->NewReportFlag = 1;
        auto* report = dynamic_cast<TFrmREP*>(registry->CreateMDI_Report(caption));
        return report;
    }
};

} // namespace

TEST_F(PlotReadoutWindowTest, CrosshairReadsTheChosenCurve)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    QApplication::processEvents();
    // No choice yet: nothing is read.
    plot->readoutAt(chartPoint(plot, 520.0, 50.0));
    EXPECT_TRUE(plot->Panel2->text().isEmpty());
    EXPECT_FALSE(plot->PopupItems[3]->isVisible()); // "A" plots offer only the mean
    EXPECT_TRUE(plot->PopupItems[2]->isVisible());

    plot->popupClick(2); // Mean
    EXPECT_EQ(plot->readoutSelection().side, 1);
    plot->readoutAt(chartPoint(plot, 520.0, 50.0));
    EXPECT_EQ(plot->Panel2->text(), "520.000");
    // Point 101 of the curve lies at 520, so the panel has to show the stored value, to five
    // decimals.
    const double y = plot->F1Book1.number(101, 2);
    EXPECT_EQ(plot->Panel4->text().toStdString(), formatFixed(y, 5));
    EXPECT_TRUE(plot->crosshairShown());

    // Outside the plot rectangle the panels are cleared and the cross-hair goes.
    plot->readoutAt(QPointF(1, 1));
    EXPECT_TRUE(plot->Panel2->text().isEmpty());
    EXPECT_FALSE(plot->crosshairShown());
    // A second click on the choice ends the read-out.
    plot->popupClick(2);
    plot->readoutAt(chartPoint(plot, 520.0, 50.0));
    EXPECT_TRUE(plot->Panel4->text().isEmpty());

    // Runs only when the environment names a picture file. The choice was ended just before, so it
    // is clicked again, and the resize needs an event pass before 560 is mapped.
    if (const char* shot = std::getenv("SV_READOUT_SCREENSHOT")) {
        plot->popupClick(2);
        plot->subWindow()->resize(800, 560);
        QApplication::processEvents();
        plot->readoutAt(chartPoint(plot, 560.0, 50.0));
        plot->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(PlotReadoutWindowTest, ClipboardTableUsesTheWindowsOwnPointCount)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    // The shared count changes after the plot was made. The copy must keep the plot's 251 points,
    // 252 lines with the header; following the shared count would give 502.
    designState().PointCount = 501; // another window computed more points
    plot->copyTabularData();
    const QStringList lines =
        QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 252);
    EXPECT_EQ(lines[0], "Wavelength [nm]\tReflectance AV-Pol [%]");
    EXPECT_TRUE(lines[101].startsWith("520\t"));
}

TEST_F(PlotReadoutWindowTest, SummaryHoldsOneCentredPictureAndExportWritesIt)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    plot->ToolButton31Click();
    EXPECT_TRUE(plot->isShowingSummary());
    EXPECT_EQ(plot->ToolButton31->text(), "Plot");
    EXPECT_TRUE(plot->DeleteSummaryButton->isEnabled());
    EXPECT_FALSE(plot->ToolButton14->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(m_folders.TemplateFolder + "PlotIm.png"));
    // Showing the summary a second time builds the page anew instead of adding to it: one picture
    // and no typed note. The replaced text can still be pasted, since it is on the clipboard.
    plot->RichViewEdit1->moveCursor(QTextCursor::End);
    plot->RichViewEdit1->insertPlainText("typed note");
    plot->ToolButton31Click();
    EXPECT_FALSE(plot->isShowingSummary());
    EXPECT_FALSE(plot->DeleteSummaryButton->isEnabled());
    plot->ToolButton31Click();
    QTextDocument* doc = plot->RichViewEdit1->document();
    EXPECT_EQ(pictures(*doc), 1);
    EXPECT_EQ(doc->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_FALSE(doc->toPlainText().contains("typed note"));
    EXPECT_TRUE(QApplication::clipboard()->text().contains("typed note"));
    // A web address typed into the summary becomes a hyperlink at the next blank.
    plot->RichViewEdit1->moveCursor(QTextCursor::End);
    QTest::keyClicks(plot->RichViewEdit1, "www.example.com ");
    EXPECT_TRUE(plot->RichViewEdit1->toHtml().contains("href=\"http://www.example.com\""))
        << plot->RichViewEdit1->toHtml().toStdString();

    // The main window's Export with the chart shown: a fresh picture, written as RTF.
    plot->ToolButton31Click();
    const QString path = m_dir.path() + "/export.rtf";
    // Answers in place of the file dialog. The path is captured by reference and has to live until
    // the export is done.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString&, const QString&, const QString&,
                                          QString*) { return path; };
    ASSERT_TRUE(plot->showsChart());
    // Has to come before the export, which writes what the summary holds. One picture in the
    // reloaded file shows that the fresh one replaced the earlier one.
    plot->insertPlotIntoSummary();
    plot->exportSummary("Export", m_folders.SummaryFolder, plot->caption());
    QTextDocument reopened;
    ASSERT_TRUE(loadDocumentFile(path, DocumentImportFilter::Rtf, reopened));
    EXPECT_EQ(pictures(reopened), 1);
}

TEST_F(PlotReadoutWindowTest, AppendReachesEveryReportOfTheCaptionOrItsFile)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    const QString name = plot->windowTitle();
    EXPECT_TRUE(messages.texts().empty()) << joined(messages);
    allowReports();

    // Neither a window nor a file: the message, nothing else.
    plot->Append_Plot_EndClick();
    ASSERT_EQ(messages.texts().size(), 1u) << joined(messages);
    EXPECT_EQ(messages.texts().front(), "The Report ' " + name + " ' does not exist. Operation skipped.");

    // A saved report of that name opens and takes the picture.
    {
        // The file must carry the plot's title and lie in this folder, where the append looks when
        // no open report matches.
        QTextDocument saved;
        saved.setPlainText("saved text");
        saveDocumentFile(QString::fromStdString(m_folders.AppFilesFolder) + name + ".rtf",
                         DocumentSaveFormat::Rtf, saved);
    }
    registry->bringToFront(plot->Edit1);
    plot->Append_Plot_EndClick();
    EXPECT_EQ(messages.texts().size(), 1u);
    TFrmREP* opened = nullptr;
    for (MdiChild* child : registry->children())
        if (auto* r = dynamic_cast<TFrmREP*>(child); r != nullptr && r->windowTitle() == name)
            opened = r;
    ASSERT_NE(opened, nullptr);
    // The report is read off the window's thread; the picture waits for it and is not lost to it.
    ASSERT_TRUE(QTest::qWaitFor([opened] { return !opened->reading(); }, 10000));
    // Checked only after reading has ended, because the picture is held back until the saved text
    // is in the document.
    EXPECT_EQ(pictures(*opened->RichViewEdit1->document()), 1);
    EXPECT_TRUE(opened->RichViewEdit1->document()->toPlainText().startsWith("saved text"));

    // Two windows of the caption both receive it; at the beginning once, then at the end again.
    TFrmREP* second = newReport(name);
    ASSERT_NE(second, nullptr);
    second->RichViewEdit1->setPlainText("text");
    registry->bringToFront(plot->Edit1);
    plot->Append_Plot_BeginningClick();
    // The first report goes from one picture to two and the second from none to one, so a single
    // click reached both.
    EXPECT_EQ(pictures(*opened->RichViewEdit1->document()), 2);
    EXPECT_EQ(pictures(*second->RichViewEdit1->document()), 1);
    EXPECT_TRUE(second->RichViewEdit1->document()->toPlainText().endsWith("text"));
    EXPECT_TRUE(plot->Panel8);
    plot->Append_Plot_EndClick();
    EXPECT_EQ(pictures(*second->RichViewEdit1->document()), 2);
    EXPECT_FALSE(second->RichViewEdit1->document()->toPlainText().endsWith("text"));
}

// Each appended picture stands on a line of its own: after the report's last text line, after
// the picture appended before it, and before the first line.
TEST_F(PlotReadoutWindowTest, AppendedPicturesTakeALineEach)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    allowReports();
    TFrmREP* report = newReport(plot->windowTitle());
    ASSERT_NE(report, nullptr);
    report->RichViewEdit1->setPlainText("first line\nlast line");
    for (int i = 0; i < 2; ++i) {
        registry->bringToFront(plot->Edit1);
        plot->Append_Plot_EndClick();
    }
    registry->bringToFront(plot->Edit1);
    plot->Append_Plot_BeginningClick();
    // A picture appears in a block's text as this one character, so a block equal to it holds the
    // picture and nothing else.
    const QString picture(QChar::ObjectReplacementCharacter);
    QStringList lines;
    for (QTextBlock b = report->RichViewEdit1->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    EXPECT_EQ(lines, (QStringList{picture, "first line", "last line", picture, picture}));
    EXPECT_TRUE(messages.texts().empty()) << joined(messages);
}

// Appended after (or before) a numbered list, the picture gets a paragraph of its own beside the
// list: on screen, in the saved RTF and in the HTML export, the list keeps its three items.
TEST_F(PlotReadoutWindowTest, AppendBesideANumberedListLeavesTheListWhole)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    allowReports();
    TFrmREP* report = newReport(plot->windowTitle());
    ASSERT_NE(report, nullptr);
    QTextDocument* document = report->RichViewEdit1->document();
    QTextCursor typing(document);
    // Each insertBlock within a list starts the next item of that list, so the document ends in a
    // list item. A plain new paragraph there would become a fourth item, and the picture would get
    // a number.
    typing.insertList(QTextListFormat::ListDecimal);
    typing.insertText("first item");
    typing.insertBlock();
    typing.insertText("second item");
    typing.insertBlock();
    typing.insertText("third item");
    const QString dir = m_dir.path() + QStringLiteral("/");

    struct Case
    {
        const char* name;
        bool atEnd;
    };
    // Both passes use the same document, the end first. The second pass therefore finds two
    // pictures, which the count on the reloaded file allows for.
    for (const Case& c : {Case{"end", true}, Case{"beginning", false}}) {
        SCOPED_TRACE(c.name);
        registry->bringToFront(plot->Edit1);
        c.atEnd ? plot->Append_Plot_EndClick() : plot->Append_Plot_BeginningClick();
        const QTextBlock picture = c.atEnd ? document->lastBlock() : document->firstBlock();
        EXPECT_EQ(picture.textList(), nullptr);
        EXPECT_EQ(picture.text(), QString(QChar::ObjectReplacementCharacter));
        // A position in the plain text is also valid in the document, because paragraph ends and
        // pictures count as one character in both.
        const QTextBlock third = document->findBlock(document->toPlainText().indexOf("third item"));
        ASSERT_NE(third.textList(), nullptr);
        EXPECT_EQ(third.text(), "third item");
        EXPECT_EQ(third.textList()->count(), 3);
        // Item numbers start at 0, so 2 is the third item. Together with the count of 3 this shows
        // that the picture did not join the list.
        EXPECT_EQ(third.textList()->itemNumber(third), 2);

        // The RTF read back: the picture's paragraph is no list item.
        const QString rtf = dir + c.name + ".rtf";
        saveDocumentFile(rtf, DocumentSaveFormat::Rtf, *document);
        QTextDocument reopened;
        ASSERT_TRUE(loadDocumentFile(rtf, DocumentImportFilter::Rtf, reopened));
        for (QTextBlock b = reopened.begin(); b.isValid(); b = b.next()) {
            if (b.text().contains(QChar::ObjectReplacementCharacter)) {
                EXPECT_EQ(b.textList(), nullptr);
                EXPECT_EQ(b.text(), QString(QChar::ObjectReplacementCharacter));
            }
            if (b.text().endsWith("item")) {
                EXPECT_NE(b.textList(), nullptr) << b.text().toStdString();
            }
        }
        EXPECT_EQ(pictures(reopened), c.atEnd ? 1 : 2);

        // The HTML export: no picture inside a list item.
        const QString html = dir + c.name + ".html";
        saveDocumentHtml(html, *document);
        QFile page(html);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        const qsizetype listEnd = text.lastIndexOf("</ol>"), listStart = text.indexOf("<ol");
        // Without a list both searches give -1, and every picture would then count as lying behind
        // it. Stopping here keeps the loop below from passing for that reason.
        ASSERT_GE(listStart, 0);
        for (qsizetype at = text.indexOf("<img"); at >= 0; at = text.indexOf("<img", at + 1))
            EXPECT_TRUE(at < listStart || at > listEnd) << text.toStdString();
    }
    EXPECT_TRUE(messages.texts().empty()) << joined(messages);
}

// A report saved under the plot's name (its caption is then the file's path) takes the picture in
// its own window; opening that file again brings the window to the front instead of a second one.
TEST_F(PlotReadoutWindowTest, AppendGoesToTheOpenReportSavedUnderTheName)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    const QString name = plot->windowTitle();
    allowReports();
    TFrmREP* report = newReport("Report1");
    ASSERT_NE(report, nullptr);
    const QString file = QString::fromStdString(m_folders.AppFilesFolder) + name + ".rtf";
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString&, const QString&, const QString&,
                                          QString*) { return file; };
    ASSERT_TRUE(report->SaveReport_MDI_Child());
    RichTextActions::chooseSaveFile = nullptr;
    const auto reports = [&] {
        int count = 0;
        for (MdiChild* child : registry->children())
            count += dynamic_cast<TFrmREP*>(child) != nullptr ? 1 : 0;
        return count;
    };

    registry->bringToFront(plot->Edit1);
    plot->Append_Plot_EndClick();
    EXPECT_TRUE(messages.texts().empty()) << joined(messages);
    EXPECT_EQ(reports(), 1);
    EXPECT_EQ(pictures(*report->RichViewEdit1->document()), 1);

    // Flag 0 asks for an existing file instead of a new report. The call must return the window
    // that already holds the file; with two windows on one file, saving one could overwrite the
    // other's text.
    registry->NewReportFlag = 0;
    registry->ReportOpenFormat = 1;
    EXPECT_EQ(registry->CreateMDI_Report(file), report);
    EXPECT_EQ(reports(), 1);
    EXPECT_EQ(registry->topChild(), report);
}

// A plot window too narrow for its tool bar offers "Append" in the tool bar's overflow menu.
TEST_F(PlotReadoutWindowTest, OverflowMenuOffersAppend)
{
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    // In the workspace the sub-window sets the width, so it is resized and not the plot inside it.
    // A plot without a sub-window is its own frame.
    QWidget* frame = plot->subWindow() != nullptr ? static_cast<QWidget*>(plot->subWindow()) : plot;
    frame->resize(260, frame->height());
    QApplication::processEvents();
    ASSERT_NE(plot->AppendButton, nullptr);
    QWidget* bar = plot->AppendButton->parentWidget();
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    ASSERT_FALSE(plot->AppendButton->isVisible());
    QStringList offered;
    // Queued before the click, because the menu runs its own event loop and the click returns only
    // after it closes. The timer fires inside that loop, notes the entries and closes the menu. If
    // no menu is open, the list stays empty and the expectation fails.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                offered << action->text();
            menu->close();
        }
    });
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(offered.contains(QStringLiteral("Append"))) << offered.join(',').toStdString();
}

TEST_F(PlotReadoutWindowTest, IndexProfileWindowDrawsReadsAndSummarises)
{
    RecordingMessageResponder messages;
    bool shown = true;
    // The window is given the flag's address and clears the flag on closing, so the flag is
    // declared first and outlives the window.
    TFrmIndexPr window(&shown);
    window.setLayers({{2.3, 100.0, "N230"}, {1.46, 50.0, "SiO2"}, {2.3, 100.0, "N230"}}, "Design1");
    window.fullDraw();
    window.resize(738, 542);
    window.PageControl1->setCurrentIndex(0);
    QApplication::processEvents();
    // A layer is drawn with two points, so 3 x 2 = 6. The left axis starts a tenth of the index
    // span below the lowest index: 1.46 - 0.1 x (2.3 - 1.46) = 1.376. The bottom axis ends at the
    // total thickness, 100 + 50 + 100 = 250.
    ASSERT_EQ(window.Series1->count(), 6);
    EXPECT_NEAR(window.LeftAxis->min(), 1.376, 1e-9);
    EXPECT_DOUBLE_EQ(window.BottomAxis->max(), 250.0);
    window.CrossHairOn = true;
    window.readoutAt(window.Chart1->mapToPosition(QPointF(125.0, 1.46), window.Series1));
    EXPECT_EQ(window.ReadoutPanels[0]->text(), "2");
    EXPECT_EQ(window.ReadoutPanels[1]->text(), "50.0");
    EXPECT_EQ(window.ReadoutPanels[2]->text(), "1.460");
    EXPECT_EQ(window.ReadoutPanels[3]->text(), "SiO2");
    EXPECT_TRUE(window.crosshairShown());

    // Both selectors at 2 leave only the second layer. With no index span the margin is a tenth of
    // the index itself, 1.46 - 0.146 = 1.314, and the bottom axis keeps the layer's place in the
    // stack, 100 to 150.
    window.JvSE1->setValue(2);
    window.JvSE2->setValue(2);
    EXPECT_NEAR(window.LeftAxis->min(), 1.314, 1e-9);
    EXPECT_DOUBLE_EQ(window.BottomAxis->min(), 100.0);
    EXPECT_DOUBLE_EQ(window.BottomAxis->max(), 150.0);

    window.PageControl1->setCurrentIndex(1);
    window.PageControl1->setCurrentIndex(0);
    window.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(pictures(*window.RichViewEdit1->document()), 1);
    EXPECT_EQ(window.RichViewEdit1->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);

    // A single layer of 0 nm draws without a read-out.
    window.PageControl1->setCurrentIndex(0);
    window.setLayers({{1.38, 0.0, "N138"}}, "Design2");
    window.fullDraw();
    QApplication::processEvents();
    EXPECT_EQ(window.Series1->count(), 2);
    // A single index has no span, so the axis gets its range from the margin alone. The zero
    // thickness leaves no layer for the read-out to name.
    EXPECT_LT(window.LeftAxis->min(), window.LeftAxis->max());
    window.readoutAt(window.Chart1->plotArea().center());
    EXPECT_TRUE(window.ReadoutPanels[0]->text().isEmpty());
    window.close();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(messages.texts().empty()) << joined(messages);
}

TEST_F(PlotReadoutWindowTest, RubberBandZoomAndUndoTickAtRoundSteps)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    QApplication::processEvents();
    auto* view = plot->findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    QValueAxis* bottom = plot->bottomAxis();
    QValueAxis* left = plot->leftAxis();
    // Goes from curve values to the chart, the scene and then the view's pixels, in which mouse
    // events are given. It uses the axes as they are at the call, so after the zoom the same
    // values land elsewhere.
    const auto atView = [&](double x, double y) {
        return view->mapFromScene(plot->chart()->mapToScene(chartPoint(plot, x, y)));
    };
    // A left drag from (503, 80) to (541, 20) zooms to that rectangle.
    const QPoint from = atView(503.0, 80.0), to = atView(541.0, 20.0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), (from + to) / 2);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    QApplication::processEvents();
    ASSERT_TRUE(plot->chart()->isZoomed());
    EXPECT_NEAR(bottom->min(), 503.0, 1.0);
    EXPECT_NEAR(bottom->max(), 541.0, 1.0);
    for (QValueAxis* axis : {bottom, left}) {
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_DOUBLE_EQ(axis->tickInterval(), roundTickStep(axis->max() - axis->min(), 0.0));
    }
    // The dragged rectangle is 38 wide and 60 high, which gives steps of 5 and 10.
    EXPECT_DOUBLE_EQ(bottom->tickInterval(), 5.0);
    EXPECT_DOUBLE_EQ(left->tickInterval(), 10.0);
    // A double click undoes the zoom; the ticks follow the whole range again.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, atView(520.0, 50.0));
    QApplication::processEvents();
    EXPECT_FALSE(plot->chart()->isZoomed());
    EXPECT_DOUBLE_EQ(bottom->tickInterval(), roundTickStep(bottom->max() - bottom->min(), 0.0));
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PlotReadoutWindowTest, EditPlotOpensTheLayoutDialogAndOkRedrawsTheChart)
{
    RecordingMessageResponder messages;
    TFrmPLOT* plot = plotted();
    ASSERT_NE(plot, nullptr);
    QApplication::processEvents();
    QWidget* button = nullptr;
    for (QToolBar* bar : plot->findChildren<QToolBar*>())
        if (QWidget* w = bar->widgetForAction(plot->ToolButton17))
            button = w;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(plot->chart()->backgroundBrush().gradient(), nullptr);
    bool shown = false;
    // Queued before the click on the button, which returns only after the dialog has closed. The
    // flag set inside shows that the dialog was really open while these steps ran.
    QTimer::singleShot(0, [&] {
        TFrmPlotCh1& dialog = TFrmPlotCh1::instance();
        shown = dialog.isVisible();
        // The box can take a mouse click only while its page is in front. It is clicked only when
        // clear, since a click on a ticked box would switch the gradient off.
        showPageOf(dialog.PageControl1, dialog.CheckBox1);
        // The gradient box of the background page, ticked by a click on it.
        if (!dialog.CheckBox1->isChecked())
            QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton, {}, indicatorCentre(dialog.CheckBox1));
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(TFrmPlotCh1::instance().isVisible());
    EXPECT_TRUE(plotLayoutSettings().current.gradientVisible);
    EXPECT_NE(plot->chart()->backgroundBrush().gradient(), nullptr);
    EXPECT_TRUE(messages.texts().empty());
}
