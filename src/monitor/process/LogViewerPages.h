#pragma once

#include "monitor/model/charts/DataChartChannels.h"
#include "monitor/model/charts/DataChartRecords.h"
#include "monitor/model/charts/DataChartRules.h"
#include "monitor/model/charts/BackgroundChartLoad.h"
#include "monitor/model/logs/BackgroundLogExport.h"
#include "monitor/model/logs/LogReader.h"

#include <QChartView>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataLogging;
class FormTimer;
class LogTableModel;
class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QDateTimeAxis;
class QFrame;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QPushButton;
class QRadioButton;
class QRubberBand;
class QTableView;
class QToolButton;
class QValueAxis;
struct MonitorState;
struct RemoteChartPoint;

// The data chart: rubber-band zoom with the left button, undo zoom with the right one, and the
// cursor cross drawn over the plot.
class DataChartView : public QChartView
{
    Q_OBJECT
public:
    using QChartView::QChartView;
    // A rectangle dragged right and down zooms; one dragged the other way undoes the zoom.
    std::function<void(QRect)> onZoom;
    std::function<void()> onUndoZoom;
    std::function<void(QPoint)> onMouseMove;
    // The cross's pixel position, -1 for none; its colour.
    QPoint cross{-1, -1};
    QColor crossColor = Qt::white;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QPoint m_pressAt;
    QRubberBand* m_band = nullptr;
};

// The monitor window's Event Log, Data Log and Data Charting pages: the two owner-data log views
// over the current, an opened or the archive log, and the chart of up to 19 logged channels with
// its legend, time spans, scaling, zoom, cursor read-out, the archive loads and the date search.
// The logic is plain code of src/monitor/model; this class holds the controls and the handlers.
class LogViewerPages : public QObject
{
    Q_OBJECT
public:
    struct Pages
    {
        QWidget* eventLog = nullptr;
        QWidget* dataLog = nullptr;
        QWidget* charting = nullptr;
        QLabel* startDate = nullptr; // the archive's first and last dates on the data log page
        QLabel* endDate = nullptr;
        std::function<void()> showChartingPage;
        // The link indicator is green (the remote view is live while it is).
        std::function<bool()> linkIndicatorGreen;
    };

    // `seriesPlot` are the settings' 19 series flags.
    LogViewerPages(MonitorState& state, DataLogging& logging,
                   const std::array<bool, kChartedChannels>& seriesPlot, const Pages& pages, QWidget* window);
    ~LogViewerPages() override;

    // Monitor creation, once the logs are open: view bases, owner-data views, the chart series.
    void logsOpened();
    // The logger wrote a record: the views of the current pair grow.
    void showDataLogCount(std::size_t count);
    void showEventLogCount(std::size_t count);
    void refreshChartDateTitle();
    void appendRemoteChartPoint(const RemoteChartPoint& point);
    void showChartDataSize(const std::string& text);
    // START of a fresh run: both views empty and disabled on the new pair, the data view's columns
    // 15 to 23 hidden. RESET: the views enabled again with those columns back.
    void runStarted();
    // The browsed pair goes (its files are about to be deleted): the views return to the current
    // pair and the export buttons are disabled.
    void closeOpenedPair();
    void runReset();
    // Shutdown of the monitor's connections: the chart's series go.
    void FreeDataLogSeries();

    // --- handlers (names as the window has them) ------------------------------------------------
    void CreateDataLogSeries();
    void ApplySeriesVisibility();
    void SHClick(int channel); // SH1Click .. SH20Click
    void HSAllSClick();
    void CPDblClick(int channel);
    void SSLDblClick(int channel);
    void ResetSLWClick();
    void Timer_3Timer();
    void Timer_4Timer();
    void XAxisTSClick(int item);
    void ResetXClick();
    void Chart9Zoom();
    void Chart9UndoZoom();
    void ComboBox6Change();
    void SSMaxEnter();
    void SSMinEnter();
    void SSMaxValueChanged();
    void SSMinValueChanged();
    void ScrlXClick(int direction);
    void ScrlYClick(int direction);
    void Chart9OptionsClick();
    void PMClick(int item); // PM1Click .. PM29Click
    void Chart9MouseMove(QPoint position);
    void Timer21Timer();
    void LoadAllSClick();
    void ClearAllSClick();
    void GoToDateClick();
    // The GoTo's date picker, opened over the archive's first to last date once they are read.
    void archiveDatesRead(const ArchiveDates& dates);
    void DTPCloseUp();
    void Timer20Timer();
    void Open_DL_EL_FileTimer();
    void LoadDataLogArchive(bool fromRecord, std::size_t firstRecord);
    // Starts loading the opened data log's first `count` records into the chart; the opening
    // goes on in openedDataLoaded once they are in.
    void LoadRunDataLog(std::size_t count);
    // Starts probing the archive for the chosen date; the GoTo goes on when it is found.
    void FindLogDate(int year, int month, int day);
    void NotEnoughLogRecords();
    // "Convert to Excel File": the event-log or data-log view's rows into a workbook under the
    // export folder, named by the run-log title, then opened with the desktop's application. An
    // earlier workbook of that name is replaced only when the user says so ("No" keeps it and
    // writes the new one beside it). The rows are written on a thread of the export's own; the
    // status bar shows how far it is and the window stays free.
    void ExcelELogClick();
    void ExcelDLogClick();

