/*
 * Lets the operator find a production log by run sheet and run, then hand it to the monitor,
 * delete it or append its run sheet's summary to a text page. A click on a run sheet fills the
 * list of runs, and a click on a run decides which buttons work. The marked rows are indexes into
 * the current lists, so they must be reset or found again whenever a list is refilled. One window
 * is kept and shown again, which is why each showing starts by resetting the lists, marks and
 * buttons.
 */
#include "monitor/process/TFrmOpenLOG.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/LogViewerPages.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/DocumentFiles.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/RichTextActions.h"
#include "ui/SummaryAppends.h"
#include "ui/TemplateReport.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shorter lists are padded with blank rows up to this number, so a clicked row may lie past the
// end of the data. The mouse handlers have to check for that.
constexpr int kMinRows = 15;
const QColor kMarkColor(0, 255, 0);
const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");

// Red sits in the lowest byte and blue in the third, the reverse of Qt's own order, so the value
// cannot go straight into QColor. For example, 0x00FF8000 gives red 0, green 128 and blue 255.
// Bits above the third byte are ignored.
QColor fromColorValue(int value)
{
    const auto v = static_cast<unsigned>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Selection and editing are off because a chosen row is shown by its fill colour alone. The marks
// are kept as row numbers in the window and painted by bandRunSheets() and bandRuns().
QTableWidget* grid(QWidget* parent, const QString& name, const QStringList& headings)
{
    auto* g = new QTableWidget(kMinRows, int(headings.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(headings);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFocusPolicy(Qt::StrongFocus);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setSectionsClickable(false);
    return g;
}

// Cells are made when first needed and reused after that; the table owns them once set. When the
// row count shrinks the table deletes the surplus items, so the null test is needed again if it
// later grows.
void setCell(QTableWidget* g, int row, int col, const QString& text, const QColor& fill)
{
    auto* item = g->item(row, col);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
        g->setItem(row, col, item);
    }
    item->setText(text);
    item->setBackground(fill);
}

QToolButton* toolButton(QToolBar* bar, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

// The guarded pointer turns null by itself when the window is destroyed, for instance along with
// its owner. The next showLogBrowser() then makes a new one instead of using a dead pointer.
QPointer<TFrmOpenLOG>& theWindow()
{
    static QPointer<TFrmOpenLOG> window;
    return window;
}

} // namespace

TFrmOpenLOG::TFrmOpenLOG(LogBrowserHost host, QWidget* parent) : QDialog(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("TFrmOpenLOG"));
    setWindowTitle(QStringLiteral("Open Production Data Log File"));
    // Only the title is asked for, so the frame offers no close button and the Exit button calls
    // close().
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(699, 496);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    ToolButton18 = toolButton(bar, QStringLiteral("ToolButton18"), QStringLiteral("Open"),
                              QStringLiteral("Opens Production Data Log File"));
    ToolButton19 = toolButton(bar, QStringLiteral("ToolButton19"), QStringLiteral("Delete"),
                              QStringLiteral("Deletes Production Data Log File"));
    bar->addSeparator();
    ToolButton1 = toolButton(bar, QStringLiteral("ToolButton1"), QStringLiteral("Save"), QStringLiteral("Save"));
    ToolButton2 = toolButton(bar, QStringLiteral("ToolButton2"), QStringLiteral("Preview"),
                             QStringLiteral("Print Preview"));
    ToolButton3 = toolButton(bar, QStringLiteral("ToolButton3"), QStringLiteral("Print"), QStringLiteral("Print"));
    ToolButton6 = toolButton(bar, QStringLiteral("ToolButton6"), QStringLiteral("Select Cell"),
                             QStringLiteral("Select Cell"));
    ToolButton7 = toolButton(bar, QStringLiteral("ToolButton7"), QStringLiteral("Fill Color"),
                             QStringLiteral("Fill Color"));
    ToolButton10 = toolButton(bar, QStringLiteral("ToolButton10"), QStringLiteral("Delete Summary"),
                              QStringLiteral("Delete Summary"));
    layout->addWidget(bar);

    Panel4 = new QLabel(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameShape(QFrame::Panel);
    Panel4->setFrameShadow(QFrame::Sunken);
    Panel4->setAlignment(Qt::AlignCenter);
    Panel4->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(Panel4);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    F1Book1 = grid(PageControl1, QStringLiteral("F1Book1"), {QStringLiteral("Production Run Sheet Data Log Files")});
    F1Book1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    F1Book2 = grid(PageControl1, QStringLiteral("F1Book2"),
                   {QStringLiteral("Run Number"), QStringLiteral("Time Started"), QStringLiteral("Date Started"),
                    QStringLiteral("Time Ended"), QStringLiteral("Date Ended"), QStringLiteral("Process Time")});
    F1Book2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    RichViewEdit1 = new QTextEdit(PageControl1);
    RichViewEdit1->setObjectName(QStringLiteral("RichViewEdit1"));
    RichViewEdit1->setAcceptRichText(true);
    // A hidden second editor for the summaries to work in. The dialog owns both editors and
    // deletes its children after its members, so the references held by m_summaries stay valid for
    // as long as it lives.
    auto* scratch = new QTextEdit(this);
    scratch->hide();
    m_summaries = std::make_unique<SummaryAppends>(*RichViewEdit1, *scratch);
    // The order of these three calls sets the tab numbers that RunSheetPage, RunsPage and
    // SummaryPage are compared with, so a tab may not be moved without them.
    PageControl1->addTab(F1Book1, QStringLiteral("Run Sheet"));
    PageControl1->addTab(F1Book2, QStringLiteral("Production Runs"));
    PageControl1->addTab(RichViewEdit1, QStringLiteral("Summary"));
    // Whether this tab is visible also serves as the record that a summary exists; FormActivate()
    // and ClearLogSummary() read it.
    PageControl1->setTabVisible(SummaryPage, false);
    layout->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    JvXPB2 = new QPushButton(QStringLiteral("Append to Summary"), this);
    JvXPB2->setObjectName(QStringLiteral("JvXPB2"));
    JvXPB1 = new QPushButton(QStringLiteral("Exit"), this);
    JvXPB1->setObjectName(QStringLiteral("JvXPB1"));
    buttons->addWidget(JvXPB2);
    buttons->addStretch(1);
    buttons->addWidget(JvXPB1);
    layout->addLayout(buttons);

    // Connected after the tabs are added, since adding the first one already changes the current
    // page and would run the handler during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // Only the row is passed on, so a press on any cell of a run marks the whole run.
    connect(F1Book1, &QTableWidget::cellPressed, this, [this](int row, int) { F1Book1MouseDown(row); });
    connect(F1Book2, &QTableWidget::cellPressed, this, [this](int row, int) { F1Book2MouseDown(row); });
    connect(ToolButton18, &QToolButton::clicked, this, [this] { ToolButton18Click(); });
    connect(ToolButton19, &QToolButton::clicked, this, [this] { ToolButton19Click(); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(); });
    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(); });
    connect(ToolButton10, &QToolButton::clicked, this, [this] { ToolButton10Click(); });
    connect(JvXPB2, &QPushButton::clicked, this, [this] { JvXPB2Click(); });
    connect(JvXPB1, &QPushButton::clicked, this, [this] { close(); });
    ListLogFiles();
}

