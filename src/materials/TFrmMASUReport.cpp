// The manager's summary page: the reports and chart pictures the Formatting bar appends to it, and
// the summary commands (save, print, delete, table cell commands).
#include "materials/TFrmMASU.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "materials/MaterialReports.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/ChartPicture.h"
#include "ui/SummaryDocument.h"
#include "ui/TemplateReport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>

namespace {

const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");

QString templateFolder()
{
    return QString::fromStdString(dataFolders().TemplateFolder);
}

// A cell that was never filled has no item, and item() also returns null for a position outside
// the grid. Both give an empty text here, so callers can test a row without checking first that it
// exists.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// --- the summary page and its tool buttons ------------------------------------------------------

QWidget* TFrmMASU::buildSummaryPage()
{
    // The page and its editor belong to their Qt parents, so nobody deletes them by hand. The
    // handler is connected here, which means that changing to any page of PageControl1, not just
    // the summary, goes through PageControl1Change().
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    RichViewEdit1 = new QTextEdit(page);
    RichViewEdit1->setAcceptRichText(true);
    RichTextActions::attachEditorHandlers(*RichViewEdit1);
    layout->addWidget(RichViewEdit1);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    return page;
}

// Creates the scratch editor RichViewEdit2. Merged reports are read into it first and copied to
// the end of the summary from there, so the user's own text is not disturbed by a load that fails.
QWidget* TFrmMASU::buildHiddenPage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    RichViewEdit2 = new QTextEdit(page);
    layout->addWidget(RichViewEdit2);
    return page;
}

// Adds the summary's menus and cell commands to the toolbar and connects the buttons. ToolBar1 and
// ToolButton1, 2, 3 and 12 are used here but not created, so they must exist before this is
// called.
void TFrmMASU::buildSummaryTools()
{
    RichTextActions& actions = RichTextActions::instance();
    using C = RichTextActions::Command;
    const auto dropDown = [&](const QString& caption, std::initializer_list<C> commands) {
        QAction* button = ToolBar1->addAction(caption);
        // The commands belong to the one RichTextActions instance, so each menu is given a
        // callback that binds them to this window's editor. InstantPopup below opens the menu on a
        // plain click, as the button has no action of its own.
        button->setMenu(actions.createCommandMenu(this, commands, [this] { WireSummaryEditor(); }));
        if (auto* tool = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(button)))
            tool->setPopupMode(QToolButton::InstantPopup);
        return button;
    };
    ToolButton5 =
        dropDown(QStringLiteral("Edit"), {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::PastePlainText,
                                          C::SelectAll, C::Find, C::FindNext, C::Replace});
    ToolButton6 =
        dropDown(QStringLiteral("Format"),
                 {C::Font, C::Bold, C::Italic, C::Underline, C::Subscript, C::Superscript, C::TextColour,
                  C::TextBackColour, C::Paragraph, C::AlignLeft, C::AlignCentre, C::AlignRight,
                  C::AlignJustify, C::Bullets, C::Numbering, C::InsertTable, C::TableProperties});
    ToolButton31 = ToolBar1->addAction(QStringLiteral("Select Cell"));
    ToolButton32 = ToolBar1->addAction(QStringLiteral("Fill Color"));
    ToolButton1->setToolTip(QStringLiteral("Save Summary"));
    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });
    connect(ToolButton12, &QAction::triggered, this, [this] { ToolButton12Click(); });
    connect(ToolButton31, &QAction::triggered, this, [this] { ToolButton31Click(); });
    connect(ToolButton32, &QAction::triggered, this, [this] { ToolButton32Click(); });
}

// Connects the append buttons by position: index 0 runs JvXPB1Click and index 8 runs JvXPB9Click.
// The order has to agree with the numbers used in applySummaryRules(), or a button would be
// enabled for one page and append another. Fewer than nine buttons are accepted here.
void TFrmMASU::connectAppendButtons()
{
    void (TFrmMASU::*handlers[9])() = {
        &TFrmMASU::JvXPB1Click, &TFrmMASU::JvXPB2Click, &TFrmMASU::JvXPB3Click,
        &TFrmMASU::JvXPB4Click, &TFrmMASU::JvXPB5Click, &TFrmMASU::JvXPB6Click,
        &TFrmMASU::JvXPB7Click, &TFrmMASU::JvXPB8Click, &TFrmMASU::JvXPB9Click};
    for (std::size_t i = 0; i < appendButtons.size() && i < 9; ++i)
        connect(appendButtons[i], &QAction::triggered, this,
                [this, handler = handlers[i]] { (this->*handler)(); });
}

