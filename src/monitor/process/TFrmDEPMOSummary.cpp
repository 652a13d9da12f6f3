// The monitor window's run summary on the Summary page: the table summary merged from the
// templates, chart pictures appended to it, and the summary toolbar.
#include "monitor/process/TFrmDEPMO.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/reports/SummaryTablesJob.h"
#include "monitor/process/LogViewerPages.h"
#include "monitor/process/MonitorPlotPage.h"
#include "ui/ChartPicture.h"
#include "ui/DocumentFiles.h"
#include "ui/HelpViewer.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"
#include "ui/WrappingToolRow.h"

#include <QAction>
#include <QChartView>
#include <QDateTime>
#include <QFileInfo>
#include <QLayout>
#include <QTabWidget>
#include <QTextEdit>
#include <QFrame>
#include <QToolButton>

#include <filesystem>

namespace {

// Both missing-template and merge-failure messages get this ending. It opens with its own full
// stop.
const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");

// The day and month are padded to two digits and the clock runs to 24 hours, so five past two in
// the afternoon reads 14:05:00. Three spaces part the date from the time.
QString dateTimeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("   ") + at.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

// Builds the bar once for the window. ToolButton1 must exist before the call, and the window's
// layout must already be a box layout, because the finished bar is inserted into it at the end.
// The buttons appear in the order in which they are placed here, so moving a line moves its button
// on screen.
void TFrmDEPMO::buildSummaryToolbar()
{
    // Above the pages: Tables reads the page it is pressed on (the I/O summary from the I/O
    // Assignment page).
    // The buttons wrap onto a second row where the window is too narrow for one, so that each
    // stays reachable.
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto* row = new WrappingToolRow(ToolBar1);
    const auto place = [row](QToolButton* b) {
        b->setAutoRaise(true);
        row->addWidget(b);
    };
    // Unlike the buttons, the line has no name and is kept in no list, so the enabling and
    // disabling of the bar passes it by.
    const auto separator = [this, row] {
        auto* line = new QFrame(ToolBar1);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->addWidget(line);
    };
    // Makes and places a caption-only button but connects nothing. A button made with it does
    // nothing until it gets its own connect line near the end of this method.
    const auto button = [this, &place](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        place(b);
        return b;
    };
    // This button is made elsewhere and only moved into the bar. Its click is not connected here
    // either, unlike those of the buttons that follow it.
    ToolButton1->setParent(ToolBar1);
    ToolButton1->setToolTip(QStringLiteral("Save Summary"));
    place(ToolButton1);
    ToolButton2 = button("ToolButton2", QStringLiteral("Preview"), QStringLiteral("Print Preview"));
    ToolButton3 = button("ToolButton3", QStringLiteral("Print"), QStringLiteral("Print"));
    ToolButton33 = button("ToolButton33", QStringLiteral("Delete"), QStringLiteral("Delete Summary"));
    ToolButton20 = button("ToolButton20", QStringLiteral("Select Cell"), QStringLiteral("Table - Select Cell"));
    ToolButton21 = button("ToolButton21", QStringLiteral("Fill Color"), QStringLiteral("Fill Color"));
    // Editing and formatting buttons on the shared rich-text actions, bound to the notes editor
    // as they are pressed.
    RichTextActions& actions = RichTextActions::instance();
    // The rich-text actions are shared by the whole program, and the log browser binds them to its
    // own editor. Each use from this bar must therefore point them back at the notes first. The
    // editor is looked up when the lambda runs, not when the bar is built.
    const auto bind = [this] { RichTextActions::instance().BindEditorActions(NotesEditor); };
    const auto actionButton = [&](const char* name, RichTextActions::Command command) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(actions.action(command));
        // Pressed comes before the click that triggers the default action, so the action already
        // works on the notes editor when it runs. Binding on clicked instead could come too late.
        connect(b, &QToolButton::pressed, this, bind);
        place(b);
        return b;
    };
    // The menu opens as soon as the button is pressed, so there is no click to connect. The
    // binding step goes to the menu's builder instead, together with the commands in the order in
    // which they are to be listed.
    const auto menuButton = [&](const char* name, const QString& text,
                                std::initializer_list<RichTextActions::Command> commands) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setMenu(actions.createCommandMenu(b, commands, bind));
        place(b);
        return b;
    };
    using C = RichTextActions;
    QToolButton* find = actionButton("ToolButton32", C::Find);
    QToolButton* edit = menuButton("ToolButton17", QStringLiteral("Edit"),
                                   {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::PastePlainText, C::Find});
    QToolButton* format = menuButton("ToolButton18", QStringLiteral("Format"),
                                     {C::Font, C::Paragraph, C::BulletsNumbering, C::InsertPicture, C::InsertTable,
                                      C::SelectTable, C::DeleteTable});
    QToolButton* paste = actionButton("ToolButton19", C::Paste);
    QToolButton* picture = actionButton("ToolButton46", C::InsertPicture);
    // The order of this list matters twice: it is the order on the bar, and the captions set below
    // pick their buttons by position. Counting from Bold at 0, GrowFontOnePoint is 5 and
    // ShrinkFontOnePoint is 6, so an entry put in before them shifts both numbers.
    std::vector<QToolButton*> formatting;
    for (const auto& [name, command] :
         std::initializer_list<std::pair<const char*, C::Command>>{{"ToolButton41", C::Bold},
                                                                   {"ToolButton42", C::Italic},
                                                                   {"ToolButton43", C::Underline},
                                                                   {"ToolButton64", C::Subscript},
                                                                   {"ToolButton65", C::Superscript},
                                                                   {"ToolButton30", C::GrowFontOnePoint},
                                                                   {"ToolButton31", C::ShrinkFontOnePoint},
                                                                   {"ToolButton36", C::TextColour},
                                                                   {"ToolButton49", C::AlignLeft},
                                                                   {"ToolButton50", C::AlignCentre},
                                                                   {"ToolButton51", C::AlignRight},
                                                                   {"ToolButton8", C::AlignJustify}})
        formatting.push_back(actionButton(name, command));
    // The font-size buttons have no picture; short captions (their tooltips keep the whole names)
    // keep the bar on one row at 1280 pixels, so that it takes no room from the pages.
    formatting[5]->setText(QStringLiteral("Font +1"));
    formatting[6]->setText(QStringLiteral("Font -1"));
    separator();
    // These last three stay out of summaryToolbarButtons, so they can be pressed while the rest of
    // the bar is disabled. The enabled state of Tables is handled by TablesClick() and
    // makeTableSummary() alone in this group of methods.
    Tables = button("Tables", QStringLiteral("Tables"), QStringLiteral("Copy All Tables to Summary"));
    Plots = button("Plots", QStringLiteral("Plot"), QStringLiteral("Append Plot to Summary"));
    HelpDes = button("HelpDes", QStringLiteral("Help"), QStringLiteral("Help"));
    // In the order the toolbar's enabling goes through them.
    summaryToolbarButtons = {ToolButton1, ToolButton2, ToolButton3, find,         ToolButton33, edit,
                             format,      paste,       ToolButton20, ToolButton21, picture};
    // With the twelve formatting buttons added to the eleven above, the list holds 23. A new
    // button that should follow the bar's enabling has to be added to it.
    summaryToolbarButtons.insert(summaryToolbarButtons.end(), formatting.begin(), formatting.end());
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(); });
    connect(ToolButton33, &QToolButton::clicked, this, [this] { ToolButton33Click(); });
    connect(ToolButton20, &QToolButton::clicked, this, [this] { ToolButton20Click(); });
    connect(ToolButton21, &QToolButton::clicked, this, [this] { ToolButton21Click(); });
    connect(Tables, &QToolButton::clicked, this, [this] { TablesClick(); });
    connect(Plots, &QToolButton::clicked, this, [this] { PlotsClick(); });
    connect(HelpDes, &QToolButton::clicked, this, [this] { HelpDesClick(); });
    // Position 1 puts the bar directly after the first item of the window's layout and pushes what
    // follows down. The cast is unchecked, so the layout must stay a box layout.
    static_cast<QBoxLayout*>(layout())->insertWidget(1, ToolBar1);
}

