// The run sheet's summary: the report merged from the run sheet's pages, plot pictures appended to
// it, chart printing through a hidden editor, and the summary's own tools.
#include "plant/TFrmRUNSH.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "ui/ChartPicture.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"

#include <QAction>
#include <QChart>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");

// Read afresh on each call. The callers join file names to it without adding a separator, so one
// has to come with the folder or with the name.
QString templateFolder()
{
    return QString::fromStdString(dataFolders().TemplateFolder);
}

// The error code of a run sheet template found missing.
QString templateErrorCode(const std::string& name)
{
    // The first entry with exactly this file name decides; a name that isn't in the table gives an
    // empty code.
    for (const RunSheetTemplate& t : kRunSheetTemplates)
        if (name == t.fileName)
            return QString::fromLatin1(t.errorCode);
    return {};
}

} // namespace

// Needs the toolbars, ToolButton2, HelpRS, the tabs and RichViewEdit1 to exist, since the new
// actions are placed relative to them. JvXPB17 is also what updateSummaryTools tests to see
// whether this has run.
void TFrmRUNSH::buildSummaryTools()
{
    ToolButton1 = new QAction(QStringLiteral("Save Summary"), this);
    ToolButton16 = new QAction(QStringLiteral("Delete Summary"), this);
    ToolButton9 = new QAction(QStringLiteral("Edit"), this);
    ToolButton11 = new QAction(QStringLiteral("Format"), this);
    ToolButton17 = new QAction(QStringLiteral("Select Cell"), this);
    ToolButton30 = new QAction(QStringLiteral("Fill Color"), this);
    JvXPB17 = new QAction(QStringLiteral("Copy All Tables to Summary"), this);
    JvXPB9 = new QAction(QStringLiteral("Append Plot to Summary"), this);
    // Actions are inserted before the one named first: Save Summary lands in front of ToolButton2,
    // the editing tools in front of HelpRS.
    ToolBar1->insertAction(ToolButton2, ToolButton1);
    ToolBar1->insertActions(HelpRS, {ToolButton16, ToolButton9, ToolButton11, ToolButton17, ToolButton30});
    ToolBar1->insertSeparator(HelpRS);
    // The two summary commands sit on the formatting toolbar, where the main one has no room left.
    ToolBar2->addSeparator();
    ToolBar2->addAction(JvXPB17);
    ToolBar2->addAction(JvXPB9);

    RichTextActions& actions = RichTextActions::instance();
    using C = RichTextActions::Command;
    ToolButton9->setMenu(actions.createCommandMenu(
        this, {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::PastePlainText, C::Find, C::FindNext,
               C::Replace, C::CharacterCase, C::InsertPageBreak, C::RemovePageBreak, C::SelectAll}));
    ToolButton11->setMenu(actions.createCommandMenu(this, {C::Font, C::Paragraph, C::BulletsNumbering,
                                                           C::InsertPicture, C::InsertTable, C::SelectTable,
                                                           C::DeleteTable, C::InsertHyperlink}));
    // These two actions only carry a menu and have no handler of their own, so a plain click must
    // open it. With the default popup mode the user would have to hold the button down.
    for (QAction* a : {ToolButton9, ToolButton11})
        if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);

    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton16, &QAction::triggered, this, [this] { ToolButton16Click(); });
    connect(ToolButton17, &QAction::triggered, this, [this] { ToolButton17Click(); });
    connect(ToolButton30, &QAction::triggered, this, [this] { ToolButton30Click(); });
    connect(JvXPB17, &QAction::triggered, this, [this] { JvXPB17Click(); });
    connect(JvXPB9, &QAction::triggered, this, [this] { JvXPB9Click(); });

    // Chart printing: the Plot tab's hidden Print, its Preview and preview speed button, and the
    // Wide Plot's Print and Preview.
    JvXPB18 = new QPushButton(QStringLiteral("Print"), TabSheet1);
    JvXPB18->hide();
    JvXPB19 = new QPushButton(QStringLiteral("Preview"), TabSheet1);
    SpeedButton1 = new QToolButton(TabSheet1);
    SpeedButton1->setIcon(RichTextActions::printPreviewIcon());
    SpeedButton1->setToolTip(QStringLiteral("Print Preview"));
    JvXPB20 = new QPushButton(QStringLiteral("Print"), TabSheet2);
    JvXPB21 = new QPushButton(QStringLiteral("Preview"), TabSheet2);
    const auto addButtonRow = [](QWidget* tab, std::initializer_list<QWidget*> buttons) {
        // A row can be appended only to a box layout. On a tab with another layout, or none, the
        // buttons keep their parent but aren't arranged.
        auto* box = qobject_cast<QBoxLayout*>(tab->layout());
        if (box == nullptr)
            return;
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (QWidget* button : buttons)
            row->addWidget(button);
        box->addLayout(row);
    };
    addButtonRow(TabSheet1, {JvXPB18, JvXPB19, SpeedButton1});
    addButtonRow(TabSheet2, {JvXPB20, JvXPB21});
    connect(JvXPB18, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB18Click);
    connect(JvXPB19, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB19Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmRUNSH::JvXPB19Click);
    connect(JvXPB20, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB20Click);
    connect(JvXPB21, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB21Click);

    // A hidden scratch page for printChart, which prints through an editor; the user's summary in
    // RichViewEdit1 is thus left alone.
    RichViewEdit2 = new QTextEdit(this);
    RichViewEdit2->hide();
    RichTextActions::attachEditorHandlers(*RichViewEdit1);
    actions.BindEditorActions(RichViewEdit1);
}