// Each showing goes through the reset, so a window that is shown again does not keep the marks or
// the file list of its last use.
void TFrmOpenLOG::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// The window may be shown again, so its summary is cleared on the way out, along with any still
// being merged.
void TFrmOpenLOG::closeEvent(QCloseEvent* event)
{
    ClearLogSummary();
    event->accept();
}

// Reads the folder afresh and puts the window into its starting state. The listing paints once
// with the old mark still set, so the rows are painted again after the marks are cleared.
void TFrmOpenLOG::FormActivate()
{
    ListLogFiles();
    m_runSheet.clear();
    m_runs.clear();
    m_markedRunSheet = -1;
    m_markedRun = -1;
    bandRunSheets();
    bandRuns();
    {
        // Keeps PageControl1Change() from running; the button states of the starting page are set
        // one by one below.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(RunSheetPage);
    }
    Panel4->clear();
    F1Book1->scrollToTop();
    F1Book2->scrollToTop();
    ToolButton18->setEnabled(false);
    ToolButton19->setEnabled(false);
    setSummaryButtons(PageControl1->isTabVisible(SummaryPage));
    for (QToolButton* b : {ToolButton6, ToolButton7, ToolButton10})
        b->setEnabled(false);
    JvXPB2->setEnabled(false);
    F1Book1->setFocus();
}

void TFrmOpenLOG::setSummaryButtons(bool enabled)
{
    for (QToolButton* b : {ToolButton1, ToolButton2, ToolButton3})
        b->setEnabled(enabled);
}

