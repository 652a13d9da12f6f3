// The log viewer pages: creation, the two owner-data log views, the loads and the date search.
#include "monitor/process/LogViewerPages.h"

#include "common/Errors.h"
#include "common/LogDateTime.h"
#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "monitor/model/logs/ArchiveDates.h"
#include "monitor/model/charts/BackgroundChartLoad.h"
#include "monitor/model/charts/DataLogLoad.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogViewRows.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/LogTableModel.h"
#include "monitor/process/MonitorWarningDialogs.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ProgressAdapter.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QStringList>
#include <QStyle>
#include <QChart>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace {

const char* const kLoadHeading = "Opening Data Log File ... Please wait";

// Turns day.month.year text into a date. Blank or unreadable text gives no value, which the date
// search takes as a date that is not known.
std::optional<QDate> parseDateText(const QString& text)
{
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Builds one log table over a model that the caller keeps alive. The model needs at least two
// columns, because the second is widened for the damaged-record text.
QTableView* logView(QWidget* parent, const QString& name, LogTableModel* model)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Fixed row heights keep a view of millions of rows from measuring them.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The selection stays visible when the view loses the focus.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(palette);
    const auto& columns = model->columns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        view->setColumnWidth(int(c), columns[c].width);
    // A damaged record says so in the second column, which is at least as wide as that text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The text needs its cell margin on both sides plus four spare pixels. The configured width
    // stands when it is already larger.
    const int needed = view->fontMetrics().horizontalAdvance(QString::fromLatin1(kDamagedRowText)) + 2 * margin + 4;
    view->setColumnWidth(1, std::max(view->columnWidth(1), needed));
    return view;
}

} // namespace

// --- construction --------------------------------------------------------------------------------

LogViewerPages::LogViewerPages(MonitorState& state, DataLogging& logging,
                               const std::array<bool, kChartedChannels>& seriesPlot, const Pages& pages,
                               QWidget* window)
    : QObject(window), m_state(state), m_logging(logging), m_pages(pages), m_window(window)
{
    // No log file is shown and the logs are not paused.
    m_state.LogViewerFileOpen = false;
    m_state.LoggingPaused = false;
    int count = 0;
    // DataLogChannels counts channels from 1 while seriesPlot counts from 0, so channel 1 takes
    // its choice from element 0. The number switched on later sizes the chart loads.
    for (int c = 1; c <= kChartedChannels; ++c) {
        DataLogChannels[std::size_t(c)] = seriesPlot[std::size_t(c - 1)];
        count += DataLogChannels[std::size_t(c)] ? 1 : 0;
    }
    DataLogChannels[kDataChartChannels] = false;
    m_logging.DataLogChannelCount = count;
    LineWidth.fill(1);

    // A cancelled colour dialog returns an invalid colour, which becomes an empty optional so that
    // the caller can leave the series as it is.
    chooseColor = [this](const QColor& current) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, m_window);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };

    Timer_3 = new FormTimer(
        1000, [this] { Timer_3Timer(); }, this);
    Timer_4 = new FormTimer(
        1000, [this] { Timer_4Timer(); }, this);
    // Timer20 runs the second pass of the deferred clicks. It is switched on by the first pass and
    // switches itself off when it fires.
    Timer20 = new FormTimer(
        100, [this] { Timer20Timer(); }, this);
    Timer21 = new FormTimer(
        50, [this] { Timer21Timer(); }, this);
    Open_DL_EL_File = new FormTimer(
        100, [this] { Open_DL_EL_FileTimer(); }, this);

    buildLogPages(pages.eventLog, pages.dataLog);
    buildChartingPage(pages.charting);
    Timer_4->setEnabled(true);
    Timer21->setEnabled(true);
}

LogViewerPages::~LogViewerPages()
{
    // The progress window outlives the monitor: it must not keep our flag.
    TFrmSavePLF::instance().setDoneFlag(nullptr);
}