// The actions are shared through one instance and work on whichever editor was bound last. The
// summary commands therefore call this before triggering, printing or saving, so that they act on
// this window's summary.
void TFrmMASU::WireSummaryEditor()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

void TFrmMASU::PageControl1Change()
{
    // Reaching the summary binds the shared actions to its editor. The n and k pages only have
    // their two sheets repainted, and the other pages need nothing.
    switch (PageControl1->currentIndex()) {
    case SummaryPage:
        WireSummaryEditor();
        break;
    case NPage:
        F1Book1View->viewport()->update();
        F1Book2View->viewport()->update();
        break;
    case KPage:
        F1Book3View->viewport()->update();
        F1Book4View->viewport()->update();
        break;
    default:
        break;
    }
}

// Sets the enabled state of the summary commands and the append buttons from the visible tabs, the
// current page and the data at hand. It only reads the window, so it can be run again after any
// change. appendButtons must hold all nine entries by then, since they are indexed up to 8.
void TFrmMASU::applySummaryRules()
{
    // isHidden() looks at the page control's own setting. A parent that is not shown yet does not
    // count as hidden, as it would with isVisible().
    const bool pages = !PageControl1->isHidden();
    const bool summaryTab = pages && PageControl1->isTabVisible(SummaryPage);
    // Save, preview and print work as soon as there is a summary tab, even from another page. The
    // editing and cell commands in the next group also need the summary to be the current page.
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
        a->setEnabled(summaryTab);
    const bool onSummary = summaryTab && PageControl1->currentIndex() == SummaryPage;
    for (QAction* a : {ToolButton12, ToolButton5, ToolButton6, ToolButton31, ToolButton32})
        a->setEnabled(onSummary);

    // appendButtons: 0 Extract n&k, 1 n&k Table, 2 n&k Plot, 3 n data, 4 n Plot, 5 k data, 6 k Plot,
    // 7 n&k Extr, 8 Plot Extr.
    QAction* const* b = appendButtons.data();
    const std::initializer_list<int> pageButtons = {2, 3, 4, 5, 6, 7, 8};
    if (!pages) {
        for (int i : pageButtons)
            b[i]->setEnabled(false);
        b[1]->setEnabled(false);
    } else {
        // Each page allows at most one of the seven buttons, and chosen holds its index. -1
        // matches no index and so disables them all, which is wanted on the summary and tools
        // pages. Pages not named in the switch keep -2.
        const int page = PageControl1->currentIndex();
        int chosen = -2; // -2: leave the seven as they are
        if (PageControl1->isTabVisible(page)) {
            switch (page) {
            case PlotPage:
                // The plot page has three buttons for one chart, and the display mode picks among
                // them: mode 1 enables index 4, mode 2 index 6, and any other mode index 2.
                chosen = state.NKDisplayMode == 1 ? 4 : state.NKDisplayMode == 2 ? 6 : 2;
                break;
            case NPage:
                chosen = 3;
                break;
            case KPage:
                chosen = 5;
                break;
            case TPage:
                chosen = 8;
                break;
            case DataPage:
                chosen = 7;
                break;
            case SummaryPage:
            case ToolsPage:
                chosen = -1;
                break;
            default:
                break;
            }
        }
        if (chosen != -2)
            for (int i : pageButtons)
                b[i]->setEnabled(i == chosen);
        // A hidden tab disables the buttons of its page.
        struct PageButtons
        {
            int page;
            int buttons[3];
        };
        const PageButtons byPage[] = {{PlotPage, {2, 4, 6}},
                                      {NPage, {3, -1, -1}},
                                      {KPage, {5, -1, -1}},
                                      {TPage, {8, -1, -1}},
                                      {DataPage, {7, -1, -1}}};
        // This pass comes after the choice above, so that it has the last word even when the seven
        // were left as they are. With the plot page hidden, for example, buttons 2, 4 and 6 go
        // off. The -1 entries only pad the shorter lists.
        for (const PageButtons& p : byPage)
            if (!PageControl1->isTabVisible(p.page))
                for (int i : p.buttons)
                    if (i >= 0)
                        b[i]->setEnabled(false);
        // The table report depends on the data and not on the page: it needs at least three rows
        // in the working table.
        b[1]->setEnabled(table().rowCount() >= 3);
    }
    if (pages && PageControl1->isTabVisible(TPage))
        b[0]->setEnabled(!cellText(SG2, 2, 0).isEmpty() && !ComboBox1->currentText().isEmpty());
    else
        b[0]->setEnabled(false);
}