// Works on the list filled by buildSummaryToolbar(); before that has run the list has none of the
// bar's buttons in it. Tables, Plot and Help keep the state they have.
void TFrmDEPMO::DisableSummaryToolbar()
{
    for (QToolButton* b : summaryToolbarButtons)
        b->setEnabled(false);
}

// Turns every listed button on, whatever its state was before the bar was disabled. No earlier
// state is remembered.
void TFrmDEPMO::EnableSummaryToolbar()
{
    for (QToolButton* b : summaryToolbarButtons)
        b->setEnabled(true);
}

// The running state is read before the press is passed on, since the press itself may change it.
// From idle, the button goes grey here and makeTableSummary() turns it on again. While a job runs,
// the button is left as it is and the press still reaches the job.
void TFrmDEPMO::TablesClick()
{
    if (!m_session.summaryTables().running())
        Tables->setEnabled(false);
    m_session.summaryTables().press();
}

// Checks the memory in use, picks the kind of summary from the page that is showing, and makes it.
// Every way out must turn Tables back on, because TablesClick() may have disabled it; that is why
// the memory refusal does so before it returns and failures are caught here.
void TFrmDEPMO::makeTableSummary()
{
    long long bytes = 0;
    try {
        bytes = workingSet();
    } catch (const StratavueError&) {
        // A memory figure that cannot be read counts as zero, so the check below lets the summary
        // go ahead instead of blocking it.
        bytes = 0;
    }
    // Both sides are cut to whole megabytes, the same figures as the message prints. Were the
    // limit 500 MB, a use of 500,999,999 bytes would count as 500 and pass, and 501,000,000 would
    // be the first to be refused. The message therefore cannot claim that a number is more than
    // itself.
    if (bytes / 1'000'000 > kSummaryWorkingSetLimit / 1'000'000) {
        ::showWarning(QStringLiteral("The summary was not made: the program uses %1 MB of memory, more than the "
                                   "%2 MB a summary may start with. Close other windows and try again.")
                        .arg(bytes / 1'000'000)
                        .arg(kSummaryWorkingSetLimit / 1'000'000),
                    this);
        Tables->setEnabled(true);
        return;
    }
    // The null test matters: without it, an empty page control and an assignment page not yet made
    // would compare equal. The reinterpret_cast adjusts no address, so the comparison relies on
    // the QWidget part lying at the start of the page object.
    const bool ioPage = PageControl1->currentIndex() == ConnectionsPage && PageControl7->currentWidget() != nullptr &&
                        PageControl7->currentWidget() == reinterpret_cast<QWidget*>(ioAssignmentPage);
    try {
        if (ioPage)
            makeIoSummary();
        else
            makeProcessSummary();
    } catch (const std::exception& e) {
        ::showError(QString::fromUtf8(e.what()), this);
    }
    // Reached after a finished summary, after a maker that returned early with its own message,
    // and after a caught exception.
    Tables->setEnabled(true);
}