    // The colour dialog; tests answer it. Returns no colour when cancelled.
    std::function<std::optional<QColor>(const QColor&)> chooseColor;
    // Opens an exported workbook; tests record it instead.
    std::function<void(const std::string&)> openExportedFile;

    // Controls.
    DataChartView* Chart9 = nullptr;
    QTableView* DLLV = nullptr;
    QTableView* ELLV = nullptr;
    std::array<QFrame*, kDataChartChannels> PP{};
    std::array<QLabel*, kDataChartChannels> SL{};  // S1L .. S20L (S12LL)
    std::array<QLabel*, kDataChartChannels> SSL{}; // SS1L .. SS20L
    std::array<QFrame*, kDataChartChannels> CP{};
    std::array<QPushButton*, kDataChartChannels> SH{};
    QPushButton* HSAllS = nullptr;
    std::array<QRadioButton*, kChartTimeSpanChoices> XAxisTS{};
    QPushButton* ResetX = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QLineEdit* SSMax = nullptr;
    QLineEdit* SSMin = nullptr;
    QToolButton* ScrlXDown = nullptr;
    QToolButton* ScrlXUp = nullptr;
    QToolButton* ScrlYDown = nullptr;
    QToolButton* ScrlYUp = nullptr;
    QPushButton* Chart9Options = nullptr;
    QMenu* PopupM = nullptr;
    std::array<QAction*, 29> PM{};
    QPushButton* LoadAllS = nullptr;
    QPushButton* ClearAllS = nullptr;
    QPushButton* GoToDate = nullptr;
    QDateEdit* DTP = nullptr;
    QLabel* Xvalue = nullptr;
    QLabel* YSvalue = nullptr;
    QLabel* Lvalue = nullptr;
    QLabel* S_Size = nullptr;
    QLabel* Panel_2 = nullptr;
    QFrame* Panel_3 = nullptr;
    QPushButton* ResetSLW = nullptr;
    FormTimer* Timer_3 = nullptr; // hides the line-width note a second after it shows
    FormTimer* Timer_4 = nullptr; // shows Panel_3 while a line is drawn wider than 1
    FormTimer* Timer20 = nullptr; // runs DeferredLogAction once the click has returned
    FormTimer* Timer21 = nullptr; // lets the cursor read-out follow the mouse again
    FormTimer* Open_DL_EL_File = nullptr;
    QPushButton* ExcelELog = nullptr;
    QPushButton* ExcelDLog = nullptr;
    QLabel* StatusBar2 = nullptr;
    QDateTimeAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;

    // View and chart state.
    bool DataLogViewArchive = false;
    std::size_t DataLogViewBase = 0;
    std::size_t EventLogViewBase = 0;
    int DeferredLogAction = 0;
    bool GoToDateActive = false;
    long long GoToDateRecord = -1;
    bool LogLoadDone = false;
    std::array<bool, kDataChartChannels + 1> DataLogChannels{}; // 1..20
    double ChartTimeSpan = 0.0416667;
    int ChartXAxisReset = 1;
    bool ChartZoomed = false;
    double ChartXMin = 0.0, ChartXMax = 0.0;
    double ChartYMin = 0.0, ChartYMax = 100.0;
    bool ChartYAxisAuto = false;
    double ChartYMaxAtEntry = 100.0, ChartYMinAtEntry = 0.0;
    int AxisSeriesIndex = -1;
    bool AxisSeriesChecked = false;
    bool Chart9MoveReady = false;
    std::array<QLineSeries*, kDataChartChannels + 1> DataLogSeries{};
    std::array<int, kDataChartChannels + 1> LineWidth{};