void LogViewerPages::buildLogPages(QWidget* eventPage, QWidget* dataPage)
{
    const auto& dataColumns = dataLogViewColumns();
    const auto& eventColumns = eventLogViewColumns();
    m_dataModel = std::make_unique<LogTableModel>(
        std::vector<LogViewColumn>(dataColumns.begin(), dataColumns.end()),
        [this](std::size_t row, std::vector<std::string>& texts) { return DLLVData(row, texts); });
    m_eventModel = std::make_unique<LogTableModel>(
        std::vector<LogViewColumn>(eventColumns.begin(), eventColumns.end()),
        [this](std::size_t row, std::vector<std::string>& texts) { return ELLVData(row, texts); });
    DLLV = logView(dataPage, QStringLiteral("DLLV"), m_dataModel.get());
    ELLV = logView(eventPage, QStringLiteral("ELLV"), m_eventModel.get());
    // The casts are unchecked, so both pages must arrive with a QVBoxLayout already set.
    static_cast<QVBoxLayout*>(dataPage->layout())->addWidget(DLLV, 1);
    static_cast<QVBoxLayout*>(eventPage->layout())->addWidget(ELLV, 1);
    buildExportPanel(eventPage);
}

// --- lifecycle -------------------------------------------------------------------------------------

void LogViewerPages::logsOpened()
{
    // The live records are numbered on from the archive: with 5,000 archived records the first
    // live row carries index 5,000, although it is read from position 0 of the live file.
    DataLogViewBase = m_logging.ArchiveLogCount;
    EventLogViewBase = 0;
    DataLogViewArchive = false;
    m_dataModel->setItemCount(0);
    m_eventModel->setItemCount(0);
    CreateDataLogSeries();
}

void LogViewerPages::runStarted()
{
    // A running load is dropped first, so that its result cannot fill the chart or the view after
    // the run has taken them over.
    cancelChartLoad();
    cancelExport();
    // With the opened readers gone, DLLVData and ELLVData fall back to the logger's own files.
    m_openedData.reset();
    m_openedEvents.reset();
    ExcelELog->setEnabled(false);
    ExcelDLog->setEnabled(false);
    DataLogViewArchive = false;
    // During a run the rows are numbered from 0, not from the end of the archive as in logsOpened.
    DataLogViewBase = 0;
    EventLogViewBase = 0;
    m_dataModel->setItemCount(0);
    m_eventModel->setItemCount(0);
    DLLV->setEnabled(false);
    ELLV->setEnabled(false);
    // Columns 15 to 23 are hidden by a width of zero for the length of the run; runReset gives
    // them 80 pixels again.
    for (int c = 15; c <= 23; ++c)
        DLLV->setColumnWidth(c, 0);
}

void LogViewerPages::runReset()
{
    DLLV->setEnabled(true);
    ELLV->setEnabled(true);
    for (int c = 15; c <= 23; ++c)
        DLLV->setColumnWidth(c, 80);
}

const DataLogReader* LogViewerPages::liveDataReader()
{
    const std::filesystem::path path = m_logging.dataLogPath();
    if (path.empty())
        return nullptr;
    // The reader is kept until the logger's path changes. When opening fails it is left null, so
    // the next request tries again instead of holding on to the failure.
    if (!m_liveData || m_liveData->path() != path) {
        try {
            m_liveData = std::make_unique<DataLogReader>(path);
        } catch (const FileIoError&) {
            m_liveData.reset();
        }
    }
    return m_liveData.get();
}

const EventLogReader* LogViewerPages::liveEventReader()
{
    const std::filesystem::path path = m_logging.eventLogPath();
    if (path.empty())
        return nullptr;
    // Same rule as in liveDataReader: reuse while the path is unchanged, and retry on the next
    // request after a failed opening.
    if (!m_liveEvents || m_liveEvents->path() != path) {
        try {
            m_liveEvents = std::make_unique<EventLogReader>(path);
        } catch (const FileIoError&) {
            m_liveEvents.reset();
        }
    }
    return m_liveEvents.get();
}

void LogViewerPages::showDataLogCount(std::size_t count)
{
    // The views follow the logger only while they show its files.
    const bool live = m_state.ProcessRunning || (!DataLogViewArchive && !m_openedData);
    if (!live || DLLV == nullptr)
        return;
    QScrollBar* bar = DLLV->verticalScrollBar();
    // Taken before the count changes, because new rows raise the scroll bar's maximum and a view
    // that stood at the end would no longer seem to.
    const bool atEnd = bar->value() >= bar->maximum();
    m_dataModel->setItemCountInSteps(count);
    // The newest row comes into view unless the operator scrolled back to browse.
    if (atEnd)
        DLLV->scrollToBottom();
}

void LogViewerPages::showEventLogCount(std::size_t count)
{
    // The event view has no archive mode, so an opened file is all that can detach it from the
    // logger, and a run overrides even that.
    const bool live = m_state.ProcessRunning || !m_openedEvents;
    if (!live || ELLV == nullptr)
        return;
    QScrollBar* bar = ELLV->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    m_eventModel->setItemCountInSteps(count);
    // The state's record is rewritten every second.
    if (count > 0)
        m_eventModel->refreshRow(count - 1);
    if (atEnd)
        ELLV->scrollToBottom();
}