// Needs no loaded run sheet, since the tables come from m_ioTables and the machine name has a
// fallback. The result goes through the same merge as the process summary.
void TFrmDEPMO::makeIoSummary()
{
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
    const QString input = folder + QString::fromLatin1(kIoSummaryTemplate.fileName);
    const QString code = QString::fromLatin1(kIoSummaryTemplate.errorCode);
    // Tested before any table is written, so a missing template leaves the files of the last
    // summary untouched.
    if (!QFileInfo(input).isFile()) {
        showMissingTemplate(code, kSupportEnding, this);
        return;
    }
    // The default machine is used in two cases: when no run sheet is loaded, and when the loaded
    // one has an empty machine name.
    std::string machine = summaryModel != nullptr ? summaryModel->machineName : std::string();
    if (machine.empty())
        machine = defaultMachine().toStdString();
    // This text stays when there is no machine name at all or no settings file for it. The path is
    // joined without a separator, so the folder must end in one; a machine M1 gives M1.ssf in that
    // folder. The time shown is that of the file's last change.
    QString created = QStringLiteral("File doesn't exist.");
    if (!machine.empty()) {
        const QFileInfo ssf(QString::fromStdString(dataFolders().DMMC_FilesFolder + machine + ".ssf"));
        if (ssf.isFile())
            created = dateTimeText(ssf.lastModified());
    }
    const MonitorSummaryTables tables = ioSummaryTables(machine, created.toStdString(),
                                                        dateTimeText(QDateTime::currentDateTime()).toStdString(),
                                                        m_ioTables);
    // The tables have to be written before the merge starts: showSummaryDocument() is given only
    // the template and its error code, not the tables.
    writeMonitorSummaryTables(tables, false);
    showSummaryDocument(input, code);
}