// --- appending to the summary -------------------------------------------------------------------

void TFrmMASU::showSummaryTab()
{
    // Makes the summary visible and current. currentChanged is not emitted when the index stays
    // the same, so the handler is called directly in that case; otherwise the editor might remain
    // unbound.
    PageControl1->setTabVisible(SummaryPage, true);
    if (PageControl1->currentIndex() == SummaryPage)
        PageControl1Change();
    else
        PageControl1->setCurrentIndex(SummaryPage); // runs PageControl1Change
}

// Checks the templates, writes the tables, and has the report merged and read into RichViewEdit2,
// then appends the result to the summary. The work finishes after this method has returned, so
// anything that must follow the text belongs in then. With appendOutput false, then runs whether
// or not the output was loaded.
void TFrmMASU::appendMergedReport(const std::vector<std::pair<QString, QString>>& requiredTemplates,
                                  const QString& templateName, const QString& outputName,
                                  const std::vector<NamedReportTable>& tables, std::function<void()> then,
                                  bool appendOutput, std::shared_ptr<const int> shownFrom)
{
    // While an earlier report is still being read into the scratch editor, the same call is put
    // off and nothing else is done. The lambda copies the arguments, because the caller's
    // references may be gone by the time it runs.
    if (RichTextActions::waitsForReading(*RichViewEdit2, [=, this] {
            appendMergedReport(requiredTemplates, templateName, outputName, tables, then, appendOutput, shownFrom);
        }))
        return;
    const QString folder = templateFolder();
    QString code;
    // All listed templates must be there, even those this report does not use, and the first one
    // missing stops it. Along the way the error code of the template in use is picked out for the
    // merge.
    for (const auto& [name, errorCode] : requiredTemplates) {
        if (!QFileInfo(folder + name).isFile()) {
            showMissingTemplate(errorCode, kSupportEnding, this);
            return;
        }
        if (name == templateName)
            code = errorCode;
    }
    try {
        writeReportTables(tables);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), this);
        return;
    }
    // Merged and read into the scratch editor off the window's thread; a report whose output is not
    // appended is merged all the same.
    RichTextActions::OpenMergedReport(
        *RichViewEdit2, TemplateReport(folder + templateName, folder + outputName), code,
        [this](const TemplateMergeResult& merged) { showMergeFailure(merged, kSupportEnding, this); },
        [this, then = std::move(then), appendOutput, shownFrom](bool loaded) {
            if (!appendOutput) {
                then();
                if (shownFrom)
                    showFromItsStart(*RichViewEdit1, *shownFrom);
                return;
            }
            // A report that failed to load adds nothing to the summary, and then is not run, so
            // the summary page is not brought up for it either.
            if (!loaded)
                return;
            const int start = appendDocumentAtEnd(*RichViewEdit1, *RichViewEdit2->document());
            then();
            // Scrolling comes after then, which may show the page or add a picture. A start given
            // by the caller is preferred, as it can lie above the merged text.
            showFromItsStart(*RichViewEdit1, shownFrom ? *shownFrom : start);
        });
}

// Appends a model's equation and, where the coefficients view is not hidden, the coefficient and
// fit data tables under it. The n and k pages share it with their own sheets and templates.
void TFrmMASU::appendModelData(QTextEdit* equationView, const QTableView* coefficientsView,
                               const GridSheet& coefficients, const GridSheet& data, const QString& templateName,
                               const QString& errorCode)
{
    // The summary is shown from the equation, the line above the tables.
    auto equationStart = std::make_shared<int>(0);
    // The step may run only after this method has returned, so the start position lives in a
    // shared_ptr held by the later steps as well. Its value is meaningful once this step has run,
    // which is why the pointer and not the number is handed on.
    RichTextActions::whenReadIn(*RichViewEdit2, [this, equationView, equationStart] {
        *equationStart = appendDocumentAtEnd(*RichViewEdit1, *equationView->document());
    });
    if (coefficientsView->isHidden()) {
        RichTextActions::whenReadIn(*RichViewEdit2, [this, equationStart] {
            showSummaryTab();
            showFromItsStart(*RichViewEdit1, *equationStart);
        });
        return;
    }
    const std::vector<NamedReportTable> tables = {{"Coeff", coefficientTable(coefficients)},
                                                  {"data_v", fitDataTable(data)}};
    // The merged text is appended only if the coefficient table has records. Without any, the
    // merge still runs, and the summary is shown from the equation alone.
    appendMergedReport({{templateName, errorCode}}, templateName, QStringLiteral("MSRTF2.rtf"), tables,
                       [this] { showSummaryTab(); }, !tables[0].second.records.empty(), equationStart);
}