void LogViewerPages::FreeDataLogSeries()
{
    for (QLineSeries*& series : DataLogSeries) {
        if (series == nullptr)
            continue;
        // Removing a series from a chart hands its ownership back, so it has to be deleted here.
        // The slot is then cleared because other code takes a null entry as a channel without a
        // curve.
        Chart9->chart()->removeSeries(series);
        delete series;
        series = nullptr;
    }
}

// Rebuilds the curves from the channel choices. Old series are freed first, so calling this again
// does not leave duplicates on the chart.
void LogViewerPages::CreateDataLogSeries()
{
    FreeDataLogSeries();
    QChart* chart = Chart9->chart();
    for (int i = 1; i <= kDataChartChannels; ++i) {
        if (!DataLogChannels[std::size_t(i)])
            continue;
        auto* series = new QLineSeries(chart);
        series->setName(QString::fromLatin1(dataChartChannels()[std::size_t(i - 1)].legendName));
        // Channel numbers run from 1, the colour panels and channel descriptions from 0; the
        // panel's background is the curve's colour.
        QPen pen(CP[std::size_t(i - 1)]->palette().color(QPalette::Window));
        pen.setWidth(1);
        series->setPen(pen);
        chart->addSeries(series);
        // Axes can be attached only after the series has been added to the chart, which is why
        // addSeries comes first.
        series->attachAxis(BottomAxis);
        series->attachAxis(LeftAxis);
        // A new curve starts hidden; ApplySeriesVisibility shows it if its button asks for that.
        series->setVisible(false);
        DataLogSeries[std::size_t(i)] = series;
        LineWidth[std::size_t(i)] = 1;
    }
}

void LogViewerPages::ApplySeriesVisibility()
{
    // The button's caption holds the state: a button that reads "Hide" belongs to a curve that is
    // now visible. Channels without a series are passed over.
    for (int i = 1; i <= kDataChartChannels; ++i)
        if (QLineSeries* series = DataLogSeries[std::size_t(i)])
            series->setVisible(SH[std::size_t(i - 1)]->text() == QLatin1String("Hide"));
    scheduleRedraw();
}

// --- the log views' rows ---------------------------------------------------------------------------

bool LogViewerPages::DLLVData(std::size_t row, std::vector<std::string>& texts)
{
    // A row comes from one of three places: the logger's file, an opened file or the archive. A
    // run forces the logger's file. Returning false leaves the row blank and uncached, so the
    // model asks for it again at the next drawing.
    LogRecordRead<TDataLogRecord> read;
    try {
        if (m_state.ProcessRunning || !DataLogViewArchive) {
            const bool opened = m_openedData && !m_state.ProcessRunning;
            // A record built but not yet written keeps the view off the logger's file; the archive
            // and an opened pair are never written.
            if (!opened && m_logging.DataLogRecordPending)
                return false;
            const DataLogReader* log = opened ? m_openedData.get() : liveDataReader();
            // The count belongs to the chosen file. Rows past it are refused, since the view may
            // still hold more rows than the file has records.
            const std::size_t count = opened ? m_openedDataCount : m_logging.RunDataLogCount;
            if (log == nullptr || row >= count)
                return false;
            // The logger's writer has the record in its file a moment after the hand-over.
            if (!opened)
                m_logging.waitLogsWritten();
            read = log->read(row);
        } else {
            const DataLogReader* archive = m_logging.archive();
            // In archive mode the view shows a window of the archive: with a base of 5,000, row 10
            // is record 5,010.
            if (archive == nullptr || row + DataLogViewBase >= m_logging.ArchiveLogCount)
                return false;
            read = archive->read(row + DataLogViewBase);
        }
    } catch (const std::exception&) {
        // A failed read only blanks the row, as an exception must not escape into the view's
        // painting.
        return false;
    }
    // The base is added to the shown index in all modes, but to the read position only for the
    // archive.
    const auto cells = read.damaged ? damagedDataLogRowTexts(row + DataLogViewBase)
                                    : dataLogRowTexts(read.record, row + DataLogViewBase);
    // The model sizes texts to its column count before the call, so the cells must not outnumber
    // the columns.
    std::copy(cells.begin(), cells.end(), texts.begin());
    return true;
}