// Sets the buttons for the page now showing. It is also called directly where the page may already
// be the current one, because the tab control sends no signal then.
void TFrmOpenLOG::PageControl1Change()
{
    const int page = PageControl1->currentIndex();
    const bool summary = page == SummaryPage;
    for (QToolButton* b : {ToolButton6, ToolButton7, ToolButton10})
        b->setEnabled(summary);
    if (page == RunSheetPage) {
        ToolButton18->setEnabled(false);
        ToolButton19->setEnabled(false);
        JvXPB2->setEnabled(false);
    } else if (page == RunsPage) {
        setRunButtons();
        // One run with records is enough, as the summary covers the whole run sheet and not just
        // the marked run.
        JvXPB2->setEnabled(std::any_of(m_runs.begin(), m_runs.end(), [](const LogRun& r) { return r.hasRecords; }));
    } else {
        ToolButton18->setEnabled(false);
        ToolButton19->setEnabled(false);
        JvXPB2->setEnabled(false);
    }
}

// LogFileCount counts log files, not run sheets, so it can be larger than the number of rows
// filled. The marked row is left alone although the list may have shifted; callers must set it
// again afterwards.
void TFrmOpenLOG::ListLogFiles()
{
    m_listing = listLogFiles(dataFolders().LogDataFolder);
    LogFileCount = int(m_listing.files.size());
    bandRunSheets();
}

// Repaints every row, blank ones too, so names left from a longer list disappear. Three run sheets
// give 15 rows, 12 of them blank.
void TFrmOpenLOG::bandRunSheets()
{
    const QColor odd = fromColorValue(m_host.oddRowColor);
    const QColor accent = fromColorValue(m_host.accentColor);
    const int rows = std::max(int(m_listing.runSheets.size()), kMinRows);
    F1Book1->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const QString name =
            r < int(m_listing.runSheets.size()) ? QString::fromStdString(m_listing.runSheets[std::size_t(r)]) : QString();
        // Rows count from 0, so an even r is an odd row to the reader: r = 0 is the first row and
        // takes the odd colour.
        const QColor fill = r == m_markedRunSheet ? kMarkColor : (r % 2 == 0 ? odd : accent);
        setCell(F1Book1, r, 0, name, fill);
    }
}

void TFrmOpenLOG::bandRuns()
{
    const QColor odd = fromColorValue(m_host.oddRowColor);
    const QColor even = fromColorValue(m_host.evenRowColor);
    const QColor accent = fromColorValue(m_host.accentColor);
    const int rows = std::max(int(m_runs.size()), kMinRows);
    F1Book2->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const LogRun* run = r < int(m_runs.size()) ? &m_runs[std::size_t(r)] : nullptr;
        // Rows past the last run get six empty texts, which wipe what an earlier, longer list left
        // there.
        const std::array<std::string, 6> texts =
            run != nullptr ? std::array<std::string, 6>{run->runNumberShown(), run->timeStarted, run->dateStarted,
                                                        run->timeEnded,  run->dateEnded,   run->processTime}
                           : std::array<std::string, 6>{};
        for (int c = 0; c < 6; ++c) {
            // Rows 1, 3, 5 and so on mix two colours: both start columns and the process time take
            // the accent, the other three the even colour. The mark then covers all six columns.
            QColor fill = r % 2 == 0 ? odd : ((c == 1 || c == 2 || c == 5) ? accent : even);
            if (r == m_markedRun)
                fill = kMarkColor;
            setCell(F1Book2, r, c, QString::fromStdString(texts[std::size_t(c)]), fill);
        }
    }
}

// Refills the runs for m_runSheet, which must be set first. A failure is reported and leaves an
// empty list. The mark is dropped before painting because the old index may point past the end of
// the new list.
void TFrmOpenLOG::listRuns()
{
    try {
        m_runs = runsOfRunSheet(m_listing, dataFolders().LogDataFolder, m_runSheet);
    } catch (const StratavueError& e) {
        m_runs.clear();
        showError(QString::fromUtf8(e.what()), this);
    }
    m_markedRun = -1;
    bandRuns();
}

// A press on a run sheet marks it and lists its runs. A press on a blank row does the opposite and
// clears the mark, the title and the runs, so the Production Runs page cannot go on showing runs
// of a sheet that is no longer chosen.
void TFrmOpenLOG::F1Book1MouseDown(int row)
{
    if (LogFileCount <= 0)
        return;
    if (row < 0 || row >= int(m_listing.runSheets.size())) {
        m_markedRunSheet = -1;
        bandRunSheets();
        Panel4->clear();
        ToolButton18->setEnabled(false);
        ToolButton19->setEnabled(false);
        m_runSheet.clear();
        m_runs.clear();
        m_markedRun = -1;
        bandRuns();
        return;
    }
    m_markedRunSheet = row;
    m_runSheet = m_listing.runSheets[std::size_t(row)];
    Panel4->setText(QString::fromStdString(m_runSheet));
    bandRunSheets();
    listRuns();
}