// Sets the enabled state of the summary commands from the current tab, the monitoring type and
// whether the sheet is busy. Before buildSummaryTools has made the actions it does nothing.
void TFrmRUNSH::updateSummaryTools()
{
    if (JvXPB17 == nullptr)
        return;
    // While busy, everything that reads or alters the summary is off, whichever tab is in front.
    if (runSheetBusy()) {
        for (QAction* a : {JvXPB17, JvXPB9, ToolButton1, ToolButton2, ToolButton3, ToolButton16, ToolButton9,
                           ToolButton11, ToolButton17, ToolButton30})
            a->setEnabled(false);
        return;
    }
    QWidget* tab = PageControl1->currentWidget();
    const bool om = m.opticalMonitoring();
    const bool summary = tab == TabSheet6;
    const bool plotTab = tab == TabSheet1 || tab == TabSheet2;
    if (om) {
        // With optical monitoring the report can be started from TabSheet1, TabSheet3 or
        // TabSheet5, while a picture can be appended only from the two chart tabs.
        JvXPB17->setEnabled(tab == TabSheet1 || tab == TabSheet3 || tab == TabSheet5);
        JvXPB9->setEnabled(plotTab);
    } else {
        // Without optical monitoring a new run sheet may show no Options tab at all; the report is
        // then reachable from any tab.
        const bool optionsShown = PageControl1->isTabVisible(PageControl1->indexOf(TabSheet5));
        JvXPB17->setEnabled(tab == TabSheet5 || !optionsShown);
        JvXPB9->setEnabled(false);
    }
    // Editing needs the summary in front, since these tools work on its selection or cursor.
    // Saving, previewing and printing take the whole summary, so for them it is enough that its
    // tab is shown: with the Plot tab in front, Print stays enabled while Fill Color is off.
    for (QAction* a : {ToolButton16, ToolButton9, ToolButton11, ToolButton17, ToolButton30})
        a->setEnabled(summary);
    const bool summaryShown = PageControl1->isTabVisible(PageControl1->indexOf(TabSheet6));
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
        a->setEnabled(summaryShown);
}

// The RichTextActions instance is shared and its commands work on the editor bound last, so coming
// back to this window has to bind its own summary again.
void TFrmRUNSH::FormActivate()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

void TFrmRUNSH::FormDeactivate()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

// The times are the texts of the edit fields, while the factors come from the model, in the same
// "0.0" pattern that showOpenedRunSheet uses, so the report and the Scaling Factors page show the
// same figures.
RunSheetReportHeader TFrmRUNSH::reportHeader() const
{
    RunSheetReportHeader h;
    h.runSheetName = windowTitle().toStdString();
    h.tscSeconds = {JvEdit40->text().toStdString(), JvEdit41->text().toStdString(),
                    JvEdit42->text().toStdString()};
    h.scalingCaptions = {formatNumber(m.ScalingFactor1, "0.0"), formatNumber(m.ScalingFactor2, "0.0"),
                         formatNumber(m.ScalingFactor3, "0.0")};
    return h;
}

// Starts the report and returns before it is read in. True therefore means that the merge was
// started, not that it succeeded; false means that a template is missing or the tables could not
// be written, and the user has been told.
bool TFrmRUNSH::JvXPB17Click()
{
    const QString folder = templateFolder();
    if (const std::optional<std::string> code = missingRunSheetTemplate(folder.toStdString())) {
        showMissingTemplate(QString::fromStdString(*code), kSupportEnding, this);
        return false;
    }
    // The monitoring type and the two co-deposition flags pick the template; the same name later
    // yields the error code for a failed merge.
    const std::string name = runSheetReportTemplateName(m.opticalMonitoring(), m.CoDep2Used, m.CoDep3Used);
    const QString output = folder + kRunSheetReportOutput;
    try {
        // The tables have to be written before the merge starts. If that throws, no merge is begun
        // and the current summary stays.
        writeRunSheetReportTables(runSheetReportTables(m, reportHeader()));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), this);
        return false;
    }
    // Merged and read off the window's thread; a failed merge leaves no output and the summary as
    // it was, so an earlier report is never shown as this one.
    SummaryOwnerCaption = windowTitle();
    RichTextActions::OpenMergedReport(
        *RichViewEdit1, TemplateReport(folder + QString::fromStdString(name), output),
        templateErrorCode(name),
        [this](const TemplateMergeResult& merged) { showMergeFailure(merged, kSupportEnding, this); },
        [this](bool loaded) {
            // Runs later, once the reading has ended. The summary tab comes to the front only for
            // a report that was loaded, so a failure leaves the user on the tab they were on.
            if (!loaded)
                return;
            RichViewEdit1->moveCursor(QTextCursor::Start);
            RichTextActions::instance().BindEditorActions(RichViewEdit1);
            PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), true);
            PageControl1->setCurrentWidget(TabSheet6);
            // Called directly because the tab widget signals nothing when the summary was already
            // the current tab, and the page's state must follow the new report all the same.
            PageControl1Change();
            PageControl1->repaint();
        });
    return true;
}