bool LogViewerPages::ELLVData(std::size_t row, std::vector<std::string>& texts)
{
    const bool opened = m_openedEvents && !m_state.ProcessRunning;
    const std::size_t count = opened ? m_openedEventCount : m_logging.RunEventLogCount;
    // The pending flag concerns the logger's file alone; rows of an opened event log are served
    // while it is raised.
    if ((!opened && m_logging.EventLogRecordPending) || count == 0 || row + EventLogViewBase >= count)
        return false;
    const EventLogReader* log = opened ? m_openedEvents.get() : liveEventReader();
    if (log == nullptr)
        return false;
    LogRecordRead<TEventLogRecord> read;
    try {
        // The logger hands records to a writer, so its file may lag behind the count. An opened
        // file needs no such wait.
        if (!opened)
            m_logging.waitLogsWritten();
        read = log->read(row + EventLogViewBase);
    } catch (const std::exception&) {
        return false;
    }
    const auto cells = read.damaged ? damagedEventLogRowTexts(row + EventLogViewBase)
                                    : eventLogRowTexts(read.record, row + EventLogViewBase);
    std::copy(cells.begin(), cells.end(), texts.begin());
    return true;
}

// --- loads -----------------------------------------------------------------------------------------

void LogViewerPages::showLoadProgress()
{
    // The progress window is shared and holds a pointer to LogLoadDone. The flag must be lowered
    // before this call, as both callers do, or the window could find the previous load's end in
    // it.
    TFrmSavePLF& progress = TFrmSavePLF::instance();
    progress.setDoneFlag(&LogLoadDone);
    progress.setWindowTitle(QString::fromLatin1(kLoadHeading));
    progress.JvGHP->setText(QString::fromLatin1(kLoadHeading));
    progress.Memo->clear();
    progress.Timer->start();
}

void LogViewerPages::LoadAllSClick()
{
    // A load lets the window work on; no second load or search starts inside it.
    if (m_loading)
        return;
    // Loads the newest part of the archive. The raised LoggingPaused tells ClearAllSClick to go on
    // to a load after clearing, and the lowered GoToDateActive selects the newest window instead
    // of a searched record.
    GoToDateActive = false;
    m_state.LoggingPaused = true;
    LogLoadDone = false;
    // Keeps DLLVData off the logger's data file during the load; archiveLoadEnded lowers it again.
    m_logging.DataLogRecordPending = true;
    showLoadProgress();
    ClearAllSClick();
}

void LogViewerPages::ClearAllSClick()
{
    if (m_loading)
        return;
    // Runs in two passes. The first notes action 1, disables the buttons and starts Timer20; about
    // 100 ms later the timer calls this method again, and the noted action lets it through to the
    // clearing below.
    if (DeferredLogAction != 1) {
        DeferredLogAction = 1;
        m_state.LogViewerFileOpen = true;
        ClearAllS->setEnabled(false);
        LoadAllS->setEnabled(false);
        Timer20->setEnabled(true);
        return;
    }
    // Reset before the work, so that the next click starts with a first pass again.
    DeferredLogAction = 0;
    FreeDataLogSeries();
    m_records.clear();
    CreateDataLogSeries();
    ApplySeriesVisibility();
    m_logging.ChartDataSizeKB = 0.0;
    m_state.LogViewerFileOpen = false;
    // A raised pause means that a load asked for this clearing. A searched record is used as the
    // window's start, with the "none" value of -1 raised to 0.
    if (m_state.LoggingPaused) {
        // The rest follows when the records are in (archiveLoadEnded).
        LoadDataLogArchive(GoToDateActive, GoToDateActive ? std::size_t(std::max(0LL, GoToDateRecord)) : 0);
        return;
    }
    // Reached only by a plain clear; after a load the buttons come back through archiveLoadEnded.
    enableSeriesButtons();
}

void LogViewerPages::enableSeriesButtons()
{
    // While a process runs the buttons stay as they are, so a load that ends during a run does not
    // release them.
    if (!m_state.ProcessRunning) {
        ClearAllS->setEnabled(true);
        LoadAllS->setEnabled(true);
    }
}

void LogViewerPages::Timer20Timer()
{
    // Switched off first, which makes the timer fire once for each deferred action.
    Timer20->setEnabled(false);
    // The action is left set on purpose: the called method compares it with its own number to know
    // that this is the second pass, and clears it itself.
    switch (DeferredLogAction) {
    case 1:
        ClearAllSClick();
        break;
    case 10:
        GoToDateClick();
        break;
    case 20:
        DTPCloseUp();
        break;
    default:
        break;
    }
}