// A press on a blank row takes the mark away, and setRunButtons() then disables both Open and
// Delete.
void TFrmOpenLOG::F1Book2MouseDown(int row)
{
    if (m_runs.empty())
        return;
    // Every listed run can be marked, an empty log too: it can be deleted, and the runs after it
    // stay as usable as any other.
    m_markedRun = row >= 0 && row < int(m_runs.size()) ? row : -1;
    bandRuns();
    setRunButtons();
}

// Relies on the mark being -1 or a valid index into m_runs, which is why every method that refills
// or clears the runs resets it. A marked run without records can be deleted but not opened.
void TFrmOpenLOG::setRunButtons()
{
    const LogRun* run = m_markedRun >= 0 ? &m_runs[std::size_t(m_markedRun)] : nullptr;
    // A log without a sound record has nothing to show.
    ToolButton18->setEnabled(run != nullptr && run->hasRecords);
    ToolButton19->setEnabled(run != nullptr);
}

// Reads no log itself. It leaves the two paths and the title in the shared state, signals the
// monitor if there is one, and closes the browser.
void TFrmOpenLOG::ToolButton18Click()
{
    if (m_markedRun < 0 || m_host.state == nullptr || !m_runs[std::size_t(m_markedRun)].hasRecords)
        return;
    const LogRun& run = m_runs[std::size_t(m_markedRun)];
    MonitorState& state = *m_host.state;
    const DataFolders& folders = dataFolders();
    // The data log and the event log of a run have the same file name in two folders, so one name
    // gives the whole pair.
    state.PendingDataLogFile = folders.LogDataFolder + run.fileName();
    state.PendingEventLogFile = folders.LogEventFolder + run.fileName();
    state.PendingRunLogTitle = run.title();
    // The host may supply no function, or the function may find no monitor. The pending paths are
    // set in either case, but the tick and the button only when a monitor is there.
    if (TFrmDEPMO* monitor = m_host.topMonitor ? m_host.topMonitor() : nullptr) {
        state.OpenLogTick = state.LinkUp ? 0 : 4;
        monitor->logPages().Open_DL_EL_File->setEnabled(true);
    }
    close();
}

// Deletes the marked run's pair after a question, then rebuilds both lists from the folder. The
// order counts: the log in use is refused first, the user is asked next, an opened pair is closed,
// and only then are the files removed.
void TFrmOpenLOG::ToolButton19Click()
{
    if (m_markedRun < 0)
        return;
    // A copy, unlike the reference taken when opening, so it does not depend on m_runs, which is
    // refilled before this method ends.
    const LogRun run = m_runs[std::size_t(m_markedRun)];
    const DataFolders& folders = dataFolders();
    const std::string dataPath = folders.LogDataFolder + run.fileName();
    TFrmDEPMO* monitor = m_host.openMonitor ? m_host.openMonitor() : nullptr;
    // The logger writes its current pair for as long as the monitor is open; that pair stays.
    // A log without records has no run number to name it by: its title names it.
    const QString which = run.hasRecords
                              ? QStringLiteral("the Production Data Log File with the Run Number %1")
                                    .arg(QString::fromStdString(run.runNumber))
                              : QStringLiteral("the empty Production Data Log File %1")
                                    .arg(QString::fromStdString(run.title()));
    // Compared as paths rather than as text, so a doubled separator between folder and file name
    // does not hide a match.
    if (monitor != nullptr && std::filesystem::path(dataPath) == monitor->logging().dataLogPath()) {
        showWarning(QStringLiteral("%1 is the one the deposition monitor is logging to and cannot be deleted.")
                        .arg(which.left(1).toUpper() + which.mid(1)),
                    this);
        return;
    }
    const MessageAnswer answer = showMessage(
        QStringLiteral("You are about to delete %1 from the database. Do you still want to delete it?").arg(which),
        MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes, this);
    // No and Cancel both end here with nothing changed.
    if (answer != MessageAnswer::Yes)
        return;
    // The run to be deleted may be the one the monitor has open. Its pair is closed before the
    // files are deleted, and the pending entries are emptied so that the state does not go on
    // naming files that are gone.
    if (m_host.state != nullptr && m_host.state->PendingDataLogFile == dataPath) {
        if (monitor != nullptr)
            monitor->logPages().closeOpenedPair();
        m_host.state->PendingDataLogFile.clear();
        m_host.state->PendingEventLogFile.clear();
        m_host.state->PendingRunLogTitle.clear();
    }
    // A failed deletion is shown but does not end the method. The lists are still read again, so
    // they show what is really in the folder.
    try {
        deleteLogPair(folders.LogDataFolder, folders.LogEventFolder, run.fileName());
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
    }
    ToolButton18->setEnabled(false);
    ToolButton19->setEnabled(false);

    ListLogFiles();
    // The run sheet is looked up by name, since its row may have changed. If the deleted log was
    // its last, the name is no longer listed and the marks, the runs and the title are cleared
    // instead.
    const auto it = std::find(m_listing.runSheets.begin(), m_listing.runSheets.end(), m_runSheet);
    if (it != m_listing.runSheets.end()) {
        m_markedRunSheet = int(it - m_listing.runSheets.begin());
        bandRunSheets();
        listRuns();
    } else {
        m_markedRunSheet = -1;
        bandRunSheets();
        m_runSheet.clear();
        m_runs.clear();
        m_markedRun = -1;
        bandRuns();
        Panel4->clear();
    }
}