// Draws the chart and puts the picture into the summary, at the end or at the present cursor. The
// chart is drawn when the step runs, so a call put off behind a report shows the chart as it is at
// that later moment.
void TFrmMASU::appendChartPicture(QChart* chart, bool atEnd)
{
    if (RichTextActions::waitsForReading(*RichViewEdit2,
                                         [this, chart, atEnd] { appendChartPicture(chart, atEnd); }))
        return;
    // The host may supply the picture size. Without a callback, or when it gives a size with no
    // width or height, 540 by 330 is used.
    QSize size = m_host.pictureSize ? m_host.pictureSize() : QSize();
    if (size.isEmpty())
        size = QSize(540, 330);
    const QImage rendered = renderChartPicture(*chart, size);
    // The picture goes through PRTEM/PlotIm.png, the file the summary's picture is read from.
    QImage picture = rendered;
    try {
        const QString path = writeChartPictureFile(rendered);
        if (!path.isEmpty())
            picture = QImage(path);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        return;
    }
    // If no file was written or it could not be read back, the picture in memory is used instead.
    // A write that throws is different: the error is shown and no picture is inserted.
    if (picture.isNull())
        picture = rendered;
    QTextCursor cursor = RichViewEdit1->textCursor();
    if (atEnd)
        cursor.movePosition(QTextCursor::End);
    insertPictureAt(*RichViewEdit1, cursor, picture);
    RichViewEdit1->setTextCursor(cursor);
}

void TFrmMASU::JvXPB1Click()
{
    BitBtn1Click();
}

void TFrmMASU::JvXPB2Click()
{
    const QString templateName =
        state.MaSuLibraryKind == 2 ? QStringLiteral("MSTEM008.rtf") : QStringLiteral("MSTEM007.rtf");
    // The report reads its rows from F1Book5, so the working table is copied there first. Without
    // this, edits made since the last copy would be missing from the report.
    copyTableToHiddenSheet();
    const std::vector<NamedReportTable> tables = {{"MS_name", entryNameTable(JvEdit1->text().toStdString())},
                                                  {"nk_data", nkDataTable(F1Book5, table().rowCount())}};
    appendMergedReport({{QStringLiteral("MSTEM007.rtf"), QStringLiteral("Err0047")},
                        {QStringLiteral("MSTEM008.rtf"), QStringLiteral("Err0048")}},
                       templateName, QStringLiteral("MSRTF1.rtf"), tables, [this] { showSummaryTab(); });
}

void TFrmMASU::JvXPB4Click()
{
    appendModelData(RV1, F1Book1View, F1Book1, F1Book2, QStringLiteral("MSTEM009.rtf"), QStringLiteral("Err0050"));
}

void TFrmMASU::JvXPB6Click()
{
    appendModelData(RV2, F1Book3View, F1Book3, F1Book4, QStringLiteral("MSTEM010.rtf"), QStringLiteral("Err0051"));
}

// Buttons 2, 4 and 6 all append Chart1, the chart whose display mode decides which of them is
// enabled. The picture thus shows n and k, n, or k, as currently drawn, and JvXPB5Click() and
// JvXPB7Click() need no code of their own.
void TFrmMASU::JvXPB3Click()
{
    appendChartPicture(Chart1, true);
    showSummaryTab();
}

void TFrmMASU::JvXPB5Click()
{
    JvXPB3Click();
}

void TFrmMASU::JvXPB7Click()
{
    JvXPB3Click();
}

void TFrmMASU::JvXPB8Click()
{
    std::vector<ExtractionRowTexts> rows;
    // Rows are taken from the top until the first one whose first cell is empty. With rows 0 to 4
    // filled and row 5 blank, five rows are reported, and anything below the gap is left out.
    for (int r = 0; r < SG2->rowCount() && !cellText(SG2, r, 0).isEmpty(); ++r) {
        ExtractionRowTexts row;
        for (int c = 0; c < 6; ++c)
            row[static_cast<std::size_t>(c)] = cellText(SG2, r, c).toStdString();
        rows.push_back(row);
    }
    const std::vector<NamedReportTable> tables = {
        {"Tdata", extractionHeaderTable(PageControl1->tabText(TPage).toStdString(), CheckBox2->isChecked())},
        {"data_v", extractionDataTable(rows)}};
    appendMergedReport({{QStringLiteral("MSTEM012.rtf"), QStringLiteral("Err0052")}},
                       QStringLiteral("MSTEM012.rtf"), QStringLiteral("MSRTF4.rtf"), tables,
                       [this] { showSummaryTab(); });
}