// Chooses a window of archive records, points the data view at it and starts the chart's load. The
// number of charted channels takes part in choosing the window.
void LogViewerPages::LoadDataLogArchive(bool fromRecord, std::size_t firstRecord)
{
    const int c = m_logging.DataLogChannelCount;
    const std::size_t count = m_logging.ArchiveLogCount;
    const DataLogReader* archive = m_logging.archive();
    const LogLoadWindow w =
        fromRecord ? archiveWindowFrom(count, firstRecord, c) : newestArchiveWindow(count, c);
    TFrmSavePLF& progressWindow = TFrmSavePLF::instance();
    // With nothing to load the normal ending still runs, because it lowers the pause and pending
    // flags raised by the click.
    if (archive == nullptr || w.count() == 0 || w.sizeKB <= 0.0) {
        if (!progressWindow.isActiveWindow())
            progressWindow.Timer->stop();
        archiveLoadEnded();
        return;
    }
    m_logging.ChartDataSizeKB = w.sizeKB;
    progressWindow.Memo->setPlainText(QStringLiteral("VCX20DL.dml\nFirst Record = %1\nLast Record = %2\n"
                                                     "Number of Records = %3")
                                          .arg(w.first)
                                          .arg(w.last)
                                          .arg(w.count()));
    progressWindow.show();
    progressWindow.activateWindow();
    DataLogViewArchive = true;
    // The view is emptied before its base moves. Rows kept from the old base would show other
    // records under the same row numbers.
    m_dataModel->setItemCount(0);
    DataLogViewBase = w.first;
    m_dataModel->setItemCountInSteps(w.count());
    // The records are read on the load's thread; the window answers meanwhile.
    startChartLoad(archive->path(), w.first, w.last, [this](BackgroundChartLoad::Result result) {
        // The chart's storage was handed to the load and comes back here, filled. The origin
        // follows the first loaded record; an empty result leaves it as it was.
        m_records = std::move(result.records);
        if (!m_records.empty())
            setOrigin(m_records.x(0));
        // An error does not skip the ending, since the flags and buttons must be released in
        // either case.
        if (!result.error.empty())
            showError(QString::fromStdString(result.error), m_window);
        archiveLoadEnded();
    });
}

// Common ending of an archive load, whether records came, the load failed or there was nothing to
// read.
void LogViewerPages::archiveLoadEnded()
{
    m_loading = false;
    m_chartLoadRunning = false;
    // The done flag is raised only for a progress window that is on screen.
    if (TFrmSavePLF::instance().isVisible())
        LogLoadDone = true;
    Chart9UndoZoom();
    // The chart returns to its default time span; the checked menu item and ChartTimeSpan come
    // from the same index and must agree.
    XAxisTS[kDefaultTimeSpanItem]->setChecked(true);
    ChartTimeSpan = chartTimeSpans()[kDefaultTimeSpanItem].days;
    resetXSpanFromLayerChannel();
    scheduleRedraw();
    // Lowered before the refresh below: DLLVData refuses live rows while this flag is up, and the
    // redraw would leave them blank.
    m_logging.DataLogRecordPending = false;
    m_state.LoggingPaused = false;
    m_dataModel->refresh();
    enableSeriesButtons();
}

// Charts a whole opened data log. The size shown grows with records times channels, so 1,000
// records of 4 channels count as 4,000 values.
void LogViewerPages::LoadRunDataLog(std::size_t count)
{
    const int c = m_logging.DataLogChannelCount;
    m_logging.ChartDataSizeKB = static_cast<double>(count) * c * kChartKBPerChannelRecord;
    if (!m_openedData || count == 0) {
        // An empty result takes the same ending as a real load, so the page is shown and the pause
        // lifted here too.
        openedDataLoaded({});
        return;
    }
    try {
        // The origin is set before the load, unlike in the archive load, which takes it from the
        // loaded records. If no sound record is found the old origin stays.
        if (const auto first = soundRecordIndex(*m_openedData, 0, true))
            setOrigin(m_openedData->read(*first).record.TimeStamp);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), m_window);
        openedDataLoaded({});
        return;
    }
    startChartLoad(m_openedData->path(), 0, count,
                   [this](BackgroundChartLoad::Result result) { openedDataLoaded(std::move(result)); });
}