// The host may set the size, otherwise it is 540 by 330 pixels. A chartPictureSource, if set,
// replaces the drawing of the chart altogether. The image is null when there is no chart, so
// callers must test it before use.
QImage TFrmRUNSH::chartPicture(bool wide)
{
    const QSize size = host.pictureSize ? host.pictureSize(wide) : QSize(540, 330);
    if (chartPictureSource)
        return chartPictureSource(wide, size);
    QChart* chart = wide ? Chart2 : Chart1;
    return chart != nullptr ? renderChartPicture(*chart, size) : QImage();
}

// Appends the chart of the current tab, then brings the summary forward. The tab is read first
// because the switch at the end changes it. From a tab without a chart, or with a null picture,
// nothing is appended but the summary is still shown.
void TFrmRUNSH::JvXPB9Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    QWidget* tab = PageControl1->currentWidget();
    if (tab == TabSheet1 || tab == TabSheet2) {
        const QImage picture = chartPicture(tab == TabSheet2);
        if (!picture.isNull()) {
            try {
                // A failed write leaves before the append and the tab switch, so the summary stays
                // as it was. The picture is captured by value below because the append may run
                // after this method has returned.
                writeChartPictureFile(picture);
            } catch (const std::exception& e) {
                showError(QString::fromUtf8(e.what()), this);
                return;
            }
            // After a report still being read, which would otherwise replace the picture.
            RichTextActions::whenReadIn(*RichViewEdit1, [this, picture] { appendPictureItem(*RichViewEdit1, picture); });
        }
    }
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), true);
    PageControl1->setCurrentWidget(TabSheet6);
    PageControl1Change();
    PageControl1->repaint();
}

// Builds a one-picture document in the hidden editor and prints or previews that. The print
// commands take no editor and use the bound one, so RichViewEdit2 is bound for the duration, and
// both ways out bind RichViewEdit1 again; otherwise later editing commands would go to the hidden
// page.
void TFrmRUNSH::printChart(bool wide, bool preview)
{
    RichTextActions& actions = RichTextActions::instance();
    // Removes the picture of the previous print, which would otherwise be printed along with the
    // new one.
    RichViewEdit2->clear();
    actions.BindEditorActions(RichViewEdit2);
    const QImage picture = chartPicture(wide);
    if (!picture.isNull()) {
        try {
            writeChartPictureFile(picture);
        } catch (const std::exception& e) {
            showError(QString::fromUtf8(e.what()), this);
            actions.BindEditorActions(RichViewEdit1);
            return;
        }
        QTextCursor cursor(RichViewEdit2->document());
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        // The paragraph is centred before the picture goes in, so the picture takes its place in a
        // centred line. When there is no picture, this is skipped and the page is printed empty.
        cursor.setBlockFormat(centred);
        insertPictureItem(*RichViewEdit2, cursor, picture);
    }
    if (preview)
        actions.printPreview(this);
    else
        actions.print(this);
    actions.BindEditorActions(RichViewEdit1);
}

// In this and the next three handlers the first argument chooses the wide chart and the second the
// preview, so (true, false) prints Chart2.
void TFrmRUNSH::JvXPB18Click()
{
    printChart(false, false);
}

void TFrmRUNSH::JvXPB19Click()
{
    printChart(false, true);
}

void TFrmRUNSH::JvXPB20Click()
{
    printChart(true, false);
}

void TFrmRUNSH::JvXPB21Click()
{
    printChart(true, true);
}

void TFrmRUNSH::ToolButton1Click()
{
    RichTextActions& actions = RichTextActions::instance();
    actions.BindEditorActions(RichViewEdit1);
    actions.saveAs(*RichViewEdit1, QStringLiteral("Save Run Sheet Summary As"),
                   QString::fromStdString(dataFolders().SummaryFolder), true);
}

// The summary is bound first because printPreview works on the bound editor, which another window
// may have changed.
void TFrmRUNSH::ToolButton2Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().printPreview(this);
}

void TFrmRUNSH::ToolButton3Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().print(this);
}

void TFrmRUNSH::ToolButton16Click()
{
    // Select all and cut: the summary goes to the clipboard, as the user's own cut would.
    RichViewEdit1->selectAll();
    RichViewEdit1->cut();
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), false);
    // Hiding the tab in front makes the tab widget choose a neighbour by itself; this names the
    // tab to go to, and the call after it brings the page's state into line.
    PageControl1->setCurrentWidget(TabSheet1);
    PageControl1Change();
}

// Triggers the shared action, which works on the bound editor, so the binding has to come first.
// ToolButton30Click follows the same order.
void TFrmRUNSH::ToolButton17Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

void TFrmRUNSH::ToolButton30Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
}