// Every reason to refuse is tested before the first table is written: no run sheet, a missing
// template, then an unusable "Optical Mon" entry. Each tells the user and returns normally, so
// makeTableSummary() can turn its button on again.
void TFrmDEPMO::makeProcessSummary()
{
    if (summaryModel == nullptr) {
        ::showInformation(QStringLiteral("The summary's tables come from the run sheet loaded in the monitor. "
                                         "Open a run sheet first (File > Open Run Sheet)."),
                          this);
        return;
    }
    const std::string folder = dataFolders().TemplateFolder;
    // The check gets only the folder, not the run sheet, so it can refuse before it is known which
    // template this run sheet needs.
    if (const auto missing = missingMonitorSummaryTemplate(folder)) {
        showMissingTemplate(QString::fromStdString(*missing), kSupportEnding, this);
        return;
    }
    const MonitorProcessModel& model = *summaryModel;
    const std::optional<std::string> templateName = monitorSummaryTemplateName(model);
    if (!templateName) {
        // Without a template to merge an earlier summary file would be shown as if it were new.
        ::showWarning(QStringLiteral("The summary was not made: the run sheet's \"Optical Mon\" reads \"%1\", "
                                   "which is neither \"Yes\" nor \"No\".")
                        .arg(QString::fromStdString(opticalMonText(model))),
                    this);
        return;
    }
    // Finds the error code that belongs to the chosen file name. It stays empty if the name is not
    // in the table, so a new template needs its entry there for a merge failure to carry a code.
    std::string code;
    for (const MonitorSummaryTemplate& t : kMonitorSummaryTemplates)
        if (*templateName == t.fileName)
            code = t.errorCode;
    // The scaling factors as the Scaling Factors page shows them.
    summaryHeader.scalingCaptions = {JvGHP8->text().toStdString(), JvGHP9->text().toStdString(),
                                     JvGHP10->text().toStdString()};
    writeMonitorSummaryTables(monitorSummaryTables(model, summaryHeader), true);
    showSummaryDocument(QString::fromStdString(folder + *templateName), QString::fromStdString(code));
}

// The common last step of both summaries. They merge into the same output path, so a new summary
// takes the place of the earlier file whichever kind it was.
void TFrmDEPMO::showSummaryDocument(const QString& templatePath, const QString& code)
{
    const QString output = QString::fromStdString(dataFolders().TemplateFolder + kMonitorSummaryOutput);
    // The page shows as the summary arrives, before it is filled in, so that it shows from its top.
    RichTextActions::OpenMergedReport(
        *NotesEditor, TemplateReport(templatePath, output), code,
        [this](const TemplateMergeResult& merged) { showMergeFailure(merged, kSupportEnding, this); }, {},
        [this] { showPageGranted(SummaryPage); });
}