void LogViewerPages::startChartLoad(const std::filesystem::path& path, std::size_t first, std::size_t last,
                                    std::function<void(BackgroundChartLoad::Result)> loaded)
{
    // The records are read on a thread of the load's own into the chart's old storage, which is
    // reused or released there too; the window stays free meanwhile and shows the chart's size as
    // it grows.
    m_loading = true;
    m_chartLoadRunning = true;
    // The number travels with the callbacks, so that late ones can be told from current ones. If
    // load 7 is cancelled the counter moves to 8, and a result still carrying 7 no longer matches.
    const int request = ++m_chartLoadRequest;
    // The exchange leaves m_records empty while the load owns the storage, so the chart has no
    // records to draw until the result brings them back.
    m_chartLoad.load(
        path, first, last, m_logging.DataLogChannelCount, std::exchange(m_records, DataChartRecords()),
        [this, request](const std::string& text) {
            postForRequest(m_chartLoadRequest, request,
                           [this, text] { S_Size->setText(QString::fromStdString(text)); });
        },
        [this, request, loaded = std::move(loaded)](BackgroundChartLoad::Result result) {
            postForRequest(m_chartLoadRequest, request, [loaded, result = std::move(result)]() mutable {
                loaded(std::move(result));
            });
        });
}

void LogViewerPages::cancelChartLoad()
{
    // The date reading and the date search raise the same flag and share the loader, so they are
    // cancelled here as well.
    if (!m_chartLoadRunning)
        return;
    m_chartLoad.cancel();
    // Makes callbacks already on their way outdated. Their ending will not run, so the flags it
    // would have lowered are lowered below.
    ++m_chartLoadRequest;
    m_chartLoadRunning = false;
    m_loading = false;
    m_state.LoggingPaused = false;
    m_logging.DataLogRecordPending = false;
    m_openNotes.clear();
}

void LogViewerPages::openedDataLoaded(BackgroundChartLoad::Result result)
{
    m_loading = false;
    m_chartLoadRunning = false;
    m_records = std::move(result.records);
    if (!result.error.empty())
        showError(QString::fromStdString(result.error), m_window);
    // Placed at the front so that the data log's note comes before the event log's, which was
    // added earlier while the files were being opened.
    if (m_openedData)
        m_openNotes.insert(m_openNotes.begin(),
                           damagedRecordsNote("data", m_openedData->path().filename().string(), result.damaged,
                                              m_openedDataCount));
    scheduleRedraw();
    m_dataModel->refresh();
    ResetXClick();
    if (m_pages.showChartingPage)
        m_pages.showChartingPage();
    m_state.LoggingPaused = false;
    // An opened log starts with the default colours, whatever was chosen for the curves before.
    for (int i = 1; i <= kDataChartChannels; ++i)
        setSeriesColour(i, defaultColour(i));
    // Comes last, so that the chart is ready and the pause is lifted when a warning opens.
    showOpenNotes();
}

void LogViewerPages::showOpenNotes()
{
    // A log with damaged records says so as it opens.
    QStringList shown;
    // An empty note means that there is nothing to report for that file.
    for (const std::string& note : m_openNotes)
        if (!note.empty())
            shown << QString::fromStdString(note);
    // Emptied whether or not a warning follows, so that no note is repeated at the next opening.
    m_openNotes.clear();
    if (!shown.isEmpty())
        showWarning(shown.join(QLatin1Char('\n')), m_window);
}