    const DataChartRecords& chartRecords() const { return m_records; }
    LogTableModel& dataLogModel() { return *m_dataModel; }
    LogTableModel& eventLogModel() { return *m_eventModel; }
    // The bottom axis window in log date-time days.
    AxisWindow xWindow() const;
    void setXWindow(double min, double max);
    bool loading() const { return m_loading; }
    bool exporting() const { return m_exportRunning; }
    // The pair the views show instead of the current one (opened read-only), if any.
    bool viewsOpenedPair() const { return m_openedData != nullptr || m_openedEvents != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChartingPage(QWidget* page);
    void buildLogPages(QWidget* eventPage, QWidget* dataPage);
    void buildExportPanel(QWidget* eventPage);
    void exportView(bool events);
    // What the view shows, as the export reads it from the file.
    LogExportSource exportSource(bool events) const;
    void exportEnded(LogExportOutcome outcome, std::size_t rows);
    // Stops an export running; nothing of it arrives any more and no workbook is written.
    void cancelExport();
    bool DLLVData(std::size_t row, std::vector<std::string>& texts);
    bool ELLVData(std::size_t row, std::vector<std::string>& texts);
    const DataLogReader* liveDataReader();
    const EventLogReader* liveEventReader();
    void setRowColour(int channel, bool shown);
    void setSeriesColour(int channel, const QColor& color);
    QColor defaultColour(int channel) const;
    void applyYScale();
    void showYEdits(bool scientific);
    void applyXSpan();
    void resetXSpanFromLayerChannel();
    void redrawSeries();
    void scheduleRedraw();
    void autoScaleY();
    void selectAxisSeries(int item);
    void showLoadProgress();
    bool remoteLive() const;
    void openedDataLoaded(BackgroundChartLoad::Result result);
    // Starts reading records [first, last) of the data log at `path` into the chart; `loaded` gets
    // them on the window's thread unless a later load, START or a close cancelled the load.
    void startChartLoad(const std::filesystem::path& path, std::size_t first, std::size_t last,
                        std::function<void(BackgroundChartLoad::Result)> loaded);
    // The steps after an archive load (or none): the X span, the flags, the series buttons.
    void archiveLoadEnded();
    void logDateFound(const LogDateSearch& search, const std::string& error);
    void enableSeriesButtons();
    void showOpenNotes();
    // Stops a load of the opened data log; nothing of it arrives any more.
    void cancelChartLoad();
    // Hands `action` from a background job to the window's thread, where it runs only if `request`
    // is still the latest of `latest` (a later request, START or a close has not dropped it).
    template <typename Action>
    void postForRequest(const int& latest, int request, Action action)
    {
        auto shared = std::make_shared<Action>(std::move(action));
        QMetaObject::invokeMethod(
            this,
            [&latest, request, shared] {
                if (request == latest)
                    (*shared)();
            },
            Qt::QueuedConnection);
    }
    double xFromMs(double ms) const;
    double msFromX(double x) const;
    void setOrigin(double x);
    void setEnabledSeriesButtons();

    MonitorState& m_state;
    DataLogging& m_logging;
    Pages m_pages;
    QWidget* m_window;
    DataChartRecords m_records;
    std::unique_ptr<LogTableModel> m_dataModel;
    std::unique_ptr<LogTableModel> m_eventModel;
    // Read-only handles on the current pair, reopened when the logger's files change.
    std::unique_ptr<DataLogReader> m_liveData;
    std::unique_ptr<EventLogReader> m_liveEvents;
    // A pair handed over by the browser, open read-only; the logger keeps its own files.
    std::unique_ptr<DataLogReader> m_openedData;
    std::unique_ptr<EventLogReader> m_openedEvents;
    std::size_t m_openedDataCount = 0;
    std::size_t m_openedEventCount = 0;
    double m_originX = 0.0;
    double m_originMs = 0.0;
    bool m_originSet = false;
    bool m_redrawPending = false;
    bool m_loading = false;
    bool m_settingAxes = false;
    // The windows before the zoom, for undo.
    std::optional<std::pair<AxisWindow, AxisWindow>> m_beforeZoom;
    std::string m_remoteRunLabel;
    // What the opening of a browsed pair has to say once its data log is loaded.
    std::vector<std::string> m_openNotes;
    int m_chartLoadRequest = 0; // the latest load asked for
    bool m_chartLoadRunning = false;
    BackgroundChartLoad m_chartLoad; // last: stopped before the members it reports to go
    int m_exportRequest = 0;
    bool m_exportRunning = false;
    bool m_eventExportWasEnabled = false;
    bool m_dataExportWasEnabled = false;
    BackgroundLogExport m_export; // last too, for the same reason
};