// Appends a summary of all runs of the chosen run sheet. The tables are worked out at the click
// and stored in the job that writes them, so choosing another run sheet meanwhile does not alter
// them. The summary page is shown even when the template is missing.
void TFrmOpenLOG::JvXPB2Click()
{
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
    const QString input = folder + QString::fromLatin1(kLogSummaryTemplate);
    const QString code = QString::fromLatin1(kLogSummaryErrorCode);
    if (!QFileInfo(input).isFile())
        showMissingTemplate(code, kSupportEnding, this);
    else
        m_summaries->append([tables = logSummaryTables(m_runSheet, m_runs)] { writeLogSummaryTables(tables); },
                            TemplateReport(input, folder + QString::fromLatin1(kLogSummaryOutput)), code,
                            [this](const TemplateMergeResult& merged) { showMergeFailure(merged, kSupportEnding, this); });
    PageControl1->setTabVisible(SummaryPage, true);
    // Setting the page that is already current sends no signal, so the buttons are then updated by
    // a direct call.
    if (PageControl1->currentIndex() == SummaryPage)
        PageControl1Change();
    else
        PageControl1->setCurrentIndex(SummaryPage);
    setSummaryButtons(true);
}

void TFrmOpenLOG::ToolButton1Click()
{
    RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save Production Data Log Summary As"),
                                       QString::fromStdString(dataFolders().SummaryFolder), true);
}

// The shared actions may still be bound to the monitor window's notes, so each of these handlers
// binds them to this window's summary first.
void TFrmOpenLOG::ToolButton2Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().printPreview(this);
}

void TFrmOpenLOG::ToolButton3Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().print(this);
}

void TFrmOpenLOG::ToolButton6Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

void TFrmOpenLOG::ToolButton7Click()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
}

// Hiding the current tab can already switch pages, and ClearLogSummary() turns Append on. The two
// calls after it settle the final state: the run sheet page, with Append off.
void TFrmOpenLOG::ToolButton10Click()
{
    ClearLogSummary();
    PageControl1->setCurrentIndex(RunSheetPage);
    PageControl1Change();
}

// Waiting summaries are dropped before the visibility test, so that happens even when there is no
// page to clear. The rest runs only if a summary page is showing as a tab.
void TFrmOpenLOG::ClearLogSummary()
{
    // A summary still merging is not appended afterwards.
    m_summaries->dropAll();
    if (!PageControl1->isTabVisible(SummaryPage))
        return;
    RichViewEdit1->clear();
    PageControl1->setTabVisible(SummaryPage, false);
    setSummaryButtons(false);
    for (QToolButton* b : {ToolButton6, ToolButton7, ToolButton10})
        b->setEnabled(false);
    JvXPB2->setEnabled(true);
}

// Host and owner are taken up only when a window is made. One that still exists is shown again
// with those it was given at first.
void showLogBrowser(LogBrowserHost host, QWidget* owner)
{
    QPointer<TFrmOpenLOG>& window = theWindow();
    if (!window)
        window = new TFrmOpenLOG(std::move(host), owner);
    runModalCentred(*window);
}

// Null until the browser has been shown for the first time, and again once its window is
// destroyed, so callers must test the result.
TFrmOpenLOG* logBrowserWindow()
{
    return theWindow();
}