void LogViewerPages::Open_DL_EL_FileTimer()
{
    // The opening waits for a running load; the timer ticks again.
    if (m_loading)
        return;
    // Ticks during a running load return above and are not counted. Starting from 0, the files are
    // opened on the fifth tick, about half a second at 100 ms each.
    ++m_state.OpenLogTick;
    if (m_state.OpenLogTick < 5)
        return;
    // Stopped before the files are touched, so one request leads to one opening even if it fails
    // below.
    Open_DL_EL_File->setEnabled(false);
    namespace fs = std::filesystem;
    m_openNotes.clear();
    if (!m_state.PendingEventLogFile.empty() && fs::exists(m_state.PendingEventLogFile)) {
        try {
            // If the constructor throws, the assignment does not happen and a previously opened
            // event log stays in place. The return below also leaves the data log unopened.
            m_openedEvents = std::make_unique<EventLogReader>(m_state.PendingEventLogFile);
        } catch (const FileIoError& e) {
            showError(QString::fromUtf8(e.what()), m_window);
            return;
        }
        m_openedEventCount = m_openedEvents->recordCount();
        ExcelELog->setEnabled(true);
        EventLogViewBase = 0;
        // Going through zero matters when both files have the same length: a change from 300 rows
        // to 300 would do nothing and leave the old file's cached texts.
        m_eventModel->setItemCount(0);
        m_eventModel->setItemCountInSteps(m_openedEventCount);
        ELLV->clearSelection();
        m_eventModel->refresh();
        try {
            // The event log's damaged records are counted here; those of the data log are counted
            // by the chart's load.
            m_openNotes.push_back(damagedRecordsNote("event", m_openedEvents->path().filename().string(),
                                                     countDamagedRecords(*m_openedEvents), m_openedEventCount));
        } catch (const std::exception& e) {
            // A failed count does not stop the opening; its message is shown among the notes
            // instead.
            m_openNotes.push_back(e.what());
        }
    }
    if (!m_state.PendingDataLogFile.empty() && fs::exists(m_state.PendingDataLogFile)) {
        // The browsed pair is only read, on handles of its own; logging keeps the current files.
        try {
            m_openedData = std::make_unique<DataLogReader>(m_state.PendingDataLogFile);
        } catch (const FileIoError& e) {
            showError(QString::fromUtf8(e.what()), m_window);
            return;
        }
        m_openedDataCount = m_openedData->recordCount();
        ExcelDLog->setEnabled(true);
        // Stays raised until openedDataLoaded lowers it, or cancelChartLoad if a run starts first.
        m_state.LoggingPaused = true;
        m_state.LogViewerFileOpen = true;
        // With archive mode off and m_openedData set, DLLVData reads the opened file, and its rows
        // are numbered from 0.
        DataLogViewArchive = false;
        DataLogViewBase = 0;
        m_dataModel->setItemCount(0);
        m_dataModel->setItemCountInSteps(m_openedDataCount);
        DLLV->clearSelection();
        ResetXClick();
        m_records.clear();
        CreateDataLogSeries();
        ApplySeriesVisibility();
        m_logging.ChartDataSizeKB = 0.0;
        m_state.LogViewerFileOpen = false;
        // The rest follows when the chart's records are in (openedDataLoaded).
        LoadRunDataLog(m_openedDataCount);
        // The notes wait for openedDataLoaded, which adds the data log's own; showing them here
        // would split the warning in two.
        return;
    }
    showOpenNotes();
}

// --- the date search -------------------------------------------------------------------------------

void LogViewerPages::GoToDateClick()
{
    if (m_loading)
        return;
    const DataLogReader* archive = m_logging.archive();
    // Two passes as in ClearAllSClick, with action 10. The first checks the archive and raises the
    // flags, the second reads the archive's dates.
    if (DeferredLogAction != 10) {
        if (archive == nullptr || !std::filesystem::exists(m_logging.archivePath()) ||
            archive->recordCount() <= kMinimumDateRecords) {
            // Without enough archived records the calendar is narrowed to today and nothing is
            // deferred, so no flag has to be lowered.
            const QDate today = QDate::currentDate();
            DTP->setDateRange(today, today);
            DTP->setDate(today);
            return;
        }
        GoToDateActive = true;
        DeferredLogAction = 10;
        m_logging.DataLogRecordPending = true;
        m_state.LoggingPaused = true;
        Timer20->setEnabled(true);
        return;
    }
    DeferredLogAction = 0;
    if (archive == nullptr) {
        // Empty dates go through the normal ending, which lowers the flags raised in the first
        // pass.
        archiveDatesRead(ArchiveDates());
        return;
    }
    // The archive's first and last dates are read on the load's thread; the GoTo goes on in
    // archiveDatesRead.
    m_loading = true;
    m_chartLoadRunning = true;
    // Shares the counter with the chart loads, so a newer request of either kind outdates this
    // one.
    const int request = ++m_chartLoadRequest;
    m_chartLoad.readDates(archive->path(), [this, request](ArchiveDates dates) {
        postForRequest(m_chartLoadRequest, request, [this, dates] { archiveDatesRead(dates); });
    });
}