// Finds the chart of the page that is showing, draws it as a picture and appends it to the notes.
// The memory test works as in makeTableSummary(), but this button is never disabled here, so the
// refusal has nothing to turn back on.
void TFrmDEPMO::PlotsClick()
{
    long long bytes = 0;
    try {
        bytes = workingSet();
    } catch (const StratavueError&) {
        bytes = 0;
    }
    if (bytes / 1'000'000 > kSummaryWorkingSetLimit / 1'000'000) {
        ::showWarning(QStringLiteral("The plot was not appended: the program uses %1 MB of memory, more than the "
                                   "%2 MB a summary may grow with. Close other windows and try again.")
                        .arg(bytes / 1'000'000)
                        .arg(kSummaryWorkingSetLimit / 1'000'000),
                    this);
        return;
    }
    // A view left null means that the page has no chart to offer. The context decides the
    // picture's size: the process and data charting pages keep the value set here, and the crystal
    // monitor page replaces it.
    QChartView* view = nullptr;
    LayoutContext context = LayoutContext::DepositionMonitor;
    switch (PageControl1->currentIndex()) {
    case ProcessPage:
        // The Plot chart, when the process page shows its Plot tab.
        if (PageControl2->currentWidget() == plotPage)
            view = Charts[0];
        break;
    case CrystalMonitorPage:
        view = Charts[5];
        context = LayoutContext::MaterialsSubstrates;
        break;
    case DataChartingPage:
        view = m_logPages->Chart9;
        break;
    default:
        break;
    }
    // Catches pages without a chart, the process page on a tab other than Plot, and a view that
    // holds no chart.
    if (view == nullptr || view->chart() == nullptr) {
        ::showInformation(QStringLiteral("This page has no chart to append. Plot appends the chart of the "
                                         "\"Plot\" tab of the \"Process\" page, of the \"Crystal Monitor\" page "
                                         "or of the \"Data Charting\" page."),
                          this);
        return;
    }
    // The picture is drawn at the click and captured by value. If it has to wait for a summary to
    // be read in, it still shows the chart as it was when the button was pressed.
    const QImage picture = renderChartPicture(*view->chart(), layoutPictureSize(int(context)));
    // After a summary still being read, which would otherwise replace the picture.
    RichTextActions::whenReadIn(*NotesEditor, [this, picture] {
        appendPictureItem(*NotesEditor, picture);
        showPageGranted(SummaryPage);
    });
}

// Nothing is asked first, and with the undo history gone the text cannot be brought back from the
// editor.
void TFrmDEPMO::ToolButton33Click()
{
    // A new empty editor: the document and its undo history go.
    NotesEditor->clear();
    NotesEditor->document()->clearUndoRedoStacks();
}

// Only the summary page claims the shared actions. From any other page the preview uses the editor
// they were last bound to.
void TFrmDEPMO::ToolButton2Click()
{
    if (PageControl1->currentIndex() == SummaryPage)
        RichTextActions::instance().BindEditorActions(NotesEditor);
    RichTextActions::instance().printPreview(this);
    update();
}

// Chooses its editor in the same way as the preview, so what was previewed from a page is also
// what is printed from it.
void TFrmDEPMO::ToolButton3Click()
{
    if (PageControl1->currentIndex() == SummaryPage)
        RichTextActions::instance().BindEditorActions(NotesEditor);
    RichTextActions::instance().print(this);
    update();
}

// Binds on whatever page is showing, because the bar stays visible above all pages and a table
// cell is always meant in the notes.
void TFrmDEPMO::ToolButton20Click()
{
    RichTextActions::instance().BindEditorActions(NotesEditor);
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

void TFrmDEPMO::ToolButton21Click()
{
    RichTextActions::instance().BindEditorActions(NotesEditor);
    RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
}

void TFrmDEPMO::HelpDesClick()
{
    showHelpTopic(702);
}