void TFrmMASU::JvXPB9Click()
{
    // The chart's picture follows the merged text.
    const auto showWithChart = [this] {
        showSummaryTab();
        appendChartPicture(Chart2, false);
    };
    // With JvEdit8 at zero there is no text to merge, so the chart's picture is appended alone.
    if (JvEdit8->value() == 0.0) {
        showWithChart();
        return;
    }
    const std::vector<NamedReportTable> tables = {
        {"Tdata", curvePlotTable(PageControl1->tabText(TPage).toStdString(), ComboBox1->currentText().toStdString(),
                                 JvEdit9->value(), ComboBox4->currentText().trimmed().toStdString(),
                                 JvEdit8->value())}};
    appendMergedReport({{QStringLiteral("MSTEM011.rtf"), QStringLiteral("Err0049")}}, QStringLiteral("MSTEM011.rtf"),
                       QStringLiteral("MSRTF3.rtf"), tables, showWithChart);
}

// --- summary commands ---------------------------------------------------------------------------

void TFrmMASU::ToolButton1Click()
{
    WireSummaryEditor();
    // The default name is given only to a summary that has none, so a name from an earlier save is
    // kept and offered again.
    if (RichTextActions::documentName(*RichViewEdit1).isEmpty())
        RichTextActions::setDocumentName(*RichViewEdit1, QStringLiteral("Summary.rtf"));
    RichTextActions::instance().saveAs(*RichViewEdit1,
                                       QStringLiteral("Save Material and Substrate Summary As"),
                                       QString::fromStdString(dataFolders().SummaryFolder));
}

void TFrmMASU::ToolButton2Click()
{
    repaint();
    // printPreview() receives the window and not an editor, so the binding decides which text is
    // shown. The repaint() calls around it draw the window at once and do not wait for the event
    // loop; printing below is done in the same way.
    WireSummaryEditor();
    RichTextActions::instance().printPreview(this);
    repaint();
}

void TFrmMASU::ToolButton3Click()
{
    repaint();
    WireSummaryEditor();
    RichTextActions::instance().print(this);
    repaint();
}

void TFrmMASU::ToolButton12Click()
{
    WireSummaryEditor();
    RichTextActions& actions = RichTextActions::instance();
    // The text is cut and not just cleared, so it can still be pasted back from the clipboard. If
    // the selection is still there after the action, the editor's own cut() removes it.
    actions.action(RichTextActions::SelectAll)->trigger();
    actions.action(RichTextActions::Cut)->trigger();
    if (RichViewEdit1->textCursor().hasSelection()) // the action follows the selection a moment later
        RichViewEdit1->cut();
    PageControl1->setTabVisible(SummaryPage, false);
    // With the summary tab hidden, the first visible page from 0 to 5 becomes current. If none of
    // them is visible the index is left alone.
    for (int page = 0; page <= 5; ++page)
        if (PageControl1->isTabVisible(page)) {
            PageControl1->setCurrentIndex(page);
            break;
        }
    // Called directly because the index may not have changed in the loop, and then no
    // currentChanged signal arrives.
    PageControl1Change();
}

void TFrmMASU::ToolButton31Click()
{
    WireSummaryEditor();
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

void TFrmMASU::ToolButton32Click()
{
    // Fill Color, like Select Cell, only binds the editor and triggers the shared action, which
    // does the work on the table cell.
    WireSummaryEditor();
    RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
}

// Takes back the chart's zoom and lays the ticks anew on its three axes. The zoom is reset first,
// because the tick spacing is worked out from the axis ranges that result.
void TFrmMASU::Chart1UndoZoom()
{
    if (Chart1->isZoomed())
        Chart1->zoomReset();
    for (QValueAxis* axis : {LeftAxis, RightAxis, BottomAxis}) {
        // Each axis is divided into eight equal parts counted from its minimum: 400 to 800 gives
        // steps of 50, with ticks at 400, 450 and so on to 800. The negated test below also
        // catches NaN, so an axis with an empty or undefined range keeps its ticks.
        const double increment = (axis->max() - axis->min()) / 8;
        if (!(increment > 0))
            continue;
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(axis->min());
        axis->setTickInterval(increment);
    }
}