void LogViewerPages::archiveDatesRead(const ArchiveDates& dates)
{
    m_loading = false;
    m_chartLoadRunning = false;
    // The labels also serve as storage: DTPCloseUp reads both dates back from their text.
    if (m_pages.startDate != nullptr)
        m_pages.startDate->setText(QString::fromStdString(dates.start));
    if (m_pages.endDate != nullptr)
        m_pages.endDate->setText(QString::fromStdString(dates.end));
    m_logging.DataLogRecordPending = false;
    m_state.LoggingPaused = false;
    const std::optional<QDate> start = parseDateText(QString::fromStdString(dates.start));
    const std::optional<QDate> end = parseDateText(QString::fromStdString(dates.end));
    // Both dates must be readable, otherwise the calendar keeps its former range. The smaller one
    // is passed first because the range needs its bounds in order.
    if (start && end) {
        DTP->setDateRange(std::min(*start, *end), std::max(*start, *end));
        DTP->setDate(*end);
    }
    DTP->show();
    DTP->setFocus();
}

void LogViewerPages::DTPCloseUp()
{
    if (m_loading)
        return;
    // The first pass checks the chosen day and raises the flags; the second, called by Timer20
    // with action 20, starts the search.
    if (DeferredLogAction != 20) {
        Chart9UndoZoom();
        const QDate chosen = DTP->date();
        const std::optional<QDate> start =
            m_pages.startDate != nullptr ? parseDateText(m_pages.startDate->text()) : std::nullopt;
        const std::optional<QDate> end =
            m_pages.endDate != nullptr ? parseDateText(m_pages.endDate->text()) : std::nullopt;
        // Both end dates are themselves allowed. If either is unknown, any choice is refused, as
        // there is no range to test against.
        if (!start || !end || chosen < *start || chosen > *end) {
            showMessage(
                QStringLiteral("The selected date is not recorded in the database. Operation Canceled."),
                MessageIcon::Information);
            DTP->hide();
            return;
        }
        DeferredLogAction = 20;
        m_logging.DataLogRecordPending = true;
        m_state.LoggingPaused = true;
        Timer20->setEnabled(true);
        return;
    }
    DeferredLogAction = 0;
    // -1 stands for no record found yet, so a failed search does not leave the previous hit
    // behind.
    GoToDateRecord = -1;
    const QDate chosen = DTP->date();
    FindLogDate(chosen.year(), chosen.month(), chosen.day());
}

void LogViewerPages::FindLogDate(int year, int month, int day)
{
    const DataLogReader* archive = m_logging.archive();
    if (archive == nullptr) {
        // Without an archive the search ends through the same method as a finished one.
        logDateFound({}, {});
        return;
    }
    // The archive is probed on the load's thread; the GoTo goes on in logDateFound.
    m_loading = true;
    m_chartLoadRunning = true;
    const int request = ++m_chartLoadRequest;
    m_chartLoad.findDate(archive->path(), year, month, day,
                         [this, request](LogDateSearch search, std::string error) {
                             // The outcome and the error text are copied into the posted call,
                             // since it runs after this callback has returned.
                             postForRequest(m_chartLoadRequest, request,
                                            [this, search, error] { logDateFound(search, error); });
                         });
}

void LogViewerPages::logDateFound(const LogDateSearch& search, const std::string& error)
{
    // Must be lowered before ClearAllSClick is called below, which returns at once while a load is
    // marked as running.
    m_loading = false;
    m_chartLoadRunning = false;
    if (!error.empty())
        showError(QString::fromStdString(error), m_window);
    // A date with too few records gets its own message, and a read error was shown above. Any
    // other miss just lowers the flags and leaves the chart alone.
    if (!error.empty() || search.outcome != LogDateSearch::Found) {
        if (error.empty() && search.outcome == LogDateSearch::NotEnough)
            NotEnoughLogRecords();
        m_state.LoggingPaused = false;
        m_logging.DataLogRecordPending = false;
        return;
    }
    QApplication::beep();
    // Becomes the first record of the window that ClearAllSClick passes on, since GoToDateActive
    // is still raised from GoToDateClick.
    GoToDateRecord = static_cast<long long>(search.record);
    ResetXClick();
    DTP->hide();
    LogLoadDone = false;
    showLoadProgress();
    // The pause raised in DTPCloseUp is still up, so this clears the chart in its second pass and
    // then loads from the found record.
    ClearAllSClick();
}

void LogViewerPages::NotEnoughLogRecords()
{
    // Lowered before the message opens; the pending flag is lowered by logDateFound after this
    // returns.
    m_state.LoggingPaused = false;
    showMessage(
        QStringLiteral("Not enough records found in the datalog file for the specified date. The minimum "
                       "number of records is 240, which is equivalent to 4 minutes of logging time at the "
                       "rate of one record per second."),
        MessageIcon::Information);
    // Forgets the searched record, so that a later load cannot start from it.
    GoToDateRecord = -1;
    DTP->hide();
}
